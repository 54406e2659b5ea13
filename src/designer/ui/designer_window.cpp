/*
 * A modal designer dialog hosts a TemplateDocument, a design canvas inside a scroll area, two
 * rulers, a toolbar and a print-items panel. Toolbar buttons, panel actions, shortcuts and the
 * context menu all turn into document calls (addElements, replaceElements, removeElements,
 * setPage), each carrying an undo text. The document's changed signal then drives onChanged, which
 * refreshes item ticks, paper size, barcode dpi, rulers and tool states. Saving writes the
 * template with SaveTemplate and marks the document saved. Closing asks about unsaved changes and,
 * on discard, rolls back the paper that the paper writer stored at once. OpenDesigner reads a
 * template by code and runs the window with exec.
 */
#include "designer/ui/designer_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTime>
#include <QToolButton>
#include <QUrl>

#include <cmath>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "designer/background_picture.h"
#include "designer/layout_ops.h"
#include "designer/ui/design_canvas.h"
#include "designer/ui/designer_parts.h"
#include "designer/ui/ruler.h"
#include "print/print_engine.h"
#include "print/print_job.h"
#include "print/print_targets.h"
#include "print/ui/print_preview.h"
#include "templates/template_library.h"
#include "templates/template_store.h"

namespace tovana::designer::ui {

using templates::Element;
using templates::TextLabel;

namespace {

// Barcodes are checked at the resolution of the printer the template prints to (a PDF file
// counts as 300 dpi).
int BarcodeCheckDpi(const templates::Template& t, const QString& sysParIni) {
    // When the system parameters select PDF output, the fixed PDF check dpi is used; otherwise the
    // resolution of the printer named in the page setup.
    return print::PdfOutputChosen(sysParIni) ? print::kPdfCheckDpi
                                             : print::TargetPrinterDpi(t.pageSetup.printerName);
}

QString PictureFilter() {
    return QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif *.ico);;所有文件 (*)");
}

}  // namespace

DesignerWindow::DesignerWindow(templates::Template tpl, DesignerContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("TfrmFmtDsn"));
    // The page row's caption when it has one; else the template's name, which the seller
    // knows it by, and its code only when it has no name.
    const QString name = context_.templateName.trimmed();
    // Both title and name are trimmed, so a title of only spaces counts as empty. An empty name
    // then puts the template code into the bracketed caption.
    setWindowTitle(!tpl.title.trimmed().isEmpty()
                       ? tpl.title.trimmed()
                       : QStringLiteral("青禾软件打印系统[%1]").arg(name.isEmpty() ? tpl.code : name));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // The document is parented to the window, so it lives exactly as long as the window does.
    doc_ = new TemplateDocument(std::move(tpl), this);
    // Installing the paper writer is what lets page setup and its undo store printer and paper
    // immediately, which pageSetup and reject rely on.
    doc_->setPaperWriter(templates::WritePageSetup);
    buildLayout();
    connectActions();
    // Background picture: from the images folder, else fetched from BACKGROUNDIMAGE_URL.
    const QString bg = doc_->tpl().backgroundImage.trimmed();
    if (!bg.isEmpty()) {
        // A null picture sends the name to the fetcher, but only when a URL prefix is configured;
        // without a prefix the canvas simply shows no background.
        const QImage picture = LoadBackground(context_.imagesFolder, bg);
        if (!picture.isNull()) {
            canvas_->setBackground(picture);
        } else if (const QString prefix = BackgroundUrlPrefix(); !prefix.isEmpty()) {
            // The fetcher is parented to the window and deletes itself once finished. A fetched
            // image goes straight to the canvas, and a refusal is shown as a warning.
            fetch_ = new BackgroundFetch(prefix, bg, context_.imagesFolder, this);
            connect(fetch_, &BackgroundFetch::fetched, canvas_, &DesignCanvas::setBackground);
            connect(fetch_, &BackgroundFetch::refused, this,
                    [this](const QString& message) { tovana::ui::ShowWarning(this, message); });
            connect(fetch_, &BackgroundFetch::finished, fetch_, &QObject::deleteLater);
        }
    }
    // One call with all three flags fills item ticks, paper size, barcode dpi, rulers and tool
    // states before the window is first shown.
    onChanged(Change::Elements | Change::Selection | Change::Page, {});
    // The window starts at 1024 by 600, cut down to the screen's available size on smaller
    // screens. The same size is also the minimum.
    QSize size(1024, 600);
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableSize());
    setMinimumSize(size);
    resize(size);
}

