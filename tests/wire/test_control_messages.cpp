// The control service's protobuf messages, byte by byte against encodings
// written by hand from protobuf's rules, and malformed bytes refused with a
// sentence.
#include "control_messages.h"
#include "veltrane_error.h"

#include <QTest>

using namespace veltrane;
using namespace veltrane::control;

namespace {

// fromHex() skips characters that are no hex digits, so the spaces that group the bytes have no
// effect.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A success comes back as text too, so a malformed row that decodes after all fails with "decoded"
// beside the sentence it should have given.
QString image_error(const QByteArray& bytes) {
    try {
        decode_image(bytes);
        return "decoded";
    } catch (const VeltraneError& error) {
        return error.message();
    }
}

}  // namespace

class TestControlMessages : public QObject {
    Q_OBJECT
private slots:
    void encodings_data();
    void encodings();
    void image_with_unknown_fields();
    void status_with_hardware();
    void empty_answer();
    void malformed_data();
    void malformed();
};

// Worked for the first row: 18 is field 3 as a varint, and b8 08 is 0x38 + 8 * 128 = 1080; 20 is
// field 4, and 80 0f is 0 + 15 * 128 = 1920. The members that are 0 or empty leave no bytes.
void TestControlMessages::encodings_data() {
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    // Field keys are (number << 3) | wire type; varints low seven bits first.
    QTest::newRow("RGB888 at 1080x1920") << encode(ImageFormat{PixelFormat::Rgb888, {}, 1080, 1920, 0})
                                         << hex("08 02  18 b8 08  20 80 0f");
    QTest::newRow("defaults leave nothing") << encode(ImageFormat{}) << QByteArray();
    QTest::newRow("a touch down") << encode(TouchEvent{{Touch{10, 20, 1, 5}}, 0}) << hex("0a 08  08 0a  10 14  18 01  20 05");
    // A touch whose members are all 0 still needs its entry 0a 00; left out like a zero number,
    // the lift would vanish from the message.
    QTest::newRow("a touch lifted at 0,0 on display 1") << encode(TouchEvent{{Touch{}}, 1}) << hex("0a 00  10 01");
    // A negative int32 is widened to 64 bits first: nine groups of seven bits give the ff bytes,
    // and the last bit gives 01. With the key 08 that makes 11 bytes, the length 0b.
    QTest::newRow("negative int32 takes ten bytes")
        << encode(TouchEvent{{Touch{-1, 0}}, 0}) << hex("0a 0b  08 ff ff ff ff ff ff ff ff ff 01");
    QTest::newRow("two fingers") << encode(TouchEvent{{Touch{1, 2, 0, 1}, Touch{3, 4, 1, 1}}, 0})
                                 << hex("0a 06 08 01 10 02 20 01  0a 08 08 03 10 04 18 01 20 01");
    KeyboardEvent back;
    back.event_type = KeyboardEvent::EventType::KeyPress;
    back.key = "GoBack";
    QTest::newRow("a key by its name") << encode(back) << hex("10 02  22 06 47 6f 42 61 63 6b");
    KeyboardEvent typed;
    typed.text = "hi";
    QTest::newRow("text typed") << encode(typed) << hex("2a 02 68 69");
    KeyboardEvent evdev;
    evdev.code_type = KeyboardEvent::CodeType::Evdev;
    evdev.event_type = KeyboardEvent::EventType::KeyUp;
    evdev.key_code = 158;
    // 158 is 0x9e: its low seven bits, 0x1e, become 9e with the continuation bit, and the bit
    // above them gives 01.
    QTest::newRow("an evdev key code") << encode(evdev) << hex("08 01  10 01  18 9e 01");
    QTest::newRow("clipboard text in UTF-8") << encode(ClipData{QString::fromUtf8("é")}) << hex("0a 02 c3 a9");
    GpsState place;
    place.latitude = 1.5;
    place.longitude = -2.0;
    place.satellites = 4;
    QTest::newRow("doubles are little-endian fixed64")
        << encode(place) << hex("11 00 00 00 00 00 00 f8 3f  19 00 00 00 00 00 00 00 c0  38 04");
    QTest::newRow("a wheel turned down one click")
        << encode(InputEvent{WheelEvent{0, -120, 0}}) << hex("32 0b  10 88 ff ff ff ff ff ff ff ff 01");
    KeyboardEvent a;
    a.event_type = KeyboardEvent::EventType::KeyPress;
    a.key = "a";
    QTest::newRow("a key as an input event") << encode(InputEvent{a}) << hex("0a 05  10 02 22 01 61");
    // The key 12 tells which kind of event this is, so it must be written even with length 0;
    // without it the bytes would name no kind.
    QTest::newRow("an empty touch still says it is one") << encode(InputEvent{TouchEvent{}}) << hex("12 00");
}

