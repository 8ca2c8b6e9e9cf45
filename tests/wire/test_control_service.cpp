// The control service's client end to end over Qt's HTTP/2 against a
// minimal gRPC answerer of this file's own: unary calls and their answers,
// gRPC's refusals as sentences, malformed and over-long answers, the time
// limit, Cancel, and the screen stream that keeps only the newest frame.
#include "control_service.h"
#include "grpc_frames.h"
#include "interruptor.h"
#include "screen_stream.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <thread>

using namespace veltrane;

namespace {

// What the answerer sends for every call: its messages, then gRPC's status
// in trailers; or the status alone in its headers, as gRPC refuses a call.
struct Answer {
    QList<QByteArray> messages;
    QByteArray status = "0";
    // Sent as it stands, so a text with spaces has to be given percent-encoded, as in
    // not%20booted.
    QByteArray message;
    // The status then sits in the only header block, which also ends the stream; the messages are
    // not sent.
    bool trailers_only = false;
    bool unframed = false;  // the messages go out as they are, without gRPC's framing
};

Answer messages(QList<QByteArray> messages) {
    Answer answer;
    answer.messages = std::move(messages);
    return answer;
}
Answer refusal(const QByteArray& status, const QByteArray& message = {}) {
    Answer answer;
    answer.status = status;
    answer.message = message;
    answer.trailers_only = true;
    return answer;
}
Answer unframed(const QByteArray& bytes) {
    Answer answer = messages({bytes});
    answer.unframed = true;
    return answer;
}

// HTTP/2 without TLS, enough for one client: its preface and settings are
// acknowledged, each request stream is answered once its request ended.
// Header blocks are sent as HPACK literals without indexing or Huffman.
class GrpcAnswerer : public QObject {
public:
    // The answerer lives in the thread of the test and works through signals, so it replies only
    // while that thread handles events, also during a client call that blocks. listen() without a
    // port lets the system choose a free one, which port() reports.
    explicit GrpcAnswerer(Answer answer) : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            socket->setParent(this);
            socket->write(frame(4, 0, 0, {}));
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(*socket); });
        });
    }
    int port() const { return server_.serverPort(); }
    // The request bodies, one per call.
    const QList<QByteArray>& requests() const { return requests_; }

