// The messages of the emulator's control service
// (android.emulation.control.EmulatorController) that the driver sends and
// reads, as plain values with their protobuf encodings. Field numbers are
// the service's; fields the driver does not use are skipped when read, and
// a decoder raises VeltraneError, naming the message, for malformed bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace veltrane::control {

enum class PixelFormat { Png = 0, Rgba8888 = 1, Rgb888 = 2 };
enum class Orientation { Portrait = 0, Landscape = 1, ReversePortrait = 2, ReverseLandscape = 3 };

struct Rotation {
    Orientation orientation = Orientation::Portrait;
    double x_axis = 0, y_axis = 0, z_axis = 0;
};

// What a screenshot call asks for, and in an Image what it got. A width or
// height of 0 asks for the display's size; the emulator keeps the aspect.
struct ImageFormat {
    PixelFormat format = PixelFormat::Png;
    Rotation rotation;  // set by the emulator only
    quint32 width = 0, height = 0;
    quint32 display = 0;  // 0: the main display
};

struct Image {
    ImageFormat format;  // the actual size
    QByteArray pixels;   // empty while the display is off
    quint32 seq = 0;     // increasing; a gap is frames dropped
    quint64 timestamp_us = 0;
};

// One finger, in display pixels from the top left. A pressure of 0 lifts
// it; until then the identifier stays down.
struct Touch {
    enum class Expiration { Default = 0, Never = 1 };
    qint32 x = 0, y = 0;
    qint32 identifier = 0;
    qint32 pressure = 0;
    qint32 touch_major = 0, touch_minor = 0;
    Expiration expiration = Expiration::Default;
    qint32 orientation = 0;
};

struct TouchEvent {
    QList<Touch> touches;
    qint32 display = 0;
};

// Only one of key_code, key and text is set.
struct KeyboardEvent {
    enum class CodeType { Usb = 0, Evdev = 1, Xkb = 2, Win = 3, Mac = 4 };
    enum class EventType { KeyDown = 0, KeyUp = 1, KeyPress = 2 };
    CodeType code_type = CodeType::Usb;
    EventType event_type = EventType::KeyDown;
    qint32 key_code = 0;
    QString key;   // a W3C key value: "GoBack", "GoHome", "AppSwitch", "Power", "a"
    QString text;  // typed as key presses
};

struct ClipData {
    QString text;
};

// passive_update stays false, or the emulator's location window overrides
// the position every second.
struct GpsState {
    bool passive_update = false;
    double latitude = 0, longitude = 0;
    double speed = 0, bearing = 0, altitude = 0;
    qint32 satellites = 0;
};

struct EmulatorStatus {
    QString version;
    quint64 uptime_ms = 0;
    bool booted = false;
    QMap<QString, QString> hardware;  // hw.lcd.width, hw.lcd.height, hw.lcd.density, …
    quint64 heartbeat = 0;

    // A hardware entry as a whole number; nothing when absent or not one.
    std::optional<int> hardware_number(const QString& key) const;
};

// A wheel turn: 120 is one click.
struct WheelEvent {
    qint32 dx = 0, dy = 0;
    qint32 display = 0;
};

using InputEvent = std::variant<KeyboardEvent, TouchEvent, WheelEvent>;

QByteArray encode(const ImageFormat& format);
QByteArray encode(const TouchEvent& event);
QByteArray encode(const KeyboardEvent& event);
QByteArray encode(const ClipData& clip);
QByteArray encode(const GpsState& state);
QByteArray encode(const InputEvent& event);

Image decode_image(QByteArrayView bytes);
EmulatorStatus decode_status(QByteArrayView bytes);
// google.protobuf.Empty: any well-formed message, its fields ignored.
void decode_empty(QByteArrayView bytes);

}  // namespace veltrane::control
