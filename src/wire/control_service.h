// The emulator's control service (gRPC on HTTP/2, loopback only): what
// Android Studio's embedded emulator uses for the screen, touches, keys,
// the clipboard and the location. Found through the emulator's discovery
// file (control_discovery.h); each call's time limit and largest answer
// are in tool_calls.h.
//
// A ControlService and its streams belong to the thread that made it. Its
// calls block, turning that thread's events in a loop of their own, so a
// job on a worker uses it as it uses TcpLink: Cancel interrupts the call
// under way. The window thread uses only the streams, which do not block.
#pragma once

#include "control_messages.h"
#include "control_token.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace veltrane {

class ScreenStream;

class ControlService {
    Q_DECLARE_TR_FUNCTIONS(ControlService)

public:
    // `device` names the emulator in sentences ("Lab_03"); `port` is the
    // service's, `token` the one its discovery file gives, if any.
    ControlService(QString device, int port, std::optional<ControlToken> token);
    ~ControlService();
    ControlService(const ControlService&) = delete;
    ControlService& operator=(const ControlService&) = delete;

    // Each raises VeltraneError, naming the device, when the call fails,
    // takes more than `time_limit` seconds, or its answer is malformed or
    // larger than `largest` bytes; VeltraneError::cancelled() at once when
    // Cancel interrupts it.
    control::EmulatorStatus status(int time_limit, qsizetype largest);
    control::Image screenshot(const control::ImageFormat& format, int time_limit, qsizetype largest);
    void send_touch(const control::TouchEvent& event, int time_limit, qsizetype largest);
    void send_key(const control::KeyboardEvent& event, int time_limit, qsizetype largest);
    void set_clipboard(const control::ClipData& clip, int time_limit, qsizetype largest);
    void set_gps(const control::GpsState& state, int time_limit, qsizetype largest);

    // streamScreenshot, under way on this thread's event loop until the
    // stream is destroyed: `time_limit` is for its first frame, `largest`
    // for each.
    std::unique_ptr<ScreenStream> stream_screenshots(const control::ImageFormat& format, int time_limit, qsizetype largest);

private:
    // One request, one answer: the answer's message.
    QByteArray call(const QString& method, const QByteArray& request, int time_limit, qsizetype largest);

    QString device_;
    int port_ = 0;
    std::optional<ControlToken> token_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace veltrane
