#include "capture/capture_flow.h"

#include <QFile>
#include <QFileInfo>

#include "capture/handoff_file.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "storage/parameters.h"

namespace tovana::capture {
namespace {

bool ParameterOn(const char* name) {
    return storage::ReadComSys(QString::fromLatin1(name), QStringLiteral("0")) == QLatin1String("1");
}

CaptureResult FillBill(const QString& file, BillEditor& editor) {
    editor.showEntry();
    QFile in(file);
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxHandOffBytes || !in.open(QIODevice::ReadOnly))
        return CaptureResult::Unreadable;
    const QByteArray bytes = in.read(kMaxHandOffBytes + 1);
    in.close();
    if (bytes.size() > kMaxHandOffBytes)
        return CaptureResult::Unreadable;
    const QString text = FromGbk(bytes);
    HandOffProblem problem = HandOffProblem::None;
    const std::optional<HandOff> handOff = SplitHandOff(text, &problem);
    if (!handOff)
        return problem == HandOffProblem::NicknameLength ? CaptureResult::NicknameLength
                                                         : CaptureResult::NoSeparator;
    editor.newBill();
    const CapturedOrder order = ReadOrderPages(
        *handOff, storage::ReadComSys(QStringLiteral("TradeStateUseForOKI"), QStringLiteral("1")));
    for (const bills::GoodsLine& line : order.lines)
        editor.appendLine(line);
    if (!order.error.isEmpty())
        throw AppError(order.error);
    editor.showFlagMemo(order.flagMemo);
    editor.fillRecipient(handOff->nickname, order);
    if (ParameterOn("AutoSave-OKI"))
        editor.save();
    else
        editor.renumberLines();
    if (ParameterOn("PrintExpress-OKI"))
        editor.printExpressWaybill();
    if (ParameterOn("PrintShipBill-OKI"))
        editor.printDeliveryNote();
    editor.focusExpressNo();
    return CaptureResult::Filled;
}

}  // namespace

CaptureResult CaptureOrder(const QString& stamp, BillEditor& editor) {
    const QString trimmed = stamp.trimmed();
    if (trimmed.isEmpty())
        return CaptureResult::Blank;
    // Only digits make a file name inside Tmp/; anything else could point elsewhere.
    if (!IsValidStamp(trimmed))
        return CaptureResult::InvalidStamp;
    return CaptureFile(HandOffPath(Paths().tmpPath, trimmed), editor);
}

CaptureResult CaptureFile(const QString& file, BillEditor& editor) {
    const auto finalStep = [&file, &editor] {
        QFile::remove(file);
        if (ParameterOn("ShowSelf-OKI"))
            editor.showProgram();
    };
    if (!QFileInfo::exists(file)) {
        finalStep();
        return CaptureResult::NoFile;
    }
    CaptureResult result;
    try {
        result = FillBill(file, editor);
    } catch (...) {
        // The file goes and the program comes forward before the error is shown.
        try {
            finalStep();
        } catch (...) {
        }
        throw;
    }
    finalStep();
    return result;
}

}  // namespace tovana::capture
