// The import dialog and the bill window's button that opens it, on a seed data folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTimer>

#include "app/shell_fixture.h"
#include "app/ui/grid.h"
#include "bills/ui/bill_window.h"
#include "common/gbk.h"
#include "imports/ui/imp_from_taobao.h"
#include "storage/connection.h"
#include "storage/data_access.h"

// Failures show the texts, not their code units.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace tovana;
using tovana::imports::ui::TfrmImpFromTaobao;

namespace {

QString Fixture(const char* name) {
    return test::FixturePath(QStringLiteral("imports/") + QString::fromLatin1(name));
}

qint64 Count(const char* table) {
    QSqlQuery q = storage::OpenSql(QStringLiteral("select count(*) from ") + QString::fromLatin1(table));
    return q.next() ? q.value(0).toLongLong() : -1;
}

using ImportDialogTest = test::ShellTest;

}  // namespace

TEST_F(ImportDialogTest, ChoosesTheReportsAndImportsOnceWhileTheBarMoves) {
    test::BoxRecorder boxes;
    test::FileChooser files;
    TfrmImpFromTaobao dialog{paths_.formIniFile(QStringLiteral("TfrmImpFromTaobao"))};
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("批量导入淘宝订单与宝贝"));
    EXPECT_TRUE(dialog.chkMergeSameBuyer->isChecked());
    EXPECT_TRUE(dialog.lblHelp->text().startsWith(QStringLiteral("　　该功能仅适用于淘宝卖家")));

    dialog.btnStartImp->click();
    EXPECT_EQ(boxes.last().text, QStringLiteral("请先选择订单报表！"));

    files.choose(Fixture("ExportOrderList_gbk.csv"));
    dialog.btnOrderList->click();
    files.choose(Fixture("ExportOrderDetailList_gbk.csv"));
    dialog.btnOrderDetail->click();
    ASSERT_EQ(files.requests().size(), 2);
    EXPECT_EQ(files.requests()[0].filter,
              QStringLiteral("淘宝订单报表 (ExportOrderList*.csv);;全部文件 (*)"));
    EXPECT_EQ(files.requests()[1].filter,
              QStringLiteral("淘宝宝贝报表 (ExportOrderDetailList*.csv);;全部文件 (*)"));
    EXPECT_EQ(dialog.LEOrderList->text(), Fixture("ExportOrderList_gbk.csv"));
    EXPECT_EQ(dialog.LEOrderDetail->text(), Fixture("ExportOrderDetailList_gbk.csv"));

    // While the import runs the window handles its events: the bar has moved, the buttons
    // are off, another start and closing the window do nothing.
    struct {
        bool ran = false, startEnabled = true, closeEnabled = true, visible = false;
        int bar = -1;
    } during;
    QTimer::singleShot(0, &dialog, [&] {
        during.ran = true;
        during.startEnabled = dialog.btnStartImp->isEnabled();
        during.closeEnabled = dialog.btnClose->isEnabled();
        during.bar = dialog.pBar->value();
        dialog.btnStartImpClick();
        dialog.close();
        during.visible = dialog.isVisible();
    });
    const int boxesBefore = boxes.count();
    dialog.btnStartImp->click();
    ASSERT_TRUE(during.ran);
    EXPECT_FALSE(during.startEnabled);
    EXPECT_FALSE(during.closeEnabled);
    EXPECT_GE(during.bar, 0);
    EXPECT_TRUE(during.visible);
    EXPECT_EQ(Count("qh_expressList"), 3);
    EXPECT_EQ(Count("qh_expressDetail"), 5);
    ASSERT_EQ(boxes.count(), boxesBefore + 1);
    // What was imported, and the goods line of an order the order report does not hold.
    EXPECT_EQ(boxes.last().text,
              QStringLiteral(
                  "导入完毕！\n导入了4个订单，生成3张单据（1个订单合并到同一收货地址和快递公司的单据中）。"
                  "\n宝贝报表中有1行的订单不在订单报表中，没有导入（订单报表可能不完整）。"
                  "\n有1张单据的物流公司没有对应的快递单模板，已使用默认模板，报表中的物流公司记在备注中。"));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes.last().icon, QMessageBox::Information);
    EXPECT_TRUE(dialog.imported());
    EXPECT_EQ(dialog.pBar->value(), dialog.pBar->maximum());
    EXPECT_EQ(dialog.pBar->text(), "4 / 4");  // rows done of the rows in all
    EXPECT_TRUE(dialog.btnStartImp->isEnabled());
    EXPECT_FALSE(dialog.btnCancel->isEnabled());
    test::SaveScreenshot(&dialog, QStringLiteral("import_dialog"));
}

