/*
 * Manages the designer's background picture: copies a chosen file into the images folder, loads a
 * named picture, reads the resolution stored in JPEG, PNG and BMP headers, and fetches a missing
 * picture over HTTP. LoadBackground and BackgroundFetch both pass the stored resolution to
 * SetBackgroundResolution, so each picture they produce carries dots per metre that
 * BackgroundDesignSize turns into 96-per-inch design units. BackgroundFetch streams the body into
 * a temporary file in the images folder, checks it against its limits, and then gives the file its
 * final name by a hard link.
 */
#include "designer/background_picture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include "common/errors.h"
#include "common/file_utils.h"
#include "storage/parameters.h"
#include "templates/template_store.h"

namespace tovana::designer {

namespace {

// Writes the bytes under a temporary name, synced, then renamed to `path`.
bool WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels the save, so the target is never replaced with part of the bytes.
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace

QString TakeBackgroundFile(const QString& file, const QString& imagesFolder) {
    const QFileInfo source(file);
    const QString folder = QDir::cleanPath(imagesFolder);
    // A file already in the images folder is used under its own name, with no copy.
    if (source.absolutePath() == folder)
        return source.fileName();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("无法建立图片文件夹“%1”。").arg(folder));
    QFile in(source.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取图片文件“%1”：%2").arg(file, in.errorString()));
    const QByteArray bytes = in.readAll();
    const QString suffix = source.suffix().isEmpty() ? QString() : QStringLiteral(".") + source.suffix();
    QString name;
    // Seven random digits, zero-padded: a draw of 42 gives "img0000042.jpg" for a .jpg source; a
    // name already in the folder is drawn again.
    do {
        name = QStringLiteral("img%1%2")
                   .arg(QRandomGenerator::global()->bounded(10000000), 7, 10, QLatin1Char('0'))
                   .arg(suffix);
    } while (QFileInfo::exists(QDir(folder).filePath(name)));
    if (!WriteWhole(QDir(folder).filePath(name), bytes))
        throw AppError(QStringLiteral("无法把背景图片复制到“%1”。").arg(folder));
    return name;
}

QImage LoadBackground(const QString& imagesFolder, const QString& name) {
    const QString path = templates::BackgroundImagePath(imagesFolder, name);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The resolution is read before QImageReader uses the device; StoredResolution only peeks, so
    // the reader still starts at the first byte.
    const std::optional<QPointF> dpi = StoredResolution(&file);
    QImageReader reader(&file);
    QImage picture = reader.read();
    if (!picture.isNull())
        SetBackgroundResolution(picture, dpi);
    return picture;
}

namespace {

// Big-endian unsigned value of `bytes` bytes starting at `at`; callers check that they lie within
// b.
quint32 Be(const QByteArray& b, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<quint8>(b[at + i]);
    return v;
}

quint32 Le(const QByteArray& b, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(b[at + i]);
    return v;
}

std::optional<QPointF> Dpi(double x, double y) {
    // Written as negations so that NaN, zero and negative densities all count as no resolution.
    if (!(x > 0) || !(y > 0))
        return std::nullopt;
    return QPointF(x, y);
}

std::optional<QPointF> JpegResolution(const QByteArray& b) {
    // Segments start after the two-byte start marker; each is FF, a marker byte and a big-endian
    // length that counts its own two bytes, so the next one lies at at + 2 + length.
    qsizetype at = 2;
    while (at + 4 <= b.size() && static_cast<quint8>(b[at]) == 0xFF) {
        const quint8 marker = static_cast<quint8>(b[at + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;  // the picture data: no header follows
        const qsizetype length = Be(b, at + 2, 2);
        // A length below 2 would not move `at` past the segment, so the walk stops.
        if (length < 2)
            break;
        const qsizetype data = at + 4;
        // The JFIF APP0 body: "JFIF" with its zero byte, two version bytes, the unit byte at data
        // + 7 and the densities at data + 8 and data + 10; data + 12 <= size keeps them all inside
        // the buffer.
        if (marker == 0xE0 && data + 12 <= b.size() && b.mid(data, 5) == QByteArray("JFIF", 5)) {
            const int units = static_cast<quint8>(b[data + 7]);
            const double x = Be(b, data + 8, 2), y = Be(b, data + 10, 2);
            if (units == 1)
                return Dpi(x, y);
            // Unit 2 is dots per centimetre: 118 per cm gives 299.72 per inch. Unit 0 gives only
            // an aspect ratio.
            if (units == 2)
                return Dpi(x * 2.54, y * 2.54);
            return std::nullopt;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<QPointF> PngResolution(const QByteArray& b) {
    // Chunks follow the eight-byte signature; each is a four-byte length, a four-byte type, the
    // data and a four-byte CRC, hence the step of 12 + length.
    qsizetype at = 8;
    while (at + 12 <= b.size()) {
        const qsizetype length = Be(b, at, 4);
        const QByteArray type = b.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "pHYs" && length == 9 && at + 17 <= b.size()) {
            if (static_cast<quint8>(b[at + 16]) != 1)
                return std::nullopt;  // an aspect ratio, no size
            // Densities are per metre: 3780 times 0.0254 gives 96.012 per inch, which Whole later
            // takes as 96.
            return Dpi(Be(b, at + 8, 4) * 0.0254, Be(b, at + 12, 4) * 0.0254);
        }
        at += 12 + length;
    }
    return std::nullopt;
}

std::optional<QPointF> BmpResolution(const QByteArray& b) {
    // A BITMAPINFOHEADER (40 bytes or longer) carries pixels per metre; 0 is none.
    if (b.size() < 46 || Le(b, 14, 4) < 40)
        return std::nullopt;
    // After the 14-byte file header the horizontal and vertical densities lie at 38 and 42; read
    // as signed, a negative value gives no resolution, as zero does.
    return Dpi(static_cast<qint32>(Le(b, 38, 4)) * 0.0254, static_cast<qint32>(Le(b, 42, 4)) * 0.0254);
}

// Resolutions taken from dots per metre land a hair off the whole number they were made
// from (96 per inch is 3780 per metre, 96.012 per inch): such a value counts as the whole one.
double Whole(double dpi) {
    const double whole = std::round(dpi);
    // Within 0.02 of a whole number: 96.012 becomes 96, while 299.72 stays as it is.
    return std::fabs(dpi - whole) < 0.02 ? whole : dpi;
}

constexpr double kDesignDpi = 96.0;

}  // namespace

std::optional<QPointF> StoredResolution(QIODevice* file) {
    const QByteArray head = file->peek(256 * 1024);
    // The format is chosen by its leading bytes alone; any other format gives no resolution.
    if (head.startsWith("\xFF\xD8"))
        return JpegResolution(head);
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return PngResolution(head);
    if (head.startsWith("BM"))
        return BmpResolution(head);
    return std::nullopt;
}

void SetBackgroundResolution(QImage& picture, std::optional<QPointF> dpi) {
    const QPointF d = dpi.value_or(QPointF(kDesignDpi, kDesignDpi));
    // Inches to metres: 96 per inch is 3779.53 per metre, stored as 3780.
    picture.setDotsPerMeterX(static_cast<int>(std::lround(d.x() / 0.0254)));
    picture.setDotsPerMeterY(static_cast<int>(std::lround(d.y() / 0.0254)));
}

QSizeF BackgroundDesignSize(const QImage& picture) {
    const double dpiX = Whole(picture.dotsPerMeterX() * 0.0254),
                 dpiY = Whole(picture.dotsPerMeterY() * 0.0254);
    if (!(dpiX > 0) || !(dpiY > 0))
        return QSizeF(picture.size());
    // A 300-per-inch scan 2480 pixels wide becomes 2480 × 96 / 300 = 793.6 design pixels; a
    // picture with no positive resolution keeps its pixel size.
    return {picture.width() * kDesignDpi / dpiX, picture.height() * kDesignDpi / dpiY};
}

QString BackgroundUrlPrefix() {
    return storage::ReadPageSet(QStringLiteral("BACKGROUNDIMAGE_URL"), QString(), QString()).trimmed();
}

QString BackgroundTooLargeMessage(const BackgroundFetchLimits& limits) {
    return QStringLiteral("背景图片太大（超过%1MB或%2×%2像素），已停止下载。")
        .arg(limits.maxBytes / (1024 * 1024))
        .arg(limits.maxSide);
}

BackgroundFetch::BackgroundFetch(const QString& urlPrefix, const QString& name, const QString& imagesFolder,
                                 QObject* parent, BackgroundFetchLimits limits)
    : QObject(parent),
      net_(new QNetworkAccessManager(this)),
      name_(name),
      imagesFolder_(imagesFolder),
      limits_(limits) {
    const QUrl url(urlPrefix + name);
    // Refused before any request: a name for which BackgroundImagePath gives no path, an invalid
    // address, a scheme other than http or https, or a folder that cannot be created.
    if (templates::BackgroundImagePath(imagesFolder, name).isEmpty() || !url.isValid() ||
        (url.scheme() != u"http" && url.scheme() != u"https") || !QDir().mkpath(imagesFolder)) {
        ended_ = true;
        // Queued so that finished arrives only after the constructor has returned and the caller
        // could connect to it.
        QMetaObject::invokeMethod(this, &BackgroundFetch::finished, Qt::QueuedConnection);
        return;
    }
    // Created in the images folder itself, so that the final hard link stays within one file
    // system.
    body_ = new QTemporaryFile(QDir(imagesFolder).filePath(QStringLiteral(".download-XXXXXX")), this);
    if (!body_->open()) {
        ended_ = true;
        QMetaObject::invokeMethod(this, &BackgroundFetch::finished, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    // The whole fetch has one time limit (below); a server that sends a byte now and then
    // never meets a limit on idle time.
    request.setTransferTimeout(limits_.timeoutMs);
    reply_ = net_->get(request);
    // Qt holds no more than this much of the body; the rest waits in the socket.
    reply_->setReadBufferSize(64 * 1024);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { stop(QString()); });
    timer_->start(limits_.timeoutMs);
    // A stated Content-Length over the limit stops the fetch before the body arrives; a body
    // without one is still counted in readSome.
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        bool ok = false;
        const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > limits_.maxBytes)
            stop(BackgroundTooLargeMessage(limits_));
    });
    connect(reply_, &QNetworkReply::readyRead, this, &BackgroundFetch::readSome);
    connect(reply_, &QNetworkReply::finished, this, &BackgroundFetch::done);
}

// Disconnecting first keeps the abort from calling done or readSome on an object being destroyed.
BackgroundFetch::~BackgroundFetch() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void BackgroundFetch::readSome() {
    if (ended_ || !reply_)
        return;
    char buffer[64 * 1024];
    // Drains everything Qt has buffered; read gives 0 when nothing is left and a negative value on
    // error, both ending the loop.
    for (;;) {
        const qint64 n = reply_->read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        received_ += n;
        // The count is checked before the write, so a chunk that crosses the limit never reaches
        // the file.
        if (received_ > limits_.maxBytes) {
            stop(BackgroundTooLargeMessage(limits_));
            return;
        }
        if (body_->write(buffer, n) != n) {
            stop(QString());
            return;
        }
    }
}

void BackgroundFetch::stop(const QString& refusal) {
    // ended_ makes every call after the first do nothing, so finished is emitted once; timeouts
    // and failures pass an empty refusal and emit only finished.
    if (ended_)
        return;
    ended_ = true;
    if (timer_)
        timer_->stop();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        // deleteLater, since stop may be running inside one of the reply's own signals.
        reply_->deleteLater();
        reply_ = nullptr;
    }
    if (body_) {
        body_->close();
        body_->remove();
    }
    if (!refusal.isEmpty())
        emit refused(refusal);
    emit finished();
}

void BackgroundFetch::done() {
    if (ended_ || !reply_)
        return;
    // Drains the bytes still buffered when the reply finishes; this may itself stop the fetch for
    // size.
    readSome();
    if (ended_)
        return;
    if (reply_->error() != QNetworkReply::NoError || !body_->flush()) {
        stop(QString());
        return;
    }
    timer_->stop();
    // The stated size of the picture is checked before anything is decoded.
    body_->seek(0);
    const std::optional<QPointF> dpi = StoredResolution(body_);
    // The format is forced to JPEG, so a body in another format gives no valid size and ends
    // silently.
    QImageReader reader(body_, "JPEG");
    const QSize size = reader.size();
    if (!size.isValid()) {
        stop(QString());
        return;
    }
    // Each side and the pixel count are checked from the header alone: 20001 × 10 fails on the
    // side, 8000 × 7000 = 56 million pixels on the area.
    if (size.width() > limits_.maxSide || size.height() > limits_.maxSide ||
        static_cast<qint64>(size.width()) * size.height() > limits_.maxPixels) {
        stop(BackgroundTooLargeMessage(limits_));
        return;
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        stop(QString());
        return;
    }
    SetBackgroundResolution(picture, dpi);
    // link fails when the name exists, so the saved picture never replaces one; when fsync or link
    // fails the picture is still handed to fetched but not saved. The link shares the temporary
    // file's owner-only permissions, which chmod widens to readable by all.
    const QString path = templates::BackgroundImagePath(imagesFolder_, name_);
    // Complete and written out before it takes its name; a picture of that name that
    // appeared meanwhile is kept.
    if (::fsync(body_->handle()) == 0 && !QFileInfo::exists(path) &&
        ::link(QFile::encodeName(body_->fileName()).constData(), QFile::encodeName(path).constData()) == 0) {
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
    reply_->deleteLater();
    reply_ = nullptr;
    ended_ = true;
    body_->close();
    // Removing the temporary name leaves the linked copy in place.
    body_->remove();
    emit fetched(picture);
    emit finished();
}

}  // namespace tovana::designer
