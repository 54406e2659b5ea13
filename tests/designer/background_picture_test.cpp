#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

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

    const QString first = TakeBackgroundFile(outside, images);
    const QString second = TakeBackgroundFile(outside, images);
    static const QRegularExpression name(QStringLiteral("^img\\d{7}\\.JPG$"));
    EXPECT_TRUE(name.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, second);  // a further copy never replaces the first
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

}  // namespace
}  // namespace tovana::designer
