/*
 * Tests how form backgrounds are taken in, sized and fetched. TakeBackgroundFile copies an outside
 * picture into the images folder under a new generated name, and LoadBackground reads only names
 * inside that folder. StoredResolution reads the dpi stored in a JPEG, PNG or BMP file, and
 * BackgroundDesignSize uses it to scale the picture to 96 design pixels per inch. BackgroundFetch
 * runs against a local server that answers badly on purpose. It must end within its byte, time and
 * picture-size limits and keep a file only when a whole picture arrived.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

#include "designer/background_picture.h"
#include "support/temp_dir.h"

namespace tovana::designer {
namespace {

TEST(BackgroundPicture, APictureFromElsewhereIsCopiedUnderANewName) {
    test::TempDir dir;
    const QString images = dir.file("images");  // created by the copy
    const QString outside = dir.file("scan.JPG");
    QImage scan(40, 30, QImage::Format_RGB32);
    scan.fill(Qt::green);
    ASSERT_TRUE(scan.save(outside, "JPEG"));
    const QByteArray before = [&] {
        QFile f(outside);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // Each take of the same source gives a new name: img, seven digits and the source's extension
    // with its case kept.
    const QString first = TakeBackgroundFile(outside, images);
    const QString second = TakeBackgroundFile(outside, images);
    static const QRegularExpression name(QStringLiteral("^img\\d{7}\\.JPG$"));
    EXPECT_TRUE(name.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, second);  // a further copy never replaces the first
    // LoadBackground takes the folder and a bare name and reads the copy back at its full pixel
    // size.
    EXPECT_EQ(LoadBackground(images, first).size(), QSize(40, 30));
    QFile source(outside);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), before);  // the source stays as it was

    // A picture already in the images folder keeps its own name and is not copied.
    EXPECT_EQ(TakeBackgroundFile(QDir(images).filePath(first), images), first);
    EXPECT_EQ(QDir(images).entryList(QDir::Files).size(), 2);

    // Names that would leave the folder load nothing.
    EXPECT_TRUE(LoadBackground(images, QStringLiteral("../scan.JPG")).isNull());
    EXPECT_TRUE(LoadBackground(images, QStringLiteral("missing.jpg")).isNull());
}

// A picture file of 300 x 200 pixels written by Qt at `dpi` (dots per inch), then patched
// by `patch` (to take out what it stores).
QByteArray PictureBytes(const char* format, int dpi, const std::function<void(QByteArray&)>& patch = {}) {
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // Dots per meter is dpi divided by 0.0254 metres per inch: 100 dpi gives 3937.
    picture.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    picture.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format));
    if (patch)
        patch(bytes);
    return bytes;
}

TEST(BackgroundPicture, IsScaledByTheResolutionItsFileStores) {
    const auto jfifUnits = [](QByteArray& b) {
        // The search includes the NUL after JFIF, and two version bytes follow it, so at+7 is the
        // density-units byte.
        const qsizetype at = b.indexOf(QByteArray("JFIF", 5));
        ASSERT_GT(at, 0);
        b[at + 7] = 0;  // an aspect ratio only
    };
    const auto noPhys = [](QByteArray& b) {
        const qsizetype at = b.indexOf("pHYs");
        ASSERT_GT(at, 4);
        // Removes the whole pHYs chunk, 21 bytes from at-4: 4 length bytes, 4 type bytes, 9 data
        // bytes and a 4-byte CRC.
        b.remove(at - 4, 4 + 4 + 9 + 4);
    };
    const auto bmpNone = [](QByteArray& b) {
        // Bytes 38 to 45 are the BMP info header's horizontal and vertical pixels-per-metre
        // fields, which follow the 14-byte file header.
        for (int i = 38; i < 46; ++i)
            b[i] = 0;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        double dpi;  // 0: none stored
        // Design size is pixels * 96 / dpi: 300 x 200 at 100 dpi gives 288 x 192, at 150 gives 192
        // x 128, at 200 gives 144 x 96; 96 dpi or none stored keeps the pixel size.
        QSizeF designSize;
    } cases[] = {
        {"100.jpg", PictureBytes("JPEG", 100), 100, {288, 192}},
        {"96.jpg", PictureBytes("JPEG", 96), 96, {300, 200}},
        {"none.jpg", PictureBytes("JPEG", 100, jfifUnits), 0, {300, 200}},
        {"150.png", PictureBytes("PNG", 150), 150, {192, 128}},
        {"96.png", PictureBytes("PNG", 96), 96, {300, 200}},
        {"none.png", PictureBytes("PNG", 150, noPhys), 0, {300, 200}},
        {"200.bmp", PictureBytes("BMP", 200), 200, {144, 96}},
        {"none.bmp", PictureBytes("BMP", 200, bmpNone), 0, {300, 200}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        const std::optional<QPointF> stored = StoredResolution(&buffer);
        // StoredResolution must put the device back at position 0 after reading the header.
        EXPECT_EQ(buffer.pos(), 0);
        EXPECT_EQ(stored.has_value(), c.dpi > 0);
        if (stored) {
            // The tolerance allows for whole dots per metre: 3937 per metre is 99.9998 dpi.
            EXPECT_NEAR(stored->x(), c.dpi, 0.02);
        }
        QFile file(dir.file(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const QImage picture = LoadBackground(dir.path(), QString::fromLatin1(c.name));
        // Whatever resolution is stored, the loaded picture keeps its 300 x 200 pixels; only the
        // design size changes.
        ASSERT_EQ(picture.size(), QSize(300, 200));
        const QSizeF size = BackgroundDesignSize(picture);
        EXPECT_NEAR(size.width(), c.designSize.width(), 1e-9);
        EXPECT_NEAR(size.height(), c.designSize.height(), 1e-9);
    }
}

// A local web server that answers every request with `serve`, and counts what it sent.
class HostileServer {
  public:
    explicit HostileServer(std::function<void(QTcpSocket*, HostileServer&)> serve)
        : serve_(std::move(serve)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        // answered_ is shared by all connections, so only the first complete request gets an
        // answer.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // Bytes are gathered across readyRead calls until the blank line that ends the
                    // headers has arrived.
                    if (request_.contains("\r\n\r\n") && !answered_) {
                        answered_ = true;
                        serve_(socket, *this);
                    }
                });
            }
        });
    }
    QString prefix() const { return QStringLiteral("http://127.0.0.1:%1/forms/").arg(server_.serverPort()); }
    void send(QTcpSocket* socket, const QByteArray& bytes) {
        // Only bytes queued while the socket is connected are counted, so writes after the client
        // hangs up add nothing.
        if (socket->state() == QAbstractSocket::ConnectedState)
            sent += socket->write(bytes);
    }
    qint64 sent = 0;

  private:
    QTcpServer server_;
    std::function<void(QTcpSocket*, HostileServer&)> serve_;
    QByteArray request_;
    bool answered_ = false;
};

QByteArray Jpeg(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

// A small JPEG whose frame header states another size.
QByteArray JpegStating(int width, int height) {
    QByteArray bytes = Jpeg(16, 16);
    for (qsizetype i = 0; i + 8 < bytes.size(); ++i) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        // After an SOF0 or SOF2 marker come a 2-byte length and a precision byte, then height and
        // width as big-endian 16-bit values at offsets 5 to 8.
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            bytes[i + 5] = static_cast<char>(height >> 8);
            bytes[i + 6] = static_cast<char>(height & 0xFF);
            bytes[i + 7] = static_cast<char>(width >> 8);
            bytes[i + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    return bytes;
}

QByteArray Head(qint64 length = -1) {
    // Without Content-Length the body ends only when the server closes the connection.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return head + "\r\n";
}

// Keeps the socket's send queue topped up with `chunk` as long as the other side reads.
void Flood(QTcpSocket* socket, HostileServer& server, const QByteArray& chunk, qint64 stopAfter) {
    auto more = [socket, &server, chunk, stopAfter] {
        // At most four chunks wait in the queue, and bytesWritten refills it, so the server sends
        // only as fast as the client reads, stopping once stopAfter bytes have gone.
        while (socket->bytesToWrite() < 4 * chunk.size() && server.sent < stopAfter &&
               socket->state() == QAbstractSocket::ConnectedState)
            server.send(socket, chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

TEST(BackgroundPicture, FetchIsBoundedInSizeTimeAndPicture) {
    // Limits small enough to trip quickly: 2 MiB of body, 2 seconds, 4000 pixels a side and 12
    // million pixels in all.
    BackgroundFetchLimits limits;
    limits.maxBytes = 2 * 1024 * 1024;
    limits.timeoutMs = 2000;
    limits.maxSide = 4000;
    limits.maxPixels = 4000LL * 3000;
    const QByteArray good = Jpeg(40, 30);
    struct Case {
        const char* name;
        std::function<void(QTcpSocket*, HostileServer&)> serve;
        bool fetched;
        bool refused;
    } cases[] = {
        {"a picture", [&](QTcpSocket* s, HostileServer& h) { h.send(s, Head(good.size()) + good); }, true,
         false},
        // An endless body, as fast as it is read: stopped at the limit.
        {"endless body",
         [](QTcpSocket* s, HostileServer& h) {
             h.send(s, Head());
             Flood(s, h, QByteArray(64 * 1024, '\x5a'), 256LL * 1024 * 1024);
         },
         false, true},
        // A stated length beyond the limit is refused before the body is read.
        {"stated length",
         [](QTcpSocket* s, HostileServer& h) {
             // 1 << 32 is 4 GiB, 2048 times maxBytes.
             h.send(s, Head(1LL << 32));
             Flood(s, h, QByteArray(64 * 1024, '\x5a'), 256LL * 1024 * 1024);
         },
         false, true},
        // A byte now and then never resets the time limit.
        {"slow drip",
         [](QTcpSocket* s, HostileServer& h) {
             h.send(s, Head());
             auto* drip = new QTimer(s);
             // A byte every 50 ms keeps data arriving with no end; the case must end without a
             // picture and without a refusal message.
             QObject::connect(drip, &QTimer::timeout, s, [s, &h] { h.send(s, "\xff"); });
             drip->start(50);
         },
         false, false},
        // A small file that states a huge picture is never decoded.
        {"huge picture",
         [](QTcpSocket* s, HostileServer& h) {
             // 60000 x 60000 far exceeds maxSide of 4000, although the file is only as large as a
             // 16 x 16 JPEG.
             const QByteArray bomb = JpegStating(60000, 60000);
             h.send(s, Head(bomb.size()) + bomb);
         },
         false, true},
        {"not a picture", [](QTcpSocket* s, HostileServer& h) { h.send(s, Head(5) + "hello"); }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own images folder, server and port, so nothing carries over between
        // cases.
        test::TempDir dir;
        const QString images = dir.file("images");
        HostileServer server(c.serve);
        BackgroundFetch fetch(server.prefix(), QStringLiteral("form.jpg"), images, nullptr, limits);
        bool fetched = false, ended = false;
        QString refusal;
        QObject::connect(&fetch, &BackgroundFetch::fetched, [&](const QImage& picture) {
            fetched = true;
            EXPECT_EQ(picture.size(), QSize(40, 30));
        });
        QObject::connect(&fetch, &BackgroundFetch::refused,
                         [&](const QString& message) { refusal = message; });
        QEventLoop loop;
        QObject::connect(&fetch, &BackgroundFetch::finished, [&] {
            ended = true;
            loop.quit();
        });
        // The 20-second single shot only stops a stuck fetch from hanging the test; ended tells
        // whether finished was what stopped the loop.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        loop.exec();
        ASSERT_TRUE(ended) << "the fetch did not end";
        // Every case, the slow drip included, must end within the time limit plus 3 seconds.
        EXPECT_LT(clock.elapsed(), limits.timeoutMs + 3000);
        EXPECT_EQ(fetched, c.fetched);
        // A refusal shows as a non-empty message; the time-out and the non-picture cases end
        // without one.
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.startsWith(QStringLiteral("背景图片太大"))) << refusal.toStdString();
        }
        // What was read stayed near the limit (the rest waited in the server's queue).
        EXPECT_LT(server.sent, limits.maxBytes + 16LL * 1024 * 1024);
        // Only a whole picture is kept, under its name; no partial download stays behind.
        const QStringList left = QDir(images).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed too, so that a leftover file with a hidden name also fails the
        // check.
        EXPECT_EQ(left, c.fetched ? QStringList{"form.jpg"} : QStringList{}) << left.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace tovana::designer
