// The data item picker and the function wizard, driven offscreen as a user would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/app_test_util.h"
#include "designer/dialog_test_util.h"
#include "designer/ui/data_item_picker.h"
#include "designer/ui/function_wizard.h"
#include "designer/ui/item_edit.h"

using namespace tovana;
using namespace tovana::designer::ui;

namespace {

// Collects the item texts in row order, so a whole list can be compared in one expectation.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The first inner list feeds the header group and the second the detail group, going by the rows
// checked below. The blank and whitespace-only entries are there to be dropped.
TEST(DataItemPicker, GroupsAndEntries) {
    DataItems items{{QStringLiteral(" 收件人姓名 =张三"), QString(), QStringLiteral("运费")},
                    {QStringLiteral("商品名称"), QStringLiteral("  ")}};
    QLineEdit target;
    DataItemPicker picker(QStringLiteral("标签数据项"), items, &target);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("标签数据项"));
    // Starts on 主项数据; entries are cut at "=", trimmed, blanks left out.
    EXPECT_EQ(picker.groupList()->currentRow(), DataItemPicker::kHeader);
    EXPECT_EQ(Texts(picker.nameList()), (QStringList{QStringLiteral("收件人姓名"), QStringLiteral("运费")}));
    // The system group lists fixed names that do not come from the items passed in.
    picker.groupList()->setCurrentRow(DataItemPicker::kSystem);
    EXPECT_EQ(Texts(picker.nameList()),
              QStringLiteral("页号;页数;分类页号;分类页数;打印日期;商品清单").split(u';'));
    // Detail is the current group when the picker is shown, so show() selects its first entry,
    // 商品名称.
    picker.groupList()->setCurrentRow(DataItemPicker::kDetail);
    EXPECT_EQ(Texts(picker.nameList()), QStringList{QStringLiteral("商品名称")});

    // OK follows the selection; showing selects the first entry.
    auto* ok = picker.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // OK stays disabled until some entry is selected.
    EXPECT_FALSE(ok->isEnabled());
    picker.show();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(picker.chosenText(), QStringLiteral("商品名称"));
    test::Screenshot(&picker, QStringLiteral("data_item_picker"));
}

TEST(DataItemPicker, InsertsTheChosenNamesAtTheCaret) {
    QLineEdit target;
    target.setText(QStringLiteral("if(xx,1,2)"));
    target.setSelection(3, 2);  // "xx"
    // The text 3..4 ("xx") is selected, so the inserted names replace it rather than landing at
    // the caret alone.
    DataItemPicker picker(QStringLiteral("标签数据项"), test::WaybillContext().items, &target);
    picker.show();
    picker.nameList()->clearSelection();
    picker.nameList()->item(1)->setSelected(true);  // 收件人电话
    picker.nameList()->item(0)->setSelected(true);  // 收件人姓名
    picker.accept();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    // In list order, joined with "-", replacing the selected text.
    EXPECT_EQ(target.text(), QStringLiteral("if(收件人姓名-收件人电话,1,2)"));
}

// The click selects item 3 and the double-click then accepts the picker. With an empty target the
// result is just that name, 运费.
TEST(DataItemPicker, DoubleClickActsAsOk) {
    QLineEdit target;
    DataItemPicker picker(QStringLiteral("标签数据项"), test::WaybillContext().items, &target);
    picker.show();
    QListWidget* names = picker.nameList();
    const QRect rect = names->visualItemRect(names->item(3));
    QTest::mouseClick(names->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(names->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(target.text(), QStringLiteral("运费"));
}

// One function call to build: the texts typed into the three edits, the call expected from
// assembledCall(), and which edits must be visible.
struct WizardCase {
    const char* function;
    const char* expression;
    const char* value1;
    const char* value2;
    const char* result;
    const char* shown;  // edits shown: E 表达式, 1 值一, 2 值二
};

// The edits are filled before the function is clicked, so choosing a function keeps the typed
// text. Quoting follows the function: Spacer's " " becomes ' ', while Max's 10 stays bare. An if
// with all fields empty still keeps both commas, giving if(,,).
TEST(FunctionWizard, AssemblesEveryFunction) {
    const WizardCase cases[] = {
        {"SmallToBig", "", "实收金额", "", "SmallToBig(实收金额)", "1"},
        {"SumByPage", "", "金额", "", "SumByPage(金额)", "1"},
        {"SumByTotal", "", "金额", "", "SumByTotal(金额)", "1"},
        {"if", "运费>10", "'到付'", "'寄付'", "if(运费>10,'到付','寄付')", "E12"},
        {"if", "", "", "", "if(,,)", "E12"},
        {"Round", "", "金额", "", "Round(金额)", "1"},
        {"Max", "", "运费", "10", "Max(运费,10)", "12"},
        {"Min", "", "运费", "10", "Min(运费,10)", "12"},
        {"Spacer", "", "收件人姓名", " ", "Spacer(收件人姓名,' ')", "12"},
        {"SubStr", "收件人地址", "1", "6", "SubStr(收件人地址,1,6)", "E12"},
        {"DateToChi", "打印日期", "'yyyy年m月d日'", "", "DateToChi(打印日期,'yyyy年m月d日')", "E1"},
        {"CountByPage", "", "", "", "CountByPage()", ""},
        {"CountByTotal", "", "", "", "CountByTotal()", ""},
        // Text typed into 表达式 for another function ends up between the parentheses.
        {"CountByPage", "金额", "", "", "CountByPage(金额)", ""},
    };
    for (const WizardCase& c : cases) {
        // A new wizard for each case, so no earlier choice or text carries over.
        FunctionWizard wizard(test::WaybillContext().items);
        wizard.show();
        const QString name = QString::fromUtf8(c.function);
        const QList<QListWidgetItem*> found = wizard.functionList()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << c.function;
        wizard.expressionEdit()->setText(QString::fromUtf8(c.expression));
        wizard.value1Edit()->setText(QString::fromUtf8(c.value1));
        wizard.value2Edit()->setText(QString::fromUtf8(c.value2));
        const QRect rect = wizard.functionList()->visualItemRect(found[0]);
        QTest::mouseClick(wizard.functionList()->viewport(), Qt::LeftButton, {}, rect.center());
        const QString shown = QString::fromUtf8(c.shown);
        // Visibility is checked relative to the wizard, which depends only on the wizard's own
        // layout.
        EXPECT_EQ(wizard.expressionEdit()->isVisibleTo(&wizard), shown.contains(u'E')) << c.function;
        EXPECT_EQ(wizard.value1Edit()->isVisibleTo(&wizard), shown.contains(u'1')) << c.function;
        EXPECT_EQ(wizard.value2Edit()->isVisibleTo(&wizard), shown.contains(u'2')) << c.function;
        EXPECT_TRUE(wizard.descriptionLabel()->text().startsWith(QStringLiteral("函数格式："))) << c.function;
        // SubStr is captured because it shows all three edits.
        if (name == u"SubStr")
            test::Screenshot(&wizard, QStringLiteral("function_wizard"));
        test::Find<QPushButton>(&wizard, "OkBtn")->click();
        EXPECT_EQ(wizard.result(), QDialog::Accepted) << c.function;
        EXPECT_EQ(wizard.assembledCall(), QString::fromUtf8(c.result)) << c.function;
    }
}

// OK with no function chosen shows exactly one message box and keeps the wizard open, and
// assembledCall() stays empty.
TEST(FunctionWizard, OkWithoutAFunctionStaysOpen) {
    test::BoxRecorder boxes;
    FunctionWizard wizard(test::WaybillContext().items);
    wizard.show();
    EXPECT_EQ(wizard.descriptionLabel()->text(), QStringLiteral("函数说明"));
    EXPECT_TRUE(wizard.expressionEdit()->isVisible());
    EXPECT_TRUE(wizard.value1Edit()->isVisible());
    EXPECT_TRUE(wizard.value2Edit()->isVisible());
    test::Find<QPushButton>(&wizard, "OkBtn")->click();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("请选择一个函数！"));
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.assembledCall(), QString());
}

