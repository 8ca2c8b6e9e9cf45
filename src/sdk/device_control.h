// One running emulator's screen and input: through its control service
// when it offers one this user may use, else through adb, with the same
// results, slower. Made and used on one thread: the service's calls turn
// that thread's events while they wait.
#pragma once

#include "adb_server.h"
#include "screenshots.h"
#include "control_messages.h"
#include "input_steps.h"

#include <QCoreApplication>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace veltrane {

class ControlService;
class SdkTools;

class DeviceControl {
    // The driver's sentences share one translation context.
    Q_DECLARE_TR_FUNCTIONS(AndroidSdk)

public:
    // Finds the control service of the emulator on `serial` and asks it for
    // its status; `name` names the device in sentences.
    DeviceControl(const SdkTools& tools, QString name, QString serial);
    ~DeviceControl();
    DeviceControl(const DeviceControl&) = delete;
    DeviceControl& operator=(const DeviceControl&) = delete;

    bool through_service() const { return service_ != nullptr; }
    // Why the screen and input go through adb, as a sentence; empty while
    // the service is used.
    const QString& adb_reason() const { return adb_reason_; }
    // The display in pixels, in its natural orientation.
    QSize display();

    // A picture of the screen fitting within `size` (empty: its own size):
    // raw pixels from the service, a PNG file through adb.
    struct Frame {
        std::optional<control::Image> raw;
        QByteArray png;
    };
    Frame screenshot(QSize size);

    // Each step as it comes. Through adb a touch goes once it is released,
    // as adb sends whole taps and swipes. Raises VeltraneError naming the
    // device when it cannot be sent.
    void send(const InputStep& step);

    // The steps at their recorded times from now, `speed` times as fast;
    // Cancel ends the wait for the next one.
    void play(const QList<InputStep>& steps, double speed = 1);

    // The service, for a stream of its screens; none through adb.
    ControlService* service() const { return service_.get(); }

private:
    void send_through_adb(const QList<InputStep>& steps);

    QString name_;
    QString serial_;
    AdbServer adb_;
    Screenshots screenshots_;
    std::unique_ptr<ControlService> service_;
    QString adb_reason_;
    QSize display_;
    QList<InputStep> pending_touch_;  // through adb: the touch under way
};

}  // namespace veltrane
