/*
 * Builds the designer window's tool bar and left panel and hands every control back through public
 * pointers. Three local helpers give the buttons one look: text buttons, auto-repeating arrow
 * buttons, and a container that stacks two arrows without margins. The tool bar ties its undo and
 * redo buttons to the undo stack it is given, for enabled state, tool tips and clicks. The panel
 * makes one check box per header item in a fixed-size group inside a scroll area, and finds a box
 * again by its caption.
 */
#include "designer/ui/designer_parts.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include "app/ui/message_box.h"

namespace tovana::designer::ui {

namespace {

// Makes a flat text-only tool button; with focus off, clicking it leaves keyboard focus on
// whatever widget had it.
QToolButton* Button(QWidget* parent, const char* name, const QString& text, const QString& hint,
                    bool checkable = false) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// With auto-repeat, holding the arrow fires clicked again and again, so one press can nudge many
// times; the fixed 18 by 13 size makes a stacked pair 18 by 26.
QToolButton* Arrow(QWidget* parent, const char* name, Qt::ArrowType arrow, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setArrowType(arrow);
    b->setToolTip(hint);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(18, 13);
    return b;
}

// Two arrow buttons stacked (up/down) or side by side (left/right).
QWidget* ArrowPair(QWidget* parent, const char* name, QToolButton* a, QToolButton* b, bool vertical) {
    // The container takes the object name, and both buttons are moved into it before they are laid
    // out, so the row needs only the container.
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    // The static_cast gives both branches of the conditional the common QBoxLayout type.
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    a->setParent(w);
    b->setParent(w);
    l->addWidget(a);
    l->addWidget(b);
    return w;
}

}  // namespace

// Built once on first call; the tool bar stores each step's integer as the item data of the zoom
// box, so item index and step index match.
const QList<int>& DesignerToolBar::ZoomSteps() {
    static const QList<int> steps = {25, 50, 75, 100, 125, 150, 200, 300, 400};
    return steps;
}

// Object names are set on each control so they can be looked up by name; the order of the
// addWidget calls below fixes the left-to-right order, not the order of creation.
DesignerToolBar::DesignerToolBar(QUndoStack* undo, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ToolBar1"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    btnClose = Button(this, "btnClose", QStringLiteral("退出"), QStringLiteral("退出"));
    btnSave = Button(this, "btnSave", QStringLiteral("保存"), QStringLiteral("保存打印格式(快捷键Ctrl+S)"));
    btnPreview = Button(this, "btnPreview", QStringLiteral("预览"), QStringLiteral("预览"));
    btnPage = Button(this, "btnPageSetup", QStringLiteral("页面设置"),
                     QStringLiteral("设置纸张大小、页边距、打印机等"));
    btnBackground = Button(this, "btnBackground", QStringLiteral("背景图片"),
                           QStringLiteral("载入背景图片，图片分辨率必须是96DPI"));
    // The menu pops up at once on a press because of InstantPopup below; the button itself has no
    // click action of its own.
    backgroundMenu = new QMenu(this);
    backgroundMenu->setObjectName(QStringLiteral("pmBackground"));
    actLoadBg = backgroundMenu->addAction(QStringLiteral("载入背景图"));
    actLoadBg->setToolTip(QStringLiteral("载入一个分辨率为96DPI的图片作为背景图"));
    actClearBg = backgroundMenu->addAction(QStringLiteral("清除背景图"));
    actClearBg->setToolTip(QStringLiteral("清除当前设置的背景图"));
    backgroundMenu->addSeparator();
    actShowBg = backgroundMenu->addAction(QStringLiteral("显示背景图"));
    actHideBg = backgroundMenu->addAction(QStringLiteral("隐藏背景图"));
    backgroundMenu->addSeparator();
    actOpenFolder = backgroundMenu->addAction(QStringLiteral("查看文件夹"));
    actOpenFolder->setToolTip(QStringLiteral("查看背景图片文件夹"));
    backgroundMenu->addSeparator();
    actBgHelp = backgroundMenu->addAction(QStringLiteral("注意事项"));
    // Without this, the tool tips set on the menu actions would not show.
    backgroundMenu->setToolTipsVisible(true);
    btnBackground->setMenu(backgroundMenu);
    btnBackground->setPopupMode(QToolButton::InstantPopup);

    udUp = Arrow(this, "udTBUp", Qt::UpArrow, QStringLiteral("上下位置微调"));
    udDown = Arrow(this, "udTBDown", Qt::DownArrow, QStringLiteral("上下位置微调"));
    udLeft = Arrow(this, "udLRLeft", Qt::LeftArrow, QStringLiteral("左右位置微调"));
    udRight = Arrow(this, "udLRRight", Qt::RightArrow, QStringLiteral("左右位置微调"));
    btnProps = Button(this, "btnProperty", QStringLiteral("属性"), QStringLiteral("设置属性(快捷键F11)"));
    btnFont = Button(this, "btnFont", QStringLiteral("字体"), QStringLiteral("设置字体(快捷键Ctrl+F)"));
    btnAlignLeft = Button(this, "btnAlignLeft", QStringLiteral("左"), QStringLiteral("文本左对齐"), true);
    btnAlignCenter = Button(this, "btnAlignCenter", QStringLiteral("中"), QStringLiteral("文本居中"), true);
    btnAlignRight = Button(this, "btnAlignRight", QStringLiteral("右"), QStringLiteral("文本右对齐"), true);
    // The ids are not in screen order: left is 0, right is 1 and centre is 2, so code reading
    // checkedId must use these numbers.
    alignGroup = new QButtonGroup(this);
    alignGroup->setExclusive(true);
    alignGroup->addButton(btnAlignLeft, 0);
    alignGroup->addButton(btnAlignCenter, 2);
    alignGroup->addButton(btnAlignRight, 1);
    // Exclusive grouping keeps exactly one alignment ticked once one is, so left starts ticked.
    btnAlignLeft->setChecked(true);
    btnBold = Button(this, "btnBold", QStringLiteral("B"), QStringLiteral("粗体"), true);
    btnItalic = Button(this, "btnItalic", QStringLiteral("I"), QStringLiteral("斜体"), true);
    btnUnderline = Button(this, "btnUnderline", QStringLiteral("U"), QStringLiteral("下划线"), true);
    QFont f = btnBold->font();
    f.setBold(true);
    btnBold->setFont(f);
    f = btnItalic->font();
    f.setItalic(true);
    btnItalic->setFont(f);
    f = btnUnderline->font();
    f.setUnderline(true);
    btnUnderline->setFont(f);

    btnUndo = Button(this, "btnUndo", QStringLiteral("撤销"), QStringLiteral("撤销(Ctrl+Z)"));
    btnRedo = Button(this, "btnRedo", QStringLiteral("重做"), QStringLiteral("重做(Ctrl+Y)"));
    // Both start disabled because the stack only reports later changes through canUndoChanged and
    // canRedoChanged.
    btnUndo->setEnabled(false);
    btnRedo->setEnabled(false);
    connect(undo, &QUndoStack::canUndoChanged, btnUndo, &QWidget::setEnabled);
    connect(undo, &QUndoStack::canRedoChanged, btnRedo, &QWidget::setEnabled);
    // An empty undo text means the next command has no name, and the tip falls back to the plain
    // shortcut hint.
    connect(undo, &QUndoStack::undoTextChanged, btnUndo, [this](const QString& t) {
        btnUndo->setToolTip(t.isEmpty() ? QStringLiteral("撤销(Ctrl+Z)")
                                        : QStringLiteral("撤销：%1(Ctrl+Z)").arg(t));
    });
    connect(undo, &QUndoStack::redoTextChanged, btnRedo, [this](const QString& t) {
        btnRedo->setToolTip(t.isEmpty() ? QStringLiteral("重做(Ctrl+Y)")
                                        : QStringLiteral("重做：%1(Ctrl+Y)").arg(t));
    });
    // Undoing a page setup writes the paper back: an error there is shown, nothing changes.
    connect(btnUndo, &QToolButton::clicked, undo,
            [this, undo] { tovana::ui::Guarded([undo] { undo->undo(); }, this); });
    connect(btnRedo, &QToolButton::clicked, undo,
            [this, undo] { tovana::ui::Guarded([undo] { undo->redo(); }, this); });

    zoomBox = new QComboBox(this);
    zoomBox->setObjectName(QStringLiteral("cbxZoom"));
    zoomBox->setFocusPolicy(Qt::NoFocus);
    zoomBox->setToolTip(QStringLiteral("显示比例(Ctrl+滚轮)"));
    for (int z : ZoomSteps())
        zoomBox->addItem(QStringLiteral("%1%").arg(z), z);
    // 100 is the fourth step, so index 3 is chosen; if 100 were dropped from the steps, indexOf
    // would give -1 and the box would show no selection.
    zoomBox->setCurrentIndex(int(ZoomSteps().indexOf(100)));

    // Each pointer is cast to QWidget so the braced list has one element type.
    for (QWidget* w :
         {static_cast<QWidget*>(btnClose), static_cast<QWidget*>(btnSave), static_cast<QWidget*>(btnPreview),
          static_cast<QWidget*>(btnPage), static_cast<QWidget*>(btnBackground)})
        row->addWidget(w);
    row->addSpacing(8);
    row->addWidget(ArrowPair(this, "udTB", udUp, udDown, true));
    row->addWidget(ArrowPair(this, "udLR", udLeft, udRight, false));
    row->addSpacing(8);
    for (QToolButton* b :
         {btnProps, btnFont, btnAlignLeft, btnAlignCenter, btnAlignRight, btnBold, btnItalic, btnUnderline})
        row->addWidget(b);
    row->addSpacing(8);
    row->addWidget(btnUndo);
    row->addWidget(btnRedo);
    row->addWidget(zoomBox);
    row->addStretch();
}

// The panel is a fixed 130 pixels wide; the new-element menu and its actions are only created
// here, their handlers are connected elsewhere.
PrintItemsPanel::PrintItemsPanel(const QStringList& headerItems, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlLeft"));
    setFixedWidth(130);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(2, 2, 2, 2);
    btnNew = new QToolButton(this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setText(QStringLiteral("新增"));
    btnNew->setToolTip(QStringLiteral("增加一个自定义的标签"));
    btnNew->setFocusPolicy(Qt::NoFocus);
    btnNew->setPopupMode(QToolButton::InstantPopup);
    newMenu = new QMenu(btnNew);
    actNewLabel = newMenu->addAction(QStringLiteral("文本标签"));
    actNewBarcode = newMenu->addAction(QStringLiteral("条形码"));
    actNewQrCode = newMenu->addAction(QStringLiteral("二维码"));
    actNewGrid = newMenu->addAction(QStringLiteral("数据表格"));
    actNewPicture = newMenu->addAction(QStringLiteral("图片"));
    btnNew->setMenu(newMenu);
    btnDelete = new QToolButton(this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setText(QStringLiteral("删除"));
    btnDelete->setToolTip(QStringLiteral("删除选中的标签"));
    btnDelete->setFocusPolicy(Qt::NoFocus);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNew);
    buttons->addWidget(btnDelete);
    col->addLayout(buttons);

    itemsBox = new QGroupBox(QStringLiteral("可打印项目"), this);
    itemsBox->setObjectName(QStringLiteral("gbItems"));
    // One box per header item at left 3, top 16 x (position + 1), 115 wide; the group
    // is 17 pixels high per name, or 100 without names.
    for (qsizetype i = 0; i < headerItems.size(); ++i) {
        auto* b = new QCheckBox(headerItems[i], itemsBox);
        b->setFocusPolicy(Qt::NoFocus);
        // Boxes are placed by hand, not by a layout: with three items they sit at tops 16, 32 and
        // 48.
        b->setGeometry(3, 16 * int(i + 1), 115, 16);
        boxes << b;
    }
    // For three items the group is 3 x 17 + 20 = 71 pixels high, so the scroll area below scrolls
    // once the names outgrow the panel.
    itemsBox->setFixedSize(122, headerItems.isEmpty() ? 100 : int(headerItems.size()) * 17 + 20);
    // Many items scroll.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(itemsBox);
    col->addWidget(scroll, 1);
}

// Compares captions exactly and returns the first match, so with duplicate names only the first
// box is found; an unknown name gives null.
QCheckBox* PrintItemsPanel::box(const QString& item) const {
    for (QCheckBox* b : boxes)
        if (b->text() == item)
            return b;
    return nullptr;
}

// An unknown item is silently ignored; the blocker mutes the box's signals only until the end of
// this scope.
void PrintItemsPanel::setTicked(const QString& item, bool ticked) {
    if (QCheckBox* b = box(item)) {
        const QSignalBlocker block(b);
        b->setChecked(ticked);
    }
}

}  // namespace tovana::designer::ui
