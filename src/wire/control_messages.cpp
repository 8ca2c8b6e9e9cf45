/*
 * Translates between the plain structs and protobuf bytes. An encode() fills a Writer field by
 * field and returns its bytes; a nested message is encoded first and then written as one field of
 * the outer one. The decoders loop over a Reader and store what they know, so fields may come in
 * any order and absent ones keep their defaults. Every turn of such a loop has to consume the
 * current field, by reading it or by skip(), before next() is called again. The field numbers and
 * enum values are the contract with the service.
 */
#include "control_messages.h"

#include "protobuf_wire.h"

namespace veltrane::control {

namespace {

using protobuf::Reader;
using protobuf::Writer;

QByteArray encode(const Touch& touch) {
    Writer writer;
    writer.int32(1, touch.x);
    writer.int32(2, touch.y);
    writer.int32(3, touch.identifier);
    writer.int32(4, touch.pressure);
    writer.int32(5, touch.touch_major);
    writer.int32(6, touch.touch_minor);
    writer.int32(7, qint32(touch.expiration));
    writer.int32(8, touch.orientation);
    return writer.encoded();
}

QByteArray encode(const WheelEvent& event) {
    Writer writer;
    writer.int32(1, event.dx);
    writer.int32(2, event.dy);
    writer.int32(3, event.display);
    return writer.encoded();
}

Rotation decode_rotation(Reader reader) {
    Rotation rotation;
    while (reader.next()) {
        switch (reader.field()) {
            case 1:
                // A number the enum does not name is kept as it is, so code that switches on the
                // orientation can meet one.
                rotation.orientation = Orientation(reader.int32());
                break;
            case 2:
                rotation.x_axis = reader.fixed_double();
                break;
            case 3:
                rotation.y_axis = reader.fixed_double();
                break;
            case 4:
                rotation.z_axis = reader.fixed_double();
                break;
            default:
                reader.skip();
        }
    }
    return rotation;
}

ImageFormat decode_image_format(Reader reader) {
    ImageFormat format;
    while (reader.next()) {
        switch (reader.field()) {
            case 1:
                format.format = PixelFormat(reader.int32());
                break;
            case 2:
                format.rotation = decode_rotation(reader.message(QStringLiteral("Rotation")));
                break;
            case 3:
                format.width = reader.uint32();
                break;
            case 4:
                format.height = reader.uint32();
                break;
            case 5:
                format.display = reader.uint32();
                break;
            default:
                reader.skip();
        }
    }
    return format;
}

// An EntryList: repeated Entry { 1 key, 2 value }.
void decode_entries(Reader reader, QMap<QString, QString>& into) {
    while (reader.next()) {
        if (reader.field() != 1) {
            reader.skip();
            continue;
        }
        Reader entry = reader.message(QStringLiteral("Entry"));
        // Fresh for each entry: one without a key or a value gets an empty string, not what the
        // entry before it held.
        QString key, value;
        while (entry.next()) {
            switch (entry.field()) {
                case 1:
                    key = entry.string();
                    break;
                case 2:
                    value = entry.string();
                    break;
                default:
                    entry.skip();
            }
        }
        // A key that comes again replaces its earlier value, as protobuf has it for maps.
        into.insert(key, value);
    }
}

}  // namespace

std::optional<int> EmulatorStatus::hardware_number(const QString& key) const {
    bool ok = false;
    // An absent key gives an empty string, which is no number. So "1080" gives 1080, while "yes",
    // "1.5" and a missing entry give nothing.
    const int number = hardware.value(key).toInt(&ok);
    if (!ok) return std::nullopt;
    return number;
}

QByteArray encode(const ImageFormat& format) {
    Writer writer;
    writer.int32(1, qint32(format.format));
    // The rotation, field 2, is left out, as only the emulator sets it. Writing 32-bit sizes with
    // uint64() changes nothing on the wire: both are varints, and 1080 is B8 08 either way.
    writer.uint64(3, format.width);
    writer.uint64(4, format.height);
    writer.uint64(5, format.display);
    return writer.encoded();
}

QByteArray encode(const TouchEvent& event) {
    Writer writer;
    // A repeated message is one field 1 per element: two fingers give two such fields, in the
    // list's order, before the display.
    for (const Touch& touch : event.touches) writer.message(1, encode(touch));
    writer.int32(2, event.display);
    return writer.encoded();
}

QByteArray encode(const KeyboardEvent& event) {
    Writer writer;
    writer.int32(1, qint32(event.code_type));
    writer.int32(2, qint32(event.event_type));
    // All three ways to name a key are passed on; nothing here enforces that the caller set only
    // one.
    writer.int32(3, event.key_code);
    writer.string(4, event.key);
    writer.string(5, event.text);
    return writer.encoded();
}

QByteArray encode(const ClipData& clip) {
    Writer writer;
    writer.string(1, clip.text);
    return writer.encoded();
}

QByteArray encode(const GpsState& state) {
    Writer writer;
    writer.boolean(1, state.passive_update);
    writer.fixed_double(2, state.latitude);
    writer.fixed_double(3, state.longitude);
    writer.fixed_double(4, state.speed);
    writer.fixed_double(5, state.bearing);
    writer.fixed_double(6, state.altitude);
    writer.int32(7, state.satellites);
    return writer.encoded();
}

// The oneof's member is always written, an empty one too, so that the
// emulator knows which kind of event it is.
QByteArray encode(const InputEvent& event) {
    Writer writer;
    // The variant holds one alternative and get_if() gives null for the others, so one of these
    // three lines writes. A new alternative needs its own line here, or it would be encoded as an
    // empty message.
    if (const auto* key = std::get_if<KeyboardEvent>(&event)) writer.message(1, encode(*key));
    if (const auto* touch = std::get_if<TouchEvent>(&event)) writer.message(2, encode(*touch));
    if (const auto* wheel = std::get_if<WheelEvent>(&event)) writer.message(6, encode(*wheel));
    return writer.encoded();
}

// The size of the pixels is not compared with the width and height here; picture() does that.
Image decode_image(QByteArrayView bytes) {
    Image image;
    Reader reader(bytes, QStringLiteral("Image"));
    while (reader.next()) {
        switch (reader.field()) {
            case 1:
                image.format = decode_image_format(reader.message(QStringLiteral("ImageFormat")));
                break;
            case 4:
                image.pixels = reader.bytes();
                break;
            case 5:
                image.seq = reader.uint32();
                break;
            case 6:
                image.timestamp_us = reader.uint64();
                break;
            default:
                reader.skip();
        }
    }
    return image;
}

EmulatorStatus decode_status(QByteArrayView bytes) {
    EmulatorStatus status;
    Reader reader(bytes, QStringLiteral("EmulatorStatus"));
    while (reader.next()) {
        switch (reader.field()) {
            case 1:
                status.version = reader.string();
                break;
            case 2:
                status.uptime_ms = reader.uint64();
                break;
            case 3:
                status.booted = reader.boolean();
                break;
            case 5:
                // Entries are added to the map already there, so a second list would extend the
                // first.
                decode_entries(reader.message(QStringLiteral("EntryList")), status.hardware);
                break;
            case 6:
                status.heartbeat = reader.uint64();
                break;
            default:
                reader.skip();
        }
    }
    return status;
}

// The loop keeps nothing but walks the whole message, so malformed bytes raise an error here while
// unknown fields pass.
void decode_empty(QByteArrayView bytes) {
    Reader reader(bytes, QStringLiteral("Empty"));
    while (reader.next()) reader.skip();
}

}  // namespace veltrane::control
