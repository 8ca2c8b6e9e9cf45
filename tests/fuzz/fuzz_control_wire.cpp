// Any bytes as a control-service answer: the first byte sets the size of
// the pieces they arrive in, the rest is the stream. Each whole message is
// read as every answer the driver reads; nothing but VeltraneError may come
// out, no message passes the bound, and no image holds more pixel bytes
// than its message had.
#include "control_messages.h"
#include "grpc_frames.h"
#include "veltrane_error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr qsizetype kLargest = 4096;
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    veltrane::grpc_frames::FrameReader reader(QStringLiteral("The control service of Lab_03"), kLargest);
    try {
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            reader.feed(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
            while (const auto message = reader.next()) {
                if (message->size() > kLargest) std::abort();
                try {
                    if (veltrane::control::decode_image(*message).pixels.size() > message->size()) std::abort();
                } catch (const veltrane::VeltraneError&) {}
                try {
                    veltrane::control::decode_status(*message);
                } catch (const veltrane::VeltraneError&) {}
                try {
                    veltrane::control::decode_empty(*message);
                } catch (const veltrane::VeltraneError&) {}
            }
        }
        reader.finish();
    } catch (const veltrane::VeltraneError&) {}
    return 0;
}
