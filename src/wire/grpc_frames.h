// gRPC's framing of messages on an HTTP/2 stream: a flag byte (0, not
// compressed), a 4-byte big-endian length, the message. The driver never
// asks for compression, so a compressed message is refused, not inflated.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace veltrane::grpc_frames {

QByteArray frame(QByteArrayView message);

// Takes a stream's bytes as they arrive and yields its whole messages.
class FrameReader {
public:
    // `peer` names the sender in sentences ("The control service of
    // Lab_03"); a message longer than `largest` bytes is refused from its
    // header, before any of it is kept.
    FrameReader(QString peer, qsizetype largest);

    void feed(QByteArrayView bytes) { buffer_ += bytes; }
    // The next whole message, or nothing until more bytes arrive. Raises
    // VeltraneError for a compressed or an over-long message, or an invalid
    // flag.
    std::optional<QByteArray> next();
    // Raises VeltraneError when the stream ended inside a message.
    void finish() const;

private:
    QString peer_;
    qsizetype largest_ = 0;
    QByteArray buffer_;
};

}  // namespace veltrane::grpc_frames
