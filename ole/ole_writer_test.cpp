/*
 * Round-trip tests for makePackageBlob. Each builds a blob, parses it back with OleObject::parse,
 * and checks what the reader recovers, so the writer's stream layout is proven through the reader
 * rather than byte by byte. The first test covers the name, bytes and type of the packaged file;
 * the second covers the cached DIB and the scaling of an oversized picture.
 */
#include "ole/ole_writer.h"

#include "ole/ole_object.h"
#include "ole/ole_picture.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(OleWriter, PackageReadsBackWithItsFileNameAndBytes) {
    QByteArray data;
    // char(i * 7) wraps around, giving a byte pattern that repeats every 256 bytes across the
    // 70000.
    for (int i = 0; i < 70000; ++i) data.append(char(i * 7));
    // A name a single-byte code page cannot hold survives through the Unicode copy.
    const QByteArray blob = makePackageBlob(QStringLiteral("C:\\Docs\\Отчёт 1.pdf"), data);
    const OleObject object = OleObject::parse(blob);
    EXPECT_EQ(object.blob(), blob);
    EXPECT_TRUE(object.isPackage());
    EXPECT_EQ(object.userType(), "Package");
    EXPECT_EQ(object.displayName(), QStringLiteral("Package: Отчёт 1.pdf"));
    EXPECT_EQ(object.document().kind, OleDocument::Kind::PackagedFile);
    EXPECT_EQ(object.document().fileName, QStringLiteral("Отчёт 1.pdf"));
    EXPECT_EQ(object.document().bytes, data);
    EXPECT_FALSE(object.presentation().has_value());
    EXPECT_TRUE(object.problems().isEmpty()) << object.problems().join("; ").toStdString();
}

TEST(OleWriter, PicturePackageCachesThePictureToDraw) {
    // Each pixel gets a distinct colour, so a swapped channel or a flipped row in the DIB shows up
    // as a mismatch.
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgb(40 * x, 80 * y, 7));
    }
    const OleObject object = OleObject::parse(makePackageBlob("chart.png", "png bytes", picture));
    ASSERT_TRUE(object.presentation().has_value());
    const OlePresentation& p = *object.presentation();
    EXPECT_EQ(p.format, OlePictureFormat::Dib);
    EXPECT_EQ(presentationPixelSize(p), QSize(5, 3));
    const QImage drawn = presentationImage(p).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(drawn.pixel(x, y), picture.pixel(x, y));
    }

    QImage big(3000, 1500, QImage::Format_RGB32);
    big.fill(Qt::green);
    const OleObject large = OleObject::parse(makePackageBlob("photo.jpg", "jpeg", big));
    // Fitting 3000 by 1500 into 1024 keeps the 2:1 ratio, giving 1024 by 512; the pixel size
    // derived from the extent stays at the original.
    EXPECT_EQ(presentationImage(*large.presentation()).size(), QSize(1024, 512));
    EXPECT_EQ(presentationPixelSize(*large.presentation()), QSize(3000, 1500));
}

}  // namespace
}  // namespace qx