DesignerWindow::~DesignerWindow() = default;

void DesignerWindow::buildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    toolBar_ = new DesignerToolBar(doc_->undoStack(), this);
    outer->addWidget(toolBar_);

    // The horizontal ruler spans the window; the paper's edge sits where the canvas is.
    ruleH_ = new Ruler(Qt::Horizontal, this);
    // The horizontal ruler spans above the items panel and vertical ruler, so syncRulers offsets
    // its origin to where the canvas really sits.
    outer->addWidget(ruleH_);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    items_ = new PrintItemsPanel(context_.headerItems, this);
    body->addWidget(items_);
    ruleV_ = new Ruler(Qt::Vertical, this);
    body->addWidget(ruleV_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sclFmtArea"));
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->setFrameShape(QFrame::NoFrame);
    canvas_ = new DesignCanvas(doc_, scroll_);
    canvas_->setPaperSize(paperSize());
    canvas_->setBarcodeCheckDpi(BarcodeCheckDpi(doc_->tpl(), context_.sysParIni));
    scroll_->setWidget(canvas_);
    // Both widgets are filtered so arrow keys reach nudgeByKey before they scroll, and canvas
    // moves or resizes can resync the rulers.
    canvas_->installEventFilter(this);
    scroll_->installEventFilter(this);
    body->addWidget(scroll_, 1);
    outer->addLayout(body, 1);

    // Label boxes tick for the labels that print their item.
    for (QCheckBox* b : items_->boxes) {
        const QString item = b->text();
        // Each box captures its item text by value. Ticking adds a new label printing that item,
        // and unticking removes the first label that prints it. Errors are reported by Guarded.
        connect(b, &QCheckBox::clicked, this, [this, item](bool on) {
            tovana::ui::Guarded([&] { on ? addLabelForItem(item) : removeLabelForItem(item); }, this);
        });
    }
}

