// The barcode, page setup, alignment, distribution and background help dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "app/app_test_util.h"
#include "designer/dialog_test_util.h"
#include "designer/ui/arrange_dialogs.h"
#include "designer/ui/background_help.h"
#include "designer/ui/barcode_dialog.h"
#include "designer/ui/page_setup_dialog.h"

using namespace tovana;
using namespace tovana::designer::ui;

namespace {

// BarcodeDialog takes a copy of the barcode plus the waybill context. Under Code128 the preview
// shows the twelve sample digits as they are, with no check digit added.
TEST(BarcodeDialog, EditsACopyAndPreviewsTheSample) {
    templates::Barcode barcode;
    barcode.fml = QStringLiteral("快递单号");
    barcode.barCodeType = templates::kCode128;
    barcode.left = 33;
    BarcodeDialog dialog(barcode, test::WaybillContext());
    dialog.show();
    auto* type = test::Find<QComboBox>(&dialog, "cbxType");
    EXPECT_EQ(type->count(), 11);  // the ten linear symbologies and the QR code
    EXPECT_EQ(type->currentText(), QStringLiteral("Code128"));
    EXPECT_TRUE(test::Find<QCheckBox>(&dialog, "chkShowCode")->isChecked());
    EXPECT_EQ(dialog.preview()->shownText(), QStringLiteral("123456789012"));
    test::Screenshot(&dialog, QStringLiteral("barcode_dialog"));

    // The preview follows the symbology; EAN-8 takes the first seven digits and its check digit.
    type->setCurrentIndex(templates::kEan8);
    // The EAN check digit weights the digits 3,1,3,… from the right. For 1234567 that is
    // 7·3+6+5·3+4+3·3+2+1·3 = 60, so the check digit is 0. The same rule applied to 123456789012
    // gives 92, so the EAN-13 check digit is 8.
    EXPECT_EQ(dialog.preview()->shownText(), QStringLiteral("12345670"));
    type->setCurrentIndex(templates::kEan13);
    EXPECT_EQ(dialog.preview()->shownText(), QStringLiteral("1234567890128"));
    // These options are set while EAN-13 is current and are read back only at the end, after the
    // type has gone through the QR code and back. So switching the symbology keeps them.
    test::Find<QCheckBox>(&dialog, "chkTallGuardBars")->setChecked(true);
    test::Find<QCheckBox>(&dialog, "chkCheckChar")->setChecked(true);
    test::Find<QLineEdit>(&dialog, "edtFml")->setText(QStringLiteral("订单编号"));

    // A QR code takes a level instead of the linear options.
    auto* level = test::Find<QComboBox>(&dialog, "cbxQrLevel");
    // The QR level combo is disabled while a linear symbology is chosen; choosing the QR code
    // swaps which controls are enabled.
    EXPECT_FALSE(level->isEnabled());
    type->setCurrentIndex(templates::kQrCode);
    EXPECT_TRUE(level->isEnabled());
    EXPECT_FALSE(test::Find<QCheckBox>(&dialog, "chkShowCode")->isEnabled());
    // Index 3 of the level combo reads back as kQrLevelH through barcode(), so the combo's order
    // fixes the stored level.
    level->setCurrentIndex(3);
    EXPECT_EQ(dialog.barcode().qrLevel, templates::kQrLevelH);
    // The QR preview shows the sample unchanged, with no check digit.
    EXPECT_EQ(dialog.preview()->shownText(), QStringLiteral("123456789012"));
    // Returning to EAN-13 before reading barcode() shows that a pass through the QR code leaves
    // the linear options intact.
    type->setCurrentIndex(templates::kEan13);

    // barcode() holds the edits, and the position (left 33) passes through untouched. The caller's
    // barcode keeps Code128, which proves the dialog edited a copy.
    const templates::Barcode edited = dialog.barcode();
    EXPECT_EQ(edited.fml, QStringLiteral("订单编号"));
    EXPECT_EQ(edited.barCodeType, templates::kEan13);
    EXPECT_TRUE(edited.tallGuardBars);
    EXPECT_TRUE(edited.addCheckChar);
    EXPECT_EQ(edited.left, 33);
    EXPECT_EQ(barcode.barCodeType, templates::kCode128);
}

// One paper size to type in, whether a confirmation box must appear, the answer scripted for it,
// and whether the dialog should then be accepted.
struct SizeCase {
    int width, length;
    bool asks;
    QMessageBox::StandardButton answer;
    bool accepted;
};

TEST(PageSetupDialog, SmallPaperSizesAreConfirmed) {
    // In these cases 500 x 500 goes through without a question, while a width of 300 or a length
    // of 499 asks. Answering No leaves the dialog open and not accepted.
    const SizeCase cases[] = {
        {2100, 2970, false, QMessageBox::NoButton, true}, {500, 500, false, QMessageBox::NoButton, true},
        {300, 2970, true, QMessageBox::No, false},        {300, 2970, true, QMessageBox::Yes, true},
        {2100, 499, true, QMessageBox::No, false},
    };
    for (const SizeCase& c : cases) {
        // A fresh recorder for each case, so count() sees only this case's boxes; an answer is
        // scripted only where a box is expected.
        test::BoxRecorder boxes;
        if (c.asks)
            boxes.answer(c.answer);
        // Each case gets a new dialog on an empty template with no printers listed, so earlier
        // cases cannot leak values.
        PageSetupDialog dialog(templates::Template{}, {});
        dialog.show();
        test::Find<QSpinBox>(&dialog, "edtWidth")->setValue(c.width);
        test::Find<QSpinBox>(&dialog, "edtLength")->setValue(c.length);
        test::Find<QPushButton>(&dialog, "btnOK")->click();
        ASSERT_EQ(boxes.count(), c.asks ? 1 : 0) << c.width << " x " << c.length;
        if (c.asks) {
            EXPECT_EQ(boxes.last().caption, QStringLiteral("询问"));
            EXPECT_EQ(boxes.last().text,
                      QStringLiteral("纸张大小的单位是0.1毫米，您的输入值可能过小，是否确定要继续？"));
        }
        // A declined confirmation keeps the dialog visible and unaccepted, yet page() still
        // reports the typed width. The value is read from the spin box whether or not OK
        // succeeded.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.width << " x " << c.length;
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        EXPECT_EQ(dialog.page().pageSetup.paperWidth, c.width);
    }
}

// Landscape, automatic margins, four-decimal margins and two copies per page are set here, so each
// can be checked for survival through the dialog.
TEST(PageSetupDialog, PrinterOrientationAndMargins) {
    templates::Template setup;
    setup.pageSetup.printerName = QStringLiteral("Office");
    setup.pageSetup.paperCode = 9;
    setup.pageSetup.paperWidth = 2300;
    setup.pageSetup.paperLength = 1270;
    setup.pageSetup.landscape = true;
    setup.pageSetup.autoPageMargin = true;
    setup.topMargin = 4.2333;  // four decimals, as automatic margins come
    setup.leftMargin = 3.175;
    setup.copiesPerPage = 2;
    PageSetupDialog dialog(setup, {QStringLiteral("PDF"), QStringLiteral("Office")});
    dialog.show();
    // The dialog opens on the paper tab with the stored printer and orientation selected.
    EXPECT_EQ(dialog.tabs()->currentIndex(), 0);
    EXPECT_EQ(dialog.tabs()->tabText(0), QStringLiteral("纸张设置"));
    auto* printer = test::Find<QComboBox>(&dialog, "cbxPrinter");
    EXPECT_EQ(printer->currentText(), QStringLiteral("Office"));
    EXPECT_TRUE(test::Find<QRadioButton>(&dialog, "rbLandscape")->isChecked());
    test::Screenshot(&dialog, QStringLiteral("page_setup_paper"));

    dialog.tabs()->setCurrentIndex(1);
    auto* top = test::Find<QDoubleSpinBox>(&dialog, "edtTopMargin");
    auto* left = test::Find<QDoubleSpinBox>(&dialog, "edtLeftMargin");
    // While automatic margins are checked the margin edits are disabled. Copies per page and the
    // pre-printed option are not shown on this tab.
    EXPECT_FALSE(top->isEnabled());
    EXPECT_FALSE(test::Find<QSpinBox>(&dialog, "edtCopiesPerPage")->isVisible());
    EXPECT_FALSE(test::Find<QCheckBox>(&dialog, "chkPrePrinted")->isVisible());
    test::Screenshot(&dialog, QStringLiteral("page_setup_margins"));
    // Unchecking automatic margins enables the edits; only the left margin is then changed.
    test::Find<QCheckBox>(&dialog, "chkAutoMargins")->setChecked(false);
    EXPECT_TRUE(top->isEnabled());
    left->setValue(5.5);

    templates::Template edited = dialog.page();
    EXPECT_EQ(edited.pageSetup.printerName, QStringLiteral("Office"));
    EXPECT_EQ(edited.pageSetup.paperWidth, 2300);
    // Code 9 is not kept even though the width was not retyped; the dialog reports 256.
    EXPECT_EQ(edited.pageSetup.paperCode, 256);  // a size of the user's own
    EXPECT_TRUE(edited.pageSetup.landscape);
    EXPECT_FALSE(edited.pageSetup.autoPageMargin);
    EXPECT_DOUBLE_EQ(edited.topMargin, 4.2333);  // untouched: not cut to two decimals
    EXPECT_DOUBLE_EQ(edited.leftMargin, 5.5);
    EXPECT_EQ(edited.copiesPerPage, 2);

    // The empty entry means the default printer; an unknown stored printer shows none.
    printer->setCurrentIndex(0);
    EXPECT_EQ(dialog.page().pageSetup.printerName, QString());
    setup.pageSetup.printerName = QStringLiteral("Gone");
    // A stored printer missing from the list also gives an empty name rather than keeping the
    // unknown one.
    PageSetupDialog other(setup, {QStringLiteral("PDF")});
    EXPECT_EQ(other.page().pageSetup.printerName, QString());
    // Checking portrait clears the landscape flag in page().
    test::Find<QRadioButton>(&other, "rbPortrait")->setChecked(true);
    EXPECT_FALSE(other.page().pageSetup.landscape);

    // A paper never set shows A4, the size the canvas and the printout use for it.
    PageSetupDialog unset(templates::Template{}, {});
    // An empty template shows 2100 x 2970 in the spin boxes.
    EXPECT_EQ(test::Find<QSpinBox>(&unset, "edtWidth")->value(), 2100);
    EXPECT_EQ(test::Find<QSpinBox>(&unset, "edtLength")->value(), 2970);
}

// Both dialogs start every choice at None. The radio names map as checked here: rbHorz3 gives
// Even, rbVert2 Bottom, rbJoin1 Horizontal, rbHeight2 ToLargest and rbWidth1 ToSmallest.
TEST(ArrangeDialogs, ChoicesStartUnchanged) {
    AlignmentDialog align;
    EXPECT_EQ(align.windowTitle(), QStringLiteral("对齐"));
    EXPECT_EQ(align.choice().horizontal, designer::HAlign::None);
    EXPECT_EQ(align.choice().vertical, designer::VAlign::None);
    test::Find<QRadioButton>(&align, "rbHorz3")->setChecked(true);
    test::Find<QRadioButton>(&align, "rbVert2")->setChecked(true);
    EXPECT_EQ(align.choice().horizontal, designer::HAlign::Even);
    EXPECT_EQ(align.choice().vertical, designer::VAlign::Bottom);
    EXPECT_EQ(test::Find<QRadioButton>(&align, "rbHorz1")->text(), QStringLiteral("左对齐"));
    test::Screenshot(&align, QStringLiteral("alignment_dialog"));

    DistributionDialog distribute;
    EXPECT_EQ(distribute.windowTitle(), QStringLiteral("分布"));
    EXPECT_EQ(distribute.choice().chain, designer::Chain::None);
    EXPECT_EQ(distribute.choice().height, designer::Scale::None);
    EXPECT_EQ(distribute.choice().width, designer::Scale::None);
    test::Find<QRadioButton>(&distribute, "rbJoin1")->setChecked(true);
    test::Find<QRadioButton>(&distribute, "rbHeight2")->setChecked(true);
    test::Find<QRadioButton>(&distribute, "rbWidth1")->setChecked(true);
    EXPECT_EQ(distribute.choice().chain, designer::Chain::Horizontal);
    EXPECT_EQ(distribute.choice().height, designer::Scale::ToLargest);
    EXPECT_EQ(distribute.choice().width, designer::Scale::ToSmallest);
    test::Screenshot(&distribute, QStringLiteral("distribution_dialog"));

    // The handler rejects the next modal dialog, so ChooseAlignment returns an empty optional: a
    // cancel yields no choice at all.
    test::OnNextModal([](QDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(ChooseAlignment(nullptr).has_value());
}

TEST(BackgroundHelp, ShowsTheNotes) {
    BackgroundHelpDialog help;
    EXPECT_EQ(help.windowTitle(), QStringLiteral("关于背景图片"));
    QStringList texts;
    for (const QLabel* label : help.findChildren<QLabel*>())
        texts << label->text();
    // Exactly five labels: the heading first, then the notes. The third label carries the
    // resolution note.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0], QStringLiteral("使用背景图片请注意以下事项："));
    // The scan is scaled by the resolution its file stores, 96 per inch when it stores none.
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("2、图片按文件中记录的分辨率缩放")));
    EXPECT_TRUE(texts[2].contains(QStringLiteral("没有记录分辨率时按96DPI")));
    EXPECT_EQ(test::Find<QPushButton>(&help, "btnOK")->text(), QStringLiteral("我知道了"));
    test::Screenshot(&help, QStringLiteral("background_help"));
}

}  // namespace
