// The window operations every window shares.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/frozen_columns.h"
#include "app/ui/gauge_bar.h"
#include "app/ui/grid.h"
#include "app/ui/layout_store.h"
#include "app/ui/navigator.h"
#include "app/ui/window_ops.h"
#include "app_test_util.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "storage/data_access.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::ui;
using tovana::test::BoxRecorder;
using tovana::test::FileChooser;

namespace {

// The name of the input field a focused widget belongs to (an editable drop-down's own
// line edit counts as the drop-down).
QString FieldName(QWidget* w) {
    // Walks from the widget up through its parents and returns the first object name that is set
    // and does not start with "qt_", so a child the toolkit made inside a control reports the
    // control's name; an empty name comes back when no widget in the chain has one, including for
    // a null widget.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName();
    return {};
}

// A whitespace-only question is replaced with the default text; the recorder answers Yes then No
// in the order queued, and ConfirmDelete returns true for Yes and false for No.
TEST(MessageBoxes, ConfirmDeleteAsksWithTheDefaultQuestionWhenBlank) {
    BoxRecorder boxes;
    boxes.answer(QMessageBox::Yes);
    boxes.answer(QMessageBox::No);
    EXPECT_TRUE(ConfirmDelete(nullptr, QStringLiteral("  ")));
    EXPECT_FALSE(ConfirmDelete(nullptr, QStringLiteral("确认要删除当前记录吗？")));
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("是否确认要执行删除操作？删除后将不可恢复！！！"));
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("询问"));
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.boxes()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("确认要删除当前记录吗？"));
}

// Guarded returns true when the body finishes and false for each exception here; an AppError
// becomes a warning box under the program caption, a runtime_error shows its what() text, and
// SilentAbort shows nothing, which is why three throws leave two boxes.
TEST(MessageBoxes, ErrorReporterShowsAppErrorsAndKeepsSilentAbortsQuiet) {
    BoxRecorder boxes;
    EXPECT_FALSE(Guarded([] { throw AppError(QStringLiteral("数据保存天数输入有误！")); }));
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("青禾软件"));
    EXPECT_EQ(boxes.last().icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.last().text, QStringLiteral("数据保存天数输入有误！"));
    EXPECT_FALSE(Guarded([] { throw SilentAbort(); }));
    EXPECT_FALSE(Guarded([] { throw std::runtime_error("disk full"); }));
    EXPECT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.last().text, QStringLiteral("disk full"));
    EXPECT_TRUE(Guarded([] {}));
    // A message with a caption and icon of its own (the printer's refusals) keeps them.
    EXPECT_FALSE(Guarded([] {
        throw AppError(QStringLiteral("打印作业正在进行，请稍后再操作！"), QStringLiteral("系统提示"),
                       AppError::Icon::Information);
    }));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("系统提示"));
    EXPECT_EQ(boxes.last().icon, QMessageBox::Information);
}

// FailInput moves focus to the given control and then throws: an AppError with the text, or
// SilentAbort when the text is empty; it shows no box itself, so showing the message is left to
// whoever catches it, such as Guarded.
TEST(WindowOps, FailInputFocusesTheControlAndRaisesOrCancels) {
    BoxRecorder boxes;
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    window.activateWindow();
    // Focus only settles in an active window, so the focus checks wait for activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    try {
        FailInput(QStringLiteral("数据保存天数输入有误！"), second);
        FAIL() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("数据保存天数输入有误！"));
    }
    EXPECT_TRUE(second->hasFocus());
    EXPECT_THROW(FailInput(QString(), first), SilentAbort);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(boxes.count(), 0);
}

// The filter is installed on a child widget, not on the top-level window, and Enter still moves
// focus between its fields.
TEST(WindowOps, EnterMovesOnInsideAWindowThatSitsInAnotherOne) {
    // A book or bill window shown as a child of the main window's MDI area.
    QWidget outer;
    auto* inner = new QWidget(&outer);
    auto* first = new QLineEdit(inner);
    auto* second = new QLineEdit(inner);
    auto* layout = new QVBoxLayout(inner);
    layout->addWidget(first);
    layout->addWidget(second);
    InstallEnterAsTab(inner);
    outer.show();
    outer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&outer));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
}

