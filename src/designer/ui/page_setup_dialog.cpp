/*
 * Builds the page setup dialog from a template and hands the edited page values back. The
 * constructor keeps a copy of the template without its elements in original_ and fills two tabs
 * from it. The paper tab holds the printer, paper size and feed direction; the page tab holds
 * automatic margins, four margin fields and two hidden fields. It also wires the calibration
 * button and the auto-margin toggle. page() starts from original_ and overwrites each edited value
 * from the widgets, so it must be called after exec() while the dialog still exists, as
 * EditPageSetup does.
 */
#include "designer/ui/page_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/ui/message_box.h"
#include "designer/ui/dialog_context.h"
#include "print/ui/calibration_dialog.h"

namespace tovana::designer::ui {

namespace {

QLabel* Note(const QString& text, QWidget* parent) {
    // Notes start with two ideographic spaces, as an indented paragraph.
    auto* note = new QLabel(QStringLiteral("\u3000\u3000") + text, parent);
    note->setWordWrap(true);
    return note;
}

// A margin comes back unchanged unless its field shows another value than it was given,
// so that four-decimal margins are not cut to the field's two decimals.
double MarginFrom(const QDoubleSpinBox* field, double original) {
    // The field holds two decimals, so the original is rounded the same way before comparing.
    // Example: an original of 12.3456 shows as 12.35; left untouched, 12.35 - 12.35 is below 0.001
    // and 12.3456 is returned; typed as 12.40, 12.40 is returned. A value the field had to clamp
    // to its 0-1000 range also counts as changed.
    return std::abs(field->value() - std::round(original * 100) / 100) < 0.001 ? original : field->value();
}

}  // namespace

PageSetupDialog::PageSetupDialog(const templates::Template& page, const QStringList& printers,
                                 QWidget* parent)
    : QDialog(parent), original_(page) {
    // The elements are dropped here, so page() returns a template without them and the dialog does
    // not carry them.
    original_.elements.clear();
    const templates::PageSetup& paper = page.pageSetup;
    setObjectName(QStringLiteral("TfrmPageFmt"));
    setWindowTitle(QStringLiteral("页面设置"));
    tabs_ = new QTabWidget(this);

    // 纸张设置
    auto* paperTab = new QWidget(tabs_);
    printer_ = new QComboBox(paperTab);
    printer_->setObjectName(QStringLiteral("cbxPrinter"));
    printer_->addItem(QString());  // none chosen: the default printer
    printer_->addItems(printers);
    // Row 0 is the blank entry, so a found printer sits one row lower: with printers {A, B} and
    // "B" saved, indexOf gives 1 and row 2 is chosen. A saved name that is not installed selects
    // the blank row, and page() then writes an empty printer name.
    const int printerIndex = paper.printerName.isEmpty() ? -1 : printers.indexOf(paper.printerName);
    printer_->setCurrentIndex(printerIndex >= 0 ? printerIndex + 1 : 0);
    auto* sizeGroup = new QGroupBox(QStringLiteral("纸张大小（单位：0.1毫米）"), paperTab);
    width_ = new QSpinBox(sizeGroup);
    width_->setObjectName(QStringLiteral("edtWidth"));
    length_ = new QSpinBox(sizeGroup);
    length_->setObjectName(QStringLiteral("edtLength"));
    // The sizes are in 0.1 mm, so 100 to 32767 means 10 mm to 3276.7 mm; a stored value outside
    // that range is clamped when set.
    for (QSpinBox* s : {width_, length_})
        s->setRange(100, 32767);
    // A paper never set shows the size the canvas and the printout use for it (A4).
    width_->setValue(paper.paperWidth > 0 ? paper.paperWidth : 2100);
    length_->setValue(paper.paperLength > 0 ? paper.paperLength : 2970);
    auto* sizeLayout = new QGridLayout(sizeGroup);
    sizeLayout->addWidget(new QLabel(QStringLiteral("宽度"), sizeGroup), 0, 0);
    sizeLayout->addWidget(width_, 0, 1);
    sizeLayout->addWidget(new QLabel(QStringLiteral("高度"), sizeGroup), 1, 0);
    sizeLayout->addWidget(length_, 1, 1);
    auto* feedGroup = new QGroupBox(QStringLiteral("进纸方向"), paperTab);
    portrait_ = new QRadioButton(QStringLiteral("纵向"), feedGroup);
    portrait_->setObjectName(QStringLiteral("rbPortrait"));
    landscape_ = new QRadioButton(QStringLiteral("横向"), feedGroup);
    landscape_->setObjectName(QStringLiteral("rbLandscape"));
    (paper.landscape ? landscape_ : portrait_)->setChecked(true);
    auto* feedLayout = new QVBoxLayout(feedGroup);
    feedLayout->addWidget(portrait_);
    feedLayout->addWidget(landscape_);
    auto* paperLayout = new QGridLayout(paperTab);
    paperLayout->addWidget(
        Note(QStringLiteral("如果此处不选择打印机，将使用您电脑中默认的打印机进行打印"), paperTab), 0, 0, 1,
        2);
    paperLayout->addWidget(new QLabel(QStringLiteral("打印机"), paperTab), 1, 0);
    paperLayout->addWidget(printer_, 1, 1);
    paperLayout->addWidget(sizeGroup, 2, 0, 1, 2);
    paperLayout->addWidget(feedGroup, 3, 0, 1, 2);
    auto* calibrate = new QPushButton(QStringLiteral("打印校准"), paperTab);
    calibrate->setObjectName(QStringLiteral("btnCalibrate"));
    calibrate->setToolTip(QStringLiteral("打印校准页并保存此打印机的位置偏移和比例"));
    paperLayout->addWidget(calibrate, 4, 0, 1, 2, Qt::AlignLeft);
    // Calibration runs for the template's code and the printer currently chosen in the drop-down,
    // not the saved one; the blank row passes an empty name.
    connect(calibrate, &QPushButton::clicked, this, [this] {
        print::ui::CalibrationDialog dialog(
            original_.code, printer_->currentIndex() > 0 ? printer_->currentText() : QString(), this);
        dialog.exec();
    });
    paperLayout->setRowStretch(5, 1);
    paperLayout->setColumnStretch(1, 1);
    tabs_->addTab(paperTab, QStringLiteral("纸张设置"));

    // 页面设置
    auto* pageTab = new QWidget(tabs_);
    auto* marginGroup = new QGroupBox(QStringLiteral("页边距（单位：毫米）"), pageTab);
    autoMargins_ = new QCheckBox(QStringLiteral("自动页边距"), marginGroup);
    autoMargins_->setObjectName(QStringLiteral("chkAutoMargins"));
    const char* names[] = {"edtTopMargin", "edtBottomMargin", "edtLeftMargin", "edtRightMargin"};
    const QString captions[] = {QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("左"),
                                QStringLiteral("右")};
    // Margins come from the template itself, not from pageSetup; this order (top, bottom, left,
    // right) matches names, captions and margins_.
    const double values[] = {page.topMargin, page.bottomMargin, page.leftMargin, page.rightMargin};
    auto* marginLayout = new QGridLayout(marginGroup);
    marginLayout->addWidget(
        Note(QStringLiteral("系统将自动检测您当前打印机(上和左)"
                            "不可打印区域并填入页边距值，如果您要自己设置，请去掉“自动页边距”选项前的勾。"),
             marginGroup),
        0, 0, 1, 4);
    marginLayout->addWidget(autoMargins_, 1, 0, 1, 4);
    QLabel* effect =
        Note(QStringLiteral("勾选“自动页边距”时，整个版面会随打印机不可打印区域的宽度向右下移动；"
                            "不勾选时，设计位置(0,0)就是纸张的左上角。"),
             marginGroup);
    effect->setObjectName(QStringLiteral("lblAutoMarginEffect"));
    marginLayout->addWidget(effect, 6, 0, 1, 4);
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QDoubleSpinBox(marginGroup);
        margins_[i]->setObjectName(QString::fromLatin1(names[i]));
        margins_[i]->setRange(0, 1000);
        margins_[i]->setDecimals(2);
        margins_[i]->setSingleStep(0.01);
        margins_[i]->setValue(values[i]);
        // Two margins per row: i = 0 and 1 fill row 2, i = 2 and 3 fill row 3, each as a caption
        // in column 0 or 2 with its field in column 1 or 3.
        marginLayout->addWidget(new QLabel(captions[i], marginGroup), 2 + i / 2, (i % 2) * 2);
        marginLayout->addWidget(margins_[i], 2 + i / 2, (i % 2) * 2 + 1);
    }
    // Copies per page and the pre-printed flag have no visible field but are still loaded and read
    // back in page(), so they survive the dialog; a stored copies count outside 1-99 comes back
    // clamped, e.g. 0 becomes 1.
    copiesPerPage_ = new QSpinBox(pageTab);
    copiesPerPage_->setObjectName(QStringLiteral("edtCopiesPerPage"));
    copiesPerPage_->setRange(1, 99);
    copiesPerPage_->setValue(std::clamp(page.copiesPerPage, 1, 99));
    copiesPerPage_->hide();
    prePrinted_ = new QCheckBox(QStringLiteral("套打格式"), pageTab);
    prePrinted_->setObjectName(QStringLiteral("chkPrePrinted"));
    prePrinted_->setChecked(page.prePrinted);
    prePrinted_->hide();
    auto* pageLayout = new QVBoxLayout(pageTab);
    pageLayout->addWidget(marginGroup);
    pageLayout->addStretch(1);
    tabs_->addTab(pageTab, QStringLiteral("页面设置"));

