// A frame of the control service as a picture, in a library of its own so
// that only what shows pictures links Qt Gui.
#pragma once

#include "control_messages.h"

#include <QImage>

namespace veltrane::control {

// The frame the right way up: RGB888 and RGBA8888 rows tightly packed, or a
// PNG file. A null QImage for an empty frame (the display is off) or pixels
// that do not fill the frame's size.
QImage picture(const Image& image);

}  // namespace veltrane::control
