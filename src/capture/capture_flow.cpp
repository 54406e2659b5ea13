/*
 * Runs a capture from a hand-off file into a BillEditor. CaptureOrder and CaptureFile turn a stamp
 * or a file name into a path and a stamp, then call CaptureStampFile, which wraps FillBill so that
 * deleting the file and the ShowSelf step run whether filling succeeds or throws. FillBill reads
 * the file through the editor's readHandOff; that read touches neither the database nor the
 * editor. It then looks up qh_captured by stamp and SHA-256 hash of the file bytes, asks about
 * unpaid orders, fills a new bill and saves and prints as the SysPar.ini switches say. A save
 * records the stamp and hash inside its transaction.
 */
#include "capture/capture_flow.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include "common/app_paths.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "common/handoff_file.h"
#include "storage/data_access.h"
#include "storage/parameters.h"

namespace tovana::capture {
namespace {

// How long a captured hand-off is remembered: a hand-off file lives only until the next start.
constexpr int kRememberDays = 30;

// The capture's automatic steps are the station's own settings.
bool ParameterOn(const QString& sysParIni, const char* name) {
    // Only the exact value "1" turns a step on; any other value, including a missing setting,
    // leaves it off.
    return storage::ReadSetting(sysParIni, QString::fromLatin1(name)) == QLatin1String("1");
}

// Remembers, inside the save's transaction, that this hand-off made bill `billId`; forgets
// hand-offs older than the time a hand-off file can wait.
void RememberCapture(const QString& stamp, const QByteArray& fileHash, qint64 billId) {
    const QDateTime now = QDateTime::currentDateTime();
    // Old rows are pruned on each remember: a capture made now deletes rows whose CaptureTime is
    // more than 30 days before now.
    storage::RunParamSql(QStringLiteral("delete from qh_captured where CaptureTime<?"),
                         {ToDbDateTime(now.addDays(-kRememberDays))});
    storage::RunParamSql(
        QStringLiteral("insert into qh_captured(Stamp,FileHash,ListID,CaptureTime) values(?,?,?,?)"),
        {stamp, QString::fromLatin1(fileHash), billId, ToDbDateTime(now)});
}

QString UnpaidQuestion(const QString& nickname) {
    return QStringLiteral("买家“%1”的订单还在“等待买家付款”，是否仍然录入？").arg(nickname);
}

QString SeparatorMessage() {
    return QStringLiteral("订单页面中含有分隔文字“%1”，无法分开订单列表和订单详情，未录入。").arg(kSeparator);
}

CaptureResult FillBill(const QString& file, const QString& stamp, const QString& sysParIni,
                       BillEditor& editor) {
    editor.showEntry();
    const QString tradeStates = storage::ReadSetting(sysParIni, QStringLiteral("TradeStateUseForOKI"));
    const CaptureReading reading =
        editor.readHandOff([file, tradeStates] { return ReadHandOffFile(file, tradeStates); });
    if (reading.result != CaptureResult::Filled)
        return reading.result;
    if (!stamp.isEmpty()) {
        // Duplicate detection needs a stamp; a capture without one is neither checked here nor
        // remembered at save.
        if (const qint64 earlier = CapturedBill(stamp, reading.fileHash); earlier > 0) {
            editor.showCapturedBill(earlier);
            return CaptureResult::AlreadyCaptured;
        }
    }
    const CapturedOrder& order = reading.order;
    if (order.unpaid && !editor.confirmUnpaid(UnpaidQuestion(reading.nickname)))
        throw SilentAbort();
    editor.newBill();
    for (const bills::GoodsLine& line : order.lines)
        editor.appendLine(line);
    // The lines are appended before the error is raised, so the new bill stays in the editor with
    // those lines but without the recipient.
    if (!order.error.isEmpty())
        throw AppError(order.error);
    editor.showFlagMemo(order.flagMemo);
    editor.fillRecipient(reading.nickname, order);
    if (ParameterOn(sysParIni, "AutoSave-OKI")) {
        std::function<void(qint64)> remember;
        if (!stamp.isEmpty())
            remember = [&stamp, &reading](qint64 billId) {
                RememberCapture(stamp, reading.fileHash, billId);
            };
        editor.save(remember);
    } else {
        // Without auto-save the lines are only numbered, and nothing is written to qh_captured.
        editor.renumberLines();
    }
    if (ParameterOn(sysParIni, "PrintExpress-OKI"))
        editor.printExpressWaybill();
    if (ParameterOn(sysParIni, "PrintShipBill-OKI"))
        editor.printDeliveryNote();
    editor.focusExpressNo();
    return CaptureResult::Filled;
}

CaptureResult CaptureStampFile(const QString& file, const QString& stamp, const QString& sysParIni,
                               BillEditor& editor) {
    const auto finalStep = [&file, &sysParIni, &editor] {
        QFile::remove(file);
        if (ParameterOn(sysParIni, "ShowSelf-OKI"))
            editor.showProgram();
    };
    if (!QFileInfo::exists(file)) {
        finalStep();
        return CaptureResult::NoFile;
    }
    CaptureResult result;
    try {
        result = FillBill(file, stamp, sysParIni, editor);
    } catch (...) {
        // The file goes and the program comes forward before the error is shown.
        try {
            finalStep();
        } catch (...) {
        }
        // The original error is rethrown; an error from the final step on this path is swallowed
        // so that it cannot replace the original.
        throw;
    }
    // On success, an error from the final step itself propagates.
    finalStep();
    return result;
}

}  // namespace

CaptureReading ReadHandOffFile(const QString& file, const QString& tradeStates) {
    CaptureReading reading;
    QFile in(file);
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxHandOffBytes || !in.open(QIODevice::ReadOnly)) {
        reading.result = CaptureResult::Unreadable;
        return reading;
    }
    // Reads at most one byte over the limit, so a file that grew after the size check is still
    // refused.
    const QByteArray bytes = in.read(kMaxHandOffBytes + 1);
    in.close();
    if (bytes.size() > kMaxHandOffBytes) {
        reading.result = CaptureResult::Unreadable;
        return reading;
    }
    // The hash is taken over the raw bytes before decoding, so only identical file contents count
    // as the same hand-off.
    reading.fileHash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    const QByteArray text = GbkToUtf8(bytes);
    HandOffProblem problem = HandOffProblem::None;
    const std::optional<HandOffParts> handOff = SplitHandOffUtf8(text, &problem);
    if (!handOff) {
        switch (problem) {
            case HandOffProblem::NicknameLength:
                reading.result = CaptureResult::NicknameLength;
                break;
            case HandOffProblem::SeveralSeparators:
                // This case leaves the result Filled with an error set. FillBill therefore starts
                // a new bill and then raises the message.
                reading.order.error = SeparatorMessage();
                break;
            default:
                reading.result = CaptureResult::NoSeparator;
                break;
        }
        return reading;
    }
    reading.nickname = handOff->nickname;
    // The views point into `text`, which stays alive until ReadOrderPagesUtf8 returns.
    const auto part = [&text](qsizetype from, qsizetype to) {
        return std::string_view(text.constData() + from, static_cast<size_t>(to - from));
    };
    reading.order = ReadOrderPagesUtf8(reading.nickname, part(handOff->listBegin, handOff->listEnd),
                                       part(handOff->detailBegin, text.size()), tradeStates);
    return reading;
}

