/*
 * Builds a fixed-width modal note about background pictures: a heading and four numbered rules,
 * each shown as its own red, word-wrapped label, closed by one button. ShowBackgroundHelp creates
 * it on the stack and blocks in exec until it is dismissed.
 */
#include "designer/ui/background_help.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovana::designer::ui {

BackgroundHelpDialog::BackgroundHelpDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmImgBGHelp"));
    setWindowTitle(QStringLiteral("关于背景图片"));
    auto* layout = new QVBoxLayout(this);
    // The first entry is the heading and the numbered rules follow; each entry becomes one label,
    // in this order.
    const QString lines[] = {
        QStringLiteral("使用背景图片请注意以下事项："),
        QStringLiteral("1、使用背景图功能的目的是为了设计格式的方便，仅作为位置参考，不会打印出来。"),
        QStringLiteral("2、图片按文件中记录的分辨率缩放，与标尺对齐（文件中没有记录分辨率时按96DPI），建议用"
                       "效果好的扫描仪扫描原件得到图片文件，一定不要用数码相机。"),
        QStringLiteral("3、要注意图片必须是完整且没有失真，尤其是左边和上边一定要精确，多一毫米少一毫米都会影"
                       "响设计格式时的"
                       "精准性，也不得有多余的白边，更不得歪歪斜斜。"),
        QStringLiteral("4、背景图仅作为设置格式时的参考，最终效果以打印出来的结果为准。"),
    };
    for (const QString& line : lines) {
        auto* label = new QLabel(line, this);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: red;"));
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("我知道了"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    // Only the accept role is wired, since the box holds no other button.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
    // Wrapped lines need the height that their width gives them.
    setFixedWidth(520);
    // The same 520 as the fixed width, so the minimum height is the one the wrapped labels need at
    // that width.
    setMinimumHeight(layout->heightForWidth(520));
}

void ShowBackgroundHelp(QWidget* parent) {
    // Stack-owned: the dialog and its child widgets are destroyed when exec returns.
    BackgroundHelpDialog dialog(parent);
    dialog.exec();
}

}  // namespace tovana::designer::ui
