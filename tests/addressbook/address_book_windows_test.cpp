/*
 * Drives the sender, express company and recipient windows and the add-to-recipients dialog
 * through their buttons, key presses and methods, then checks the grids and the database. The
 * suite is parameterised through TOVANA_INSTANTIATE_ENGINES. A BoxRecorder in each test records
 * and answers every message box. Type writes straight into a cell's model data, while Keys and
 * Enter send real key presses to whichever widget has focus. Screenshots of each window are
 * written under the build directory.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTest>

#include "addressbook/address_book.h"
#include "addressbook/ui/express_company_window.h"
#include "addressbook/ui/recipient_window.h"
#include "addressbook/ui/sender_window.h"
#include "app/app_test_util.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::addressbook;
using namespace tovana::addressbook::ui;

namespace {

class BookWindowsTest : public test::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skipped parameter returns before any database is created, so the test body must not
        // touch storage.
        if (IsSkipped())
            return;
        CreateDb();
        storage::UpgradeSchema(db());
    }
    // Types a text into a cell of the row being edited.
    static void Type(BookGrid* grid, const QString& field, const QString& text) {
        // Fails the test when the field has no column or its cell in the current row is not
        // editable, so typing never goes into a read-only cell.
        const int column = grid->fieldColumn(field);
        ASSERT_GE(column, 0) << field.toStdString();
        const QModelIndex index = grid->model()->index(grid->currentIndex().row(), column);
        ASSERT_TRUE(grid->model()->flags(index) & Qt::ItemIsEditable);
        grid->model()->setData(index, text);
    }
    // Keys as a user types them: each goes to the widget that has the focus at that moment.
    static void Keys(const QString& text) {
        // One click per character, so an editor that opens on the first key receives the rest.
        for (const QChar c : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
    static void Enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
    static void Screenshot(QWidget* w, const QString& name) {
        // Shown first so that grab renders the laid-out window.
        w->show();
        QDir().mkpath(TOVANA_BINARY_DIR "/screenshots");
        w->grab().save(TOVANA_BINARY_DIR "/screenshots/" + name + ".png");
    }
};

}  // namespace

TOVANA_INSTANTIATE_ENGINES(BookWindowsTest);

TEST_P(BookWindowsTest, SenderWindow) {
    test::BoxRecorder boxes;
    TfrmFormAdmin w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("发件人地址管理"));
    // With no rows yet there is nothing to make the default.
    EXPECT_FALSE(w.btnSetDefault()->isEnabled());

    // A blank sender is refused and the row stays in editing.
    w.navigator()->button(tovana::ui::NavigatorBar::Add)->click();
    ASSERT_EQ(w.grid()->mode(), BookGrid::Mode::Insert);
    Type(w.grid(), "fromAdd", "杭州市");
    w.navigator()->button(tovana::ui::NavigatorBar::Save)->click();
    // The refusal appears as a message box with the program's caption. The row keeps its typed
    // address and stays in Insert mode.
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("请输入发件人！"));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("青禾软件"));
    EXPECT_EQ(w.grid()->mode(), BookGrid::Mode::Insert);
    // A refused save does not count as a change.
    EXPECT_FALSE(w.changed());

    Type(w.grid(), "fromName", "张三");
    w.navigator()->button(tovana::ui::NavigatorBar::Save)->click();
    EXPECT_EQ(w.grid()->mode(), BookGrid::Mode::Browse);
    EXPECT_TRUE(w.changed());
    // The window's methods do what the navigator buttons do.
    w.add();
    Type(w.grid(), "fromName", "O'Brien");
    w.save();
    EXPECT_EQ(Count("SELECT count(*) FROM qh_fromInfo"), 2);
    EXPECT_EQ(w.grid()->text(w.grid()->currentIndex().row(), "fromName"), "O'Brien");
    // A posted row reads 否 in 默认 (not a blank cell) until it is made the default.
    EXPECT_EQ(w.grid()->text(w.grid()->currentIndex().row(), "isDefault"), QStringLiteral("否"));

    // "设为默认" on each row in turn leaves exactly one "是".
    for (int row = 0; row < 2; ++row) {
        // Selecting a cell in the row makes it current; the column is not significant.
        w.grid()->setCurrentIndex(w.grid()->model()->index(row, 1));
        w.btnSetDefault()->click();
        int yes = 0;
        for (int r = 0; r < w.grid()->rows(); ++r)
            yes += w.grid()->text(r, "isDefault") == QStringLiteral("是");
        EXPECT_EQ(yes, 1);
        EXPECT_EQ(w.grid()->text(row, "isDefault"), QStringLiteral("是"));
    }
    Screenshot(&w, "TfrmFormAdmin");

    // Deleting the default: asked first (No keeps it), then no default is left.
    boxes.answer(QMessageBox::No);
    // Answering No to the question leaves both rows.
    w.navigator()->button(tovana::ui::NavigatorBar::Delete)->click();
    EXPECT_EQ(Count("SELECT count(*) FROM qh_fromInfo"), 2);
    EXPECT_EQ(boxes.last().text, QStringLiteral("确认要删除这个发件地址吗？删除后将不可恢复。"));
    boxes.answer(QMessageBox::Yes);
    // The current row is row 1, which the loop made the default last. Deleting it leaves no
    // default.
    w.navigator()->button(tovana::ui::NavigatorBar::Delete)->click();
    EXPECT_EQ(Count("SELECT count(*) FROM qh_fromInfo"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_fromInfo WHERE isDefault=1"), 0);
}

TEST_P(BookWindowsTest, ExpressCompanyWindow) {
    test::BoxRecorder boxes;
    TfrmExpressCompany w;
    // The express company window keeps a set-default button but hides it.
    EXPECT_FALSE(w.btnSetDefault()->isVisibleTo(&w));
    w.add();
    Type(w.grid(), "shipName", "顺丰速运");
    Type(w.grid(), "website", "www.sf-express.com");
    w.save();
    EXPECT_EQ(Count("SELECT ID FROM shipType WHERE shipName='顺丰速运'"), 1);
    // Fills IDs 2 to 254 outside the window, so its next save reaches the limit.
    for (int i = 2; i <= 254; ++i)
        storage::RunParamSql("INSERT INTO shipType(ID,shipName) VALUES(?,?)", {i, "x"});
    w.add();
    Type(w.grid(), "shipName", "more");
    w.navigator()->button(tovana::ui::NavigatorBar::Save)->click();
    EXPECT_EQ(boxes.last().text, QStringLiteral("最多只允许录入256家快递公司！"));
    // The refused row stays in Insert mode until cancel discards it.
    EXPECT_EQ(w.grid()->mode(), BookGrid::Mode::Insert);
    w.cancel();
    Screenshot(&w, "TfrmExpressCompany");
}

TEST_P(BookWindowsTest, RecipientBookAndCategoryDialog) {
    test::BoxRecorder boxes;
    storage::RunSql(
        "INSERT INTO toInfo(toName,toMphone,FType) VALUES('王五','139','老客户'),('赵六','',NULL)");
    TfrmtoInfo w;
    // The only category is given to the row without one.
    EXPECT_EQ(w.categories()->count(), 1);
    EXPECT_EQ(w.grid()->rows(), 2);
    // On opening, the NULL-category row was stored under the only category, not merely shown in
    // it.
    EXPECT_EQ(Count("SELECT count(*) FROM toInfo WHERE FType='老客户'"), 2);
    w.grid()->setCurrentIndex(w.grid()->model()->index(0, 0));
    // The apostrophe in the new category name exercises quoting; the second category appears in
    // the list at once.
    w.moveCurrentTo(QStringLiteral("新'分类"));
    EXPECT_EQ(w.categories()->count(), 2);
    EXPECT_TRUE(w.moveAction()->isEnabled());
    // Title clicks: ascending, descending, back to the stored order.
    w.grid()->toggleSort(0);
    EXPECT_TRUE(w.grid()->model()->headerData(0, Qt::Horizontal).toString().endsWith(QStringLiteral("▲")));
    w.grid()->toggleSort(0);
    w.grid()->toggleSort(0);
    EXPECT_EQ(w.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    Screenshot(&w, "TfrmtoInfo");

    TfrmAddTotoInfo dialog(QStringLiteral("添加到常用收件人列表"));
    EXPECT_EQ(dialog.categoryBox()->count(), 2);
    // A category of only spaces is refused with a message, and the dialog stays open without an
    // Accepted result.
    dialog.categoryBox()->setEditText("  ");
    dialog.accept();
    EXPECT_EQ(boxes.last().text, QStringLiteral("请选择或输入一个收件人分类！"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.categoryBox()->setEditText(QStringLiteral("新分类"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    Screenshot(&dialog, "TfrmAddTotoInfo");
}

TEST_P(BookWindowsTest, TypingOnTheRecipientGridEditsAndEnterMovesAlongTheRowThenDown) {
    test::BoxRecorder boxes;
    storage::RunSql(
        "INSERT INTO toInfo(toName,toMphone,FType) VALUES('王五','139','老客户'),('赵六','','老客户')");
    TfrmtoInfo w;
    // Key presses reach the focus widget only while the window is active, so the test waits for
    // that.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    BookGrid* grid = w.grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, grid->fieldColumn("toName")));
    ASSERT_EQ(grid->text(0, "toName"), "王五");

    // Typing on a cell starts editing it; Enter goes on to the next column.
    Keys("Li");
    EXPECT_EQ(grid->mode(), BookGrid::Mode::Edit);
    Enter();
    EXPECT_EQ(grid->currentIndex().column(), grid->fieldColumn("clientID"));
    Keys("c1");
    Enter();
    EXPECT_EQ(grid->currentIndex().column(), grid->fieldColumn("toAdd"));
    Keys("hz");
    // On along the row; from the last column to the next row, which stores the edited row.
    for (int c = grid->currentIndex().column(); c < grid->model()->columnCount(); ++c)
        Enter();
    // Lets the queued store of the edited row run before checking the mode and the database.
    QApplication::processEvents();
    EXPECT_EQ(grid->mode(), BookGrid::Mode::Browse);
    EXPECT_EQ(Count("SELECT count(*) FROM toInfo WHERE toName='Li' AND clientID='c1' AND toAdd='hz'"), 1);
    // Moving past the last column lands on column 0 of the next row.
    EXPECT_EQ(grid->text(grid->currentIndex().row(), "toName"), "赵六");
    EXPECT_EQ(grid->currentIndex().column(), 0);

    // A new row: Enter in its last cell stores it.
    w.add();
    // The new row's first key goes to its name cell.
    Keys("Sun");
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        Enter();
    QApplication::processEvents();
    EXPECT_EQ(grid->mode(), BookGrid::Mode::Browse);
    // The new row is stored under 老客户, the only category in this table.
    EXPECT_EQ(Count("SELECT count(*) FROM toInfo WHERE toName='Sun' AND FType='老客户'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM toInfo"), 3);
    // No message box came up during the whole typed edit.
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BookWindowsTest, LeavingARefusedSenderRowKeepsItInEditing) {
    test::BoxRecorder boxes;
    storage::RunSql("INSERT INTO qh_fromInfo(fromName,isDefault) VALUES('张三',1)");
    TfrmFormAdmin w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.add();
    const int newRow = w.grid()->currentIndex().row();
    Type(w.grid(), "fromAdd", "杭州市");
    // Moving to the other row stores the new one: refused without a name, so it stays.
    w.grid()->setCurrentIndex(w.grid()->model()->index(0, 1));
    QApplication::processEvents();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("请输入发件人！"));
    EXPECT_EQ(w.grid()->mode(), BookGrid::Mode::Insert);
    EXPECT_EQ(w.grid()->currentIndex().row(), newRow);
    Type(w.grid(), "fromName", "李四");
    // With a name typed, the same move stores the row and leaves editing.
    w.grid()->setCurrentIndex(w.grid()->model()->index(0, 1));
    QApplication::processEvents();
    EXPECT_EQ(w.grid()->mode(), BookGrid::Mode::Browse);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_fromInfo"), 2);
    // The default mark shows on every row after the save.
    for (int r = 0; r < w.grid()->rows(); ++r)
        EXPECT_FALSE(w.grid()->text(r, "isDefault").isEmpty()) << r;
}
