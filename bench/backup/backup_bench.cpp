// Backup and restore of a large bill database, beside plain zlib on the same bytes.
//
//   bench_backup [--db FILE] [--mb SIZE] [--threads N] [--repeat N]
//
// The database (default /tmp/tovana-bench/qh_Tovana.db, 200 MB) is generated once with
// bills and goods lines that look like a seller's: Chinese names and addresses, phone and
// waybill numbers, goods and amounts. Figures are MB of database per second, the best of
// --repeat rounds (default 3):
//   zlib-9 chunked   deflate level 9 of each 16384-byte piece, one thread, in memory
//   inflate chunked  inflation of those pieces, one thread, in memory
//   backup           BackupFile::Backup of the file into an archive (compression threads)
//   backup 1 thread  the same with one thread; its archive must be byte-identical
//   restore          BackupFile::Restore of the archive into a folder
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <vector>

#include <zlib.h>

#include "backup/backup_file.h"

using namespace tovana;

namespace {

const QStringList kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴",
                               "周", "徐", "孙", "马", "朱", "胡", "郭", "何", "林"};
const QStringList kGiven = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊",   "军",
                            "洋", "勇", "艳", "杰",   "娟", "涛", "明", "超", "秀兰", "霞"};
const QStringList kProvinces = {"广东省 深圳市 南山区", "浙江省 杭州市 西湖区", "江苏省 南京市 鼓楼区",
                                "上海 上海市 浦东新区", "北京 北京市 朝阳区",   "四川省 成都市 武侯区",
                                "湖北省 武汉市 洪山区", "福建省 厦门市 思明区", "山东省 青岛市 市南区",
                                "河南省 郑州市 金水区"};
const QStringList kStreets = {"科技园路", "文三路", "中山北路", "世纪大道", "建国路",
                              "人民南路", "珞喻路", "湖滨南路", "香港中路", "花园路"};
const QStringList kGoods = {"纯棉T恤", "牛仔裤", "连衣裙", "运动鞋", "羽绒服", "手机壳",
                            "数据线",  "保温杯", "双肩包", "围巾",   "面膜",   "茶叶"};
const QStringList kSpecs = {"颜色:白色;尺码:M", "颜色:黑色;尺码:L", "颜色:蓝色;尺码:XL",
                            "规格:500ml",       "颜色:红色;尺码:S", "款式:标准版"};
const QStringList kMemos = {"", "", "", "请尽快发货", "周末送货", "不要发圆通", "送人的，不要放发票", "加急"};

QString Pick(QRandomGenerator& g, const QStringList& list) {
    return list[g.bounded(static_cast<int>(list.size()))];
}

QString Digits(QRandomGenerator& g, int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + g.bounded(10));
    return s;
}

