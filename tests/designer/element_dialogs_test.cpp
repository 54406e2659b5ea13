// The label, column and grid dialogs, driven offscreen: lengths in 0.1 mm, the restricted
// and multi forms, the formula check, and the grid dialog's working copies.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTest>

#include "app/app_test_util.h"
#include "designer/dialog_test_util.h"
#include "designer/ui/column_dialog.h"
#include "designer/ui/grid_dialog.h"
#include "designer/ui/item_edit.h"
#include "designer/ui/label_dialog.h"
#include "designer/ui/label_preview.h"
#include "designer/ui/length_edit.h"

using namespace tovana;
using namespace tovana::designer::ui;
using templates::DataGrid;
using templates::GridColumn;
using templates::TextLabel;

namespace {

// Selects the whole text first so the keys replace it rather than add to it, then interpretText
// makes the spin box take the typed text as its value straight away, without waiting for focus to
// leave.
void Type(QAbstractSpinBox* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    edit->interpretText();
}

// One row of the length table: resolution per axis, the label's size in pixels, the texts the
// width and height boxes must show, the texts typed over them, and the pixels expected back.
struct LengthCase {
    double dpiX, dpiY;
    int pixelsX, pixelsY;  // label width and height
    const char *shownX, *shownY;
    const char *typedX, *typedY;
    int expectedX, expectedY;
};

TEST(LabelDialog, LengthsInTenthsOfAMillimetre) {
    // Shown text is pixels / dpi × 254 in 0.1 mm, and a typed value goes back as value / 254 × dpi
    // rounded to the nearest pixel: 17 px at 96 shows 44.98, and 10.00 at 120 per inch is 4.72 px,
    // stored as 5.
    const LengthCase cases[] = {
        {96, 96, 96, 17, "254.00", "44.98", "100.00", "44.98", 38, 17},  // 37.795 -> 38
        {96, 96, 150, 20, "396.88", "52.92", "396.88", "52.92", 150, 20},
        // Horizontal measures use the horizontal resolution, vertical ones the vertical.
        {96, 120, 96, 120, "254.00", "254.00", "254.00", "100.00", 96, 47},
        {120, 96, 120, 96, "254.00", "254.00", "10.00", "10.00", 5, 4},
    };
    for (const LengthCase& c : cases) {
        // A fresh context, label and dialog for each row, so no value typed in one row reaches the
        // next.
        DialogContext context = test::WaybillContext();
        context.dpiX = c.dpiX;
        context.dpiY = c.dpiY;
        TextLabel label;
        label.width = c.pixelsX;
        label.height = c.pixelsY;
        LabelDialog dialog(label, context);
        auto* width = test::Find<LengthEdit>(&dialog, "edtWidth");
        auto* height = test::Find<LengthEdit>(&dialog, "edtHeight");
        EXPECT_EQ(width->text(), QString::fromLatin1(c.shownX)) << c.pixelsX << " at " << c.dpiX;
        EXPECT_EQ(height->text(), QString::fromLatin1(c.shownY)) << c.pixelsY << " at " << c.dpiY;
        Type(width, QString::fromLatin1(c.typedX));
        Type(height, QString::fromLatin1(c.typedY));
        // dialog.label() already carries the typed lengths, without pressing OK.
        EXPECT_EQ(dialog.label().width, c.expectedX) << c.typedX;
        EXPECT_EQ(dialog.label().height, c.expectedY) << c.typedY;
    }
}

TEST(LabelDialog, EditsACopyOfEveryProperty) {
    TextLabel label;
    label.id = 7;
    label.left = 40;
    label.top = 80;
    label.fml = QStringLiteral("收件人姓名");
    LabelDialog dialog(label, test::WaybillContext());
    // Every editable field is changed below; fields not touched here (id, left, top, data source)
    // must come back unchanged in the final comparison.
    test::Find<QLineEdit>(&dialog, "edtPrefix")->setText(QStringLiteral("收件人："));
    test::Find<QLineEdit>(&dialog, "edtSuffix")->setText(QStringLiteral("先生"));
    test::Find<QLineEdit>(&dialog, "edtPic")->setText(QStringLiteral("0.00"));
    test::Find<QRadioButton>(&dialog, "rbAlignCenter")->setChecked(true);
    test::Find<QRadioButton>(&dialog, "rbLayoutBottom")->setChecked(true);
    test::Find<QCheckBox>(&dialog, "chkLineTop")->setChecked(true);
    test::Find<QCheckBox>(&dialog, "chkLineRight")->setChecked(true);
    test::Find<QCheckBox>(&dialog, "chkTransparent")->setChecked(true);
    auto* follow = test::Find<QCheckBox>(&dialog, "chkFollowGrid");
    follow->setChecked(true);
    // Ticking follow-grid disables the top box, while the label still keeps its top of 80.
    EXPECT_FALSE(test::Find<LengthEdit>(&dialog, "edtTop")->isEnabled());

    // The preview follows the texts and the format.
    auto* preview = test::Find<LabelPreview>(&dialog, "lblPreview");
    // The preview text joins prefix, data source and suffix, showing the data source as its name
    // rather than a value, and the 0.00 picture is not applied to it.
    EXPECT_EQ(preview->text(), QStringLiteral("收件人：收件人姓名先生"));
    EXPECT_EQ(preview->label().alignment, 2);
    EXPECT_TRUE(preview->label().drawTop);

    const TextLabel edited = dialog.label();
    // The expected result is the original with only the changed fields set: rbAlignCenter gives
    // alignment 2 and rbLayoutBottom gives layout 2.
    TextLabel expected = label;
    expected.prefix = QStringLiteral("收件人：");
    expected.suffix = QStringLiteral("先生");
    expected.pic = QStringLiteral("0.00");
    expected.alignment = 2;
    expected.layout = 2;
    expected.drawTop = expected.drawRight = true;
    expected.transparent = true;
    expected.followGrid = true;
    EXPECT_EQ(edited, expected);
}

// The colours found along one edge of the preview's picture.
QSet<QRgb> EdgeColours(const QImage& image, bool horizontal, int at) {
    // Row `at` when horizontal, column `at` otherwise; as a set, a solid line of one colour gives
    // exactly one entry.
    QSet<QRgb> colours;
    const int length = horizontal ? image.width() : image.height();
    for (int i = 0; i < length; ++i)
        colours.insert(horizontal ? image.pixel(i, at) : image.pixel(at, i));
    return colours;
}

TEST(LabelPreview, EdgesShowWhichBordersPrint) {
    const QRgb black = qRgb(0, 0, 0), blue = qRgb(0, 0, 255);
    // Each pass turns on exactly one border, numbered 0 top, 1 right, 2 bottom, 3 left, so edges[]
    // below is built in that same order and edges[side] is the printed one.
    for (int side = 0; side < 4; ++side) {
        TextLabel label;
        label.width = 80;
        label.height = 30;
        label.drawTop = side == 0;
        label.drawRight = side == 1;
        label.drawBottom = side == 2;
        label.drawLeft = side == 3;
        LabelPreview preview;
        preview.setLabel(label, QString());
        // RGB32 gives opaque pixel values that compare equal to the qRgb constants above.
        const QImage image = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QSet<QRgb> edges[] = {EdgeColours(image, true, 0), EdgeColours(image, false, image.width() - 1),
                                    EdgeColours(image, true, image.height() - 1),
                                    EdgeColours(image, false, 0)};
        for (int e = 0; e < 4; ++e) {
            // A printed border is solid black; any other edge is blue dash-dot-dot (gaps show the fill).
            if (e == side) {
                EXPECT_EQ(edges[e], QSet<QRgb>{black}) << "side " << side;
            } else {
                EXPECT_TRUE(edges[e].contains(blue)) << "side " << side << " edge " << e;
                EXPECT_TRUE(edges[e].contains(qRgb(255, 255, 255))) << "side " << side << " edge " << e;
            }
        }
    }
}

TEST(LabelDialog, AutoSizeTakesTheSizeOfTheText) {
    TextLabel label;
    label.left = 300;
    label.width = 200;
    label.alignment = 1;  // right-aligned: keeps its right edge at 500
    label.fml = QStringLiteral("收件人姓名");
    LabelDialog dialog(label, test::WaybillContext());
    auto* width = test::Find<LengthEdit>(&dialog, "edtWidth");
    test::Find<QCheckBox>(&dialog, "chkAutoSize")->setChecked(true);
    // Ticking auto size disables the width box and writes the measured width into it.
    EXPECT_FALSE(width->isEnabled());
    // The bounds 55 < width < 70 allow for font metrics around the expected 5 × 12 + 4 = 64.
    const QSize size = print::LabelAutoSize(label, label.fml);
    EXPECT_EQ(width->pixels(96), size.width());
    // Five characters of 12 px, + 4.
    EXPECT_GT(size.width(), 5 * 11);
    EXPECT_LT(size.width(), 5 * 13 + 5);
    const TextLabel edited = dialog.label();
    EXPECT_TRUE(edited.autoSize);
    EXPECT_EQ(edited.width, size.width());
    // With alignment 1 the left edge moves to 500 − width instead of staying at 300.
    EXPECT_EQ(edited.left + edited.width, 500);
    // A longer text widens it further to the left.
    test::Find<QLineEdit>(&dialog, "edtSuffix")->setText(QStringLiteral("先生"));
    // The suffix counts in the measured text, so the width grows and the left moves again to keep
    // the right edge at 500.
    EXPECT_GT(dialog.label().width, size.width());
    EXPECT_EQ(dialog.label().left + dialog.label().width, 500);
}

TEST(LabelDialog, OrganisationLabelIsRestricted) {
    TextLabel label;
    label.pic = QStringLiteral("SYSDWNAME");
    label.fml = QStringLiteral("软件使用单位");
    label.width = 50;  // below the 200 (0.1 mm) that the restricted form allows
    LabelDialog dialog(label, test::WaybillContext());
    // Shown so isVisible can report the hidden fields; children of a window that was never shown
    // never report visible.
    dialog.show();
    EXPECT_FALSE(test::Find<QLineEdit>(&dialog, "edtPrefix")->isVisible());
    EXPECT_FALSE(test::Find<QLineEdit>(&dialog, "edtPic")->isVisible());
    EXPECT_FALSE(test::Find<QLineEdit>(&dialog, "edtFml")->isEnabled());
    EXPECT_FALSE(test::Find<QLineEdit>(&dialog, "edtSuffix")->isEnabled());
    auto* width = test::Find<LengthEdit>(&dialog, "edtWidth");
    auto* height = test::Find<LengthEdit>(&dialog, "edtHeight");
    // The restricted form narrows the width box to 200..10000 in 0.1 mm and the height box to
    // 10..10000.
    EXPECT_EQ(width->minimum(), 200);
    EXPECT_EQ(width->maximum(), 10000);
    EXPECT_EQ(height->minimum(), 10);
    EXPECT_EQ(height->maximum(), 10000);
    // 50 px at 96 per inch is 132.29, below the minimum, so the box holds 200, which goes back as
    // 200 / 254 × 96 = 75.6, stored as 76.
    EXPECT_EQ(dialog.label().width, 76);  // 200 (0.1 mm)
    EXPECT_EQ(dialog.label().pic, QStringLiteral("SYSDWNAME"));
    // The organisation data source gives no check text, though 软件使用单位 is not among the context's
    // items.
    EXPECT_TRUE(dialog.formulaCheckText().isEmpty());
    test::Screenshot(&dialog, QStringLiteral("label_dialog_organisation"));
}

TEST(LabelDialog, SeveralLabelsTakeTheFormatOnly) {
    TextLabel a, b;
    a.left = 10, a.width = 100, a.height = 20, a.fml = QStringLiteral("运费"), a.autoSize = true;
    b.left = 200, b.width = 60, b.height = 30, b.fml = QStringLiteral("收件人姓名"), b.drawTop = true;
    b.font.name = QStringLiteral("黑体");
    LabelDialog dialog(QList<TextLabel>{a, b}, test::WaybillContext());
    dialog.show();
    EXPECT_TRUE(dialog.multiMode());
    EXPECT_FALSE(test::Find<QGroupBox>(&dialog, "gbData")->isVisible());
    EXPECT_FALSE(test::Find<LengthEdit>(&dialog, "edtLeft")->isVisible());
    EXPECT_FALSE(test::Find<QCheckBox>(&dialog, "chkAutoSize")->isVisible());
    EXPECT_EQ(test::Find<LengthEdit>(&dialog, "edtWidth")->text(), QString());
    EXPECT_EQ(test::Find<LabelPreview>(&dialog, "lblPreview")->text(), QStringLiteral("标签字体预览"));
    test::Screenshot(&dialog, QStringLiteral("label_dialog_multi"));

    // Width left empty keeps each width; the height applies to both.
    Type(test::Find<LengthEdit>(&dialog, "edtHeight"), QStringLiteral("100.00"));
    test::Find<QCheckBox>(&dialog, "chkLineBottom")->setChecked(true);
    test::Find<QRadioButton>(&dialog, "rbAlignRight")->setChecked(true);
    const QList<TextLabel> edited = dialog.labels();
    ASSERT_EQ(edited.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const TextLabel& before = i == 0 ? a : b;
        EXPECT_EQ(edited[i].width, before.width);
        // 100.00 is 10 mm, 37.8 px at 96 per inch, stored as 38 on both labels.
        EXPECT_EQ(edited[i].height, 38);
        EXPECT_EQ(edited[i].left, before.left);
        EXPECT_EQ(edited[i].fml, before.fml);
        // autoSize comes back off even for a, which had it set.
        EXPECT_FALSE(edited[i].autoSize);
        EXPECT_FALSE(edited[i].drawTop);  // every border from the dialog
        EXPECT_TRUE(edited[i].drawBottom);
        EXPECT_EQ(edited[i].alignment, 1);
        // Both get the dialog's font, 宋体 at height -12, not b's 黑体.
        EXPECT_EQ(edited[i].font.name, QStringLiteral("宋体"));
        EXPECT_EQ(edited[i].font.height, -12);
    }
}

TEST(LabelDialog, ChecksTheFormulaBeforeItIsSaved) {
    // 页号 passes although it is not among the context's items, while a misspelt item or an unknown
    // function each gets a message naming it.
    const struct {
        const char* fml;
        const char* shown;  // part of the check text, "" for none
    } cases[] = {
        {"收件人姓名", ""},
        {"SmallToBig(实收金额)", ""},
        {"Max(运费,10)", ""},
        {"页号", ""},
        {"if(,,)", "数据来源有误：#语法"},
        {"收件人名子", "未知数据项：收件人名子"},
        {"Foo(运费)", "未知函数：Foo"},
    };
    // One dialog serves every case; each setText reruns the check, so the check text always
    // reflects the latest formula.
    LabelDialog dialog(TextLabel{}, test::WaybillContext());
    dialog.show();
    auto* check = test::Find<QLabel>(&dialog, "lblFmlCheck");
    for (const auto& c : cases) {
        test::Find<QLineEdit>(&dialog, "edtFml")->setText(QString::fromUtf8(c.fml));
        // A `shown` of "" expects no check text; contains("") is true for any text, so the next
        // check only matters when a message is expected.
        EXPECT_EQ(dialog.formulaCheckText().isEmpty(), !*c.shown) << c.fml;
        EXPECT_TRUE(dialog.formulaCheckText().contains(QString::fromUtf8(c.shown))) << c.fml;
        // The check label shows only while there is a message; isVisible works because the dialog
        // was shown above.
        EXPECT_EQ(check->isVisible(), *c.shown != 0) << c.fml;
        if (QString::fromUtf8(c.fml) == u"收件人名子")
            test::Screenshot(&dialog, QStringLiteral("label_dialog_check"));
    }
}

// OK on a dialog whose data source is `fml`: asks when the formula fails to evaluate; the
// answer decides whether the dialog closes.
void ExpectSaveQuestion(QDialog& dialog, const char* fml, bool asked) {
    // No runs first and leaves the dialog open, then Yes on the same dialog; each pass resets the
    // result and shows the dialog so the second pass starts open and undecided.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(fml);
        // The recorder answers each message box raised during this pass with `answer` and records
        // it.
        test::BoxRecorder boxes;
        boxes.answer(answer);
        dialog.setResult(0);
        dialog.show();
        test::Find<QLineEdit>(&dialog, "edtFml")->setText(QString::fromUtf8(fml));
        test::Find<QPushButton>(&dialog, "btnOK")->click();
        // A formula that is not asked about closes on OK at once, so there is nothing for a second
        // answer to decide and the helper returns.
        ASSERT_EQ(boxes.count(), asked ? 1 : 0);
        if (!asked) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            return;
        }
        EXPECT_EQ(boxes.last().caption, QStringLiteral("询问"));
        EXPECT_EQ(boxes.last().text, QStringLiteral("数据来源有误，仍然保存吗？"));
        EXPECT_EQ(boxes.last().buttons, QMessageBox::Yes | QMessageBox::No);
        // No is the default button, so pressing Enter on the question keeps the dialog open.
        EXPECT_EQ(boxes.last().defaultButton, QMessageBox::No);
        // No keeps the dialog open on the formula; Yes saves it as it is.
        EXPECT_EQ(dialog.result(), answer == QMessageBox::Yes ? QDialog::Accepted : 0);
        EXPECT_EQ(dialog.isVisible(), answer == QMessageBox::No);
    }
}