    connect(autoMargins_, &QCheckBox::toggled, this, [this](bool on) {
        for (QDoubleSpinBox* m : margins_)
            m->setDisabled(on);
    });
    // Setting an already unchecked box to false emits no toggled signal, so the fields are
    // disabled here directly as well; the connection above handles later clicks.
    autoMargins_->setChecked(paper.autoPageMargin);
    for (QDoubleSpinBox* m : margins_)
        m->setDisabled(paper.autoPageMargin);

    auto* buttons = OkCancelButtons(this, QStringLiteral("确认"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addWidget(buttons);
    tabs_->setCurrentIndex(0);
    resize(440, 360);
}

// interpretText commits text still being typed, so the check sees it even while the field has
// focus. 500 is 50 mm in the field's unit; answering no returns without closing, so the values can
// be corrected.
void PageSetupDialog::accept() {
    width_->interpretText();
    length_->interpretText();
    if (width_->value() < 500 || length_->value() < 500) {
        if (!tovana::ui::AskYesNo(
                this, QStringLiteral("纸张大小的单位是0.1毫米，您的输入值可能过小，是否确定要继续？")))
            return;
    }
    QDialog::accept();
}

templates::Template PageSetupDialog::page() const {
    templates::Template t = original_;
    templates::PageSetup& paper = t.pageSetup;
    // The blank row is stored as an empty name, which stands for the default printer.
    paper.printerName = printer_->currentIndex() > 0 ? printer_->currentText() : QString();
    paper.paperWidth = width_->value();
    paper.paperLength = length_->value();
    // The fields never go below 100, so paperCode is left as it was only when both sides are
    // exactly 100.
    if (paper.paperWidth > 100 || paper.paperLength > 100)
        paper.paperCode = 256;  // a size of the user's own
    paper.landscape = landscape_->isChecked();
    paper.autoPageMargin = autoMargins_->isChecked();
    t.topMargin = MarginFrom(margins_[0], original_.topMargin);
    t.bottomMargin = MarginFrom(margins_[1], original_.bottomMargin);
    t.leftMargin = MarginFrom(margins_[2], original_.leftMargin);
    t.rightMargin = MarginFrom(margins_[3], original_.rightMargin);
    t.copiesPerPage = copiesPerPage_->value();
    t.prePrinted = prePrinted_->isChecked();
    return t;
}

std::optional<templates::Template> EditPageSetup(QWidget* parent, const templates::Template& page) {
    // The printer list is read from the system each time the dialog opens, and page() is taken
    // before the dialog goes out of scope.
    PageSetupDialog dialog(page, QPrinterInfo::availablePrinterNames(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.page();
}

}  // namespace tovana::designer::ui
