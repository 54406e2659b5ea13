#pragma once
// The hand-off file of a one-click capture: Tmp/ + stamp + ".txt", GBK, CR LF: the buyer's
// nickname, the order list HTML, the separator line "qinghe_Separator", the order's detail
// panel HTML. The browser side writes it, the capture reads and deletes it.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tovana {

inline const QString kSeparator = QStringLiteral("qinghe_Separator");

// The largest hand-off file the capture reads; a larger one is left unread (and deleted).
constexpr qint64 kMaxHandOffBytes = 80LL * 1024 * 1024;

struct HandOff {
    QString nickname;    // the first line, trimmed
    QString listHtml;    // after the first line, before the separator
    QString detailHtml;  // after the separator's 16 characters
};

enum class HandOffProblem {
    None,
    NoSeparator,        // missing, or in the last five characters of the text
    NicknameLength,     // below 2 or above 30 bytes in GBK
    SeveralSeparators,  // the separator text occurs more than once
};

// Splits the text of a hand-off file. Nothing when the capture must stop (the reason in
// `problem` when given).
std::optional<HandOff> SplitHandOff(const QString& text, HandOffProblem* problem = nullptr);

// The same split of the text as UTF-8, without copying the pages: where they lie in it.
struct HandOffParts {
    QString nickname;
    qsizetype listBegin = 0, listEnd = 0;  // the order list
    qsizetype detailBegin = 0;             // the detail panel, to the end of the text
};
std::optional<HandOffParts> SplitHandOffUtf8(QByteArrayView text, HandOffProblem* problem = nullptr);

// The bytes of a hand-off file: each part followed by CR LF, line ends inside the HTML made
// CR LF, line breaks in the nickname made blanks (it must stay one line); GBK.
QByteArray EncodeHandOff(const QString& nickname, const QString& listHtml, const QString& detailHtml);

// A capture stamp is 1 to 20 decimal digits; nothing else is ever passed on or read.
bool IsValidStamp(const QString& stamp);

// The stamp of a moment: yyyyMMddhhmmsszzz, 17 digits, so that no two moments share one.
QString MakeStamp(const QDateTime& moment);

// tmpFolder + stamp + ".txt".
QString HandOffPath(const QString& tmpFolder, const QString& stamp);

// Writes the hand-off under the stamp of `moment`, or of the next free millisecond when a
// file of that stamp exists: a hand-off file is never overwritten. The file appears complete
// (written under a temporary name, flushed to disk, then linked into place). Returns the
// stamp; raises AppError when the folder cannot be written.
QString WriteHandOffFile(const QString& tmpFolder, const QByteArray& contents,
                         const QDateTime& moment = QDateTime::currentDateTime());

}  // namespace tovana