TEST_F(ImportDialogTest, CancelStopsTheImportOffTheWindowsThreadAndStoresNothing) {
    test::BoxRecorder boxes;
    TfrmImpFromTaobao dialog{paths_.formIniFile(QStringLiteral("TfrmImpFromTaobao"))};
    dialog.show();
    dialog.LEOrderList->setText(Fixture("ExportOrderList_gbk.csv"));
    dialog.LEOrderDetail->setText(Fixture("ExportOrderDetailList_gbk.csv"));
    // Another connection holds the write lock: the import waits at its first bill. The
    // window's thread is free meanwhile (its timer fires), cancels, and lets the import go on.
    QSqlDatabase blocker =
        storage::OpenOwnConnection(storage::MainConnection().databaseName(), QStringLiteral("blocker"));
    storage::Exec(blocker, QStringLiteral("BEGIN IMMEDIATE"));
    struct {
        bool ran = false, cancelEnabled = false;
        int barMaximum = 0;
    } during;
    QTimer::singleShot(300, &dialog, [&] {
        during.ran = true;
        during.cancelEnabled = dialog.btnCancel->isEnabled();
        during.barMaximum = dialog.pBar->maximum();
        dialog.btnCancel->click();
        storage::Exec(blocker, QStringLiteral("ROLLBACK"));
    });
    const int boxesBefore = boxes.count();
    dialog.btnStartImp->click();
    storage::CloseOwnConnection(blocker);
    ASSERT_TRUE(during.ran);
    EXPECT_TRUE(during.cancelEnabled);
    EXPECT_EQ(during.barMaximum, 4);  // the import had started storing
    EXPECT_EQ(boxes.count(), boxesBefore);
    EXPECT_FALSE(dialog.imported());
    EXPECT_EQ(Count("qh_expressList"), 0);
    EXPECT_EQ(Count("qh_expressDetail"), 0);
    EXPECT_TRUE(dialog.btnStartImp->isEnabled());
    EXPECT_FALSE(dialog.btnCancel->isEnabled());

    // The next import runs whole and says how many repeated rows it left out.
    dialog.LEOrderList->setText(Fixture("ExportOrderList_repeated_gbk.csv"));
    dialog.btnStartImp->click();
    EXPECT_EQ(Count("qh_expressList"), 3);
    EXPECT_EQ(Count("qh_expressDetail"), 5);
    EXPECT_EQ(boxes.last().text,
              QStringLiteral(
                  "导入完毕！\n导入了4个订单，生成3张单据（1个订单合并到同一收货地址和快递公司的单据中）。"
                  "\n订单报表中有2行的订单编号与前面的行重复，每个订单只导入了第一行。\n"
                  "宝贝报表中有1行的订单不在订单报表中，没有导入（订单报表可能不完整）。\n"
                  "有1张单据的物流公司没有对应的快递单模板，已使用默认模板，报表中的物流公司记在备注中。"));
}

