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
#include <QUrl>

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

BackgroundFetch::BackgroundFetch(const QString& urlPrefix, const QString& name, const QString& imagesFolder,
                                 QObject* parent)
    : QObject(parent), net_(new QNetworkAccessManager(this)), name_(name), imagesFolder_(imagesFolder) {
    const QUrl url(urlPrefix + name);
    if (templates::BackgroundImagePath(imagesFolder, name).isEmpty() || !url.isValid() ||
        (url.scheme() != u"http" && url.scheme() != u"https")) {
        QMetaObject::invokeMethod(this, &BackgroundFetch::finished, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = net_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { done(reply); });
}

BackgroundFetch::~BackgroundFetch() = default;

void BackgroundFetch::done(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        QImage picture = QImage::fromData(body, "JPEG");
        if (!picture.isNull()) {
            const QString path = templates::BackgroundImagePath(imagesFolder_, name_);
            if (QDir().mkpath(imagesFolder_) && !QFileInfo::exists(path))
                WriteWhole(path, body);
            emit fetched(picture);
        }
    }
    emit finished();
}

}  // namespace tovana::designer
