#include "control_picture.h"

namespace veltrane::control {

// The service's proto says its rows run bottom up; the emulator sends them
// top down, as Android Studio's view and every public client show them
// without a flip. Its frames come already turned to the display's rotation
// (their width and height follow it), so the rotation is not applied again.
// Both decisions live here alone.
QImage picture(const Image& image) {
    if (image.pixels.isEmpty()) return {};
    if (image.format.format == PixelFormat::Png) return QImage::fromData(image.pixels, "PNG");
    const bool alpha = image.format.format == PixelFormat::Rgba8888;
    const qsizetype width = image.format.width, height = image.format.height;
    const qsizetype row = width * (alpha ? 4 : 3);
    if (width == 0 || height == 0 || image.pixels.size() != row * height) return {};
    const QImage shared(reinterpret_cast<const uchar*>(image.pixels.constData()), int(width), int(height), row,
                        alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return shared.copy();
}

}  // namespace veltrane::control
