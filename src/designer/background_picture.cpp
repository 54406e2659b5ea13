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
    QImageReader reader(path);
    return reader.read();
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
    if (templates::BackgroundImagePath(imagesFolder, name).isEmpty() || !url.isValid() ||
        (url.scheme() != u"http" && url.scheme() != u"https") || !QDir().mkpath(imagesFolder)) {
        ended_ = true;
        QMetaObject::invokeMethod(this, &BackgroundFetch::finished, Qt::QueuedConnection);
        return;
    }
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
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        bool ok = false;
        const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > limits_.maxBytes)
            stop(BackgroundTooLargeMessage(limits_));
    });
    connect(reply_, &QNetworkReply::readyRead, this, &BackgroundFetch::readSome);
    connect(reply_, &QNetworkReply::finished, this, &BackgroundFetch::done);
}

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
    for (;;) {
        const qint64 n = reply_->read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        received_ += n;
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
    if (ended_)
        return;
    ended_ = true;
    if (timer_)
        timer_->stop();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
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
    QImageReader reader(body_, "JPEG");
    const QSize size = reader.size();
    if (!size.isValid()) {
        stop(QString());
        return;
    }
    if (size.width() > limits_.maxSide || size.height() > limits_.maxSide ||
        static_cast<qint64>(size.width()) * size.height() > limits_.maxPixels) {
        stop(BackgroundTooLargeMessage(limits_));
        return;
    }
    const QImage picture = reader.read();
    if (picture.isNull()) {
        stop(QString());
        return;
    }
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
    body_->remove();
    emit fetched(picture);
    emit finished();
}

}  // namespace tovana::designer