void DesignerWindow::connectActions() {
    DesignerToolBar* t = toolBar_;
    // Close goes through reject, so the unsaved-changes question is asked.
    connect(t->btnClose, &QToolButton::clicked, this, &DesignerWindow::reject);
    connect(t->btnSave, &QToolButton::clicked, this, [this] { save(); });
    connect(t->btnPreview, &QToolButton::clicked, this,
            [this] { tovana::ui::Guarded([this] { preview(); }, this); });
    connect(t->udUp, &QToolButton::clicked, this, [this] { nudge(0, -1); });
    connect(t->udDown, &QToolButton::clicked, this, [this] { nudge(0, 1); });
    connect(t->udLeft, &QToolButton::clicked, this, [this] { nudge(-1, 0); });
    connect(t->udRight, &QToolButton::clicked, this, [this] { nudge(1, 0); });
    connect(t->btnProps, &QToolButton::clicked, this, &DesignerWindow::editProperties);
    connect(t->btnFont, &QToolButton::clicked, this, &DesignerWindow::chooseFont);
    connect(t->btnPage, &QToolButton::clicked, this, &DesignerWindow::pageSetup);
    connect(t->actBgHelp, &QAction::triggered, this, &DesignerWindow::backgroundHelp);
    connect(t->alignGroup, &QButtonGroup::idClicked, this, [this](int id) { setTextAlignment(id); });
    // The bits 1, 2 and 4 must match the masks updateToolState uses to check these buttons.
    connect(t->btnBold, &QToolButton::clicked, this, [this](bool on) { setFontStyle(1, on); });
    connect(t->btnItalic, &QToolButton::clicked, this, [this](bool on) { setFontStyle(2, on); });
    connect(t->btnUnderline, &QToolButton::clicked, this, [this](bool on) { setFontStyle(4, on); });
    // Each zoom box item holds a percent; an item holding 150 sets a zoom of 1.5.
    connect(t->zoomBox, &QComboBox::activated, this,
            [this](int index) { setZoom(toolBar_->zoomBox->itemData(index).toInt() / 100.0); });
    connect(t->actLoadBg, &QAction::triggered, this, [this] {
        tovana::ui::Guarded(
            [this] {
                // The images folder is created first so the file dialog can open in it.
                QDir().mkpath(context_.imagesFolder);
                const QString file = tovana::ui::ChooseOpenFile(
                    this, PictureFilter(), QStringLiteral("选择背景图片"), context_.imagesFolder);
                if (!file.isEmpty())
                    loadBackground(file);
            },
            this);
    });
    connect(t->actClearBg, &QAction::triggered, this, &DesignerWindow::clearBackground);
    connect(t->actShowBg, &QAction::triggered, this, [this] { canvas_->setBackgroundVisible(true); });
    connect(t->actHideBg, &QAction::triggered, this, [this] { canvas_->setBackgroundVisible(false); });
    connect(t->actOpenFolder, &QAction::triggered, this, [this] {
        QDir().mkpath(context_.imagesFolder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(context_.imagesFolder));
    });

    PrintItemsPanel* p = items_;
    connect(p->btnDelete, &QToolButton::clicked, this, &DesignerWindow::deleteSelection);
    // Kinds passed to newElement: 0 label, 1 barcode, 2 grid, 3 picture, 4 QR code. Only the
    // picture path throws, so only it is wrapped in Guarded.
    connect(p->actNewLabel, &QAction::triggered, this, [this] { newElement(0); });
    connect(p->actNewBarcode, &QAction::triggered, this, [this] { newElement(1); });
    connect(p->actNewQrCode, &QAction::triggered, this, [this] { newElement(4); });
    connect(p->actNewGrid, &QAction::triggered, this, [this] { newElement(2); });
    connect(p->actNewPicture, &QAction::triggered, this,
            [this] { tovana::ui::Guarded([this] { newElement(3); }, this); });

    connect(doc_, &TemplateDocument::changed, this, &DesignerWindow::onChanged);
    // The save button follows the undo stack's clean state, so undoing back to the saved state
    // disables it again.
    connect(doc_->undoStack(), &QUndoStack::cleanChanged, this, [this] { setSaveEnabled(); });
    connect(canvas_, &DesignCanvas::contextMenuWanted, this, &DesignerWindow::showContextMenu);
    connect(canvas_, &DesignCanvas::zoomStep, this, [this](int direction) {
        const QList<int>& steps = DesignerToolBar::ZoomSteps();
        // Example with steps 50, 75, 100 and 150 at zoom 100: the loop stops at i 2 because
        // steps[2] equals 100. Up sees a match and goes to 150, and down goes to 75. At 90, i is
        // also 2, but up lands on 100 since there is no match, and down goes to 75. The clamp
        // keeps both ends inside the list.
        const int now = int(std::lround(canvas_->zoom() * 100));
        qsizetype i = 0;
        while (i < steps.size() && steps[i] < now)
            ++i;
        i = std::clamp<qsizetype>(direction > 0 ? (i < steps.size() && steps[i] == now ? i + 1 : i) : i - 1,
                                  0, steps.size() - 1);
        setZoom(steps[i] / 100.0);
    });
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DesignerWindow::syncRulers);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &DesignerWindow::syncRulers);

    // Every shortcut has window context, so it fires whichever child holds the focus.
    auto key = [this](const QKeySequence& seq, auto slot) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copySelection(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_V), [this] { paste(); });
    // Ctrl+S, F11 and Ctrl+F check the matching button's enabled state, so the keys obey the same
    // rules as the toolbar.
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (toolBar_->btnSave->isEnabled())
            save();
    });
    // Undoing a page setup writes the paper back: an error there is shown, nothing changes.
    key(QKeySequence(Qt::CTRL | Qt::Key_Z),
        [this] { tovana::ui::Guarded([this] { doc_->undoStack()->undo(); }, this); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Y),
        [this] { tovana::ui::Guarded([this] { doc_->undoStack()->redo(); }, this); });
    key(QKeySequence(Qt::Key_Delete), [this] { deleteSelection(); });
    key(QKeySequence(Qt::Key_F11), [this] {
        if (toolBar_->btnProps->isEnabled())
            editProperties();
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        if (toolBar_->btnFont->isEnabled())
            chooseFont();
    });
}

