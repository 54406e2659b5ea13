// The one-click flow over a real database and real hand-off files: what is saved under
// which parameters, that the file always goes, and bad input.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include "capture/capture_flow.h"
#include "capture/capture_queue.h"
#include "capture/headless_editor.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "common/handoff_file.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::capture;

namespace {

const QString kList = QStringLiteral(
    "<table id=J_ListTable><tr><th>宝贝</th></tr><tr><td>批量发货</td></tr>"
    "<tr><td colspan=8>订单编号：881 成交时间：2024-01-05</td></tr>"
    "<tr><td><div>T恤</div><div>商家编码:A01</div><div>颜色分类:白色 "
    "尺码:XL</div></td><td>50.00</td><td>%1</td>"
    "<td><a>投诉维权</a></td><td><a class=nickname>buyer1</a> <a>和我联系</a></td><td>买家已付款 详情</td>"
    "<td>95.00<br>(含快递:5.00)</td><td></td></tr>"
    "<tr><td>第1页</td></tr><tr><td>共1页</td></tr></table>");
const QString kDetail = QStringLiteral(
    "<div id=detail-panel><div class=bz>备注：<br>送袜子</div><table><tr><td>x</td></tr></table><table>"
    "<tr><td>收货地址：</td><td>张三，13800000000，浙江省 杭州市 西湖区 文三路1号，310000</td></tr>"
    "<tr><td>运送方式：</td><td>快递</td></tr><tr><td>买家留言：</td><td>快点</td></tr></table></div>");

class CaptureFlowTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
        storage::RunSql("insert into shipType(ID,shipName) values(3,'顺丰')");
        storage::RunSql("insert into qh_fromInfo(fromName,fromAdd,isDefault) values('发件人','杭州',1)");
        storage::RunSql("insert into qh_EPFList(FName,ExpressComp,isDefault,FHide) values('顺丰',3,1,0)");
        paths_ = AppPaths::ForDataFolder(dir_.path());
        QDir().mkpath(paths_.tmpPath);
        QDir().mkpath(paths_.configPath);
    }
    QString Write(const QString& nickname, const QString& quantity = QStringLiteral("2")) {
        return WriteHandOffFile(paths_.tmpPath, EncodeHandOff(nickname, kList.arg(quantity), kDetail));
    }
    // The capture's steps are the station's settings.
    void Set(const char* name, const char* value) const {
        storage::WriteSetting(paths_.sysParIni, QString::fromLatin1(name), QString::fromLatin1(value));
    }
    AppPaths paths_;
    qint64 Bills() const { return Count("select count(*) from qh_expressList"); }
    qint64 Lines() const { return Count("select count(*) from qh_expressDetail"); }
};

}  // namespace

TEST_F(CaptureFlowTest, SavesOnlyWhenAutoSaveSaysSo) {
    // Never written: the flow reads "AutoSave-OKI" as off.
    HeadlessBillEditor off(paths_);
    QString stamp = Write("buyer1");
    EXPECT_EQ(CaptureOrder(paths_, stamp, off), CaptureResult::Filled);
    EXPECT_FALSE(QFile::exists(HandOffPath(paths_.tmpPath, stamp)));
    EXPECT_EQ(Bills(), 0);
    EXPECT_EQ(Lines(), 0);
    ASSERT_EQ(off.lines().size(), 1);
    EXPECT_EQ(off.lines()[0].seqNum, 1);  // renumbered without saving
    EXPECT_EQ(off.entry().toName, "张三");
    EXPECT_EQ(off.entry().clientID, "buyer1");
    EXPECT_EQ(off.entry().postage, "5");
    EXPECT_EQ(off.entry().totalMoney, "95");
    EXPECT_EQ(off.entry().flagMemo, "送袜子");
    EXPECT_EQ(off.entry().templateKey, "1");
    EXPECT_EQ(off.entry().fromKey, "1");

    Set("AutoSave-OKI", "1");
    Set("PrintExpress-OKI", "1");
    HeadlessBillEditor on(paths_);
    stamp = Write("buyer1");
    EXPECT_EQ(CaptureOrder(paths_, stamp, on), CaptureResult::Filled);
    EXPECT_EQ(Bills(), 1);
    EXPECT_EQ(Lines(), 1);
    EXPECT_TRUE(on.expressRequested());
    EXPECT_FALSE(on.deliveryNoteRequested());
    const QJsonObject json = on.toJson();
    EXPECT_EQ(json["ID"].toInt(), on.savedId());
    EXPECT_EQ(json["toCity"].toString(), "杭州市");
    EXPECT_EQ(json["shipType"].toInt(), 3);
    EXPECT_DOUBLE_EQ(json["TotalMoney"].toDouble(), 95);
    EXPECT_EQ(json["lines"][0]["SPEC"].toString(), "白色 XL");
    EXPECT_DOUBLE_EQ(json["lines"][0]["FMoney"].toDouble(), 100);

    // The same buyer again: the duplicate question is not answered yes, nothing is saved,
    // and the file is gone all the same.
    HeadlessBillEditor again(paths_);
    stamp = Write("buyer1");
    try {
        CaptureOrder(paths_, stamp, again);
        ADD_FAILURE() << "the duplicate question must stop the save";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains("buyer1"));
    }
    EXPECT_FALSE(again.expressRequested());
    EXPECT_FALSE(QFile::exists(HandOffPath(paths_.tmpPath, stamp)));
    EXPECT_EQ(Bills(), 1);
    HeadlessBillEditor yes(paths_, true);
    EXPECT_EQ(CaptureOrder(paths_, Write("buyer1"), yes), CaptureResult::Filled);
    EXPECT_EQ(Bills(), 2);
}

