/*
 * Reads and writes hand-off texts made of a nickname line, an order list, a separator line and a
 * detail part, encoded in GBK with CRLF line ends. SplitHandOffUtf8 finds the parts as byte
 * offsets into UTF-8 text, and SplitHandOff cuts QStrings at those offsets. WriteHandOffFile
 * writes the bytes into a part file of its own and syncs it. It then hard-links the part file to a
 * name built from a millisecond stamp, so the final name appears only once the data is written in
 * full.
 */
#include "common/handoff_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/errors.h"
#include "common/gbk.h"
#include "common/text_utils.h"

namespace tovana {

std::optional<HandOffParts> SplitHandOffUtf8(QByteArrayView text, HandOffProblem* problem) {
    const auto refuse = [problem](HandOffProblem p) -> std::optional<HandOffParts> {
        if (problem)
            *problem = p;
        return std::nullopt;
    };
    const QByteArray separator = kSeparator.toLatin1();
    const qsizetype at = text.indexOf(separator);
    // The text is refused when the separator is missing or starts within the last five bytes.
    if (at < 0 || at >= text.size() - 5)
        return refuse(HandOffProblem::NoSeparator);
    qsizetype lineEnd = 0;
    while (lineEnd < text.size() && text[lineEnd] != '\r' && text[lineEnd] != '\n')
        ++lineEnd;
    HandOffParts h;
    h.nickname = WithoutOuterBlanks(QString::fromUtf8(text.first(lineEnd)));
    const int bytes = GbkLength(h.nickname);
    // After outer blanks are removed, the nickname must take 2 to 30 GBK bytes: one Chinese
    // character (2 bytes) passes, one Latin letter (1 byte) does not.
    if (bytes < 2 || bytes > 30)
        return refuse(HandOffProblem::NicknameLength);
    if (lineEnd < text.size() && text[lineEnd] == '\r')
        ++lineEnd;
    if (lineEnd < text.size() && text[lineEnd] == '\n')
        ++lineEnd;
    // A second separator text leaves open where the order list ends: one of the pages
    // holds the text itself.
    if (text.indexOf(separator, at + separator.size()) >= 0)
        return refuse(HandOffProblem::SeveralSeparators);
    h.listBegin = lineEnd;
    // When the separator lies inside the nickname line, max makes the list empty instead of a
    // negative range.
    h.listEnd = std::max(lineEnd, at);
    // The detail runs from just after the separator to the end, so it starts with the line end
    // that follows the separator.
    h.detailBegin = at + separator.size();
    if (problem)
        *problem = HandOffProblem::None;
    return h;
}

std::optional<HandOff> SplitHandOff(const QString& text, HandOffProblem* problem) {
    const QByteArray utf8 = text.toUtf8();
    const std::optional<HandOffParts> parts = SplitHandOffUtf8(utf8, problem);
    if (!parts)
        return std::nullopt;
    HandOff h;
    h.nickname = parts->nickname;
    // The offsets are UTF-8 byte positions, so the slices are cut from the same UTF-8 bytes before
    // decoding.
    h.listHtml = QString::fromUtf8(utf8.sliced(parts->listBegin, parts->listEnd - parts->listBegin));
    h.detailHtml = QString::fromUtf8(utf8.sliced(parts->detailBegin));
    return h;
}

QByteArray EncodeHandOff(const QString& nickname, const QString& listHtml, const QString& detailHtml) {
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r|\n"));
    QString name = nickname;
    // Line ends inside the nickname become blanks so it stays on the first line; the list and the
    // detail get CRLF throughout.
    name.replace(lineEnds, QStringLiteral(" "));
    QString list = listHtml;
    list.replace(lineEnds, QStringLiteral("\r\n"));
    QString detail = detailHtml;
    detail.replace(lineEnds, QStringLiteral("\r\n"));
    const QString crlf = QStringLiteral("\r\n");
    return ToGbk(name + crlf + list + crlf + kSeparator + crlf + detail + crlf);
}

bool IsValidStamp(const QString& stamp) {
    if (stamp.isEmpty() || stamp.size() > 20)
        return false;
    for (QChar c : stamp)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString MakeStamp(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
}

QString HandOffPath(const QString& tmpFolder, const QString& stamp) {
    QString folder = tmpFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + stamp + QStringLiteral(".txt");
}

QString WriteHandOffFile(const QString& tmpFolder, const QByteArray& contents, const QDateTime& moment) {
    QDir().mkpath(tmpFolder);
    const QString failed = QStringLiteral("无法写入灵犀快印的交接文件：") + tmpFolder;
    // Written in full under a name of its own first, so that the program never reads half
    // a file, then linked to its final name: link() refuses a name that exists.
    QString partName;
    // Part names carry the process id and an attempt number. O_EXCL skips a name already taken,
    // and any other open error fails at once.
    for (int attempt = 0; attempt < 100 && partName.isEmpty(); ++attempt) {
        const QString candidate =
            QDir(tmpFolder).filePath(QStringLiteral(".handoff-%1-%2.part").arg(::getpid()).arg(attempt));
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw AppError(failed);
        }
        qsizetype done = 0;
        bool ok = true;
        // write may store fewer bytes than asked, so it loops; EINTR retries, while 0 or another
        // error gives up and removes the part file.
        while (done < contents.size()) {
            const ssize_t n =
                ::write(fd, contents.constData() + done, static_cast<size_t>(contents.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += n;
        }
        // The data is synced before the file gets its final name.
        ok = ok && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) {
            ::unlink(QFile::encodeName(candidate).constData());
            throw AppError(failed);
        }
        partName = candidate;
    }
    if (partName.isEmpty())
        throw AppError(failed);
    const QByteArray part = QFile::encodeName(partName);
    // The next free millisecond when the stamp is taken (at most a minute on).
    for (int step = 0; step < 60000; ++step) {
        // Each step adds 1 ms: if ...042.txt is taken, the next try is ...043.txt.
        const QString stamp = MakeStamp(moment.addMSecs(step));
        const QByteArray target = QFile::encodeName(HandOffPath(tmpFolder, stamp));
        // link fails with EEXIST on a taken name, so two writers cannot both take one stamp; any
        // other error ends the search.
        if (::link(part.constData(), target.constData()) == 0) {
            ::unlink(part.constData());
            // Syncing the folder keeps the new name on disk; a failure to open the folder is
            // ignored.
            if (const int dir = ::open(QFile::encodeName(tmpFolder).constData(), O_RDONLY | O_DIRECTORY);
                dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
            return stamp;
        }
        if (errno != EEXIST)
            break;
    }
    ::unlink(part.constData());
    // Reached after 60000 taken stamps or another link error; the part file has been removed just
    // before.
    throw AppError(failed);
}

}  // namespace tovana