TEST(LabelDialog, AFormulaThatFailsIsSavedOnlyWhenConfirmed) {
    for (const auto& [fml, asked] :
         {std::pair{"if(,,)", true}, std::pair{"收件人名子", false}, std::pair{"收件人姓名", false}}) {
        LabelDialog dialog(TextLabel{}, test::WaybillContext());
        ExpectSaveQuestion(dialog, fml, asked);
        // Either way the data source comes back as typed, whether saved at once or after Yes.
        EXPECT_EQ(dialog.label().fml, QString::fromUtf8(fml));
    }
}

TEST(ColumnDialog, AFormulaThatFailsIsSavedOnlyWhenConfirmed) {
    for (const auto& [fml, asked] : {std::pair{"数量*", true}, std::pair{"数量*单价", false}}) {
        // The incomplete 数量* asks; the column dialog checks against the goods-line fields, so
        // 数量*单价 saves at once.
        ColumnDialog dialog(ColumnDialog::NewColumn(templates::kSingleTitle, 96), test::WaybillContext());
        ExpectSaveQuestion(dialog, fml, asked);
        EXPECT_EQ(dialog.column().fml, QString::fromUtf8(fml));
    }
}

TEST(LabelDialog, PickerAndWizardFillTheDataSource) {
    TextLabel label;
    label.fml = QStringLiteral("旧");
    LabelDialog dialog(label, test::WaybillContext());
    dialog.show();
    auto* fml = test::Find<ItemEdit>(&dialog, "edtFml");
    // The handler is armed before the double click that opens the picker; accepting it as it opens
    // inserts 收件人姓名, the first header item.
    test::OnNextModal(
        [](QDialog* picker) {
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("标签数据项"));
            picker->accept();
        },
        &dialog);
    // The click leaves the caret after the text: the name goes there.
    QTest::mouseDClick(fml, Qt::LeftButton);
    EXPECT_EQ(fml->text(), QStringLiteral("旧收件人姓名"));

    // A closed wizard keeps the text; a finished one replaces it whole.
    test::OnNextModal([](QDialog* wizard) { wizard->reject(); }, &dialog);
    test::Find<QPushButton>(&dialog, "btnFuncWizard")->click();
    EXPECT_EQ(fml->text(), QStringLiteral("旧收件人姓名"));
    // The chosen row of the wizard's function list is accepted; the whole data source becomes that
    // function with empty parentheses.
    test::OnNextModal(
        [](QDialog* wizard) {
            auto* list = wizard->findChild<QListWidget*>(QStringLiteral("FuncLstBx"));
            list->setCurrentRow(10);  // CountByPage
            wizard->accept();
        },
        &dialog);
    test::Find<QPushButton>(&dialog, "btnFuncWizard")->click();
    EXPECT_EQ(fml->text(), QStringLiteral("CountByPage()"));
}

