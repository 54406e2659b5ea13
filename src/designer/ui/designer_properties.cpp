// The designer window's dialogs: properties by selection kind, font, 对齐, 分布, page setup
// and the background help.
#include <QFontDialog>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "common/errors.h"
#include "designer/layout_ops.h"
#include "designer/ui/designer_window.h"

namespace tovana::designer::ui {

using templates::Element;

void DesignerWindow::editProperties() {
    const QList<Element> sel = doc_->selectedElements();
    if (sel.size() == 1) {
        if (const auto* pic = std::get_if<templates::Picture>(&sel.first())) {
            // One picture: a picture file replaces the shown one.
            const QString file = tovana::ui::ChooseOpenFile(
                this, QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif *.ico);;所有文件 (*)"));
            if (file.isEmpty())
                return;
            templates::Picture p = NewPicture(file);
            if (p.image.isNull()) {
                tovana::ui::ShowWarning(this, QStringLiteral("无法读取图片文件“%1”。").arg(file));
                return;
            }
            templates::Picture changed = *pic;
            changed.fileName = p.fileName;
            changed.image = p.image;
            doc_->replaceElements(QStringLiteral("更换图片"), {changed});
            return;
        }
    }
    if (sel.isEmpty() && !doc_->selectedGrid())
        return;
    tovana::ui::ShowInfo(this, QStringLiteral("属性设置窗口还没有安装，暂时不能打开。"));
}

void DesignerWindow::chooseFont() {
    const QList<Element> sel = doc_->selectedElements();
    if (sel.isEmpty())
        return;
    templates::FontSpec start;
    if (sel.size() == 1) {
        if (const auto* l = std::get_if<templates::TextLabel>(&sel.first()))
            start = l->font;
        else if (const auto* b = std::get_if<templates::Barcode>(&sel.first()))
            start = b->font;
    }
    QFont f(start.name);
    f.setPointSizeF(std::abs(start.height) * 72.0 / 96.0);
    f.setBold(start.style & 1);
    f.setItalic(start.style & 2);
    f.setUnderline(start.style & 4);
    f.setStrikeOut(start.style & 8);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, f, this);
    if (!ok)
        return;
    QList<Element> values;
    for (Element e : sel) {
        templates::FontSpec* font = nullptr;
        if (auto* l = std::get_if<templates::TextLabel>(&e))
            font = &l->font;
        else if (auto* b = std::get_if<templates::Barcode>(&e))
            font = &b->font;
        if (!font)
            continue;
        font->name = chosen.family();
        font->height = -int(std::lround(chosen.pointSizeF() * 96.0 / 72.0));
        font->style = (chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) | (chosen.underline() ? 4 : 0) |
                      (chosen.strikeOut() ? 8 : 0);
        values << e;
    }
    doc_->replaceElements(QStringLiteral("字体"), values);
}

void DesignerWindow::chooseAlignment() {
    tovana::ui::ShowInfo(this, QStringLiteral("对齐设置窗口还没有安装，暂时不能打开。"));
}

void DesignerWindow::chooseDistribution() {
    tovana::ui::ShowInfo(this, QStringLiteral("分布设置窗口还没有安装，暂时不能打开。"));
}

void DesignerWindow::pageSetup() {
    tovana::ui::ShowInfo(this, QStringLiteral("页面设置窗口还没有安装，暂时不能打开。"));
}

void DesignerWindow::backgroundHelp() {
    tovana::ui::ShowInfo(this, QStringLiteral("背景图片必须是分辨率为96DPI的图片，扫描快递单时请选择96DPI。"),
                         QStringLiteral("注意事项"));
}

}  // namespace tovana::designer::ui
