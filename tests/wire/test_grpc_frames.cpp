// gRPC's message framing byte by byte: messages framed, and streams read
// whole and one byte at a time, with the bound on a message's size.
#include "grpc_frames.h"
#include "veltrane_error.h"

#include <QTest>

using namespace veltrane;
using namespace veltrane::grpc_frames;

namespace {

// Small enough that rows can write out a payload at the bound, 8 bytes, and declare one past it.
constexpr qsizetype kLargest = 8;

// The messages read, in hex and separated by "|", then "end" when the stream
// ended between messages; or "error: " and the sentence.
QString read_all(const QByteArray& stream, qsizetype piece) {
    FrameReader reader("The control service of Lab_03", kLargest);
    QStringList messages;
    try {
        // The last piece may be short, since mid() stops at the end. An empty stream feeds nothing
        // and goes straight to finish().
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            // Each piece is drained before the next: it can complete several messages, or none
            // when it ends inside a header or payload.
            reader.feed(stream.mid(at, piece));
            while (const auto message = reader.next()) messages << message->toHex();
        }
        // Throws when part of a message is left over. The messages read until then are dropped
        // with it: 7a followed by a cut message gives the error alone.
        reader.finish();
        return messages.join('|') + " end";
    } catch (const VeltraneError& error) {
        return "error: " + error.message();
    }
}

}  // namespace

class TestGrpcFrames : public QObject {
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void reading_data();
    void reading();
};

void TestGrpcFrames::framing_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("00 00 00 00 00");
    QTest::newRow("three bytes") << QByteArray("abc") << QByteArray::fromHex("00 00 00 00 03 61 62 63");
    // 0x10203 is 66,051 bytes; the bytes of this length differ, so another byte order cannot
    // match.
    QTest::newRow("length big-endian") << QByteArray(0x10203, 'x')
                                       << QByteArray::fromHex("00 00 01 02 03") + QByteArray(0x10203, 'x');
}

void TestGrpcFrames::framing() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame(message), expected);
}

void TestGrpcFrames::reading_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("read");

    // fromHex() skips the blanks, which set apart the flag byte, the four length bytes and the
    // payload.
    const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
    QTest::newRow("nothing") << QByteArray() << " end";
    QTest::newRow("an empty message") << hex("00 00000000") << " end";
    QTest::newRow("two messages") << hex("00 00000003 616263  00 00000001 7a") << "616263|7a end";
    QTest::newRow("a message at the bound") << hex("00 00000008 0102030405060708") << "0102030405060708 end";
    // No payload follows, so a reader that waited for the nine bytes would report a cut message
    // instead.
    QTest::newRow("one byte past the bound, refused from its header")
        << hex("00 00000009") << "error: The control service of Lab_03 sent a message of 9 bytes, more than the 8 allowed.";
    // The largest length four bytes can hold; as a signed 32-bit number it would be -1 and pass
    // under the bound.
    QTest::newRow("a length of 4 GiB")
        << hex("00 ffffffff 00")
        << "error: The control service of Lab_03 sent a message of 4294967295 bytes, more than the 8 allowed.";
    QTest::newRow("compressed") << hex("01 00000001 78")
                                << "error: The control service of Lab_03 sent a compressed message, which was not asked for.";
    QTest::newRow("an invalid flag") << hex("80 00000001 78")
                                     << "error: The control service of Lab_03 sent a message with an invalid flag (128).";
    QTest::newRow("ended inside a message") << hex("00 00000001 7a  00 00000003 61")
                                            << "error: The control service of Lab_03 ended its answer inside a message.";
    QTest::newRow("ended inside a header") << hex("00 0000")
                                           << "error: The control service of Lab_03 ended its answer inside a message.";
}

void TestGrpcFrames::reading() {
    QFETCH(QByteArray, stream);
    QFETCH(QString, read);
    // A piece of size + 1 takes the whole stream at once; pieces of one byte then cut each header
    // and payload at every position.
    QCOMPARE(read_all(stream, stream.size() + 1), read);
    QCOMPARE(read_all(stream, 1), read);
}

QTEST_GUILESS_MAIN(TestGrpcFrames)
#include "test_grpc_frames.moc"