TEST(LabelDialog, CancelGivesNothing) {
    TextLabel label;
    // EditLabel opens the dialog modally with no parent; a cancel gives no value even though the
    // data source was edited first.
    test::OnNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("edtFml"))->setText(QStringLiteral("运费"));
        dialog->reject();
    });
    EXPECT_FALSE(EditLabel(nullptr, label, test::WaybillContext()).has_value());
    test::OnNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("edtFml"))->setText(QStringLiteral("运费"));
        // OK with a valid item closes without a question, so the edited label comes back.
        test::Find<QPushButton>(dialog, "btnOK")->click();
    });
    const auto edited = EditLabel(nullptr, label, test::WaybillContext());
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->fml, QStringLiteral("运费"));
}

TEST(ColumnDialog, UpperCaptionOnlyForDoubleTitleAndGroupStart) {
    GridColumn column;
    column.clmFlag = templates::kDoubleTitle;
    column.auxCap = QStringLiteral("商品");
    column.caption = QStringLiteral("名称");
    column.width = 76;
    ColumnDialog dialog(column, test::WaybillContext());
    dialog.show();
    auto* auxCap = test::Find<QLineEdit>(&dialog, "edtAuxCap");
    EXPECT_TRUE(auxCap->isEnabled());
    // 76 px at 96 per inch shows as 76 / 96 × 254 = 201.08 in 0.1 mm.
    EXPECT_EQ(test::Find<LengthEdit>(&dialog, "edtWidth")->text(), QStringLiteral("201.08"));
    EXPECT_FALSE(test::Find<QCheckBox>(&dialog, "chkReqSum")->isVisible());
    const struct {
        const char* radio;
        bool enabled;
        const char* kept;
    } kinds[] = {
        {"rbKind0", false, ""}, {"rbKind2", true, "商品"}, {"rbKind3", false, ""}, {"rbKind1", true, "商品"}};
    // Radios are set in turn on one dialog; the upper caption edit keeps its text while disabled,
    // so 商品 returns once a kind that enables it is chosen again, and column() gives it only for
    // those kinds.
    for (const auto& k : kinds) {
        test::Find<QRadioButton>(&dialog, k.radio)->setChecked(true);
        EXPECT_EQ(auxCap->isEnabled(), k.enabled) << k.radio;
        EXPECT_EQ(dialog.column().auxCap, QString::fromUtf8(k.kept)) << k.radio;
    }
    // The width was never typed, so the 201.08 shown does not change the 76 px.
    EXPECT_EQ(dialog.column().width, 76);

    // The contents formula is checked against the goods-line fields too.
    auto* fml = test::Find<QLineEdit>(&dialog, "edtFml");
    auto* check = test::Find<QLabel>(&dialog, "lblFmlCheck");
    // 数量 and 单价 are detail items of the context, so this formula gives no check text.
    fml->setText(QStringLiteral("数量*单价"));
    EXPECT_FALSE(check->isVisible());
    fml->setText(QStringLiteral("数量*价格"));
    EXPECT_TRUE(check->isVisible());
    // The unknown name prints as a text, which cannot be multiplied.
    EXPECT_EQ(check->text(), QStringLiteral("数据来源有误：#语法；未知数据项：价格"));
    test::Screenshot(&dialog, QStringLiteral("column_dialog"));
}

