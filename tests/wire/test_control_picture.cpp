// A control-service frame as a picture, on literal 2x2 frames: rows top
// down as the emulator sends them, each pixel format, and frames that are
// empty or do not fill their size.
#include "control_picture.h"

#include <QBuffer>
#include <QTest>

using namespace veltrane::control;

namespace {

Image frame(PixelFormat format, quint32 width, quint32 height, const QByteArray& pixels) {
    Image image;
    image.format.format = format;
    image.format.width = width;
    image.format.height = height;
    image.pixels = pixels;
    return image;
}

// Red, green on the first row; blue, white on the second.
const QByteArray RGB = QByteArray::fromHex("ff0000 00ff00  0000ff ffffff");
// The bottom-left pixel has alpha 80 while the others have ff, so a lost or misplaced alpha byte
// shows.
const QByteArray RGBA = QByteArray::fromHex("ff0000ff 00ff00ff  0000ff80 ffffffff");

}  // namespace

class TestControlPicture : public QObject {
    Q_OBJECT
private slots:
    void pixels_data();
    void pixels();
    void not_a_picture_data();
    void not_a_picture();
};

void TestControlPicture::pixels_data() {
    QTest::addColumn<Image>("image");
    QTest::addColumn<QRgb>("bottom_left_alpha");
    // Rows arrive without padding, 6 bytes each here, while QImage by default expects raw rows to
    // be aligned to 4 bytes.
    QTest::newRow("RGB888") << frame(PixelFormat::Rgb888, 2, 2, RGB) << QRgb(0xff);
    QTest::newRow("RGBA8888") << frame(PixelFormat::Rgba8888, 2, 2, RGBA) << QRgb(0x80);
    QImage png(2, 2, QImage::Format_RGB32);
    png.setPixel(0, 0, 0xffff0000);
    png.setPixel(1, 0, 0xff00ff00);
    png.setPixel(0, 1, 0xff0000ff);
    png.setPixel(1, 1, 0xffffffff);
    QByteArray file;
    QBuffer buffer(&file);
    png.save(&buffer, "PNG");
    QTest::newRow("PNG") << frame(PixelFormat::Png, 2, 2, file) << QRgb(0xff);
}

// Colours are compared without their alpha, since it differs between the formats; the bottom-left
// alpha is then checked on its own.
void TestControlPicture::pixels() {
    QFETCH(Image, image);
    QFETCH(QRgb, bottom_left_alpha);
    const QImage shown = picture(image);
    QCOMPARE(shown.size(), QSize(2, 2));
    QCOMPARE(shown.pixel(0, 0) & 0xffffff, 0xff0000u);
    QCOMPARE(shown.pixel(1, 0) & 0xffffff, 0x00ff00u);
    QCOMPARE(shown.pixel(0, 1) & 0xffffff, 0x0000ffu);
    QCOMPARE(shown.pixel(1, 1) & 0xffffff, 0xffffffu);
    QCOMPARE(QRgb(qAlpha(shown.pixel(0, 1))), bottom_left_alpha);
}

// A 2x2 frame in RGB888 needs 12 bytes and gets 6; in RGBA8888 it needs 16 and gets 17, so surplus
// bytes are refused as well as missing ones.
void TestControlPicture::not_a_picture_data() {
    QTest::addColumn<Image>("image");
    QTest::newRow("the display is off") << frame(PixelFormat::Rgb888, 2, 2, {});
    QTest::newRow("a row short") << frame(PixelFormat::Rgb888, 2, 2, RGB.left(6));
    QTest::newRow("a byte too many") << frame(PixelFormat::Rgba8888, 2, 2, RGBA + 'x');
    // Twelve bytes come with a size of 0x0: having pixels is not enough.
    QTest::newRow("no size") << frame(PixelFormat::Rgb888, 0, 0, RGB);
    QTest::newRow("not a PNG file") << frame(PixelFormat::Png, 2, 2, RGB);
}

// Failure is told by a null image, not by an exception.
void TestControlPicture::not_a_picture() {
    QFETCH(Image, image);
    QVERIFY(picture(image).isNull());
}

QTEST_GUILESS_MAIN(TestControlPicture)
#include "test_control_picture.moc"