private:
    // Puts a nine-byte header before the payload: 3 bytes of length, type, flags and 4 bytes of
    // stream id, numbers big-endian. Five bytes of type 1 with flags 5 on stream 1 start with 00
    // 00 05 01 05 00 00 00 01.
    static QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray& payload) {
        QByteArray header(9, '\0');
        qToBigEndian(quint32(payload.size()) << 8 | type, header.data());
        header[4] = char(flags);
        qToBigEndian(stream, header.data() + 5);
        return header.left(3) + char(type) + char(flags) + header.mid(5) + payload;
    }
    // The leading 0 byte announces a field with its name spelled out and not added to the table.
    // Each length takes one byte whose top bit, clear here, would mean Huffman coding; lengths
    // must stay below 127, as longer ones need more bytes. The inner parentheses make each char
    // join a QByteArray; char(0) + char(size) alone would add two numbers.
    static QByteArray literal(const QByteArray& name, const QByteArray& value) {
        return char(0) + (char(name.size()) + name) + (char(value.size()) + value);
    }
    QByteArray status_fields() const {
        return literal("grpc-status", answer_.status) +
               (answer_.message.isEmpty() ? "" : literal("grpc-message", answer_.message));
    }

    // TCP keeps no message borders, so bytes gather in buffer_ and are used once a whole preface
    // or frame is there; the rest waits for the next call. The buffer and the preface flag belong
    // to the answerer, not to a connection, so a second client would be misread.
    void read(QTcpSocket& socket) {
        buffer_ += socket.readAll();
        if (!preface_read_) {
            if (buffer_.size() < 24) return;
            buffer_.remove(0, 24);
            preface_read_ = true;
        }
        while (buffer_.size() >= 9) {
            // The first four bytes hold the length and the type; shifting right by 8 drops the
            // type. 00 00 05 01 gives 0x501 >> 8 = 5.
            const qsizetype length = qsizetype(qFromBigEndian<quint32>(buffer_.constData()) >> 8);
            if (buffer_.size() < 9 + length) return;
            const auto type = quint8(buffer_[3]), flags = quint8(buffer_[4]);
            const quint32 stream = qFromBigEndian<quint32>(buffer_.constData() + 5) & 0x7fffffff;
            const QByteArray payload = buffer_.mid(9, length);
            buffer_.remove(0, 9 + length);
            // Flag 1 on a SETTINGS frame marks an acknowledgement, which must not be acknowledged
            // in turn.
            if (type == 4 && !(flags & 1)) socket.write(frame(4, 1, 0, {}));
            // No window update is sent back, so the request bodies of a connection must fit in
            // HTTP/2's initial 65535 bytes.
            if (type == 0) bodies_[stream] += payload;
            // On DATA (0) and HEADERS (1) flag 1 ends the request. Frame types not named here are
            // taken off the buffer and ignored.
            if ((type == 0 || type == 1) && (flags & 1)) answer(socket, stream);
        }
    }

    void answer(QTcpSocket& socket, quint32 stream) {
        requests_ << bodies_.take(stream);
        // 88 is entry 8 of HPACK's static table, :status 200. A gRPC refusal comes with HTTP
        // status 200 too and tells its own in grpc-status.
        const QByteArray headers = QByteArray("\x88") + literal("content-type", "application/grpc");
        if (answer_.trailers_only) {
            socket.write(frame(1, 4 | 1, stream, headers + status_fields()));
            return;
        }
        // Flag 4 says the header block is complete. Flag 1 is held back until the trailers, as it
        // would end the stream before the messages.
        socket.write(frame(1, 4, stream, headers));
        for (const QByteArray& message : answer_.messages)
            socket.write(frame(0, 0, stream, answer_.unframed ? message : grpc_frames::frame(message)));
        socket.write(frame(1, 4 | 1, stream, status_fields()));
    }

    Answer answer_;
    QTcpServer server_;
    QByteArray buffer_;
    bool preface_read_ = false;
    QMap<quint32, QByteArray> bodies_;
    QList<QByteArray> requests_;
};

// A 1x1 RGB888 frame. The sequence number is one raw byte after the key 28, so it must stay below
// 128 to be a whole varint.
QByteArray image_message(quint32 seq) { return QByteArray::fromHex("0a06 0802 1801 2001  2203 010203  28") + char(seq); }

const QByteArray STATUS_MESSAGE = QByteArray::fromHex("0a04 33332e31  1801");

// Turns either outcome into one string, which lets the rows of answers_data() compare alike. The
// 10 is the time limit in seconds; largest bounds the size of a message.
QString status_of(const Answer& answer, qsizetype largest = 1024) {
    GrpcAnswerer answerer(answer);
    ControlService service("Lab_03", answerer.port(), ControlToken("secret"));
    try {
        const auto status = service.status(10, largest);
        return QString("%1 %2").arg(status.version, status.booted ? "booted" : "booting");
    } catch (const VeltraneError& error) {
        return error.message();
    }
}

}  // namespace

class TestControlService : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void screenshot_sends_its_format();
    void refused_connection();
    void time_limit_on_a_silent_port();
    void cancel_ends_the_wait();
    void stream_keeps_the_newest_frame();
    void stream_delivers_frames_as_taken();
    void stream_tells_why_it_ended_data();
    void stream_tells_why_it_ended();
};