void TestControlMessages::encodings() {
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

// A field the decoder does not know has to be stepped over by its wire type: 4 bytes, 8 bytes, a
// counted length, or up to the matching end of a group. After one wrong step the following bytes
// would be taken for keys. The pixels are 2 x 1 x 3 = 6 bytes.
void TestControlMessages::image_with_unknown_fields() {
    const QByteArray bytes =
        hex("0a 0a  08 02  12 02 08 01  18 02  20 01"  // ImageFormat: RGB888, landscape, 2x1
            "10 02"                                    // the deprecated width
            "22 06  01 02 03 04 05 06"                 // the pixels
            "28 07  30 e8 07"                          // seq 7, 1000 µs
            "4d 01 02 03 04"                           // unknown: fixed32
            "51 01 02 03 04 05 06 07 08"               // unknown: fixed64
            "5b 08 01 63 64 5c"                        // unknown: a group holding a group
            "62 02 aa bb");                            // unknown: bytes
    const Image image = decode_image(bytes);
    QCOMPARE(image.format.format, PixelFormat::Rgb888);
    QCOMPARE(image.format.rotation.orientation, Orientation::Landscape);
    QCOMPARE(image.format.width, 2u);
    QCOMPARE(image.format.height, 1u);
    QCOMPARE(image.pixels, hex("01 02 03 04 05 06"));
    QCOMPARE(image.seq, 7u);
    QCOMPARE(image.timestamp_us, 1000u);
}

// The hardware configuration is a map, sent as repeated entries with the name in field 1 and the
// value in field 2. The three take 22 + 23 + 23 = 68 bytes, 44 in hex. Values travel as text, so
// hardware_number() has to turn "1080" into 1080, and a name that was not sent gives no value
// instead of 0.
void TestControlMessages::status_with_hardware() {
    const QByteArray bytes =
        hex("0a 04 33 33 2e 31"  // version "33.1"
            "10 e8 07"           // up 1000 ms
            "18 01"              // booted
            "22 02 08 01"        // vmConfig, not read
            "2a 44"              // hardwareConfig
            "  0a 14  0a 0c 68 77 2e 6c 63 64 2e 77 69 64 74 68  12 04 31 30 38 30"
            "  0a 15  0a 0d 68 77 2e 6c 63 64 2e 68 65 69 67 68 74  12 04 31 39 32 30"
            "  0a 15  0a 0e 68 77 2e 6c 63 64 2e 64 65 6e 73 69 74 79  12 03 34 32 30"
            "30 05");  // heartbeat
    const EmulatorStatus status = decode_status(bytes);
    QCOMPARE(status.version, "33.1");
    QCOMPARE(status.uptime_ms, 1000u);
    QVERIFY(status.booted);
    QCOMPARE(status.heartbeat, 5u);
    QCOMPARE(status.hardware.size(), 3);
    QCOMPARE(status.hardware_number("hw.lcd.width"), 1080);
    QCOMPARE(status.hardware_number("hw.lcd.height"), 1920);
    QCOMPARE(status.hardware_number("hw.lcd.density"), 420);
    QCOMPARE(status.hardware_number("hw.ramSize"), std::nullopt);
}

// Fields in an empty answer are passed over, yet they must be well formed: 12 05 claims 5 bytes
// where none follow.
void TestControlMessages::empty_answer() {
    decode_empty({});
    decode_empty(hex("08 01  12 00"));
    QVERIFY_THROWS_EXCEPTION(VeltraneError, decode_empty(hex("12 05")));
}

void TestControlMessages::malformed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("truncated varint") << hex("28 ff") << "The Image message ends inside a number.";
    // Ten bytes are enough for any 64-bit number; the tenth ff here still announces another.
    QTest::newRow("over-long varint") << hex("28 ff ff ff ff ff ff ff ff ff ff 01")
                                      << "The Image message holds a number longer than ten bytes.";
    QTest::newRow("length beyond the bytes")
        << hex("22 05 01 02") << "The Image message claims a field of 5 bytes where 2 remain.";
    // ff ff ff ff 0f is 2^32 - 1. Held in a signed 32-bit length it would turn into -1 and slip
    // past a comparison with the bytes that remain.
    QTest::newRow("length of 4 GiB") << hex("22 ff ff ff ff 0f")
                                     << "The Image message claims a field of 4294967295 bytes where 0 remain.";
    QTest::newRow("truncated fixed64") << hex("51 00 00") << "The Image message claims a field of 8 bytes where 2 remain.";
    QTest::newRow("bytes field as a number")
        << hex("20 01") << "The Image message holds its field 4 in the wrong form (wire type 0).";
    // The sentence names ImageFormat, the nested message at fault, and not the Image around it.
    QTest::newRow("number field as bytes in a nested message")
        << hex("0a 03 1a 01 00") << "The ImageFormat message holds its field 3 in the wrong form (wire type 2).";
    QTest::newRow("field number 0") << hex("00") << "The Image message holds an invalid field key (0).";
    QTest::newRow("wire type 7") << hex("0f") << "The Image message holds an invalid field key (15).";
    QTest::newRow("group ended, never started") << hex("0c") << "The Image message ends group 1 that it never started.";
    QTest::newRow("group never ended") << hex("5b 08 01") << "The Image message ends inside group 11.";
    QTest::newRow("group ended by another") << hex("5b 64") << "The Image message ends group 12 inside group 11.";
    // 5b opens group 11 each time. The bound is hit at the seventeenth, before the missing ends
    // are noticed, and keeps the nesting from growing with the length of the input.
    QTest::newRow("groups nested 17 deep") << QByteArray(17, '\x5b') << "The Image message nests deeper than 16 levels.";
}

void TestControlMessages::malformed() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QCOMPARE(image_error(bytes), error);
}

QTEST_GUILESS_MAIN(TestControlMessages)
#include "test_control_messages.moc"