TEST(ColumnDialog, CaptionPickerSetsTheDataSourceEvenWhenCancelled) {
    // NewColumn starts at 200 in 0.1 mm, which at 96 per inch is 75.6 px, stored as 76, with
    // capAlign 2.
    ColumnDialog dialog(ColumnDialog::NewColumn(templates::kSingleTitle, 96), test::WaybillContext());
    dialog.show();
    EXPECT_EQ(dialog.column().width, 76);  // 200 (0.1 mm)
    EXPECT_EQ(dialog.column().capAlign, 2);
    auto* caption = test::Find<QLineEdit>(&dialog, "edtCaption");
    caption->setText(QStringLiteral("品名"));
    test::OnNextModal(
        [](QDialog* picker) {
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("栏目数据项"));
            picker->reject();
        },
        &dialog);
    // Double-clicking the caption opens the picker; even when it is cancelled the data source
    // takes the caption's text 品名.
    QTest::mouseDClick(caption, Qt::LeftButton);
    EXPECT_EQ(dialog.column().caption, QStringLiteral("品名"));
    EXPECT_EQ(dialog.column().fml, QStringLiteral("品名"));
}

DataGrid ThreeColumnGrid() {
    // Three 80 px columns whose captions and data sources form the "caption=formula" entries of
    // the column list.
    DataGrid grid;
    grid.name = QStringLiteral("grid_1");
    grid.left = 20;
    grid.top = 300;
    const char* names[][2] = {{"品名", "商品名称"}, {"数量", "数量"}, {"金额", "金额"}};
    for (const auto& n : names) {
        GridColumn c;
        c.caption = QString::fromUtf8(n[0]);
        c.fml = QString::fromUtf8(n[1]);
        c.width = 80;
        grid.columns << c;
    }
    return grid;
}