void TestControlService::answers_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("result");
    QTest::newRow("a status") << messages({STATUS_MESSAGE}) << "33.1 booted";
    QTest::newRow("a wrong token") << refusal("16", "bad token") << "The control service of Lab_03 refused the token.";
    QTest::newRow("a method the emulator lacks") << refusal("12") << "The control service of Lab_03 does not offer getStatus.";
    QTest::newRow("another refusal with its reason")
        << refusal("9", "not%20booted") << "The control service of Lab_03 refused getStatus (gRPC status 9: not booted).";
    // The message sent first is complete and valid, yet the late status decides: the call fails
    // because it does not end with 0.
    Answer failed_after = messages({STATUS_MESSAGE});
    failed_after.status = "13";
    failed_after.message = "late";
    // Qt 6.4 adds the trailers to the reply's headers once the stream ends.
    QTest::newRow("a refusal after a message")
        << failed_after << "The control service of Lab_03 refused getStatus (gRPC status 13: late).";
    QTest::newRow("no message") << Answer() << "The control service of Lab_03 ended getStatus without an answer.";
    QTest::newRow("two messages") << messages({STATUS_MESSAGE, STATUS_MESSAGE})
                                  << "The control service of Lab_03 sent more than one answer to getStatus.";
    QTest::newRow("a malformed message")
        << messages({QByteArray::fromHex("10ff")})
        << "The control service of Lab_03 sent a malformed answer to getStatus. The EmulatorStatus message ends inside a number.";
    // 1025 is one more than the default bound of status_of(). The run of x is no valid message
    // either, so decoding before measuring would give another sentence.
    QTest::newRow("a message over the bound")
        << messages({QByteArray(1025, 'x')})
        << "The control service of Lab_03 sent a message of 1025 bytes, more than the 1024 allowed.";
    QTest::newRow("a compressed message") << unframed(QByteArray::fromHex("01 00000001 78"))
                                          << "The control service of Lab_03 sent a compressed message, which was not asked for.";
    QTest::newRow("an answer cut inside its message") << unframed(QByteArray::fromHex("00 00000009 0a04"))
                                                      << "The control service of Lab_03 ended its answer inside a message.";
}

void TestControlService::answers() {
    QFETCH(Answer, answer);
    QFETCH(QString, result);
    QCOMPARE(status_of(answer), result);
}

// The recorded request must be the framed encoding of the format, and the only call. The format
// asks for 540x960 while the answer is a 1x1 frame; the client does not reject the difference.
void TestControlService::screenshot_sends_its_format() {
    GrpcAnswerer answerer(messages({image_message(7)}));
    ControlService service("Lab_03", answerer.port(), std::nullopt);
    const control::ImageFormat format{control::PixelFormat::Rgb888, {}, 540, 960, 0};
    const control::Image image = service.screenshot(format, 10, 1024);
    QCOMPARE(answerer.requests(), QList<QByteArray>{grpc_frames::frame(control::encode(format))});
    QCOMPARE(image.seq, 7u);
    QCOMPARE(image.pixels, QByteArray::fromHex("010203"));
}

void TestControlService::refused_connection() {
    const int port = test_support::free_tcp_port();
    ControlService service("Lab_03", port, std::nullopt);
    try {
        service.send_key({}, 10, 1024);
        QFAIL("a call to a closed port succeeded");
    } catch (const VeltraneError& error) {
        QCOMPARE(error.message(), QString("The control service of Lab_03 is not listening on port %1.").arg(port));
    }
}

// The system completes connections to this port but nothing reads them, so neither a refusal nor
// an answer comes and the time limit is what ends a call.
void TestControlService::time_limit_on_a_silent_port() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    ControlService service("Lab_03", silent.serverPort(), std::nullopt);
    QVERIFY_THROWS_EXCEPTION(VeltraneError, service.set_clipboard({"hello"}, 1, 1024));
    try {
        service.set_gps({}, 1, 1024);
    } catch (const VeltraneError& error) {
        QCOMPARE(error.message(), "The control service of Lab_03 did not answer setGps within 1 seconds.");
    }
}