// ---- state

void DesignerWindow::onChanged(Changes what, const QList<int>&) {
    // A box is ticked when any label's fml equals its text. New grid stays enabled only while the
    // template has no grid.
    if (what & (Change::Elements | Change::Order)) {
        // A box is ticked while some label prints its item.
        QSet<QString> printed;
        for (const Element& e : doc_->tpl().elements)
            if (const auto* l = std::get_if<TextLabel>(&e))
                printed.insert(l->fml);
        for (QCheckBox* b : items_->boxes)
            items_->setTicked(b->text(), printed.contains(b->text()));
        items_->actNewGrid->setEnabled(doc_->tpl().FirstGrid() == nullptr);
    }
    // Paper size or printer may have changed, so the canvas size, barcode dpi and ruler origins
    // are all recomputed.
    if (what & Change::Page) {
        canvas_->setPaperSize(paperSize());
        canvas_->setBarcodeCheckDpi(BarcodeCheckDpi(doc_->tpl(), context_.sysParIni));
        syncRulers();
    }
    // Tool state and the save button are refreshed on every change, selection-only changes
    // included.
    updateToolState();
    setSaveEnabled();
}

void DesignerWindow::setSaveEnabled() {
    toolBar_->btnSave->setEnabled(doc_->isModified());
}

void DesignerWindow::updateToolState() {
    const QList<Element> sel = doc_->selectedElements();
    // A selected grid counts as a selection even when selectedElements is empty.
    const bool any = !sel.isEmpty() || doc_->selectedGrid();
    toolBar_->btnProps->setEnabled(any);
    items_->btnDelete->setEnabled(any);
    // Only the first selected element decides whether the label tools are enabled. With a mixed
    // selection that starts with a label, setTextAlignment and setFontStyle then skip the
    // non-labels.
    const TextLabel* label = sel.isEmpty() ? nullptr : std::get_if<TextLabel>(&sel.first());
    for (QAbstractButton* b : toolBar_->alignGroup->buttons())
        b->setEnabled(label);
    toolBar_->btnBold->setEnabled(label);
    toolBar_->btnItalic->setEnabled(label);
    toolBar_->btnUnderline->setEnabled(label);
    toolBar_->btnFont->setEnabled(sel.size() >= 1 &&
                                  (label || std::holds_alternative<templates::Barcode>(sel.first())));
    if (label) {
        // An alignment value with no matching button gives null, and the group's check is left as
        // it was.
        if (QAbstractButton* b = toolBar_->alignGroup->button(label->alignment))
            b->setChecked(true);
        // Style bits: 1 bold, 2 italic, 4 underline; a style of 5 checks bold and underline.
        toolBar_->btnBold->setChecked(label->font.style & 1);
        toolBar_->btnItalic->setChecked(label->font.style & 2);
        toolBar_->btnUnderline->setChecked(label->font.style & 4);
    }
}

QSize DesignerWindow::paperSize() const {
    // The paper of the template's page setup; A4 while none is set.
    const templates::PageSetup& paper = doc_->tpl().pageSetup;
    return CanvasSize(paper.paperWidth > 0 ? paper.paperWidth : 2100,
                      paper.paperLength > 0 ? paper.paperLength : 2970);
}