TEST_F(ImportDialogTest, AFailedImportShowsItsMessageAndLeavesTheDialogUsable) {
    test::BoxRecorder boxes;
    TfrmImpFromTaobao dialog{paths_.formIniFile(QStringLiteral("TfrmImpFromTaobao"))};
    dialog.show();
    dialog.LEOrderList->setText(Fixture("ExportOrderList_gbk.csv"));
    dialog.LEOrderDetail->setText(dir_.file("ExportOrderDetailList.csv"));
    dialog.btnStartImp->click();
    EXPECT_EQ(boxes.last().text, QStringLiteral("订单报表和宝贝报表必须放在同一个目录下！"));
    dialog.LEOrderList->setText(dir_.file("ExportOrderList.csv"));
    dialog.btnStartImp->click();
    // The message's line break shows as one in the box.
    EXPECT_TRUE(boxes.last().text.startsWith(
        QStringLiteral("读取订单报表失败！如果已打开，请先关闭。\n文件不存在：")))
        << boxes.last().text.toStdString();
    EXPECT_EQ(boxes.last().caption, QStringLiteral("青禾软件"));
    EXPECT_FALSE(dialog.imported());
    EXPECT_TRUE(dialog.btnStartImp->isEnabled());
    EXPECT_EQ(Count("qh_expressList"), 0);
}

TEST_F(ImportDialogTest, TheBillWindowsButtonImportsAndShowsTheNewBillsInTheList) {
    test::BoxRecorder boxes;
    bills::ui::BillWindowServices services;
    services.paths = paths_;
    services.importReports = [this](QWidget* parent) {
        return imports::ui::ShowImportDialog(parent, paths_);
    };
    bills::ui::TfrmBillList w(nullptr, {}, services);
    w.show();
    ASSERT_EQ(w.tabs()->currentIndex(), 1);
    // Orders of 2024, long before the list's default filter (the last seven days).
    const QString orders = Fixture("ExportOrderList_gbk.csv");
    // The dialog is modal: fill it in and start once it shows, then close it.
    bool opened = false;
    QTimer::singleShot(0, &w, [orders, &opened] {
        auto* dialog = qobject_cast<TfrmImpFromTaobao*>(QApplication::activeModalWidget());
        opened = dialog != nullptr;
        if (!dialog)
            return;
        dialog->LEOrderList->setText(orders);
        dialog->chkMergeSameBuyer->setChecked(false);
        dialog->btnStartImp->click();
        dialog->btnClose->click();
    });
    w.findChild<QPushButton*>(QStringLiteral("btnImpFrmTaobao"))->click();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("导入完毕！")))
        << boxes.last().text.toStdString();
    EXPECT_EQ(w.tabs()->currentIndex(), 0);
    // The list shows the deal days of the imported bills.
    EXPECT_EQ(w.listModel()->rowCount(), 4);
    ASSERT_EQ(w.filter().conditions().size(), 1);
    EXPECT_EQ(w.filter().conditions().first().valueText, QStringLiteral(">=2024-03-05 并且 <=2024-03-07"));
}

TEST_F(ImportDialogTest, AReportImportedAgainIsNamedAndItsOrdersSkippedOnRequest) {
    test::BoxRecorder boxes;
    TfrmImpFromTaobao dialog{paths_.formIniFile(QStringLiteral("TfrmImpFromTaobao"))};
    dialog.show();
    dialog.LEOrderList->setText(Fixture("ExportOrderList_gbk.csv"));
    dialog.LEOrderDetail->setText(Fixture("ExportOrderDetailList_gbk.csv"));
    dialog.chkMergeSameBuyer->setChecked(false);
    dialog.btnStartImp->click();
    // The line of an order the order report does not hold, and the company without a
    // template, are named.
    EXPECT_EQ(boxes.last().text,
              QStringLiteral(
                  "导入完毕！\n导入了4个订单，生成4张单据。\n宝贝报表中有1行的订单不在订单报表中，没有导入（"
                  "订单报表可能不完整）。"
                  "\n有1张单据的物流公司没有对应的快递单模板，已使用默认模板，报表中的物流公司记在备注中。"));
    EXPECT_EQ(Count("qh_expressList"), 4);

    // Again, merged: asked first; 是 skips the four orders already stored.
    dialog.chkMergeSameBuyer->setChecked(true);
    boxes.answer(QMessageBox::Yes);
    dialog.btnStartImp->click();
    ASSERT_GE(boxes.count(), 2);
    const test::BoxRequest question = boxes.boxes()[boxes.count() - 2];
    EXPECT_EQ(question.caption, QStringLiteral("询问"));
    EXPECT_TRUE(question.text.startsWith(QStringLiteral("订单报表中有4个订单已经导入过")))
        << question.text.toStdString();
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(boxes.last().text.startsWith(
        QStringLiteral("导入完毕！\n导入了0个订单，生成0张单据。\n跳过了4个已经导入过的订单。")))
        << boxes.last().text.toStdString();
    EXPECT_EQ(Count("qh_expressList"), 4);

    // 取消 imports nothing and says nothing more; 否 imports them again.
    const int before = boxes.count();
    boxes.answer(QMessageBox::Cancel);
    dialog.btnStartImp->click();
    EXPECT_EQ(boxes.count(), before + 1);
    EXPECT_EQ(Count("qh_expressList"), 4);
    EXPECT_EQ(dialog.pBar->value(), 0);
    boxes.answer(QMessageBox::No);
    dialog.btnStartImp->click();
    EXPECT_EQ(Count("qh_expressList"), 7);
}

