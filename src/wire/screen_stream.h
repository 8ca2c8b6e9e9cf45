// The frames of streamScreenshot as they arrive, for a view that shows the
// newest: a frame that arrives before the view took the last one replaces
// it, so a slow view drops frames instead of falling behind.
#pragma once

#include "control_messages.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QNetworkReply;

namespace veltrane {

namespace grpc_frames {
class FrameReader;
}

class ScreenStream : public QObject {
    Q_OBJECT

public:
    // Made by ControlService::stream_screenshots; reads `reply`, which it
    // owns, for `device`'s frames.
    ScreenStream(QNetworkReply* reply, QString device, int time_limit, qsizetype largest);
    ~ScreenStream() override;

    // The newest frame not taken yet, if any.
    std::optional<control::Image> take_latest();
    // Frames replaced before they were taken, since the stream began.
    int dropped() const { return dropped_; }
    bool has_ended() const { return ended_; }

signals:
    // A frame is waiting; sent once until it is taken.
    void frame_ready();
    // The stream is over: `error` is the sentence that tells why, empty
    // when the emulator ended it.
    void ended(const QString& error);

private:
    void read();
    void finish(const QString& error);

    QPointer<QNetworkReply> reply_;
    QString device_;
    int time_limit_ = 0;
    std::unique_ptr<grpc_frames::FrameReader> reader_;
    QTimer first_frame_;
    std::optional<control::Image> latest_;
    bool announced_ = false;
    bool ended_ = false;
    int dropped_ = 0;
};

}  // namespace veltrane
