#pragma once
// The designer's background picture: a scan of the carrier's blank form kept in the images
// folder and named by the template's BACKGROUNDIMAGE setting. Loading a picture from
// elsewhere copies it into the folder under a new name; a picture missing from the folder
// can be fetched from the address prefix BACKGROUNDIMAGE_URL.
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QIODevice;

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QTimer;

namespace tovana::designer {

// The name the template stores for a chosen picture file: the file's own name when it lies
// in the images folder, otherwise the name of a copy made there ("img" + seven random
// digits + the source's extension, never replacing a file). Creates the folder when
// missing. Raises AppError when the copy cannot be written.
QString TakeBackgroundFile(const QString& file, const QString& imagesFolder);

// The picture named `name` in the images folder; a null image when there is none. Its dots
// per metre are the resolution its file stores, or 96 per inch when the file stores none.
QImage LoadBackground(const QString& imagesFolder, const QString& name);

// The resolution (dots per inch, across and down) that a picture file stores in its header:
// a JPEG's JFIF density, a PNG's pHYs chunk, a BMP's pixels per metre; none when the file
// stores none (or a unit without size). Reads at most the first 256 KiB and puts the device
// back where it was.
std::optional<QPointF> StoredResolution(QIODevice* file);

// Gives the picture the resolution `dpi`, or 96 per inch when there is none.
void SetBackgroundResolution(QImage& picture, std::optional<QPointF> dpi);

// The size of a background picture in design pixels (96 per inch): its pixels scaled by
// its resolution, so that a scan lines up with the rulers whatever resolution it was made at.
QSizeF BackgroundDesignSize(const QImage& picture);

// Bounds of a fetched background picture: what is read from the network is never more
// than `maxBytes`, the whole fetch never takes longer than `timeoutMs`, and a picture is
// decoded only when its stated size is within `maxSide` pixels each way and `maxPixels`.
struct BackgroundFetchLimits {
    qint64 maxBytes = 20LL * 1024 * 1024;
    int timeoutMs = 15000;
    int maxSide = 20000;
    qint64 maxPixels = 50LL * 1000 * 1000;
};

// The message of a picture refused for its size.
QString BackgroundTooLargeMessage(const BackgroundFetchLimits& limits);

// One GET of `urlPrefix + name`; on success the body, read as a JPEG picture, is saved as
// `name` in the images folder and handed to `fetched`. The body is streamed into a
// temporary file in the images folder (never held whole in memory); a body or a picture
// larger than the limits is refused with `refused` (a Chinese message). Other failures
// (network, timeout, not a picture) are silent. `finished` comes last, always.
class BackgroundFetch : public QObject {
    Q_OBJECT
  public:
    BackgroundFetch(const QString& urlPrefix, const QString& name, const QString& imagesFolder,
                    QObject* parent = nullptr, BackgroundFetchLimits limits = {});
    ~BackgroundFetch() override;

  signals:
    void fetched(const QImage& picture);
    void refused(const QString& message);
    void finished();

  private:
    void readSome();
    void done();
    void stop(const QString& refusal);
    QNetworkAccessManager* net_;
    QNetworkReply* reply_ = nullptr;
    QTemporaryFile* body_ = nullptr;
    QTimer* timer_ = nullptr;
    QString name_, imagesFolder_;
    BackgroundFetchLimits limits_;
    qint64 received_ = 0;
    bool ended_ = false;
};

// The address prefix of missing background pictures (setting BACKGROUNDIMAGE_URL).
QString BackgroundUrlPrefix();

}  // namespace tovana::designer
