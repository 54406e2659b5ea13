// The list tab over a list longer than the rows it reads at first, on a file and on a server:
// whatever the seller does with the whole list (sort, sums, export, select all and delete or
// mark, find, refresh) reaches the rows not read yet too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSqlQuery>
#include <QTableView>

#include "app/app_test_util.h"
#include "app/ui/grid.h"
#include "bills/ui/bill_filter_panel.h"
#include "bills/ui/bill_list_model.h"
#include "bills/ui/bill_list_tab.h"
#include "list_bills.h"
#include "storage/data_access.h"
#include "support/storage_fixture.h"
#include "support/temp_dir.h"

using namespace tovana;
using tovana::bills::ui::BillListModel;

namespace {

class BillListTabTest : public test::UpgradedEngineTest {
  protected:
    static constexpr int kBills = 1100;
    void SetUp() override {
        UpgradedEngineTest::SetUp();
        if (IsSkipped())
            return;
        test::InsertListBills(kBills);
        tab_ = std::make_unique<bills::ui::BillListTab>(nullptr, nullptr);
        tab_->resize(1200, 700);
        tab_->show();
        tab_->filterPanel()->clearFilters();
        QApplication::processEvents();
    }
    void TearDown() override {
        tab_.reset();
        EngineTest::TearDown();
    }
    BillListModel* model() const { return tab_->model(); }
    int column(const char* field) const { return model()->fieldIndex(field); }
    QVariant Value(const QString& sql) const {
        QSqlQuery q = storage::OpenSql(sql);
        return q.next() ? q.value(0) : QVariant();
    }
    std::unique_ptr<bills::ui::BillListTab> tab_;
};

TEST_P(BillListTabTest, ShowsTheWholeCountAndSumsFromTheFirstRowsRead) {
    EXPECT_EQ(model()->rowCount(), kBills);
    EXPECT_LT(model()->rowsRead(), kBills);
    EXPECT_EQ(tab_->footerText("Printed"), QString::number(kBills));
    double postage = 0, money = 0;
    for (int i = 1; i <= kBills; ++i) {
        postage += (i % 13) + 0.25;
        money += i * 1.5;
    }
    EXPECT_EQ(tab_->footerText("Postage"), QLocale(QLocale::English).toString(postage, 'f', 2));
    EXPECT_EQ(tab_->footerText("TotalMoney"), QLocale(QLocale::English).toString(money, 'f', 2));
    // The rows further down come when the grid shows them.
    tab_->grid()->scrollToBottom();
    QApplication::processEvents();
    const QModelIndex last = model()->index(kBills - 1, column("FNo"));
    EXPECT_EQ(model()->id(kBills - 1), 1);
    EXPECT_EQ(last.data().toString(), "N1");
    EXPECT_LT(model()->rowsRead(), kBills);
}

// Rows that cannot be read when the grid comes to them (the database went away meanwhile)
// show empty, and the window says why once, after the paint.
TEST_P(BillListTabTest, RowsThatCannotBeReadAreReportedOnce) {
    test::BoxRecorder boxes;
    storage::RunSql("ALTER TABLE qh_expressList RENAME TO gone");
    tab_->grid()->scrollToBottom();
    QApplication::processEvents();
    tab_->grid()->scrollToTop();
    tab_->grid()->scrollTo(model()->index(kBills / 2, 0));
    QApplication::processEvents();
    QApplication::processEvents();
    storage::RunSql("ALTER TABLE gone RENAME TO qh_expressList");
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("青禾软件"));
    EXPECT_TRUE(model()->index(kBills - 1, column("FNo")).data().toString().isEmpty());
    // A refresh reads them again.
    tab_->refreshList();
    tab_->grid()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(model()->index(kBills - 1, column("FNo")).data().toString(), "N1");
    EXPECT_EQ(boxes.count(), 1);
}

