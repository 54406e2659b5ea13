#pragma once
// The designer's background picture: a scan of the carrier's blank form kept in the images
// folder and named by the template's BACKGROUNDIMAGE setting. Loading a picture from
// elsewhere copies it into the folder under a new name; a picture missing from the folder
// can be fetched from the address prefix BACKGROUNDIMAGE_URL.
#include <QImage>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace tovana::designer {

// The name the template stores for a chosen picture file: the file's own name when it lies
// in the images folder, otherwise the name of a copy made there ("img" + seven random
// digits + the source's extension, never replacing a file). Creates the folder when
// missing. Raises AppError when the copy cannot be written.
QString TakeBackgroundFile(const QString& file, const QString& imagesFolder);

// The picture named `name` in the images folder; a null image when there is none.
QImage LoadBackground(const QString& imagesFolder, const QString& name);

// One GET of `urlPrefix + name`; on success the body, read as a JPEG picture, is saved as
// `name` in the images folder and handed to `fetched`. Any failure is silent.
class BackgroundFetch : public QObject {
    Q_OBJECT
  public:
    BackgroundFetch(const QString& urlPrefix, const QString& name, const QString& imagesFolder,
                    QObject* parent = nullptr);
    ~BackgroundFetch() override;

  signals:
    void fetched(const QImage& picture);
    void finished();

  private:
    void done(QNetworkReply* reply);
    QNetworkAccessManager* net_;
    QString name_, imagesFolder_;
};

// The address prefix of missing background pictures (setting BACKGROUNDIMAGE_URL).
QString BackgroundUrlPrefix();

}  // namespace tovana::designer