void DesignerWindow::syncRulers() {
    // Each origin is the canvas corner minus the ruler corner, both in window coordinates. A
    // canvas at x 240 with the ruler at x 0 puts the ruler's zero at 240. Scrolling moves the
    // canvas and therefore the origin.
    const QPoint at = canvas_->mapTo(this, QPoint(0, 0));
    ruleH_->setZoom(canvas_->zoom());
    ruleV_->setZoom(canvas_->zoom());
    ruleH_->setOrigin(at.x() - ruleH_->mapTo(this, QPoint(0, 0)).x());
    ruleV_->setOrigin(at.y() - ruleV_->mapTo(this, QPoint(0, 0)).y());
}

void DesignerWindow::setZoom(double zoom) {
    canvas_->setZoom(zoom);
    // The percent is read back from the canvas after setting it. A percent that is not among the
    // box's items leaves the box's current item unchanged.
    const int percent = int(std::lround(canvas_->zoom() * 100));
    const int index = toolBar_->zoomBox->findData(percent);
    if (index >= 0)
        toolBar_->zoomBox->setCurrentIndex(index);
    syncRulers();
}

// ---- editing

void DesignerWindow::nudge(int dx, int dy) {
    // The selection, else the whole layout (never the background picture).
    QList<int> ids = doc_->selection();
    if (ids.isEmpty())
        for (const Element& e : doc_->tpl().elements)
            ids << templates::ElementId(e);
    // If any moved element's left or top would fall below zero, the whole nudge is dropped. For
    // example, an element at left 0 nudged by -1 stops every element from moving.
    const QList<Element> moved = Moved(doc_->elements(ids), dx, dy);
    for (const Element& e : moved)
        if (templates::ElementBounds(e).left() < 0 || templates::ElementBounds(e).top() < 0)
            return;  // nothing leaves the paper's top-left corner
    doc_->replaceElements(QStringLiteral("微调位置"), moved);
}

void DesignerWindow::deleteSelection() {
    if (doc_->selection().isEmpty())
        return;
    if (!tovana::ui::AskYesNo(this, QStringLiteral("确定要删除所选对象吗？")))
        return;
    // Deleting also empties the copy list, so paste stays disabled until something is copied
    // again.
    copyList_.clear();
    doc_->removeElements(QStringLiteral("删除"), doc_->selection());
}

void DesignerWindow::copySelection() {
    // Only text labels are copied. A selection without labels keeps the previous copy list.
    QList<TextLabel> labels;
    for (const Element& e : doc_->selectedElements())
        if (const auto* l = std::get_if<TextLabel>(&e))
            labels << *l;
    if (!labels.isEmpty())
        copyList_ = labels;
}

void DesignerWindow::paste() {
    if (copyList_.isEmpty())
        return;
    QList<Element> copies;
    // Each paste builds fresh copies with PastedCopy, so the same list can be pasted again and
    // again.
    for (const TextLabel& l : copyList_)
        copies << PastedCopy(l);
    doc_->addElements(QStringLiteral("粘贴"), copies);
}

void DesignerWindow::newElement(int kind) {
    // New elements land at a random position within the paper's size.
    const QPoint pos = RandomNewPosition(canvas_->paperSize());
    switch (kind) {
        case 0:
            doc_->addElements(QStringLiteral("新增文本标签"), {NewLabel(pos)});
            return;
        case 1:
            doc_->addElements(QStringLiteral("新增条形码"), {NewBarcode(pos)});
            return;
        case 4:
            doc_->addElements(QStringLiteral("新增二维码"), {NewQrCode(pos)});
            return;
        case 2:
            // A second grid is refused. The grid name comes from the clock: at 14:05:09.123 it is
            // grid_140509123.
            if (doc_->tpl().FirstGrid())
                return;  // one grid at most
            doc_->addElements(QStringLiteral("新增数据表格"),
                              {NewGrid(pos, QStringLiteral("grid_") +
                                                QTime::currentTime().toString(QStringLiteral("hhmmsszzz")))});
            return;
        case 3: {
            const QString file = tovana::ui::ChooseOpenFile(this, PictureFilter());
            if (file.isEmpty())
                return;
            const templates::Picture p = NewPicture(file);
            if (p.image.isNull())
                throw AppError(QStringLiteral("无法读取图片文件“%1”。").arg(file));
            doc_->addElements(QStringLiteral("新增图片"), {p});
            return;
        }
    }
}