bool Exec(QSqlQuery& q, const QString& sql) {
    if (q.exec(sql))
        return true;
    fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Writes bills until the file holds the wanted size.
bool GenerateDatabase(const QString& path, qint64 wantedBytes) {
    // Creates the folder and deletes any earlier file first, so the CREATE TABLE statements below
    // start on an empty file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    {
        // The connection has its own name so that it is not the default one. It is dropped by name
        // after the block closes, once the database handle and the queries built on it are gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gen"));
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        QSqlQuery q(db);
        // Turning off the journal and synchronous writes speeds up generation. The calls are
        // chained with ||, so the first failing statement stops the chain, and Exec has already
        // printed it with the driver's error.
        if (!Exec(q, "PRAGMA journal_mode=OFF") || !Exec(q, "PRAGMA synchronous=OFF") ||
            !Exec(q,
                  "CREATE TABLE qh_expressList(ID INTEGER PRIMARY KEY AUTOINCREMENT, shipType INTEGER "
                  "DEFAULT 0, "
                  "EPF INTEGER DEFAULT 0, FNo TEXT DEFAULT '', FDate TEXT, fromInfo INTEGER DEFAULT 0, "
                  "clientID TEXT "
                  "DEFAULT '', toAdd TEXT DEFAULT '', toName TEXT DEFAULT '', toUnMPhone TEXT DEFAULT '', "
                  "toMphone "
                  "TEXT DEFAULT '', toZip TEXT DEFAULT '', toCity TEXT DEFAULT '', toUnit TEXT DEFAULT '', "
                  "FMemo TEXT "
                  "DEFAULT '', innerGoods TEXT DEFAULT '', Postage NUMERIC DEFAULT 0, TotalAmount NUMERIC "
                  "DEFAULT 0, "
                  "TotalMoney NUMERIC DEFAULT 0, FlagMemo TEXT DEFAULT '', BuyerComment TEXT DEFAULT '', "
                  "Printed "
                  "INTEGER DEFAULT 0)") ||
            !Exec(q,
                  "CREATE TABLE qh_expressDetail(ID INTEGER PRIMARY KEY AUTOINCREMENT, ListID INTEGER "
                  "DEFAULT 0, "
                  "SeqNum INTEGER DEFAULT 0, ArtNo TEXT DEFAULT '', GoodsName TEXT DEFAULT '', SPEC TEXT "
                  "DEFAULT '', "
                  "Price NUMERIC DEFAULT 0, Amount NUMERIC DEFAULT 0, Discount NUMERIC DEFAULT 0, FMoney "
                  "NUMERIC "
                  "DEFAULT 0, OrderID_taobao TEXT DEFAULT '')") ||
            !Exec(q, "CREATE INDEX ix_list_fdate ON qh_expressList(FDate)") ||
            !Exec(q, "CREATE INDEX ix_list_fno ON qh_expressList(FNo)") ||
            !Exec(q, "CREATE INDEX ix_detail_list ON qh_expressDetail(ListID)")) {
            // Any failure in the schema setup abandons generation, and main then exits with status
            // 1.
            return false;
        }
        // Two prepared statements are reused for every row. Their positional bind values must be
        // added in the exact column order of each INSERT.
        QSqlQuery bill(db), line(db);
        bill.prepare(
            "INSERT INTO "
            "qh_expressList(shipType,EPF,FNo,FDate,fromInfo,clientID,toAdd,toName,toUnMPhone,toMphone,"
            "toZip,toCity,toUnit,FMemo,innerGoods,Postage,TotalAmount,TotalMoney,FlagMemo,BuyerComment,"
            "Printed) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        line.prepare(
            "INSERT INTO qh_expressDetail(ListID,SeqNum,ArtNo,GoodsName,SPEC,Price,Amount,Discount,FMoney,"
            "OrderID_taobao) VALUES(?,?,?,?,?,?,?,?,?,?)");
        // The fixed seed makes every generation of a given size produce the same rows. This keeps
        // the compression figures comparable between machines and runs.
        QRandomGenerator g(20260101);
        // Bills start at this moment, and each one advances it by 60 to 899 seconds, because the
        // upper bound of bounded is exclusive.
        QDateTime when(QDate(2023, 1, 1), QTime(8, 0));
        qint64 id = 0;
        // Bills are written in transactions of 5000. The size is checked only after each commit,
        // so the file can overshoot the wanted size by up to one batch.
        for (;;) {
            db.transaction();
            for (int i = 0; i < 5000; ++i) {
                ++id;
                // The clock only moves forward, so FDate values are increasing in insertion order.
                when = when.addSecs(g.bounded(60, 900));
                const QString name = Pick(g, kSurnames) + Pick(g, kGiven);
                const QString area = Pick(g, kProvinces);
                // Each bill gets between 1 and 4 goods lines.
                const int lines = 1 + g.bounded(4);
                double total = 0, amount = 0;
                // One order number of "3" plus 15 digits is shared by all goods lines of the same
                // bill.
                const QString order = QStringLiteral("3") + Digits(g, 15);
                // Goods lines are inserted before their bill, using the counter `id` as ListID.
                // This matches the bill's ID because the table is new and AUTOINCREMENT numbers it
                // 1, 2, 3… in insertion order.
                for (int k = 1; k <= lines; ++k) {
                    // The price is drawn in cents from 990 to 39899, giving 9.90 to 398.99.
                    const double price = g.bounded(990, 39900) / 100.0;
                    const int count = 1 + g.bounded(3);
                    // For example, lines of 19.90×2 and 5.00×1 give total 44.80 and amount 3.
                    // These become the bill's TotalMoney and TotalAmount.
                    total += price * count;
                    amount += count;
                    line.addBindValue(id);
                    line.addBindValue(k);
                    line.addBindValue(QStringLiteral("A") + Digits(g, 5));
                    line.addBindValue(Pick(g, kGoods) + QStringLiteral(" 2023新款"));
                    line.addBindValue(Pick(g, kSpecs));
                    line.addBindValue(price);
                    line.addBindValue(count);
                    line.addBindValue(0);
                    line.addBindValue(price * count);
                    line.addBindValue(order);
                    if (!line.exec())
                        return false;
                }
                // From here the values follow the bill INSERT's column list. shipType takes 1..8
                // and EPF takes 1..12.
                bill.addBindValue(1 + g.bounded(8));
                bill.addBindValue(1 + g.bounded(12));
                // The FNo waybill number is "75" followed by 10 digits.
                bill.addBindValue(QStringLiteral("75") + Digits(g, 10));
                bill.addBindValue(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                bill.addBindValue(1 + g.bounded(3));
                bill.addBindValue(QStringLiteral("tb") + Digits(g, 6) + QStringLiteral("_小店"));
                // The address is the area plus a street, a house number 1..800, a building 1..30
                // and a room 101..2600.
                bill.addBindValue(area + u' ' + Pick(g, kStreets) + QString::number(1 + g.bounded(800)) +
                                  QStringLiteral("号") + QString::number(1 + g.bounded(30)) +
                                  QStringLiteral("栋") + QString::number(101 + g.bounded(2500)) +
                                  QStringLiteral("室"));
                bill.addBindValue(name);
                // About one bill in four gets a landline; the rest get an empty string.
                bill.addBindValue(g.bounded(4) == 0 ? QStringLiteral("0755-") + Digits(g, 8) : QString());
                bill.addBindValue(QStringLiteral("1") + QString::number(3 + g.bounded(7)) + Digits(g, 9));
                bill.addBindValue(Digits(g, 6));
                // toCity is the second space-separated word of the area. For example, "广东省 深圳市
                // 南山区" gives "深圳市".
                bill.addBindValue(area.section(u' ', 1, 1));
                bill.addBindValue(g.bounded(6) == 0 ? QStringLiteral("某某科技有限公司") : QString());
                bill.addBindValue(Pick(g, kMemos));
                bill.addBindValue(QStringLiteral("服装"));
                // Postage is 6 to 24.
                bill.addBindValue(g.bounded(6, 25));
                bill.addBindValue(amount);
                bill.addBindValue(total);
                bill.addBindValue(g.bounded(5) == 0 ? QStringLiteral("红旗：已联系买家") : QString());
                bill.addBindValue(Pick(g, kMemos));
                // About 8 bills in 10 are marked printed.
                bill.addBindValue(g.bounded(10) < 8 ? 1 : 0);
                if (!bill.exec())
                    return false;
            }
            db.commit();
            // The file size is re-read after every commit. With the journal off, the rows land in
            // the main file itself.
            if (QFileInfo(path).size() >= wantedBytes)
                break;
        }
    }
    // Called outside the block so that no QSqlDatabase copy of "gen" is still alive when it is
    // removed.
    QSqlDatabase::removeDatabase(QStringLiteral("gen"));
    return true;
}

// Decimal megabytes per second. For example, 200,000,000 bytes in 2,000,000,000 ns gives 100.
double Mbps(qint64 bytes, qint64 nanoseconds) {
    return bytes / 1e6 / (nanoseconds / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString dbPath = QStringLiteral("/tmp/tovana-bench/qh_Tovana.db");
    qint64 megabytes = 200;
    // 0 is handed to BackupFile unchanged as its thread count.
    int threads = 0;
    int repeat = 3;
    const QStringList args = app.arguments();
    // Arguments are read in key/value pairs. An unknown key is skipped together with its value,
    // and a lone trailing argument is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--db")
            dbPath = args[i + 1];
        if (args[i] == u"--mb")
            megabytes = args[i + 1].toLongLong();
        if (args[i] == u"--threads")
            threads = args[i + 1].toInt();
        if (args[i] == u"--repeat")
            repeat = std::max(1, args[i + 1].toInt());
    }
    // Megabytes here are decimal: 200 gives 200,000,000 bytes.
    const qint64 wanted = megabytes * 1000 * 1000;
    // A missing file has size 0, so it is generated. An existing file at least this large is
    // reused as it is, even if it is larger.
    if (QFileInfo(dbPath).size() < wanted) {
        printf("generating %s (%lld MB of bills)...\n", qPrintable(dbPath), megabytes);
        fflush(stdout);
        if (!GenerateDatabase(dbPath, wanted)) {
            fprintf(stderr, "could not generate the database\n");
            return 1;
        }
    }
    QFile f(dbPath);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    // The whole file is held in memory. It is the input of the zlib baseline and the reference for
    // checking the restored file.
    const QByteArray data = f.readAll();
    f.close();
    const qint64 size = data.size();
    printf("database %s: %.1f MB\n", qPrintable(dbPath), size / 1e6);

    const QString work = QFileInfo(dbPath).absolutePath();
    const QString archive = work + QStringLiteral("/bench.tvb");
    const QString archive1 = work + QStringLiteral("/bench1.tvb");
    const QString out = work + QStringLiteral("/restored");
    // The check expects Restore to write the file under its lower-cased name inside the output
    // folder.
    const QString restoredFile = out + u'/' + QFileInfo(dbPath).fileName().toLower();
    // A slot of 0 means "not measured yet". The best lambda replaces it with the first sample and
    // afterwards keeps the minimum.
    qint64 zlibNs = 0, inflateNs = 0, backupNs = 0, singleNs = 0, restoreNs = 0, compressed = 0;
    bool identical = true, restoredSame = true;
    auto best = [](qint64& slot, qint64 ns) { slot = slot == 0 ? ns : std::min(slot, ns); };
    // The figures are measured in turns, the best of each kept, so that a busy machine
    // affects them alike.
    for (int round = 0; round < repeat; ++round) {
        // Plain chunked zlib, one thread.
        std::vector<QByteArray> pieces;
        QElapsedTimer t;
        t.start();
        // Reset every round, so the printed size is that of a single round's pieces.
        compressed = 0;
        // Pieces are 16384 bytes, and the last one is shorter. For example, 40000 bytes split into
        // 16384, 16384 and 7232.
        for (qint64 pos = 0; pos < size; pos += 16384) {
            const uLong n = static_cast<uLong>(std::min<qint64>(16384, size - pos));
            // compressBound gives zlib's worst-case output size, so compress2 always has room. The
            // buffer is then shrunk to the actual size.
            QByteArray z(static_cast<qsizetype>(compressBound(n)), '\0');
            uLongf zSize = static_cast<uLongf>(z.size());
            compress2(reinterpret_cast<Bytef*>(z.data()), &zSize,
                      reinterpret_cast<const Bytef*>(data.constData() + pos), n, 9);
            z.resize(static_cast<qsizetype>(zSize));
            compressed += zSize;
            pieces.push_back(z);
        }
        best(zlibNs, t.nsecsElapsed());
        t.restart();
        // One output buffer is reused for every piece. Its contents are discarded, because only
        // the time is kept.
        QByteArray back(16384, '\0');
        for (const QByteArray& p : pieces) {
            uLongf outSize = 16384;
            uncompress(reinterpret_cast<Bytef*>(back.data()), &outSize,
                       reinterpret_cast<const Bytef*>(p.constData()), static_cast<uLong>(p.size()));
        }
        best(inflateNs, t.nsecsElapsed());

        BackupFile backup;
        // The maximum level is set so the archive is compared fairly with the level-9 baseline.
        backup.compressionLevel = CompressionLevel::clMax;
        backup.threadCount = threads;
        t.restart();
        if (!backup.Backup({dbPath}, archive))
            return 1;
        best(backupNs, t.nsecsElapsed());

        BackupFile single;
        single.compressionLevel = CompressionLevel::clMax;
        single.threadCount = 1;
        t.restart();
        if (!single.Backup({dbPath}, archive1))
            return 1;
        best(singleNs, t.nsecsElapsed());
        // The archives are compared outside the timed part.
        QFile a(archive), b(archive1);
        a.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        // The flag accumulates across rounds, so one mismatching round makes the final verdict NO.
        identical = identical && a.readAll() == b.readAll();

        // The previous round's output is removed so each restore writes into an empty folder.
        QDir(out).removeRecursively();
        BackupFile restore;
        restore.threadCount = threads;
        t.restart();
        if (!restore.Restore(archive, out))
            return 1;
        best(restoreNs, t.nsecsElapsed());
        QFile r(restoredFile);
        r.open(QIODevice::ReadOnly);
        // The restored bytes are compared with the in-memory original read at the start.
        restoredSame = restoredSame && r.readAll() == data;
        printf("round %d done\n", round + 1);
        fflush(stdout);
    }
    // The Linux load average is printed so a busy machine shows up next to the figures. Its line
    // carries its own newline.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    printf("load average at the end: %s", loadavg.readAll().constData());

    const double zlibRate = Mbps(size, zlibNs), inflateRate = Mbps(size, inflateNs);
    const double backupRate = Mbps(size, backupNs), singleRate = Mbps(size, singleNs);
    const double restoreRate = Mbps(size, restoreNs);
    // The ratio uses the zlib pieces of the last round. The archive size is that of the final
    // threaded backup.
    printf("compressed to %.1f MB (%.1f%%), archive %.1f MB\n", compressed / 1e6, 100.0 * compressed / size,
           QFileInfo(archive).size() / 1e6);
    printf("%-24s %8.1f MB/s\n", "zlib-9 chunked, 1 thread", zlibRate);
    printf("%-24s %8.1f MB/s\n", "inflate chunked, 1 thr.", inflateRate);
    // A factor above 1 means the backup runs faster than the single-threaded zlib baseline.
    printf("%-24s %8.1f MB/s  (%.2fx zlib-9 chunked)\n", "backup", backupRate, backupRate / zlibRate);
    printf("%-24s %8.1f MB/s  (%.2fx zlib-9 chunked)\n", "backup, 1 thread", singleRate,
           singleRate / zlibRate);
    printf("%-24s %8.1f MB/s  (%.2fx inflate chunked)\n", "restore", restoreRate, restoreRate / inflateRate);
    printf("archive identical to the 1-thread archive: %s; restored file identical: %s\n",
           identical ? "yes" : "NO", restoredSame ? "yes" : "NO");
    // The archives and the restored folder are deleted, but the generated database is kept for the
    // next run.
    QFile::remove(archive);
    QFile::remove(archive1);
    QDir(out).removeRecursively();
    // The exit status is non-zero if either check failed in any round.
    return identical && restoredSame ? 0 : 1;
}
