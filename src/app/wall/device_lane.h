// A device's own worker thread: it owns the device's DeviceControl, sends
// each step in the order given, and streams the device's screen, so that a
// slow or stuck device holds up neither the window nor another device.
#pragma once

#include "control_messages.h"
#include "input_steps.h"
#include "interruptor.h"

#include <QImage>
#include <QObject>
#include <QQueue>
#include <QSize>
#include <QThread>

#include <memory>

namespace lane_detail {
class Worker;
struct FrameSlot;
}  // namespace lane_detail

class DeviceLane : public QObject {
    Q_OBJECT
public:
    // Finds the device's control service on its thread; opened() tells how.
    DeviceLane(const QString& sdk_root, QString name, QString serial, QObject* parent = nullptr);
    // Interrupts the call under way, if any, and ends the thread.
    ~DeviceLane() override;

    const QString& name() const { return name_; }
    // Sent after the steps given before it.
    void send(const veltrane::InputStep& step);
    // The console's rotate command, in the steps' order.
    void rotate();
    // Frames fitting in `size`, from now on, through the service only.
    void stream_screen(QSize size);
    // How long the oldest step given has waited to be sent, 0 when none waits.
    qint64 waiting_ms() const;

    struct Frame {
        QImage picture;
        veltrane::control::Orientation orientation = veltrane::control::Orientation::Portrait;
    };
    // The newest frame not taken yet; a null picture when none came.
    Frame take_frame();

signals:
    // The device's display, and why input goes through adb (empty through the service).
    void opened(QSize display, const QString& adb_reason);
    // A frame is waiting; sent once until it is taken.
    void frame_ready();
    // The stream ended: why, empty when the emulator ended it.
    void stream_ended(const QString& error);
    // A step could not be sent; the lane sends nothing more.
    void failed(const QString& sentence);

private:
    class Thread : public QThread {
    public:
        veltrane::Interruptor interruptor;

    protected:
        void run() override;
    };

    void sent_one();

    QString name_;
    Thread thread_;
    lane_detail::Worker* worker_ = nullptr;  // lives on thread_, which deletes it
    std::shared_ptr<lane_detail::FrameSlot> slot_;
    QQueue<qint64> given_;  // when each step not sent yet was given, on a steady clock
};