void DesignerWindow::addLabelForItem(const QString& item) {
    TextLabel l = NewLabel(RandomNewPosition(canvas_->paperSize()));
    l.fml = item;
    doc_->addElements(QStringLiteral("新增“%1”").arg(item), {l});
}

void DesignerWindow::removeLabelForItem(const QString& item) {
    // Only the first label whose fml matches is removed, and the selection is cleared after it.
    for (const Element& e : doc_->tpl().elements)
        if (const auto* l = std::get_if<TextLabel>(&e); l && l->fml == item) {
            copyList_.clear();
            doc_->removeElements(QStringLiteral("删除“%1”").arg(item), {l->id});
            doc_->clearSelection();
            return;
        }
}

void DesignerWindow::setTextAlignment(int alignment) {
    QList<Element> values;
    // Copies are edited and non-labels skipped; an empty list still reaches replaceElements.
    for (Element e : doc_->selectedElements())
        if (auto* l = std::get_if<TextLabel>(&e)) {
            l->alignment = alignment;
            values << e;
        }
    doc_->replaceElements(QStringLiteral("文本对齐"), values);
}

void DesignerWindow::setFontStyle(int bit, bool on) {
    QList<Element> values;
    for (Element e : doc_->selectedElements())
        if (templates::FontSpec* font = templates::ElementFont(e)) {
            // On sets the bit and off clears it: style 5 with italic on becomes 7, and with bold
            // off becomes 4.
            font->style = on ? (font->style | bit) : (font->style & ~bit);
            values << e;
        }
    doc_->replaceElements(bit == 1   ? QStringLiteral("粗体")
                          : bit == 2 ? QStringLiteral("斜体")
                                     : QStringLiteral("下划线"),
                          values);
}

// The toolbar's int choices are cast back to the layout enums; Align computes the new positions.
void DesignerWindow::alignSelection(int horizontal, int vertical) {
    doc_->replaceElements(
        QStringLiteral("对齐"),
        Align(doc_->selectedElements(), static_cast<HAlign>(horizontal), static_cast<VAlign>(vertical)));
}

void DesignerWindow::distributeSelection(int height, int width, int chain) {
    doc_->replaceElements(QStringLiteral("分布"),
                          Distribute(doc_->selectedElements(), static_cast<Scale>(height),
                                     static_cast<Scale>(width), static_cast<Chain>(chain)));
}

void DesignerWindow::loadBackground(const QString& file) {
    // TakeBackgroundFile gives the name the template stores. The picture is loaded back from the
    // images folder, and an unreadable file throws before the page changes.
    const QString name = TakeBackgroundFile(file, context_.imagesFolder);
    const QImage picture = LoadBackground(context_.imagesFolder, name);
    if (picture.isNull())
        throw AppError(QStringLiteral("无法读取图片文件“%1”。").arg(file));
    templates::Template page = doc_->tpl();
    page.backgroundImage = name;
    // The page change is recorded first, then the canvas shows the picture and makes it visible.
    doc_->setPage(QStringLiteral("载入背景图"), page);
    canvas_->setBackground(picture);
    canvas_->setBackgroundVisible(true);
}

void DesignerWindow::clearBackground() {
    templates::Template page = doc_->tpl();
    page.backgroundImage.clear();
    doc_->setPage(QStringLiteral("清除背景图"), page);
    // The page loses its background name and the canvas gets a null image.
    canvas_->setBackground(QImage());
}