// Enter follows the layout's rows left to right, not the order of creation, and passes over push
// buttons and read-only edits: name goes to phone (copy passed over), phone to city (notes passed
// over), city to address.
TEST(WindowOps, EnterWalksTheInputFieldsInReadingOrderPassingOverButtons) {
    // Made in another order than they are shown, with buttons between the fields:
    //   name  [复制]  phone  (read-only notes)
    //   city  address  [确定]
    QDialog window;
    auto* address = new QLineEdit(&window);
    address->setObjectName(QStringLiteral("address"));
    auto* city = new QComboBox(&window);
    city->setObjectName(QStringLiteral("city"));
    city->setEditable(true);
    auto* phone = new QLineEdit(&window);
    phone->setObjectName(QStringLiteral("phone"));
    auto* copy = new QPushButton(QStringLiteral("复制"), &window);
    // Auto-default is off so that focusing this button cannot make it the dialog's default in
    // place of 确定.
    copy->setAutoDefault(false);
    auto* name = new QLineEdit(&window);
    name->setObjectName(QStringLiteral("name"));
    auto* notes = new QLineEdit(&window);  // read-only: passed over
    notes->setReadOnly(true);
    auto* ok = new QPushButton(QStringLiteral("确定"), &window);
    ok->setDefault(true);
    auto* grid = new QGridLayout(&window);
    grid->addWidget(name, 0, 0);
    grid->addWidget(copy, 0, 1);
    grid->addWidget(phone, 0, 2);
    grid->addWidget(notes, 0, 3);
    grid->addWidget(city, 1, 0);
    grid->addWidget(address, 1, 1);
    grid->addWidget(ok, 1, 2);
    InstallEnterAsTab(&window);
    bool accepted = false;
    QObject::connect(&window, &QDialog::accepted, [&] { accepted = true; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    name->setFocus();
    for (QWidget* expected : std::initializer_list<QWidget*>{phone, city}) {
        // Enter is sent to whatever has focus, which for the editable city box is its inner line
        // edit; FieldName maps that back to "city".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget() ? FieldName(QApplication::focusWidget()) : QString(),
                  expected->objectName());
    }
    // What is typed next lands in the field Enter moved to.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hz"));
    EXPECT_EQ(city->currentText(), QStringLiteral("hz"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(FieldName(QApplication::focusWidget()), address->objectName());
    // Enter in city moved on to address instead of accepting the dialog.
    EXPECT_FALSE(accepted);
    // From the last field Enter is left to the dialog (its default button).
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // EnterAsTab returns false from the last input field of a dialog, leaving the key unhandled
    // and focus where it was.
    EXPECT_FALSE(EnterAsTab(&window, &enter));
    EXPECT_EQ(FieldName(QApplication::focusWidget()), address->objectName());
}

// In a plain window Enter from the last field wraps to the first; the fields are created
// second-first but laid out first, button, second, and the button is passed over. With the button
// focused EnterAsTab returns false, so the button handles Enter itself.
TEST(WindowOps, EnterFromTheLastFieldOfAWindowStartsAgainAndAFocusedButtonKeepsIt) {
    QWidget window;
    auto* second = new QLineEdit(&window);
    auto* first = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("复制"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(first);
    layout->addWidget(button);
    layout->addWidget(second);
    InstallEnterAsTab(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_TRUE(first->hasFocus());
    button->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(EnterAsTab(&window, &enter));
}

// Enter moves focus into a grid like any field; inside it Enter goes to the next shown column,
// wraps from the last column to the first of the next row, and stays put on the last cell; keypad
// Enter acts like Return.
TEST(WindowOps, EnterMovesThroughGridCellsAndControls) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* grid = new QTableView(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(grid);
    layout->addWidget(after);
    // Three rows and four columns with column 2 hidden: from (0,1) the next shown cell is (0,3).
    QStandardItemModel model(3, 4);
    grid->setModel(&model);
    grid->setColumnHidden(2, true);
    InstallEnterAsTab(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(grid->hasFocus());

    grid->setCurrentIndex(model.index(0, 1));
    QTest::keyClick(grid, Qt::Key_Return);  // the hidden column is passed over
    EXPECT_EQ(grid->currentIndex(), model.index(0, 3));
    QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);  // last column: next row, first column
    EXPECT_EQ(grid->currentIndex(), model.index(1, 0));
    grid->setCurrentIndex(model.index(2, 3));
    QTest::keyClick(grid, Qt::Key_Return);  // the last cell stays
    EXPECT_EQ(grid->currentIndex(), model.index(2, 3));

    // A multi-line text keeps Enter for its line breaks.
    auto* memo = new QPlainTextEdit(&window);
    layout->addWidget(memo);
    memo->show();
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("\n"));

    // A key other than Enter is left to the control.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(EnterAsTab(&window, &tab));
}

// Each click on the title steps the sort: ascending, descending, then off, when the proxy goes
// back to the source order b, c, a; after the third click no sort indicator is shown.
TEST(WindowOps, ThreeTitleClicksOverASortProxyReturnToTheModelsOrder) {
    QStandardItemModel source;
    for (const char* name : {"b", "c", "a"})
        source.appendRow(new QStandardItem(QString::fromLatin1(name)));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    QTableView grid;
    grid.setModel(&proxy);
    EnableTitleSort(&grid);
    auto column = [&] {
        QString text;
        for (int r = 0; r < proxy.rowCount(); ++r)
            text += proxy.index(r, 0).data().toString();
        return text;
    };
    const QStringList expected = {"abc", "cba", "bca"};
    for (const QString& order : expected) {
        grid.horizontalHeader()->sectionClicked(0);
        EXPECT_EQ(column(), order);
    }
    EXPECT_FALSE(grid.horizontalHeader()->isSortIndicatorShown());
}

class GridTest : public tovana::test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb({QStringLiteral("CREATE TABLE goods(id INTEGER, name TEXT, price NUMERIC, memo TEXT)")});
        // Inserted out of order on purpose: the select's own order is by rowid.
        const QList<QVariantList> rows = {{3, QStringLiteral("苹果"), 5.5, QStringLiteral("x")},
                                          {1, QStringLiteral("香蕉"), 2, QStringLiteral("y")},
                                          {2, QStringLiteral("梨, \"雪花\" <甜>"), 3.25, QString()}};
        for (const QVariantList& r : rows)
            storage::RunParamSql(QStringLiteral("INSERT INTO goods(id,name,price,memo) VALUES(?,?,?,?)"), r);
    }
    // Lists column 0 of every row as text, used to compare row orders.
    QStringList Names(const QAbstractItemModel& m) const {
        QStringList names;
        for (int r = 0; r < m.rowCount(); ++r)
            names << m.index(r, 0).data().toString();
        return names;
    }
};

// On a SqlGridModel a title click re-sorts the rows and marks the title: " ▲" after the first
// click, " ▼" after the second, and the third brings back both the select's order 3, 1, 2 and the
// plain title given by setTitle.
TEST_F(GridTest, ThreeTitleClicksReturnToTheSelectsOrder) {
    QTableView grid;
    SqlGridModel model;
    // The bound 0 keeps every row, as all ids are above it.
    model.setSelect(QStringLiteral("SELECT id, name, memo FROM goods WHERE id > ?"), {0});
    // memo is declared a long-text field, which is what makes column 2 refuse to sort below.
    model.setLargeObjectFields({QStringLiteral("memo")});
    model.setTitle(QStringLiteral("id"), QStringLiteral("编号"));
    grid.setModel(&model);
    EnableTitleSort(&grid);
    const QStringList original = Names(model);
    EXPECT_EQ(original, (QStringList{"3", "1", "2"}));

    grid.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Names(model), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号 ▲"));
    grid.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Names(model), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号 ▼"));
    grid.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Names(model), original);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号"));

    // Another column starts ascending and takes the mark over; a long-text field does not sort.
    ToggleColumnSort(&grid, 0);
    ToggleColumnSort(&grid, 1);
    EXPECT_EQ(model.sortColumn(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号"));
    ToggleColumnSort(&grid, 2);
    EXPECT_EQ(model.sortColumn(), 1);
    EXPECT_EQ(model.sortMark(), SqlGridModel::SortMark::Ascending);
}

// Rows with a blank or null shipName are left out of both lists, so the default flag "1" on ID 2
// selects nothing; here the rest come out in ID order 1, 3, 4 although inserted as 4, 3, 1.
TEST_F(GridTest, FillComboLeavesBlankRowsOutOfBothListsAndSelectsTheDefault) {
    storage::Exec(db(), QStringLiteral("CREATE TABLE ship(ID INTEGER, shipName TEXT, isDefault TEXT)"));
    const QList<QVariantList> rows = {{4, QStringLiteral("顺丰"), QStringLiteral("0")},
                                      {2, QStringLiteral("  "), QStringLiteral("1")},
                                      {3, QStringLiteral("圆通"), QStringLiteral("TRUE")},
                                      {1, QStringLiteral("申通"), QStringLiteral("0")},
                                      {5, QVariant(), QStringLiteral("0")}};
    for (const QVariantList& r : rows)
        storage::RunParamSql(QStringLiteral("INSERT INTO ship VALUES(?,?,?)"), r);

    KeyedComboBox combo;
    FillComboFromTable(&combo, QStringLiteral("shipName"), QStringLiteral("ID"), QStringLiteral("isDefault"),
                       0, QString(), QStringLiteral("ship"));
    EXPECT_EQ(combo.displayItems(), (QStringList{"申通", "圆通", "顺丰"}));
    EXPECT_EQ(combo.keyItems(), (QStringList{"1", "3", "4"}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("圆通"));  // "TRUE" marks the default
    // ComboValue gives the key for "k", the shown text for "v", and an empty text, not the
    // fallback, for any other mode such as "x".
    EXPECT_EQ(ComboValue(&combo, QStringLiteral("k"), QStringLiteral("-")), QStringLiteral("3"));
    EXPECT_EQ(ComboValue(&combo, QStringLiteral("v"), QStringLiteral("-")), QStringLiteral("圆通"));
    EXPECT_EQ(ComboValue(&combo, QStringLiteral("x"), QStringLiteral("-")), QString());

    // Without a default flag the given position is selected, when it is within the list;
    // the extra condition narrows the rows with bound values.
    FillComboFromTable(&combo, QStringLiteral("shipName"), QStringLiteral("ID"), QString(), 1,
                       QStringLiteral("and ID <> ?"), QStringLiteral("ship"), {4});
    EXPECT_EQ(combo.displayItems(), (QStringList{"申通", "圆通"}));
    EXPECT_EQ(combo.currentIndex(), 1);
    // Position 7 is beyond the three items, so nothing is selected and ComboValue falls back to
    // its default.
    FillComboFromTable(&combo, QStringLiteral("shipName"), QStringLiteral("ID"), QString(), 7, QString(),
                       QStringLiteral("ship"));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(ComboValue(&combo, QStringLiteral("k"), QStringLiteral("dflt")), QStringLiteral("dflt"));

    // A cleared text gives the default although a position is still selected.
    combo.setEditable(true);
    combo.setCurrentIndex(0);
    combo.clearEditText();
    EXPECT_EQ(ComboValue(&combo, QStringLiteral("k"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

// Prints one member of a zip archive to standard output with the unzip tool, which must be on the
// PATH; waits up to ten seconds and returns whatever was written, empty if the tool did not run.
QByteArray Unzip(const QString& archive, const QString& member) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// Returns an empty text when the file cannot be opened, so a missing export fails the comparison.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ReadGridContent takes the shown columns in their shown order with their titles, so the hidden
// memo is left out and price comes first, and the rows follow the grid's sort by id.
TEST_F(GridTest, EachExportKindWritesWhatTheGridShows) {
    QTableView grid;
    SqlGridModel model;
    model.setSelect(QStringLiteral("SELECT id, name, price, memo FROM goods"));
    model.setTitle(QStringLiteral("name"), QStringLiteral("品名"));
    grid.setModel(&model);
    grid.setColumnHidden(3, true);
    grid.horizontalHeader()->moveSection(2, 0);  // shown order: price, id, name
    ToggleColumnSort(&grid, 0);                  // by id; the mark is not exported

    const GridContent content = ReadGridContent(&grid);
    EXPECT_EQ(content.titles, (QStringList{"price", "id", "品名"}));
    ASSERT_EQ(content.rows.size(), 3);

    const QString dir = dir_.path();
    WriteGridExport(content, ExportKind::Csv, dir + "/a.csv");
    QFile csv(dir + "/a.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray csvBytes = csv.readAll();
    // The CSV starts with the UTF-8 byte order mark; lines end with CR LF, and a field holding a
    // comma or quote is wrapped in quotes with its inner quotes doubled.
    EXPECT_TRUE(csvBytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(
        QString::fromUtf8(csvBytes.mid(3)),
        QStringLiteral("price,id,品名\r\n2,1,香蕉\r\n3.25,2,\"梨, \"\"雪花\"\" <甜>\"\r\n5.5,3,苹果\r\n"));

    // Texts that a spreadsheet would read as formulas stay texts; numbers stay numbers.
    GridContent risky;
    risky.titles = QStringList{QStringLiteral("网名"), QStringLiteral("金额")};
    // Texts starting with =, @ or + get a leading apostrophe; "-3.5" is left as it is, the number
    // -5 stays bare, and "a=b" is untouched since the = is not first. The first text is also
    // quoted because it holds quotes.
    risky.rows = {{QStringLiteral("=HYPERLINK(\"http://x\")"), -5},
                  {QStringLiteral("-3.5"), QStringLiteral("@SUM(A1)")},
                  {QStringLiteral("+86 138"), QStringLiteral("a=b")}};
    WriteGridExport(risky, ExportKind::Csv, dir + "/risky.csv");
    EXPECT_EQ(ReadText(dir + "/risky.csv"),  // the BOM is dropped in reading
              QStringLiteral(
                  "网名,金额\r\n\"'=HYPERLINK(\"\"http://x\"\")\",-5\r\n-3.5,'@SUM(A1)\r\n'+86 138,a=b\r\n"));

    WriteGridExport(content, ExportKind::Text, dir + "/a.txt");
    EXPECT_EQ(ReadText(dir + "/a.txt").split(QStringLiteral("\r\n"))[1], QStringLiteral("2\t1\t香蕉"));

    WriteGridExport(content, ExportKind::Html, dir + "/a.htm");
    const QString html = ReadText(dir + "/a.htm");
    EXPECT_TRUE(html.contains(QStringLiteral("<th>品名</th>")));
    // Quotes and angle brackets in a cell are written as HTML entities; the comma is kept.
    EXPECT_TRUE(html.contains(QStringLiteral("<td>梨, &quot;雪花&quot; &lt;甜&gt;</td>")));

    WriteGridExport(content, ExportKind::Rtf, dir + "/a.rtf");
    const QString rtf = ReadText(dir + "/a.rtf");
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1")));
    // 香蕉 as Unicode escapes (U+9999, U+8549 as signed 16-bit numbers).
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\u-26215?\\u-31415?")));
    // One \row for the titles and one for each of the three data rows.
    EXPECT_EQ(rtf.count(QStringLiteral("\\row")), 4);

    WriteGridExport(content, ExportKind::Spreadsheet, dir + "/a.xlsx");
    const QString strings = QString::fromUtf8(Unzip(dir + "/a.xlsx", QStringLiteral("xl/sharedStrings.xml")));
    EXPECT_TRUE(strings.contains(QStringLiteral("品名")));
    EXPECT_TRUE(strings.contains(QStringLiteral("苹果")));
    const QString sheet =
        QString::fromUtf8(Unzip(dir + "/a.xlsx", QStringLiteral("xl/worksheets/sheet1.xml")));
    // Texts go to the shared strings, while a number is stored as a numeric value in the sheet.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>3.25</v>")));
}

// ExportGrid asks for a file with the given name and the kind's filter, reports success with the
// elapsed time, reports a failure in a critical box, and does nothing when the choice is
// cancelled: one success and two failures leave three boxes.
TEST_F(GridTest, ExportGridReportsSuccessAndFailure) {
    QTableView grid;
    SqlGridModel model;
    model.setSelect(QStringLiteral("SELECT id, name FROM goods"));
    grid.setModel(&model);
    BoxRecorder boxes;
    FileChooser files;

    files.choose(dir_.file("list.xlsx"));
    ExportGrid(&grid, ExportKind::Spreadsheet, QStringLiteral("快递单"));
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_EQ(files.requests()[0].proposedName, QStringLiteral("快递单"));
    EXPECT_EQ(files.requests()[0].filter, QStringLiteral("Excel文档 (*.xlsx)"));
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("系统提示"));
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("表格内容已经成功地导出！\n导出过程耗时：")));
    EXPECT_TRUE(QFile::exists(dir_.file("list.xlsx")));

    for (ExportKind kind : {ExportKind::Csv, ExportKind::Spreadsheet}) {
        // A folder that does not exist makes the write fail for both kinds.
        files.choose(dir_.file("no-such-folder/list.") + ExportSuffix(kind));
        ExportGrid(&grid, kind, QStringLiteral("快递单"));
        EXPECT_EQ(boxes.last().caption, QStringLiteral("错误"));
        EXPECT_EQ(boxes.last().icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.last().text, QStringLiteral("导出失败，表格内容没有导出！"));
    }
    files.choose(QString());  // cancelled: nothing happens
    ExportGrid(&grid, ExportKind::Csv, QStringLiteral("快递单"));
    EXPECT_EQ(boxes.count(), 3);

    // 3 661 500 ms is one hour, one minute and 1.5 s, shown as 01分01秒500毫秒: the hour does not
    // appear.
    EXPECT_EQ(ExportDoneMessage(3600000 + 61500),
              QStringLiteral("表格内容已经成功地导出！\n导出过程耗时：01分01秒500毫秒。"));
}

// A QTableWidget's own model clears itself, announcing a reset, while the widget is being
// destroyed, after its headers are gone: the frozen columns must not follow it then (this
// crashed on closing the bill window, whose footer row freezes its columns too). The test
// main fills freed memory with a pattern, so touching a deleted header fails at once.
TEST(FrozenColumns, AGridWithItsOwnModelIsDestroyedWithoutBeingTouched) {
    // Twenty rounds of build, show and delete, each going through the destruction described above.
    for (int round = 0; round < 20; ++round) {
        auto* grid = new QTableWidget(3, 6);
        for (int c = 0; c < 6; ++c)
            grid->setItem(0, c, new QTableWidgetItem(QString(40, QChar(u'a' + c))));
        auto* frozen = new FrozenColumns(grid);
        frozen->setCount(2);
        grid->resize(300, 120);
        grid->show();
        // The frozen part is as wide as the two frozen columns together.
        ASSERT_EQ(frozen->frozenWidth(), grid->columnWidth(0) + grid->columnWidth(1));
        delete grid;
    }
}

// With the detail bar the window is 135 high, without it 95 with the detail bar hidden; setMain
// updates the elapsed-time label, and a new ShowProgress starts the main bar again at 0.
TEST(GaugeBar, ShowsDetailOrNotAndTheElapsedTime) {
    TFrmGaugeBar bar;
    bar.ShowProgress(10, QStringLiteral("正在导入订单"), true);
    EXPECT_EQ(bar.height(), 135);
    EXPECT_TRUE(bar.gD->isVisible());
    EXPECT_EQ(bar.lblM->text(), QStringLiteral("正在导入订单"));
    EXPECT_EQ(bar.gM->maximum(), 10);
    bar.setMain(3);
    EXPECT_TRUE(bar.lblTimes->text().startsWith(QStringLiteral("耗时：00分")));
    EXPECT_TRUE(bar.lblTimes->text().endsWith(QStringLiteral("毫秒")));

    bar.ShowProgress(5, QStringLiteral(" "), false);
    EXPECT_EQ(bar.height(), 95);
    EXPECT_FALSE(bar.gD->isVisible());
    EXPECT_EQ(bar.lblM->text(), QStringLiteral("正在导入订单"));  // a blank text keeps the old one
    EXPECT_EQ(bar.gM->value(), 0);
}

// Moving to the last row disables Next and to the first disables Prior; while editing Save is
// enabled and Add and Next are not; a button click is also emitted as clicked with that button;
// with no rows and not editing, Delete is disabled and Add enabled.
TEST(Navigator, MovesTheGridAndFollowsTheEditingState) {
    QStandardItemModel model(3, 2);
    QTableView grid;
    grid.setModel(&model);
    NavigatorBar bar;
    bar.attach(&grid);
    EXPECT_EQ(NavigatorBar::hint(NavigatorBar::Last), QStringLiteral("最后一个"));
    EXPECT_EQ(bar.button(NavigatorBar::Save)->toolTip(), QStringLiteral("保存"));
    QList<NavigatorBar::Button> pressed;
    QObject::connect(&bar, &NavigatorBar::clicked, [&](NavigatorBar::Button b) { pressed << b; });

    bar.button(NavigatorBar::Last)->click();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_FALSE(bar.button(NavigatorBar::Next)->isEnabled());
    bar.button(NavigatorBar::Prior)->click();
    EXPECT_EQ(grid.currentIndex().row(), 1);
    bar.button(NavigatorBar::First)->click();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_FALSE(bar.button(NavigatorBar::Prior)->isEnabled());

    bar.setEditing(true);
    EXPECT_TRUE(bar.button(NavigatorBar::Save)->isEnabled());
    EXPECT_FALSE(bar.button(NavigatorBar::Add)->isEnabled());
    EXPECT_FALSE(bar.button(NavigatorBar::Next)->isEnabled());
    bar.button(NavigatorBar::Cancel)->click();
    EXPECT_EQ(pressed.last(), NavigatorBar::Cancel);

    model.setRowCount(0);
    bar.setEditing(false);
    EXPECT_FALSE(bar.button(NavigatorBar::Delete)->isEnabled());
    EXPECT_TRUE(bar.button(NavigatorBar::Add)->isEnabled());
}

// Window geometry and the grid's column widths and order are saved in the window class's ini file
// under the data folder's config folder and come back in new widgets; another class's file gives
// false.
TEST(LayoutStore, WindowAndGridLayoutsComeBackFromTheWindowClassFile) {
    tovana::test::TempDir dir;
    const QString file = AppPaths::ForDataFolder(dir.path()).formIniFile(QStringLiteral("TfrmTest"));
    {
        QWidget window;
        window.setGeometry(40, 50, 321, 234);
        QStandardItemModel model(1, 3);
        QTableView grid(&window);
        grid.setModel(&model);
        grid.setColumnWidth(1, 177);
        // Column 2 is moved to the first place, which logicalIndex(0) == 2 checks after restoring.
        grid.horizontalHeader()->moveSection(2, 0);
        SaveWindowLayout(&window, file);
        SaveGridLayout(&grid, file, QStringLiteral("gridEhList"));
    }
    EXPECT_TRUE(QFile::exists(dir.path() + "/config/TfrmTest.ini"));
    QWidget window;
    ASSERT_TRUE(RestoreWindowLayout(&window, file));
    EXPECT_EQ(window.size(), QSize(321, 234));
    QStandardItemModel model(1, 3);
    QTableView grid(&window);
    grid.setModel(&model);
    ASSERT_TRUE(RestoreGridLayout(&grid, file, QStringLiteral("gridEhList")));
    EXPECT_EQ(grid.columnWidth(1), 177);
    EXPECT_EQ(grid.horizontalHeader()->logicalIndex(0), 2);
    EXPECT_FALSE(
        RestoreGridLayout(&grid, AppPaths::ForDataFolder(dir.path()).formIniFile(QStringLiteral("TfrmOther")),
                          QStringLiteral("gridEhList")));
    // Without a data folder nothing is kept.
    SaveGridLayout(&grid, QString(), QStringLiteral("gridEhList"));
    EXPECT_FALSE(RestoreGridLayout(&grid, QString(), QStringLiteral("gridEhList")));
}

}  // namespace