qint64 CapturedBill(const QString& stamp, const QByteArray& fileHash) {
    QSqlQuery q =
        storage::OpenParamSql(QStringLiteral("select ListID from qh_captured where Stamp=? and FileHash=?"),
                              {stamp, QString::fromLatin1(fileHash)});
    // Returns 0 when no row matches; FillBill treats only ids above 0 as an earlier capture.
    return q.next() ? q.value(0).toLongLong() : 0;
}

CaptureResult CaptureOrder(const AppPaths& paths, const QString& stamp, BillEditor& editor) {
    const QString trimmed = stamp.trimmed();
    if (trimmed.isEmpty())
        return CaptureResult::Blank;
    // Only digits make a file name inside Tmp/; anything else could point elsewhere.
    if (!IsValidStamp(trimmed))
        return CaptureResult::InvalidStamp;
    return CaptureStampFile(HandOffPath(paths.tmpPath, trimmed), trimmed, paths.sysParIni, editor);
}

CaptureResult CaptureFile(const QString& file, const AppPaths& paths, BillEditor& editor) {
    const QString name = QFileInfo(file).fileName();
    QString stamp;
    // For "123.txt" the stamp is "123"; any other name gives an empty stamp, so the capture is
    // neither checked against nor remembered in qh_captured.
    if (name.endsWith(QLatin1String(".txt")) && IsValidStamp(name.chopped(4)))
        stamp = name.chopped(4);
    return CaptureStampFile(file, stamp, paths.sysParIni, editor);
}

}  // namespace tovana::capture