QStringList Entries(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

TEST(GridDialog, CancelAfterAddAndDeleteKeepsTheColumns) {
    // Yes is set up front to answer the one delete question raised inside the dialog.
    test::BoxRecorder boxes;
    boxes.answer(QMessageBox::Yes);
    const DataGrid grid = ThreeColumnGrid();
    // The column dialog opened by F4 is nested, so its handler is armed inside the grid dialog's
    // handler with the grid dialog as parent.
    test::OnNextModal([](QDialog* dialog) {
        auto* list = dialog->findChild<ColumnList*>();
        list->setCurrentRow(0);
        test::OnNextModal(
            [](QDialog* column) {
                column->findChild<QLineEdit*>(QStringLiteral("edtCaption"))->setText(QStringLiteral("新栏"));
                column->accept();
            },
            dialog);
        // F4 adds after row 0 and F5 deletes row 2; both act on the grid dialog's working copies
        // only.
        QTest::keyClick(list, Qt::Key_F4);
        EXPECT_EQ(list->count(), 4);
        list->setCurrentRow(2);
        QTest::keyClick(list, Qt::Key_F5);
        EXPECT_EQ(list->count(), 3);
        dialog->reject();
    });
    // Cancel gives no value and the grid passed in still equals a fresh three-column grid.
    EXPECT_FALSE(EditGrid(nullptr, grid, test::WaybillContext()).has_value());
    EXPECT_EQ(grid, ThreeColumnGrid());
    EXPECT_EQ(boxes.count(), 1);
}

TEST(GridDialog, AddModifyDeleteOnTheWorkingCopies) {
    test::BoxRecorder boxes;
    DataGrid grid = ThreeColumnGrid();
    // Column 1 starts a group so adding after it can be checked.
    grid.columns[1].clmFlag = templates::kGroupStart;
    GridDialog dialog(grid, test::WaybillContext());
    dialog.show();
    ColumnList* list = dialog.columnList();
    EXPECT_EQ(Entries(list), (QStringList{QStringLiteral("品名=商品名称"), QStringLiteral("数量=数量"),
                                          QStringLiteral("金额=金额")}));

    // Add after a group start column starts as a group member and lands after it.
    list->setCurrentRow(1);
    test::OnNextModal(
        [](QDialog* column) {
            EXPECT_TRUE(column->findChild<QRadioButton*>(QStringLiteral("rbKind3"))->isChecked());
            // A new column shows the width it starts with, not its pixels converted back.
            auto* width = column->findChild<QDoubleSpinBox*>(QStringLiteral("edtWidth"));
            ASSERT_NE(width, nullptr);
            EXPECT_EQ(width->text(), QStringLiteral("200.00"));
            column->findChild<QLineEdit*>(QStringLiteral("edtCaption"))->setText(QStringLiteral("单价"));
            column->findChild<QLineEdit*>(QStringLiteral("edtFml"))->setText(QStringLiteral("单价"));
            column->accept();
        },
        &dialog);
    test::Find<QPushButton>(&dialog, "btnAdd")->click();
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("单价=单价"));
    EXPECT_EQ(dialog.columns()[2].clmFlag, templates::kGroupMember);
    EXPECT_EQ(dialog.columns()[2].width, 76);  // 200 (0.1 mm) at 96 per inch

    // Modify (F6) updates the column and its entry; cancel of the column dialog changes nothing.
    test::OnNextModal(
        [](QDialog* column) {
            column->findChild<QLineEdit*>(QStringLiteral("edtFml"))->setText(QStringLiteral("单价*2"));
            column->accept();
        },
        &dialog);
    // F6 opens the column dialog for the current row, which is the added column at row 2.
    QTest::keyClick(list, Qt::Key_F6);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("单价=单价*2"));
    test::OnNextModal([](QDialog* column) { column->reject(); }, &dialog);
    QTest::keyClick(list, Qt::Key_F6);
    // The rejected second edit leaves the first edit's formula.
    EXPECT_EQ(dialog.columns()[2].fml, QStringLiteral("单价*2"));

    // Delete asks; No keeps the column, Yes removes it and selects the entry at its place,
    // or the one before when the last went.
    boxes.answer(QMessageBox::No);
    test::Find<QPushButton>(&dialog, "btnDelete")->click();
    EXPECT_EQ(list->count(), 4);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("系统提示"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("确认删除本栏目吗?"));
    boxes.answer(QMessageBox::Yes);
    test::Find<QPushButton>(&dialog, "btnDelete")->click();
    EXPECT_EQ(list->count(), 3);
    // Deleting row 2 selects the entry that moved into row 2; deleting that last row then selects
    // row 1.
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("金额=金额"));
    boxes.answer(QMessageBox::Yes);
    test::Find<QPushButton>(&dialog, "btnDelete")->click();
    EXPECT_EQ(list->currentRow(), 1);

    const DataGrid edited = dialog.grid();
    ASSERT_EQ(edited.columns.size(), 2);
    // The two remaining columns equal the originals, group start flag included.
    EXPECT_EQ(edited.columns[0], grid.columns[0]);
    EXPECT_EQ(edited.columns[1], grid.columns[1]);
    // 161 for the two remaining 80 px columns, one more than their sum.
    EXPECT_EQ(edited.Width(), 161);
    test::Screenshot(&dialog, QStringLiteral("grid_dialog"));
}

