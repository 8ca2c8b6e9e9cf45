#include "wall/device_lane.h"

#include "control_picture.h"
#include "control_service.h"
#include "device_control.h"
#include "emulator_console.h"
#include "screen_stream.h"
#include "sdk_tools.h"
#include "tool_calls.h"
#include "veltrane_error.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>

#include <functional>

namespace lane_detail {

// The newest frame, handed from the lane's thread to the window's.
struct FrameSlot {
    QMutex mutex;
    DeviceLane::Frame frame;
    bool announced = false;
};

// On the lane's thread: the device's control, its stream, and the steps
// waiting. A call that blocks turns this thread's events, so a step given
// meanwhile joins the queue instead of overtaking the one under way.
class Worker : public QObject {
public:
    Worker(veltrane::SdkTools tools, QString name, QString serial)
        : tools_(std::move(tools)), name_(std::move(name)), serial_(std::move(serial)) {}

    std::function<void(QSize, QString)> on_opened;
    std::function<void()> on_frame, on_sent;
    std::function<void(QString)> on_stream_ended, on_failed;
    std::shared_ptr<FrameSlot> slot;

    void open() {
        try {
            control_ = std::make_unique<veltrane::DeviceControl>(tools_, name_, serial_);
            on_opened(control_->display(), control_->adb_reason());
        } catch (const veltrane::VeltraneError& error) {
            fail(error.message());
        }
    }

    void add(std::function<void(veltrane::DeviceControl&)> step) {
        queue_.enqueue(std::move(step));
        if (sending_) return;
        sending_ = true;
        while (!queue_.isEmpty() && !failed_) {
            const auto next = queue_.dequeue();
            try {
                if (!control_) throw veltrane::VeltraneError(DeviceLane::tr("%1 could not be reached.").arg(name_));
                next(*control_);
            } catch (const veltrane::VeltraneError& error) {
                if (!error.interrupted()) fail(error.message());
                break;
            }
            on_sent();
        }
        sending_ = false;
    }

    void stream(QSize size) {
        stream_.reset();
        if (!control_ || !control_->service()) return;
        veltrane::control::ImageFormat format;
        format.format = veltrane::control::PixelFormat::Rgb888;
        format.width = quint32(std::max(size.width(), 0));
        format.height = quint32(std::max(size.height(), 0));
        const auto call = veltrane::tool_calls::control_screen_stream();
        stream_ = control_->service()->stream_screenshots(format, call.time_limit, call.largest);
        connect(stream_.get(), &veltrane::ScreenStream::frame_ready, this, &Worker::take);
        connect(stream_.get(), &veltrane::ScreenStream::ended, this, [this](const QString& error) { on_stream_ended(error); });
    }

    const QString& serial() const { return serial_; }

private:
    // The frame turned into a picture here, so the window only shows it.
    void take() {
        const auto image = stream_ ? stream_->take_latest() : std::nullopt;
        if (!image) return;
        DeviceLane::Frame frame{veltrane::control::picture(*image), image->format.rotation.orientation};
        const QMutexLocker lock(&slot->mutex);
        slot->frame = std::move(frame);
        if (std::exchange(slot->announced, true)) return;
        on_frame();
    }

    void fail(const QString& sentence) {
        failed_ = true;
        queue_.clear();
        on_failed(sentence);
    }

    veltrane::SdkTools tools_;
    QString name_, serial_;
    std::unique_ptr<veltrane::DeviceControl> control_;
    std::unique_ptr<veltrane::ScreenStream> stream_;
    QQueue<std::function<void(veltrane::DeviceControl&)>> queue_;
    bool sending_ = false, failed_ = false;
};

}  // namespace lane_detail

namespace {

qint64 steady_ms() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

}  // namespace

void DeviceLane::Thread::run() {
    const veltrane::Interruptor::Scope scope(&interruptor);
    exec();
}

DeviceLane::DeviceLane(const QString& sdk_root, QString name, QString serial, QObject* parent)
    : QObject(parent), name_(std::move(name)), slot_(std::make_shared<lane_detail::FrameSlot>()) {
    worker_ = new lane_detail::Worker(veltrane::SdkTools(sdk_root), name_, std::move(serial));
    worker_->slot = slot_;
    // Each report reaches this lane on the window's thread, or nobody once it is gone.
    const auto later = [this](std::function<void()> report) {
        QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
    };
    worker_->on_opened = [this, later](QSize display, const QString& reason) {
        later([this, display, reason] { emit opened(display, reason); });
    };
    worker_->on_frame = [this, later] { later([this] { emit frame_ready(); }); };
    worker_->on_sent = [this, later] { later([this] { sent_one(); }); };
    worker_->on_stream_ended = [this, later](const QString& error) { later([this, error] { emit stream_ended(error); }); };
    worker_->on_failed = [this, later](const QString& sentence) { later([this, sentence] { emit failed(sentence); }); };
    worker_->moveToThread(&thread_);
    // Deleted on its own thread as the thread ends.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->open(); }, Qt::QueuedConnection);
}

// The thread's call under way ends at once when interrupted, so the wait is short.
DeviceLane::~DeviceLane() {
    thread_.interruptor.interrupt();
    thread_.quit();
    thread_.wait();
}

void DeviceLane::send(const veltrane::InputStep& step) {
    given_.enqueue(steady_ms());
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, step] { worker->add([step](veltrane::DeviceControl& control) { control.send(step); }); },
        Qt::QueuedConnection);
}

void DeviceLane::rotate() {
    given_.enqueue(steady_ms());
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_] {
            worker->add([serial = worker->serial()](veltrane::DeviceControl&) {
                const auto port = veltrane::emulator_console::port_of(serial);
                if (port) veltrane::emulator_console::command(*port, QStringLiteral("rotate"), 10);
            });
        },
        Qt::QueuedConnection);
}

void DeviceLane::stream_screen(QSize size) {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, size] { worker->stream(size); }, Qt::QueuedConnection);
}

qint64 DeviceLane::waiting_ms() const { return given_.isEmpty() ? 0 : steady_ms() - given_.head(); }

DeviceLane::Frame DeviceLane::take_frame() {
    const QMutexLocker lock(&slot_->mutex);
    slot_->announced = false;
    return std::exchange(slot_->frame, {});
}

void DeviceLane::sent_one() {
    if (!given_.isEmpty()) given_.dequeue();
}