TEST_F(ImportDialogTest, AFailedImportResetsTheBar) {
    // The database refuses the item report's last line, after the bar has moved.
    QFile items(Fixture("ExportOrderDetailList_gbk.csv"));
    ASSERT_TRUE(items.open(QIODevice::ReadOnly));
    const QString copy = dir_.file("ExportOrderDetailList.csv");
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ToGbk(FromGbk(items.readAll()).replace("MJ-05", QString(25, u'M'))));
    out.close();
    QFile::copy(Fixture("ExportOrderList_gbk.csv"), dir_.file("ExportOrderList.csv"));
    test::BoxRecorder boxes;
    TfrmImpFromTaobao dialog{paths_.formIniFile(QStringLiteral("TfrmImpFromTaobao"))};
    dialog.show();
    dialog.LEOrderList->setText(dir_.file("ExportOrderList.csv"));
    dialog.LEOrderDetail->setText(copy);
    dialog.btnStartImp->click();
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("导入失败"))) << boxes.last().text.toStdString();
    EXPECT_EQ(dialog.pBar->value(), 0);
    EXPECT_EQ(Count("qh_expressList"), 0);
}

TEST_F(ImportDialogTest, TheFileDialogsOpenWhereTheReportsAreAndTheItemReportCanBeCleared) {
    // Started from a folder of the program's own (as the browser's native host starts it).
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(dir_.file("native-host")));
    QDir::setCurrent(dir_.file("native-host"));
    test::FileChooser files;
    {
        TfrmImpFromTaobao dialog{paths_.formIniFile(QStringLiteral("TfrmImpFromTaobao"))};
        files.choose(Fixture("ExportOrderList_gbk.csv"));
        dialog.btnOrderList->click();
        // Next to the order report the item report is looked for.
        files.choose(QString());
        dialog.btnOrderDetail->click();
        EXPECT_FALSE(dialog.btnClearOrderDetail->isEnabled());
        files.choose(Fixture("ExportOrderDetailList_gbk.csv"));
        dialog.btnOrderDetail->click();
        EXPECT_TRUE(dialog.btnClearOrderDetail->isEnabled());
        dialog.btnClearOrderDetail->click();
        EXPECT_EQ(dialog.LEOrderDetail->text(), QString());
        EXPECT_FALSE(dialog.btnClearOrderDetail->isEnabled());
    }
    {
        // A new dialog opens in the folder chosen last.
        TfrmImpFromTaobao dialog{paths_.formIniFile(QStringLiteral("TfrmImpFromTaobao"))};
        files.choose(QString());
        dialog.btnOrderList->click();
    }
    QDir::setCurrent(oldCwd);
    const QString fixtures = QFileInfo(Fixture("ExportOrderList_gbk.csv")).absolutePath();
    ASSERT_EQ(files.requests().size(), 4);
    const QString first = files.requests()[0].proposedName;
    EXPECT_TRUE(QFileInfo(first).isDir()) << first.toStdString();
    EXPECT_NE(QDir(first), QDir(dir_.file("native-host")));
    EXPECT_EQ(files.requests()[1].proposedName, fixtures);
    EXPECT_EQ(files.requests()[3].proposedName, fixtures);
}