// Presses on the centre of entry `from`, moves 3 px and then to `to`, and releases there, all on
// the viewport that receives the list's mouse events.
void Drag(ColumnList* list, int from, QPoint to) {
    QWidget* viewport = list->viewport();
    const QPoint start = list->visualItemRect(list->item(from)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, start + QPoint(0, 3));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

TEST(GridDialog, DragExchangesTwoEntries) {
    GridDialog dialog(ThreeColumnGrid(), test::WaybillContext());
    dialog.show();
    ColumnList* list = dialog.columnList();
    // Dragging entry 0 onto entry 2 swaps the two and leaves the middle entry in place, in the
    // list and in columns().
    Drag(list, 0, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(Entries(list), (QStringList{QStringLiteral("金额=金额"), QStringLiteral("数量=数量"),
                                          QStringLiteral("品名=商品名称")}));
    EXPECT_EQ(dialog.columns()[0].caption, QStringLiteral("金额"));
    EXPECT_EQ(dialog.columns()[2].caption, QStringLiteral("品名"));
    // A drop below the last entry exchanges with the last one.
    const QRect last = list->visualItemRect(list->item(2));
    // Entry 1 is dropped 20 px below the last entry, outside any entry.
    Drag(list, 1, QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(Entries(list), (QStringList{QStringLiteral("金额=金额"), QStringLiteral("品名=商品名称"),
                                          QStringLiteral("数量=数量")}));
    EXPECT_EQ(dialog.grid().columns[2].caption, QStringLiteral("数量"));
    // A click without moving exchanges nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(dialog.grid().columns[0].caption, QStringLiteral("金额"));
}

TEST(GridDialog, RowsPositionAndOptions) {
    DataGrid grid = ThreeColumnGrid();
    grid.titleRowHeight = 20;
    GridDialog dialog(grid, test::WaybillContext());
    dialog.show();
    // 20 px at 96 per inch is 52.92 in 0.1 mm.
    EXPECT_EQ(test::Find<LengthEdit>(&dialog, "edtTitleRowHeight")->text(), QStringLiteral("52.92"));
    auto* rows = test::Find<QSpinBox>(&dialog, "edtBodyRowCount");
    auto* autoRows = test::Find<QCheckBox>(&dialog, "chkAutoRows");
    // The box shows 5 for a grid built without a row count.
    EXPECT_EQ(rows->value(), 5);
    EXPECT_FALSE(autoRows->isChecked());
    autoRows->setChecked(true);
    EXPECT_FALSE(rows->isEnabled());
    // 自动 stores a row count of 0 and disables the count box.
    EXPECT_EQ(dialog.grid().bodyRowCount, 0);
    autoRows->setChecked(false);
    rows->setValue(8);
    EXPECT_EQ(dialog.grid().bodyRowCount, 8);
    rows->setValue(0);  // a count of 0 ticks 自动
    EXPECT_TRUE(autoRows->isChecked());

    // 50.00 is 5 mm, 18.9 px, rounded to 19; the left of 100.00 gives 37.8, stored as 38.
    Type(test::Find<LengthEdit>(&dialog, "edtBodyRowHeight"), QStringLiteral("50.00"));
    Type(test::Find<LengthEdit>(&dialog, "edtLeft"), QStringLiteral("100.00"));
    test::Find<QCheckBox>(&dialog, "chkPrintGridLine")->setChecked(true);
    test::Find<QSpinBox>(&dialog, "edtColumnsCount")->setValue(2);
    const DataGrid edited = dialog.grid();
    EXPECT_EQ(edited.bodyRowHeight, 19);  // 18.9
    EXPECT_EQ(edited.left, 38);
    // top, title row height and name were not edited and come back as they were.
    EXPECT_EQ(edited.top, 300);
    EXPECT_EQ(edited.titleRowHeight, 20);
    EXPECT_TRUE(edited.printGridLine);
    EXPECT_EQ(edited.columnsCount, 2);
    EXPECT_EQ(edited.name, grid.name);
}

}  // namespace