// Whenever the interrupt comes, before the call or while it waits, the call
// ends as cancelled and not at its time limit.
void TestControlService::cancel_ends_the_wait() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    ControlService service("Lab_03", silent.serverPort(), std::nullopt);
    Interruptor interruptor;
    Interruptor::Scope scope(&interruptor);
    std::thread cancel([&] { interruptor.interrupt(); });
    try {
        // With 300 seconds allowed, a cancel that went unnoticed would show as a long hang and not
        // pass for a quick time-out.
        service.status(300, 1024);
        QFAIL("the call was not interrupted");
    } catch (const VeltraneError& error) {
        QVERIFY(error.interrupted());
    }
    cancel.join();
}

// Nothing takes a frame until the end, so each new one replaces the one waiting: one signal for
// the first, 30 - 1 = 29 dropped, and number 30 left to take even after the stream has ended.
// Taking it empties the slot.
void TestControlService::stream_keeps_the_newest_frame() {
    Answer answer;
    for (quint32 seq = 1; seq <= 30; ++seq) answer.messages << image_message(seq);
    GrpcAnswerer answerer(answer);
    ControlService service("Lab_03", answerer.port(), std::nullopt);
    const auto stream = service.stream_screenshots({}, 10, 1024);
    QSignalSpy ready(stream.get(), &ScreenStream::frame_ready), ended(stream.get(), &ScreenStream::ended);
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.first().first().toString(), QString());
    QCOMPARE(ready.size(), 1);
    QCOMPARE(stream->take_latest()->seq, 30u);
    QCOMPARE(stream->dropped(), 29);
    QVERIFY(!stream->take_latest());
}

// Frames are taken inside the signal's handler. How many arrive together can vary from run to run,
// so no count is fixed: the test asks for rising order, frame 30 at the end, and taken plus
// dropped making 30.
void TestControlService::stream_delivers_frames_as_taken() {
    Answer answer;
    for (quint32 seq = 1; seq <= 30; ++seq) answer.messages << image_message(seq);
    GrpcAnswerer answerer(answer);
    ControlService service("Lab_03", answerer.port(), std::nullopt);
    const auto stream = service.stream_screenshots({}, 10, 1024);
    QList<quint32> taken;
    connect(stream.get(), &ScreenStream::frame_ready, this, [&] { taken << stream->take_latest()->seq; });
    QSignalSpy ended(stream.get(), &ScreenStream::ended);
    QVERIFY(ended.wait(10000));
    QVERIFY(!taken.isEmpty());
    QCOMPARE(taken.last(), 30u);
    QVERIFY(std::is_sorted(taken.begin(), taken.end()));
    QCOMPARE(stream->dropped(), 30 - taken.size());
}

// The last row ends with 28, the key of seq with no value after it. A good frame comes first, so
// this stream fails midway, and the reason speaks of a frame where a unary call would speak of its
// answer.
void TestControlService::stream_tells_why_it_ended_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("a wrong token") << refusal("16") << "The control service of Lab_03 refused the token.";
    QTest::newRow("an older emulator") << refusal("12") << "The control service of Lab_03 does not offer streamScreenshot.";
    QTest::newRow("a malformed frame") << messages({image_message(1), QByteArray::fromHex("28")})
                                       << "The control service of Lab_03 sent a malformed frame of streamScreenshot. "
                                          "The Image message ends inside a number.";
}

void TestControlService::stream_tells_why_it_ended() {
    QFETCH(Answer, answer);
    QFETCH(QString, error);
    GrpcAnswerer answerer(answer);
    ControlService service("Lab_03", answerer.port(), std::nullopt);
    const auto stream = service.stream_screenshots({}, 10, 1024);
    QSignalSpy ended(stream.get(), &ScreenStream::ended);
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.first().first().toString(), error);
    QVERIFY(stream->has_ended());
}

QTEST_GUILESS_MAIN(TestControlService)
#include "test_control_service.moc"