TEST_F(CaptureFlowTest, AnUnpaidOrderIsAskedAboutAndTheBillKeepsThePagesDealTime) {
    Set("AutoSave-OKI", "1");
    storage::WriteComSys("TradeStateUseForOKI", "01", "0");
    QString list = kList.arg(2);
    list.replace(QStringLiteral("买家已付款 详情"), QStringLiteral("等待买家付款 详情"));
    list.replace(QStringLiteral("成交时间：2024-01-05"), QStringLiteral("成交时间：2024-01-05 10:01:02"));
    const auto write = [&] {
        return WriteHandOffFile(paths_.tmpPath, EncodeHandOff("buyer1", list, kDetail));
    };
    // Not confirmed: the question is the refusal, nothing is saved, the file goes.
    HeadlessBillEditor no(paths_);
    QString stamp = write();
    try {
        CaptureOrder(paths_, stamp, no);
        ADD_FAILURE() << "an unpaid order must be asked about";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("等待买家付款"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(HandOffPath(paths_.tmpPath, stamp)));
    EXPECT_EQ(Bills(), 0);
    // Confirmed: saved, with the deal time the page shows rather than the time of the capture.
    HeadlessBillEditor yes(paths_, true);
    EXPECT_EQ(CaptureOrder(paths_, write(), yes), CaptureResult::Filled);
    EXPECT_EQ(Bills(), 1);
    EXPECT_EQ(Count("select count(*) from qh_expressList where FDate='2024-01-05 10:01:02'"), 1);
}

TEST_F(CaptureFlowTest, ABadNumberKeepsTheLinesBeforeItUnsaved) {
    Set("AutoSave-OKI", "1");
    HeadlessBillEditor editor(paths_);
    const QString stamp = Write("buyer1", "两件");
    EXPECT_THROW(CaptureOrder(paths_, stamp, editor), AppError);
    EXPECT_FALSE(QFile::exists(HandOffPath(paths_.tmpPath, stamp)));
    EXPECT_EQ(Bills(), 0);
    EXPECT_EQ(editor.entry().toName, "");
}

TEST_F(CaptureFlowTest, WhatEndsACaptureEarly) {
    Set("AutoSave-OKI", "1");
    const QString tmp = paths_.tmpPath;
    // A file outside Tmp/ that a crafted stamp would reach.
    QFile outside(dir_.file("keep.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    HeadlessBillEditor e(paths_);
    EXPECT_EQ(CaptureOrder(paths_, "  ", e), CaptureResult::Blank);
    EXPECT_EQ(CaptureOrder(paths_, "../keep", e), CaptureResult::InvalidStamp);
    EXPECT_TRUE(outside.exists());
    EXPECT_EQ(CaptureOrder(paths_, "123456789012345678901", e), CaptureResult::InvalidStamp);
    EXPECT_EQ(CaptureOrder(paths_, "42", e), CaptureResult::NoFile);

    struct Case {
        QByteArray contents;
        CaptureResult result;
    } cases[] = {
        {EncodeHandOff("a", kList.arg(2), kDetail), CaptureResult::NicknameLength},
        {ToGbk("buyer1\r\n<table></table>\r\n<div></div>\r\n"), CaptureResult::NoSeparator},
        // A page in another encoding: read as GBK it is garbled, never a crash.
        {("buyer1\r\n" + kList.arg(2) + "\r\nqinghe_Separator\r\n" + kDetail).toUtf8(),
         CaptureResult::Filled},
    };
    for (const Case& c : cases) {
        const QString stamp = WriteHandOffFile(tmp, c.contents);
        EXPECT_EQ(CaptureOrder(paths_, stamp, e), c.result);
        EXPECT_FALSE(QFile::exists(HandOffPath(tmp, stamp)));
    }
    EXPECT_EQ(Bills(), 1);  // only the garbled page had a name to save

    // A file above the limit is left unread (and deleted); it is sparse, so cheap to make.
    const QString big = WriteHandOffFile(tmp, "x");
    ASSERT_TRUE(QFile::resize(HandOffPath(tmp, big), kMaxHandOffBytes + 1));
    EXPECT_EQ(CaptureOrder(paths_, big, e), CaptureResult::Unreadable);
    EXPECT_FALSE(QFile::exists(HandOffPath(tmp, big)));
}

// Captures that would store a wrong bill are refused with a message and save nothing; the
// hand-off file goes all the same.
TEST_F(CaptureFlowTest, RefusedCapturesSaveNothing) {
    Set("AutoSave-OKI", "1");
    const QString tmp = paths_.tmpPath;
    const QString listWithSeparator = kList.arg(2).replace("T恤", "T恤" + kSeparator);
    struct Case {
        const char* what;
        QByteArray contents;
        const char* message;
    } cases[] = {
        {"a negative quantity", EncodeHandOff("buyer1", kList.arg("-2"), kDetail), "不能为负数"},
        {"the separator inside the order list", EncodeHandOff("buyer1", listWithSeparator, kDetail),
         "qinghe_Separator"},
        {"a page nested too deeply",
         EncodeHandOff("buyer1", "<table>" + QString("<div>").repeated(600) + "</table>", kDetail),
         "淘宝已改版"},
    };
    for (const Case& c : cases) {
        const QString stamp = WriteHandOffFile(tmp, c.contents);
        HeadlessBillEditor editor(paths_, true);
        try {
            CaptureOrder(paths_, stamp, editor);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << c.what << ": " << e.message().toStdString();
        }
        EXPECT_EQ(Bills(), 0) << c.what;
        EXPECT_FALSE(QFile::exists(HandOffPath(tmp, stamp))) << c.what;
    }
}

// A hand-off file that outlives its committed capture (the capture ended between the commit
// and the deletion) is not captured a second time; the stamp is remembered in the bill's own
// transaction, so a refused save remembers nothing.
TEST_F(CaptureFlowTest, AHandOffCapturedBeforeIsNotCapturedAgain) {
    Set("AutoSave-OKI", "1");
    const QString tmp = paths_.tmpPath;
    const QByteArray contents = EncodeHandOff("buyer1", kList.arg(2), kDetail);
    const QString stamp = WriteHandOffFile(tmp, contents);
    const auto leaveBehind = [&](const QByteArray& bytes) {
        QFile f(HandOffPath(tmp, stamp));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    HeadlessBillEditor first(paths_, true);
    ASSERT_EQ(CaptureOrder(paths_, stamp, first), CaptureResult::Filled);
    ASSERT_EQ(Bills(), 1);
    EXPECT_EQ(Count("select count(*) from qh_captured"), 1);

    leaveBehind(contents);
    HeadlessBillEditor again(paths_, true);
    EXPECT_EQ(CaptureOrder(paths_, stamp, again), CaptureResult::AlreadyCaptured);
    EXPECT_EQ(again.savedId(), first.savedId());
    EXPECT_EQ(Bills(), 1);
    EXPECT_EQ(Lines(), 1);
    EXPECT_FALSE(QFile::exists(HandOffPath(tmp, stamp)));

    // Another page under the same stamp is another hand-off.
    leaveBehind(EncodeHandOff("buyer1", kList.arg(3), kDetail));
    HeadlessBillEditor other(paths_, true);
    EXPECT_EQ(CaptureOrder(paths_, stamp, other), CaptureResult::Filled);
    EXPECT_EQ(Bills(), 2);

    // A save the duplicate question stops remembers nothing: the next run captures it.
    const QByteArray third = EncodeHandOff("buyer1", kList.arg(4), kDetail);
    leaveBehind(third);
    HeadlessBillEditor declined(paths_, false);
    EXPECT_THROW(CaptureOrder(paths_, stamp, declined), AppError);
    EXPECT_EQ(Count("select count(*) from qh_captured"), 2);
    leaveBehind(third);
    HeadlessBillEditor accepted(paths_, true);
    EXPECT_EQ(CaptureOrder(paths_, stamp, accepted), CaptureResult::Filled);
    EXPECT_EQ(Bills(), 3);
}

// The bill document driven without a window through the cases where captures mixed or
// dropped bills: a capture arriving while a question about the bill is open, one arriving
// over unsaved input, and two in a row without AutoSave. Every capture waits until the bill
// is settled; each bill keeps its own header and goods lines.
TEST_F(CaptureFlowTest, CapturesWaitUntilTheBillOnTheEditorIsSettled) {
    using E = bills::BillEntry;
    Set("AutoSave-OKI", "1");
    storage::RunSql("insert into qh_expressList(clientID,toName) values('old','王五')");
    bills::BillDocument document(paths_);
    DuplicateRule yes(true);
    CaptureQueue queue(document, [&](const QString& stamp) {
        HeadlessBillEditor editor(document, true);
        CaptureOrder(paths_, stamp, editor);
    });
    // A hand-off of the buyer's own order (the list names the buyer).
    const auto handOff = [this](const QString& nickname) {
        QString list = kList.arg(2);
        list.replace(QStringLiteral("buyer1"), nickname);
        return WriteHandOffFile(paths_.tmpPath, EncodeHandOff(nickname, list, kDetail));
    };
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    // What each stored bill holds: nickname → name and goods lines.
    const auto stored = [] {
        QStringList rows;
        QSqlQuery q = storage::OpenParamSql(
            "select a.clientID,a.toName,a.FMemo,group_concat(b.GoodsName) from qh_expressList a left join "
            "qh_expressDetail b on b.ListID=a.ID where a.clientID<>'old' group by a.ID order by a.ID",
            {});
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString()}
                        .join('|');
        return rows;
    };

    // 1. The seller's own bill asks the duplicate question; a capture arrives meanwhile.
    const bills::EntryDefaults defaults = bills::DefaultEntryKeys();
    document.newBill(defaults.fromKey, defaults.templateKey, QDateTime::currentDateTime());
    document.setText(&E::toName, QStringLiteral("王五"));
    document.setText(&E::clientID, QStringLiteral("seller"));
    bills::GoodsLine glove;
    glove.goodsName = QStringLiteral("手套");
    glove.amount = 1;
    document.appendLine(glove);
    struct CaptureDuringQuestion : bills::SaveQuestions {
        std::function<void()> arrive;
        bool confirmDuplicate(const QString&) override {
            arrive();
            return true;
        }
    } asking;
    const QString buyerA = handOff(QStringLiteral("buyerA"));
    asking.arrive = [&] {
        const bills::BillDocument::QuestionScope open(document);
        queue.submit(buyerA);
        EXPECT_EQ(queue.waiting(), 1);
        EXPECT_EQ(document.entry().toName, QStringLiteral("王五"));
        ASSERT_EQ(document.lines().size(), 1);
        EXPECT_EQ(document.lines()[0].goodsName, QStringLiteral("手套"));
    };
    document.save(asking);
    EXPECT_EQ(stored(), QStringList{QStringLiteral("seller|王五||手套")});
    settle();
    EXPECT_EQ(queue.waiting(), 0);
    EXPECT_EQ(document.entry().clientID, QStringLiteral("buyerA"));
    EXPECT_EQ(stored(),
              (QStringList{QStringLiteral("seller|王五||手套"), QStringLiteral("buyerA|张三||T恤")}));

    // 2. A memo typed into the captured (and saved) bill is not saved yet when the next
    // capture comes.
    document.setText(&E::fmemo, QStringLiteral("先发顺丰"));
    bool answered = false;
    queue.submit(handOff(QStringLiteral("buyerB")), [&answered] { answered = true; });
    EXPECT_EQ(queue.waiting(), 1);
    // The wait is the seller's: the sender is answered at once, the capture runs later.
    EXPECT_TRUE(answered);
    EXPECT_EQ(document.entry().fmemo, QStringLiteral("先发顺丰"));
    document.save(yes);
    settle();
    EXPECT_EQ(document.entry().clientID, QStringLiteral("buyerB"));
    // A capture that can run at once answers after it ran.
    Set("AutoSave-OKI", "1");
    bool ranFirst = false;
    queue.submit(handOff(QStringLiteral("buyerE")),
                 [&] { ranFirst = document.entry().clientID == "buyerE"; });
    EXPECT_TRUE(ranFirst);

    // 3. Without AutoSave two captures in a row: the second waits for the first to be saved.
    Set("AutoSave-OKI", "0");
    queue.submit(handOff(QStringLiteral("buyerC")));
    EXPECT_EQ(document.entry().clientID, QStringLiteral("buyerC"));
    EXPECT_TRUE(document.isModified());
    queue.submit(handOff(QStringLiteral("buyerD")));
    EXPECT_EQ(queue.waiting(), 1);
    EXPECT_EQ(document.entry().clientID, QStringLiteral("buyerC"));
    document.save(yes);
    settle();
    EXPECT_EQ(document.entry().clientID, QStringLiteral("buyerD"));
    EXPECT_EQ(stored(),
              (QStringList{QStringLiteral("seller|王五||手套"), QStringLiteral("buyerA|张三|先发顺丰|T恤"),
                           QStringLiteral("buyerB|张三||T恤"), QStringLiteral("buyerE|张三||T恤"),
                           QStringLiteral("buyerC|张三||T恤")}));
}
