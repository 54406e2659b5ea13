/*
 * Tests the express-template library window TfrmEPFList on each storage engine. Each test runs
 * against a database upgraded to the current schema and seeded with three companies in shipType.
 * Entries are added directly in SQL, each with one ppvchfmt layout row under its template code,
 * and then a window is built over them. The tests drive the window through its navigator buttons,
 * actions and grid, and recorders answer its message boxes and file dialogs. They then check the
 * model's cells, its mode, listChanged and the rows left in the database.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/app_test_util.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"
#include "templates/template_library.h"
#include "templates/template_model.h"
#include "templates/ui/library_window.h"

using namespace tovana;
using namespace tovana::templates;
using namespace tovana::templates::ui;
using tovana::ui::NavigatorBar;

namespace {

class LibraryWindowTest : public test::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        CreateDb();
        storage::UpgradeSchema(db());
        // Companies 1 to 3. An entry whose ExpressComp matches none of them shows an empty company
        // cell.
        for (const auto& [id, name] : {std::pair{1, "顺丰速运"}, {2, "圆通速递"}, {3, "中通快递"}})
            storage::Exec(db(), "insert into shipType(ID,shipName) values(?,?)",
                          {id, QString::fromUtf8(name)});
    }
    // Returns the new entry's ID, read right after its insert. It also gives the entry one layout
    // row, so export and delete have template rows to work on.
    qint64 AddEntry(const QString& name, int company, int isDefault = 0, int hide = 0) {
        storage::Exec(db(), "insert into qh_EPFList(FName,ExpressComp,isDefault,FHide) values(?,?,?,?)",
                      {name, company, isDefault, hide});
        const qint64 id = storage::LastIdentity().toLongLong();
        storage::Exec(db(),
                      "insert into ppvchfmt(FCode,FFlag,FFml,FLeft,FTop,FWidth,FHeight) "
                      "values(?,'3','收件人',10,20,100,17)",
                      {ExpressTemplateCode(id)});
        return id;
    }
    // The display text of a model cell.
    static QString Cell(TfrmEPFList& w, int row, int column) {
        return w.model()->index(row, column).data().toString();
    }
    static void Screenshot(QWidget* w, const QString& name) {
        w->show();
        // TOVANA_SCREENSHOT_DIR overrides the screenshots folder under the build tree; the folder
        // is created when missing.
        const QByteArray env = qgetenv("TOVANA_SCREENSHOT_DIR");
        const QString dir =
            env.isEmpty() ? QStringLiteral(TOVANA_BINARY_DIR "/screenshots") : QString::fromUtf8(env);
        QDir().mkpath(dir);
        w->grab().save(dir + u'/' + name + ".png");
    }
};

TOVANA_INSTANTIATE_ENGINES(LibraryWindowTest);

TEST_P(LibraryWindowTest, ShowsEveryRowWithItsCompanyDefaultAndHiddenFlag) {
    AddEntry("顺丰速运快递单", 1);
    AddEntry("圆通速递快递单", 2, 1);
    AddEntry("旧的面单", 3, 0, 1);  // hidden rows are listed too
    AddEntry("没有公司", 0);
    TfrmEPFList w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("快递面单管理"));
    EXPECT_EQ(w.objectName(), QStringLiteral("TfrmEPFList"));
    // Four rows, the hidden one included; the footer shows the same count.
    ASSERT_EQ(w.model()->rowCount(), 4);
    const QStringList titles = {"快递面单", "所属快递公司", "默认", "隐藏"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(w.model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    // Fixed widths of the first three columns, in pixels.
    EXPECT_EQ(w.grid()->columnWidth(LibraryModel::Name), 205);
    EXPECT_EQ(w.grid()->columnWidth(LibraryModel::Company), 124);
    EXPECT_EQ(w.grid()->columnWidth(LibraryModel::Default), 40);
    EXPECT_EQ(Cell(w, 1, LibraryModel::Company), QStringLiteral("圆通速递"));
    // Entry 4 has company 0, which no shipType row holds, so its company cell is empty.
    EXPECT_EQ(Cell(w, 3, LibraryModel::Company), QString());
    // Default is shown as text on each row, while Hide is a check box read through CheckStateRole.
    EXPECT_EQ(Cell(w, 0, LibraryModel::Default), QStringLiteral("否"));
    EXPECT_EQ(Cell(w, 1, LibraryModel::Default), QStringLiteral("是"));
    EXPECT_EQ(w.model()->index(2, LibraryModel::Hide).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(w.model()->index(0, LibraryModel::Hide).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(w.footerText(), QStringLiteral("4"));
    // With rows present Copy is enabled; the empty-list test shows it disabled.
    EXPECT_TRUE(w.actCopy()->isEnabled());
    EXPECT_EQ(w.btnImport()->toolTip(), QStringLiteral("通过外部文件导入一种新的打印格式"));
    // Each navigator button from First to Cancel carries the bar's own hint as its tool tip.
    for (int b = NavigatorBar::First; b <= NavigatorBar::Cancel; ++b)
        EXPECT_EQ(w.navigator()->button(NavigatorBar::Button(b))->toolTip(),
                  NavigatorBar::hint(NavigatorBar::Button(b)));
    const auto* help = w.findChild<QLabel*>("lblHelp");
    ASSERT_TRUE(help);
    EXPECT_TRUE(
        help->text().startsWith(QStringLiteral("在下面数据数据表格里单击鼠标右键可以执行以下操作：")));
    EXPECT_TRUE(help->text().contains(QStringLiteral("3、导出快递单面单打印格式。")));
    // Without a designer connected there is no design button.
    w.show();
    EXPECT_FALSE(w.btnDesign()->isVisible());
    Screenshot(&w, "TfrmEPFList");
}

// With no entries, the actions that need a row are disabled and the footer counts 0.
TEST_P(LibraryWindowTest, TheMenuIsDisabledOnAnEmptyList) {
    TfrmEPFList w;
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_FALSE(w.actSetDefault()->isEnabled());
    EXPECT_FALSE(w.actCopy()->isEnabled());
    EXPECT_FALSE(w.actExport()->isEnabled());
    EXPECT_EQ(w.footerText(), QStringLiteral("0"));
}

TEST_P(LibraryWindowTest, ARowWithoutCompanyIsRefusedAndStaysInEditing) {
    test::BoxRecorder boxes;
    TfrmEPFList w;
    w.show();
    // Add opens an insert row with the cursor on the name column. That column's editor is the
    // QLineEdit found in the grid.
    w.navigator()->button(NavigatorBar::Add)->click();
    ASSERT_EQ(w.model()->mode(), LibraryModel::Mode::Insert);
    EXPECT_EQ(w.grid()->currentIndex().column(), LibraryModel::Name);
    auto* editor = w.grid()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // The apostrophe checks that the name reaches SQL as a value; the count query below doubles it
    // to match.
    editor->insert(QStringLiteral("韵达's"));
    w.navigator()->button(NavigatorBar::Save)->click();
    // Saving without a company shows exactly one box, keeps Insert mode and writes nothing.
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("请为此快递面单设置所属快递公司！"));
    EXPECT_EQ(w.model()->mode(), LibraryModel::Mode::Insert);
    EXPECT_FALSE(w.listChanged());
    EXPECT_EQ(Count("select count(*) from qh_EPFList"), 0);

    // Company 2 of the seeded list. After the save its name shows in the cell.
    w.model()->setData(w.model()->index(0, LibraryModel::Company), 2);
    w.navigator()->button(NavigatorBar::Save)->click();
    EXPECT_EQ(w.model()->mode(), LibraryModel::Mode::Browse);
    EXPECT_TRUE(w.listChanged());
    EXPECT_EQ(
        Count("select count(*) from qh_EPFList where FName='韵达''s' and ExpressComp=2 and isDefault=0"), 1);
    EXPECT_EQ(Cell(w, 0, LibraryModel::Company), QStringLiteral("圆通速递"));
}

TEST_P(LibraryWindowTest, EnterMovesAcrossTheRowAndLeavingAnEditedRowSavesIt) {
    const qint64 a = AddEntry("a", 1);
    AddEntry("b", 1);
    TfrmEPFList w;
    w.show();
    // The window is made active and the grid focused, so the key clicks below reach the grid.
    QApplication::setActiveWindow(&w);
    w.grid()->setFocus();
    w.grid()->setCurrentIndex(w.model()->index(0, LibraryModel::Name));
    // Ticking 隐藏 opens the row; Enter walks to the last column, then to the next row,
    // which saves the edited one.
    w.model()->setData(w.model()->index(0, LibraryModel::Hide), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(w.model()->mode(), LibraryModel::Mode::Edit);
    // Three Return presses walk row 0 from Name through Company, Default and Hide.
    for (int column : {LibraryModel::Company, LibraryModel::Default, LibraryModel::Hide}) {
        QTest::keyClick(w.grid(), Qt::Key_Return);
        EXPECT_EQ(w.grid()->currentIndex().row(), 0);
        EXPECT_EQ(w.grid()->currentIndex().column(), column);
    }
    QTest::keyClick(w.grid(), Qt::Key_Return);
    // QTRY_COMPARE processes events until the mode is back to Browse, so a save done later through
    // the event loop is still seen.
    QTRY_COMPARE(w.model()->mode(), LibraryModel::Mode::Browse);
    EXPECT_EQ(w.grid()->currentIndex().row(), 1);
    EXPECT_EQ(w.grid()->currentIndex().column(), 0);
    // FHide of entry a is 1 only if leaving the row saved the tick.
    EXPECT_EQ(Count(QStringLiteral("select FHide from qh_EPFList where ID=%1").arg(a)), 1);
    EXPECT_TRUE(w.listChanged());
}

TEST_P(LibraryWindowTest, DeleteAsksAndNoKeepsTheRow) {
    AddEntry("a", 1);
    const qint64 b = AddEntry("b", 2);
    AddEntry("c", 3);
    test::BoxRecorder boxes;
    TfrmEPFList w;
    w.grid()->setCurrentIndex(w.model()->index(1, 0));
    // The recorder gives this answer to the confirmation. With No, the row, its layout row and
    // listChanged stay as they were.
    boxes.answer(QMessageBox::No);
    w.navigator()->button(NavigatorBar::Delete)->click();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("确认要删除选中的快递单吗？删除后将不可恢复。"));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("询问"));
    EXPECT_EQ(w.model()->rowCount(), 3);
    EXPECT_EQ(
        Count(QStringLiteral("select count(*) from ppvchfmt where FCode='%1'").arg(ExpressTemplateCode(b))),
        1);
    EXPECT_FALSE(w.listChanged());

    boxes.answer(QMessageBox::Yes);
    w.navigator()->button(NavigatorBar::Delete)->click();
    // With Yes the entry and its ppvchfmt row go: 3 layout rows drop to 2, and the cursor lands on
    // c, the row after b.
    EXPECT_EQ(w.model()->rowCount(), 2);
    EXPECT_EQ(Count("select count(*) from ppvchfmt"), 2);
    EXPECT_EQ(Cell(w, w.grid()->currentIndex().row(), LibraryModel::Name), QStringLiteral("c"));
    EXPECT_TRUE(w.listChanged());
}

TEST_P(LibraryWindowTest, SetDefaultCopyExportAndImportFromTheWindow) {
    AddEntry("a", 1, 1);
    const qint64 b = AddEntry("b's", 2);
    // Paper width stored under b's key. After the import it is read back under the new entry's
    // key, which shows it travels in the file.
    storage::PutPageSet("PAPERWIDTH", "VCH" + ExpressTemplateCode(b), "2300");
    test::BoxRecorder boxes;
    test::FileChooser files;
    TfrmEPFList w;
    w.grid()->setCurrentIndex(w.model()->index(1, 0));

    // Set default moves the mark from a to b, keeps the cursor on b and leaves listChanged false.
    w.actSetDefault()->trigger();
    EXPECT_EQ(Cell(w, 0, LibraryModel::Default), QStringLiteral("否"));
    EXPECT_EQ(Cell(w, 1, LibraryModel::Default), QStringLiteral("是"));
    EXPECT_EQ(w.currentId(), b);
    EXPECT_FALSE(w.listChanged());

    // A cancelled name copies nothing; a name copies onto a new row, the cursor staying.
    w.setAskName([](QWidget*) { return std::nullopt; });
    w.actCopy()->trigger();
    EXPECT_EQ(w.model()->rowCount(), 2);
    w.setAskName([](QWidget*) { return QStringLiteral("b 副本"); });
    // The copy keeps b's company and becomes row 3, while currentId stays b.
    w.actCopy()->trigger();
    ASSERT_EQ(w.model()->rowCount(), 3);
    EXPECT_EQ(Cell(w, 2, LibraryModel::Name), QStringLiteral("b 副本"));
    EXPECT_EQ(Cell(w, 2, LibraryModel::Company), QStringLiteral("圆通速递"));
    EXPECT_EQ(w.currentId(), b);
    EXPECT_TRUE(w.listChanged());

    // Export proposes the name; ".lmf" is added.
    files.choose(dir_.file("out"));
    // The chooser returns "out" without an extension; the window adds .lmf and reports the full
    // path in a box.
    w.actExport()->trigger();
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_EQ(files.requests().last().proposedName, QStringLiteral("b's"));
    EXPECT_TRUE(QFile::exists(dir_.file("out.lmf")));
    EXPECT_EQ(boxes.last().text, QStringLiteral("打印格式导出成功，文件保存在：\n") + dir_.file("out.lmf"));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("系统提示"));

    // Import: No to the question stores nothing; Yes adds the row named after the file.
    const QString file = dir_.file("申通.LMF");
    ASSERT_TRUE(QFile::copy(dir_.file("out.lmf"), file));
    files.choose(file);
    boxes.answer(QMessageBox::No);
    // importTemplate is called directly here; the later imports go through btnImport.
    w.importTemplate();
    EXPECT_EQ(w.model()->rowCount(), 3);
    EXPECT_TRUE(
        boxes.last().text.startsWith(QStringLiteral("请注意：\n在导入时，会将文件名作为新的格式名称，")));
    files.choose(file);
    boxes.answer(QMessageBox::Yes);
    // The carrier is asked for at once, among the express companies.
    QString askedFor;
    QStringList offered;
    // The stub records the name asked about and the company names offered, and picks the second
    // company, whose name must then show in the new row.
    w.setAskCompany([&](QWidget*, const QString& name, const QList<QPair<int, QString>>& companies) {
        askedFor = name;
        for (const auto& c : companies)
            offered << c.second;
        return std::optional<int>(companies.at(1).first);
    });
    w.btnImport()->click();
    ASSERT_EQ(w.model()->rowCount(), 4);
    EXPECT_EQ(askedFor, QStringLiteral("申通"));
    ASSERT_GE(offered.size(), 2);
    EXPECT_EQ(boxes.last().text, QStringLiteral("打印格式导入成功！"));
    EXPECT_EQ(Cell(w, 3, LibraryModel::Name), QStringLiteral("申通"));
    EXPECT_EQ(Cell(w, 3, LibraryModel::Company), offered.at(1));
    // Paper comes with the file.
    EXPECT_EQ(storage::ReadPageSet("PAPERWIDTH", PageSetKey(ExpressTemplateCode(w.model()->row(3).id)), ""),
              QStringLiteral("2300"));
    // The cursor stays on b after the import.
    EXPECT_EQ(w.currentId(), b);
    // A name the library has already is refused, as the question warned.
    files.choose(file);
    boxes.answer(QMessageBox::Yes);
    w.btnImport()->click();
    EXPECT_EQ(w.model()->rowCount(), 4);
    EXPECT_EQ(boxes.last().text, QStringLiteral("已有名为“申通”的打印格式，请更名后再导入！"));
    // 取消 on the carrier question imports nothing.
    const QString other = dir_.file("韵达.lmf");
    ASSERT_TRUE(QFile::copy(file, other));
    files.choose(other);
    boxes.answer(QMessageBox::Yes);
    // A stub that returns no company cancels the import of 韵达.lmf.
    w.setAskCompany([](QWidget*, const QString&, const QList<QPair<int, QString>>&) { return std::nullopt; });
    w.btnImport()->click();
    EXPECT_EQ(w.model()->rowCount(), 4);
    EXPECT_EQ(Count("select count(*) from qh_EPFList where FName='韵达'"), 0);

    // A template without rows: the export says so before any dialog.
    const int requests = static_cast<int>(files.requests().size());
    // Removing b's layout rows leaves a template with no rows.
    storage::Exec(db(), "delete from ppvchfmt where FCode=?", {ExpressTemplateCode(b)});
    w.actExport()->trigger();
    EXPECT_EQ(files.requests().size(), requests);
    EXPECT_EQ(boxes.last().text, QStringLiteral("该种单据还没有设置格式！"));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("无数据"));
    EXPECT_EQ(boxes.last().icon, QMessageBox::Information);
}

TEST_P(LibraryWindowTest, DesignOpensTheCurrentTemplateAndSavesANewRowFirst) {
    const qint64 a = AddEntry("a", 1);
    TfrmEPFList w;
    // The spy connects to designRequested, and with a receiver the design button shows, unlike in
    // the first test.
    QSignalSpy spy(&w, &TfrmEPFList::designRequested);
    w.show();
    EXPECT_TRUE(w.btnDesign()->isVisible());
    Screenshot(&w, "TfrmEPFList-design");
    w.btnDesign()->click();
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the current entry's template code.
    EXPECT_EQ(spy.last().first().toString(), ExpressTemplateCode(a));

    // A new row with a company that is not saved yet: Design saves it first, then requests the new
    // ID's code, which is larger than a's.
    w.add();
    w.grid()->setCurrentIndex(w.model()->index(1, LibraryModel::Name));
    w.model()->setData(w.model()->index(1, LibraryModel::Company), 3);
    w.btnDesign()->click();
    ASSERT_EQ(spy.count(), 2);
    const qint64 id = w.currentId();
    EXPECT_GT(id, a);
    EXPECT_EQ(spy.last().first().toString(), ExpressTemplateCode(id));
}

}  // namespace
