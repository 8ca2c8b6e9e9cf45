// Input for a device's guest: touches, keys, typed text and the wheel, as
// the large view sends them, a leader passes them on and a recording keeps
// them. Where a step lands is a fraction of the display, so that one step
// fits every display of the same shape.
#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

namespace veltrane {

struct InputStep {
    enum class Kind { Touch, Key, Text, Wheel };
    Kind kind = Kind::Touch;
    qint64 at_ms = 0;     // since the first step of its recording
    double x = 0, y = 0;  // Touch: fractions of the display's width and height from its top left
    bool down = false;    // Touch: pressed, or released (which ends the touch)
    int identifier = 0;   // Touch: the finger, 0 to 9
    QString key;          // Key: a W3C key value ("GoBack", "GoHome", "AppSwitch", "Power", "Enter", "a", …)
    QString text;         // Text
    int wheel_dy = 0;     // Wheel: 120 a click, positive away from the user
    bool operator==(const InputStep&) const = default;
};

// The keys the large view's toolbar and shortcuts send, by their W3C names.
const QStringList& named_keys();

// A recording is one JSON object a line:
//   {"at_ms": 0, "touch": {"x": 0.5, "y": 0.25, "down": true, "id": 0}}
//   {"at_ms": 80, "key": "GoBack"}
//   {"at_ms": 90, "text": "hello"}
//   {"at_ms": 95, "wheel": -120}
// Lines in time order; blank lines are skipped.
QByteArray recording_line(const InputStep& step);
// Raises VeltraneError naming the line and what is wrong with it.
QList<InputStep> parse_recording(const QByteArray& contents, const QString& file);
// The recording in the file `path`; raises VeltraneError when it cannot be
// read or a line cannot be played.
QList<InputStep> read_recording(const QString& path);

// The pixel of a display of that size a touch lands on.
QPoint display_point(const InputStep& step, QSize display);

// A wheel step as a touch dragged through the middle of the screen, pressed
// and released: a click moves a tenth of the screen.
QList<InputStep> wheel_as_drag(const InputStep& wheel);

// The steps as adb's `input` commands (after "shell input"): a touch
// released where it was pressed is a tap, one that moved a swipe from where
// it was pressed to where it was released over the time between; a named
// key a key event, a printable one or text `text` quoted for the guest's
// shell with %s for a space. A touch still down at the end sends nothing.
QList<QStringList> adb_input_commands(const QList<InputStep>& steps, QSize display);

// veltrane-cli input's words: "tap X Y", "swipe X1 Y1 X2 Y2 [MS]",
// "text STRING", "key KEY"; X and Y are pixels of `display`, or fractions
// when `relative`. Raises VeltraneError for words that are none of them.
QList<InputStep> steps_from_words(const QStringList& words, bool relative, QSize display);

}  // namespace veltrane
