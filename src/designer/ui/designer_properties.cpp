// The designer window's dialogs: properties by selection kind, font, 对齐, 分布, page setup
// and the background help.
#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "common/errors.h"
#include "designer/layout_ops.h"
#include "designer/ui/arrange_dialogs.h"
#include "designer/ui/background_help.h"
#include "designer/ui/barcode_dialog.h"
#include "designer/ui/design_canvas.h"
#include "designer/ui/designer_window.h"
#include "designer/ui/dialog_context.h"
#include "designer/ui/font_choice.h"
#include "designer/ui/grid_dialog.h"
#include "designer/ui/label_dialog.h"
#include "designer/ui/page_setup_dialog.h"

namespace tovana::designer::ui {

using templates::Element;
using templates::TextLabel;

namespace {

// Copies only the header and detail print items from the designer's context into a fresh dialog
// context; every other dialog-context field keeps its default.
DialogContext ContextOf(const DesignerContext& c) {
    DialogContext d;
    d.items.headerItems = c.headerItems;
    d.items.detailItems = c.detailItems;
    return d;
}

}  // namespace

// Picks one dialog from the selection, tried in this order: a lone picture, a selected grid, a
// lone text label, several elements, a lone barcode. The first match edits and returns. Each
// accepted edit goes through replaceElements with its own undo text, and a cancelled dialog
// changes nothing.
void DesignerWindow::editProperties() {
    const QList<Element> sel = doc_->selectedElements();
    if (sel.size() == 1) {
        if (const auto* pic = std::get_if<templates::Picture>(&sel.first())) {
            // One picture: a picture file replaces the shown one.
            const QString file = tovana::ui::ChooseOpenFile(
                this, QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif *.ico);;所有文件 (*)"));
            if (file.isEmpty())
                return;
            // The new picture only serves to load the file. Its file name and image are copied
            // onto the selected picture, so position and other fields stay.
            templates::Picture p = NewPicture(file);
            // A null image means the file could not be read. A warning is shown and the selected
            // picture is left as it was.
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
    const DialogContext context = ContextOf(context_);
    // A zero grid id means no grid is selected. Any nonzero id takes the grid dialog, whatever
    // else is selected, unless a lone picture was handled above.
    if (const int gridId = doc_->selectedGrid()) {
        if (const auto grid = EditGrid(this, std::get<templates::DataGrid>(*doc_->element(gridId)), context))
            doc_->replaceElements(QStringLiteral("表格属性"), {*grid});
        return;
    }
    if (sel.size() == 1 && std::holds_alternative<TextLabel>(sel.first())) {
        LabelDialog dialog(std::get<TextLabel>(sel.first()), context, this);
        if (dialog.exec() == QDialog::Accepted)
            doc_->replaceElements(QStringLiteral("标签属性"), {dialog.label()});
        return;
    }
    if (sel.size() > 1) {
        // Several elements: the label dialog in multi mode, applied to the text labels.
        QList<TextLabel> labels;
        for (const Element& e : sel)
            if (const auto* l = std::get_if<TextLabel>(&e))
                labels << *l;
        // Several selected elements with no text label among them open no dialog.
        if (labels.isEmpty())
            return;
        LabelDialog dialog(labels, context, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        QList<Element> values;
        // Only the labels the dialog returns are replaced; other selected elements keep their
        // values.
        for (const TextLabel& l : dialog.labels())
            values << l;
        doc_->replaceElements(QStringLiteral("标签属性"), values);
        return;
    }
    // A lone element that is neither picture, grid, label nor barcode opens no dialog.
    if (sel.size() == 1)
        if (const auto* b = std::get_if<templates::Barcode>(&sel.first()))
            if (const auto edited = EditBarcode(this, *b, context))
                doc_->replaceElements(QStringLiteral("条形码属性"), {*edited});
}

// With one element selected, the dialog starts from that element's font; with several, it starts
// from a default FontSpec. The chosen font goes to every selected element that has a font, and
// elements without one are left out of the change.
void DesignerWindow::chooseFont() {
    const QList<Element> sel = doc_->selectedElements();
    if (sel.isEmpty())
        return;
    templates::FontSpec start;
    if (sel.size() == 1)
        if (const templates::FontSpec* font = templates::ElementFont(sel.first()))
            start = *font;
    const std::optional<templates::FontSpec> chosen = ChooseFont(this, start);
    if (!chosen)
        return;
    QList<Element> values;
    // The element is taken by value, so ElementFont edits a copy, which is then handed to
    // replaceElements.
    for (Element e : sel)
        if (templates::FontSpec* font = templates::ElementFont(e)) {
            *font = *chosen;
            values << e;
        }
    doc_->replaceElements(QStringLiteral("字体"), values);
}

void DesignerWindow::chooseAlignment() {
    // Alignment needs at least two selected elements; with fewer, no dialog opens.
    if (doc_->selectedElements().size() < 2)
        return;
    // The dialog's choices travel as ints and alignSelection casts them back to the enums.
    if (const auto choice = ChooseAlignment(this))
        alignSelection(int(choice->horizontal), int(choice->vertical));
}

void DesignerWindow::chooseDistribution() {
    if (doc_->selectedElements().size() < 2)
        return;
    if (const auto choice = ChooseDistribution(this))
        distributeSelection(int(choice->height), int(choice->width), int(choice->chain));
}

void DesignerWindow::pageSetup() {
    // The dialog gets a copy of the template with its elements removed, so only page fields come
    // back edited.
    templates::Template page = doc_->tpl();
    page.elements.clear();
    std::optional<templates::Template> edited = EditPageSetup(this, page);
    if (!edited)
        return;
    // The printer and paper are written at once (the document's paper writer); the margins,
    // copies and pre-printed flag are stored by the next save.
    edited->leftMargin = templates::RoundTo4(edited->leftMargin);
    edited->topMargin = templates::RoundTo4(edited->topMargin);
    edited->rightMargin = templates::RoundTo4(edited->rightMargin);
    edited->bottomMargin = templates::RoundTo4(edited->bottomMargin);
    // A copy count of zero or less becomes one.
    edited->copiesPerPage = std::max(1, edited->copiesPerPage);
    // An error raised while setting the page is reported by Guarded in this window.
    tovana::ui::Guarded([&] { doc_->setPage(QStringLiteral("页面设置"), *edited); }, this);
}

void DesignerWindow::backgroundHelp() {
    ShowBackgroundHelp(this);
}

}  // namespace tovana::designer::ui