// The menu is built on each request and its actions are enabled by the same rules as the toolbar.
// Its connections go away with the menu when this method returns.
void DesignerWindow::showContextMenu(QPoint globalPos) {
    const QList<Element> sel = doc_->selectedElements();
    QMenu menu(this);
    QAction* props = menu.addAction(QStringLiteral("属性"));
    props->setShortcut(Qt::Key_F11);
    menu.addSeparator();
    QAction* align = menu.addAction(QStringLiteral("对齐"));
    QAction* distribute = menu.addAction(QStringLiteral("分布"));
    menu.addSeparator();
    QAction* copy = menu.addAction(QStringLiteral("复制"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* pasteAct = menu.addAction(QStringLiteral("粘贴"));
    pasteAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    pasteAct->setEnabled(!copyList_.isEmpty());
    const bool several = sel.size() > 1;
    align->setEnabled(several);
    distribute->setEnabled(several);
    props->setEnabled(!sel.isEmpty() || doc_->selectedGrid());
    // Copy is enabled for any multi-selection, even one without labels; copySelection then keeps
    // the old copy list.
    copy->setEnabled(several || (sel.size() == 1 && std::holds_alternative<TextLabel>(sel.first())));
    connect(copy, &QAction::triggered, this, &DesignerWindow::copySelection);
    connect(pasteAct, &QAction::triggered, this, &DesignerWindow::paste);
    connect(props, &QAction::triggered, this, &DesignerWindow::editProperties);
    connect(align, &QAction::triggered, this, &DesignerWindow::chooseAlignment);
    connect(distribute, &QAction::triggered, this, &DesignerWindow::chooseDistribution);
    menu.exec(globalPos);
}

// ---- save, preview, closing

bool DesignerWindow::save() {
    // The view is scrolled back to the paper's corner before saving.
    scroll_->horizontalScrollBar()->setValue(0);
    scroll_->verticalScrollBar()->setValue(0);
    try {
        // On failure the user can choose to see the message. The document stays modified, and
        // false tells reject not to close.
        templates::SaveTemplate(doc_->tpl());
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        if (tovana::ui::ShowBox(this, QMessageBox::Question, QStringLiteral("错误"),
                                QStringLiteral("报表格式保存失败，是否查看错误信息？"),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            tovana::ui::ShowError(this, message);
        return false;
    }
    // After saving, the copy list and selection are cleared and the canvas is repainted.
    doc_->markSaved();
    copyList_.clear();
    doc_->clearSelection();
    syncRulers();
    canvas_->update();
    return true;
}

void DesignerWindow::preview() {
    // Printing into PDF files needs no printer: the preview then shows the pages as the
    // file holds them and its print button saves the file.
    const bool toPdf = print::PdfOutputChosen(context_.sysParIni);
    // With neither PDF output nor an installed printer, only a notice is shown and no preview
    // opens.
    if (!toPdf && print::InstalledPrinters().isEmpty()) {
        tovana::ui::ShowBox(this, QMessageBox::Information, tovana::ui::ErrorReporterCaption(),
                            QStringLiteral("操作系统没有安装打印机，您必须先安装打印机。"));
        return;
    }
    // The layout is previewed from the paper's corner; the scroll position comes back after.
    const QPoint was(scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value());
    // The destructor puts the scroll position back on every exit, including when RethrowError
    // throws.
    struct Restore {
        QScrollArea* s;
        QPoint at;
        ~Restore() {
            s->horizontalScrollBar()->setValue(at.x());
            s->verticalScrollBar()->setValue(at.y());
        }
    } restore{scroll_, was};
    scroll_->horizontalScrollBar()->setValue(0);
    scroll_->verticalScrollBar()->setValue(0);
    print::PrintEngine engine(doc_->tpl(), QString(), QString(), nullptr, QString());
    QPrinter printer(QPrinter::HighResolution);
    // The PDF file is named after the template code: code A01 gives A01.pdf.
    const QString pdfFileName = toPdf ? doc_->tpl().code + QStringLiteral(".pdf") : QString();
    print::ui::PrintPreview dialog(engine, 1, printer, this, pdfFileName);
    dialog.exec();
    // An error held by the preview is raised again here, so it reaches the Guarded caller in
    // connectActions.
    dialog.RethrowError();
}

void DesignerWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The first Escape clears the selection; the next one closes through reject.
    if (key == Qt::Key_Escape) {
        if (!doc_->selection().isEmpty())
            doc_->clearSelection();
        else
            reject();
        return;
    }
    if (nudgeByKey(event))
        return;
    QDialog::keyPressEvent(event);
}

bool DesignerWindow::nudgeByKey(QKeyEvent* event) {
    // An arrow moves the selection by one pixel, with Shift by ten, one step each. Without a
    // selection the arrows keep their meaning (the canvas scrolls).
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    if (doc_->selection().isEmpty())
        return false;
    // Shift makes the step ten pixels; without it the step is one.
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    nudge(key == Qt::Key_Left    ? -step
          : key == Qt::Key_Right ? step
                                 : 0,
          key == Qt::Key_Up     ? -step
          : key == Qt::Key_Down ? step
                                : 0);
    return true;
}

// Returning true consumes the key, so the canvas and scroll area never scroll on a nudge.
bool DesignerWindow::eventFilter(QObject* watched, QEvent* event) {
    // The canvas and its scroll area would scroll on the arrows before the window sees them.
    if ((watched == canvas_ || watched == scroll_) && event->type() == QEvent::KeyPress &&
        nudgeByKey(static_cast<QKeyEvent*>(event)))
        return true;
    // The canvas moves inside the scroll area when scrolled, resized or laid out anew.
    if (watched == canvas_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        syncRulers();
    return QDialog::eventFilter(watched, event);
}

void DesignerWindow::wheelEvent(QWheelEvent* event) {
    // The wheel turned outside the canvas gives the canvas the input focus.
    canvas_->setFocus();
    // The wheel event is accepted so it does not travel on to the parent.
    event->accept();
}

void DesignerWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Widget positions are only final once shown, so the rulers are synced again here.
    syncRulers();
}

void DesignerWindow::reject() {
    // Yes saves, and a failed save keeps the window open. No discards the paper changes, and an
    // error there also keeps it open. Cancel returns at once.
    if (doc_->isModified()) {
        const auto answer = tovana::ui::ShowBox(this, QMessageBox::Question, QStringLiteral("系统提示"),
                                                QStringLiteral("该报表格式已经修改，退出之前是否保存？"),
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes && !save())
            return;
        // Discarded: the printer and paper, stored the moment they changed, go back to
        // what the template was saved with.
        if (answer == QMessageBox::No && !tovana::ui::Guarded([&] { doc_->discardPaperChanges(); }, this))
            return;
    }
    // The selection is cleared before the dialog closes.
    doc_->clearSelection();
    QDialog::reject();
}

// ---- opening

void OpenDesigner(QWidget* parent, const QString& templateCode, const DesignerContext& context) {
    // An error from ReadTemplate leaves before any window is created.
    templates::Template tpl = templates::ReadTemplate(templateCode);
    DesignerContext named = context;
    // The template name is looked up only when the caller supplied none.
    if (named.templateName.isEmpty())
        named.templateName = templates::TemplateName(templateCode);
    DesignerWindow window(std::move(tpl), named, parent);
    // The designer opens maximized and runs modally until closed.
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    window.exec();
}

DesignerContext ContextFor(const print::DesignRequest& request, const QString& imagesFolder,
                           const QString& sysParIni) {
    DesignerContext c;
    c.sysParIni = sysParIni;
    c.headerItems = request.headerItems;
    c.detailItems = request.detailItems;
    c.imagesFolder = imagesFolder;
    return c;
}

void OpenDesignerFor(const print::DesignRequest& request, const QString& imagesFolder,
                     const QString& sysParIni) {
    // The active window, or null when none is active, becomes the designer's parent.
    OpenDesigner(QApplication::activeWindow(), request.templateCode,
                 ContextFor(request, imagesFolder, sysParIni));
}

}  // namespace tovana::designer::ui
