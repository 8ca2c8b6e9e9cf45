// Where a point of the large view lands on the device. The view shows the
// screen fitted in it keeping its shape, with bars beside or above it, and
// turned as the device is turned; touches go to the display in its natural
// orientation, as fractions of its width and height.
#pragma once

#include "control_messages.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>

// `at` in a view of size `view` showing a picture of size `picture` (as
// shown, turned) of a device turned to `orientation`: the fraction of the
// natural display from its top left, or nothing on the bars or outside.
std::optional<QPointF> display_fraction(QPointF at, QSize view, QSize picture, veltrane::control::Orientation orientation);

// The rectangle the picture fills in the view.
QRectF fitted_rect(QSize view, QSize picture);
