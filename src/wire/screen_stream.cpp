#include "screen_stream.h"

#include "control_call.h"
#include "grpc_frames.h"
#include "veltrane_error.h"

#include <QNetworkReply>

namespace veltrane {

namespace {

const QString kMethod = QStringLiteral("streamScreenshot");

}  // namespace

ScreenStream::ScreenStream(QNetworkReply* reply, QString device, int time_limit, qsizetype largest)
    : reply_(reply),
      device_(std::move(device)),
      time_limit_(time_limit),
      reader_(std::make_unique<grpc_frames::FrameReader>(control_call::peer(device_), largest)) {
    reply->setParent(this);
    connect(reply, &QNetworkReply::readyRead, this, &ScreenStream::read);
    connect(reply, &QNetworkReply::finished, this, [this] {
        try {
            control_call::check_finished(*reply_, device_, kMethod);
            reader_->finish();
            finish({});
        } catch (const VeltraneError& error) {
            finish(error.message());
        }
    });
    first_frame_.setSingleShot(true);
    connect(&first_frame_, &QTimer::timeout, this, [this] {
        finish(tr("The control service of %1 sent no frame of %2 within %3 seconds.").arg(device_, kMethod).arg(time_limit_));
    });
    first_frame_.start(std::chrono::seconds(time_limit));
}

// Ends the call: the emulator is told at once, with a reset of its stream.
ScreenStream::~ScreenStream() {
    ended_ = true;
    if (reply_) reply_->abort();
}

std::optional<control::Image> ScreenStream::take_latest() {
    announced_ = false;
    return std::exchange(latest_, std::nullopt);
}

void ScreenStream::read() {
    if (ended_) return;
    try {
        reader_->feed(reply_->readAll());
        bool arrived = false;
        while (const auto message = reader_->next()) {
            if (latest_) ++dropped_;
            try {
                latest_ = control::decode_image(*message);
            } catch (const VeltraneError& error) {
                throw VeltraneError(
                    tr("The control service of %1 sent a malformed frame of %2. %3").arg(device_, kMethod, error.message()));
            }
            arrived = true;
        }
        if (!arrived) return;
        first_frame_.stop();
        if (!announced_) {
            announced_ = true;
            emit frame_ready();
        }
    } catch (const VeltraneError& error) {
        finish(error.message());
    }
}

void ScreenStream::finish(const QString& error) {
    if (ended_) return;
    ended_ = true;
    first_frame_.stop();
    if (reply_ && !reply_->isFinished()) reply_->abort();
    emit ended(error);
}

}  // namespace veltrane
