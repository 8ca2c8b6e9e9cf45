#include "grpc_frames.h"

#include "veltrane_error.h"

#include <QCoreApplication>
#include <QtEndian>

namespace veltrane::grpc_frames {

namespace {

// The texts of this file, for Qt's translation tools.
struct GrpcFrames {
    Q_DECLARE_TR_FUNCTIONS(GrpcFrames)
};

constexpr qsizetype kHeader = 5;

}  // namespace

QByteArray frame(QByteArrayView message) {
    QByteArray framed(kHeader, '\0');
    qToBigEndian(quint32(message.size()), framed.data() + 1);
    return framed.append(message);
}

FrameReader::FrameReader(QString peer, qsizetype largest) : peer_(std::move(peer)), largest_(largest) {}

std::optional<QByteArray> FrameReader::next() {
    if (buffer_.size() < kHeader) return std::nullopt;
    const auto flag = quint8(buffer_[0]);
    if (flag == 1) throw VeltraneError(GrpcFrames::tr("%1 sent a compressed message, which was not asked for.").arg(peer_));
    if (flag != 0) throw VeltraneError(GrpcFrames::tr("%1 sent a message with an invalid flag (%2).").arg(peer_).arg(flag));
    const auto length = qFromBigEndian<quint32>(buffer_.constData() + 1);
    if (quint64(length) > quint64(largest_))
        throw VeltraneError(
            GrpcFrames::tr("%1 sent a message of %2 bytes, more than the %3 allowed.").arg(peer_).arg(length).arg(largest_));
    if (buffer_.size() - kHeader < qsizetype(length)) return std::nullopt;
    QByteArray message = buffer_.mid(kHeader, qsizetype(length));
    buffer_.remove(0, kHeader + qsizetype(length));
    return message;
}

void FrameReader::finish() const {
    if (!buffer_.isEmpty()) throw VeltraneError(GrpcFrames::tr("%1 ended its answer inside a message.").arg(peer_));
}

}  // namespace veltrane::grpc_frames