// The handler runs while RunFunctionWizard holds the wizard modal. Focus is given to the list
// explicitly, and nothing is selected at first.
TEST(FunctionWizard, OpensOnTheGeneralDescriptionWithAllFields) {
    // Run as the dialogs run it: modal and active, so that the function list gets the focus.
    test::OnNextModal([](QDialog* dialog) {
        auto* wizard = qobject_cast<FunctionWizard*>(dialog);
        ASSERT_NE(wizard, nullptr);
        wizard->activateWindow();
        wizard->functionList()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(wizard->functionList()->hasFocus());
        EXPECT_TRUE(wizard->functionList()->selectedItems().isEmpty());
        EXPECT_EQ(wizard->descriptionLabel()->text(), QStringLiteral("函数说明"));
        EXPECT_TRUE(wizard->expressionEdit()->isVisible());
        EXPECT_TRUE(wizard->value1Edit()->isVisible());
        EXPECT_TRUE(wizard->value2Edit()->isVisible());
        test::Screenshot(wizard, QStringLiteral("function_wizard_opened"));
        // Moving with the keys chooses an entry as a click does.
        QTest::keyClick(wizard->functionList(), Qt::Key_Down);
        ASSERT_EQ(wizard->functionList()->selectedItems().size(), 1);
        const QString chosen = wizard->functionList()->selectedItems().first()->text();
        EXPECT_TRUE(wizard->descriptionLabel()->text().contains(
            chosen == u"SmallToBig" ? QStringLiteral("SmallTiBig") : chosen))
            << chosen.toStdString();
        EXPECT_FALSE(wizard->expressionEdit()->isVisible());
        EXPECT_TRUE(wizard->value1Edit()->isVisible());
        EXPECT_FALSE(wizard->value2Edit()->isVisible());
        wizard->reject();
    });
    // After the reject RunFunctionWizard returns an empty string.
    EXPECT_EQ(RunFunctionWizard(nullptr, test::WaybillContext().items), QString());
}

TEST(FunctionWizard, ClosingGivesNothingAndDoubleClickPicksAnItem) {
    // The variable starts non-empty, so the final check proves RunFunctionWizard itself returned
    // an empty string.
    QString call = QStringLiteral("unchanged");
    test::OnNextModal([](QDialog* wizard) {
        // The nested handler is registered with the wizard as its second argument, ahead of the
        // double-click that opens the picker.
        auto* value1 = test::Find<ItemEdit>(wizard, "Val1LblEdt");
        // A double-click in an argument opens the picker on that field.
        test::OnNextModal(
            [](QDialog* picker) {
                EXPECT_EQ(picker->windowTitle(), QStringLiteral("函数数据项"));
                // Accepting without a choice inserts the entry selected when the picker was shown,
                // here the first header item 收件人姓名.
                picker->accept();  // the first header item
            },
            wizard);
        QTest::mouseDClick(value1, Qt::LeftButton);
        EXPECT_EQ(value1->text(), QStringLiteral("收件人姓名"));
        // Closing through btnClose after an argument was filled still gives no call.
        test::Find<QPushButton>(wizard, "btnClose")->click();
    });
    call = RunFunctionWizard(nullptr, test::WaybillContext().items);
    EXPECT_EQ(call, QString());
}

}  // namespace