TEST_P(BillListTabTest, ATitleClickSortsEveryRowOfTheList) {
    const int name = column("toName");
    const QString smallest = Value("SELECT min(toName) FROM qh_expressList").toString();
    const QString largest = Value("SELECT max(toName) FROM qh_expressList").toString();
    tovana::ui::ToggleColumnSort(tab_->grid(), name);
    EXPECT_EQ(model()->sortMark(), tovana::ui::ListGridModel::SortMark::Ascending);
    EXPECT_EQ(model()->headerData(name, Qt::Horizontal).toString(), QStringLiteral("收件人姓名 ▲"));
    EXPECT_LT(model()->rowsRead(), kBills);
    // The last row, not read before the sort, holds the largest name of all.
    EXPECT_EQ(model()->index(kBills - 1, name).data().toString(), largest);
    EXPECT_EQ(model()->index(0, name).data().toString(), smallest);
    QSet<qint64> ids;
    for (int r = 0; r < kBills; ++r) {
        ids.insert(model()->id(r));
        if (r > 0) {
            ASSERT_LE(model()->value(r - 1, "toName").toString(), model()->value(r, "toName").toString())
                << r;
        }
    }
    EXPECT_EQ(ids.size(), kBills);
    tovana::ui::ToggleColumnSort(tab_->grid(), name);
    EXPECT_EQ(model()->index(0, name).data().toString(), largest);
    EXPECT_EQ(model()->index(kBills - 1, name).data().toString(), smallest);
    // The third click: the list's own order again, newest first.
    tovana::ui::ToggleColumnSort(tab_->grid(), name);
    EXPECT_EQ(model()->sortMark(), tovana::ui::ListGridModel::SortMark::None);
    EXPECT_EQ(model()->id(0), kBills);
}

TEST_P(BillListTabTest, TheExportHoldsEveryRow) {
    test::BoxRecorder boxes;
    test::FileChooser files;
    const QString path = dir_.file("list.csv");
    files.choose(path);
    for (QAction* a : tab_->menu()->findChild<QAction*>("nExp")->menu()->actions())
        if (a->property("tag").toInt() == 5)
            a->trigger();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + kBills);
    // Newest first down to the first bill (N1, 收件人…).
    EXPECT_TRUE(lines.last().contains("," + test::ListBillName(1) + ",")) << lines.last().toStdString();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("表格内容已经成功地导出！")));
}

TEST_P(BillListTabTest, SelectAllThenMarkOrDeleteActsOnEveryRow) {
    test::BoxRecorder boxes([](const test::BoxRequest&) { return QMessageBox::Yes; });
    tab_->selectAll();
    EXPECT_EQ(tab_->selectedIds().size(), kBills);
    tab_->markPrinted(true);
    EXPECT_EQ(Value("SELECT count(*) FROM qh_expressList WHERE Printed=1").toLongLong(), kBills);
    tab_->selectAll();
    tab_->deleteSelected();
    EXPECT_EQ(boxes.last().text, QStringLiteral("确认要删除选中的单据吗？删除后将不可恢复。"));
    EXPECT_EQ(Value("SELECT count(*) FROM qh_expressList").toLongLong(), 0);
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(tab_->footerText("Printed"), "0");
}

TEST_P(BillListTabTest, FindAndRefreshReachRowsNotReadYet) {
    // Bill 200 (a name of its own) is near the end of the list, newest first.
    const QString name = test::ListBillName(200);
    ASSERT_TRUE(tab_->findNextRow(name));
    const int row = tab_->grid()->currentIndex().row();
    EXPECT_GT(row, BillListModel::kPartRows * 3);
    EXPECT_EQ(model()->value(row, "toName").toString(), name);
    // A refresh reads only the first rows again and stays on the bill.
    const qint64 id = tab_->currentId();
    tab_->refreshList();
    EXPECT_LT(model()->rowsRead(), kBills);
    EXPECT_EQ(tab_->grid()->currentIndex().row(), row);
    EXPECT_EQ(tab_->currentId(), id);
}

TOVANA_INSTANTIATE_ENGINES(BillListTabTest);

}  // namespace
