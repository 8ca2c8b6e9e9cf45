/*
 * Carries one emulator's screen and input over one of two routes, settled once in the constructor:
 * its control service, or adb when no service is found or its status call fails. Every later call
 * branches on whether service_ is set, and a service call that fails afterwards raises its error
 * instead of falling back to adb. The display size is shared state, taken from the status answer
 * when it has one and otherwise asked through adb at first need. On the adb route touches gather
 * in pending_touch_ until a release, so steps must arrive in the order they were made.
 */
#include "device_control.h"

#include "control_discovery.h"
#include "control_service.h"
#include "emulator_console.h"
#include "interruptor.h"
#include "parsers.h"
#include "sdk_tools.h"
#include "tool_calls.h"
#include "veltrane_error.h"

#include <chrono>
#include <thread>

namespace veltrane {

namespace {

// A text longer than this overruns the guest's key queue: it goes to the
// clipboard instead, for the user to paste.
constexpr qsizetype kLongestTypedText = 1000;

// How often a wait for the next step of a recording looks whether Cancel was pressed.
constexpr auto kCancelLook = std::chrono::milliseconds(20);

// Pressure tells contact from release: a step with down false goes out as pressure 0, which lifts
// the finger.
control::TouchEvent touch_event(const InputStep& step, QSize display) {
    const QPoint point = display_point(step, display);
    control::Touch touch;
    touch.x = point.x();
    touch.y = point.y();
    touch.identifier = step.identifier;
    touch.pressure = step.down ? 1 : 0;
    return {{touch}, 0};
}

control::KeyboardEvent key_event(const InputStep& step) {
    control::KeyboardEvent event;
    event.event_type = control::KeyboardEvent::EventType::KeyPress;
    // Any kind other than Key is sent as text, so callers pass only Key and Text steps.
    if (step.kind == InputStep::Kind::Key) event.key = step.key;
    else event.text = step.text;
    return event;
}

}  // namespace

DeviceControl::DeviceControl(const SdkTools& tools, QString name, QString serial)
    : name_(std::move(name)), serial_(std::move(serial)), adb_(tools.adb), screenshots_(tools) {
    const auto port = emulator_console::port_of(serial_);
    const auto found = port ? control_discovery::find(control_discovery::folder(), *port) : std::nullopt;
    if (!found || found->service_port == 0) {
        adb_reason_ = tr("%1 offers no control service (Veltrane starts each emulator with one); its screen and input go "
                         "through adb, more slowly.")
                          .arg(name_);
        // display_ stays invalid here, which makes the first display() call ask the guest.
        return;
    }
    service_ = std::make_unique<ControlService>(name_, found->service_port, found->token);
    try {
        // This call both proves that the service answers and supplies the display size.
        const auto call = tool_calls::control_status();
        const control::EmulatorStatus status = service_->status(call.time_limit, call.largest);
        const auto width = status.hardware_number(QStringLiteral("hw.lcd.width"));
        const auto height = status.hardware_number(QStringLiteral("hw.lcd.height"));
        if (width && height && *width > 0 && *height > 0) display_ = QSize(*width, *height);
    } catch (const VeltraneError& error) {
        // A cancel must end the construction; taken for a fault, it would merely switch the device
        // to adb.
        if (error.interrupted()) throw;
        service_.reset();
        adb_reason_ = error.message() + QLatin1Char(' ') + tr("Its screen and input go through adb, more slowly.");
    }
}

// Defined here because the header only declares ControlService, and unique_ptr needs the complete
// type to delete it.
DeviceControl::~DeviceControl() = default;

// Only a size that was read is kept, so after a failure the next call asks again.
QSize DeviceControl::display() {
    if (display_.isValid()) return display_;
    const QString output = QString::fromUtf8(adb_.exec(serial_, QStringLiteral("wm size"), 10, 4096));
    const auto size = display_size(output);
    if (!size) throw VeltraneError(tr("%1 did not tell the size of its screen.").arg(name_));
    display_ = QSize(size->first, size->second);
    return display_;
}

DeviceControl::Frame DeviceControl::screenshot(QSize size) {
    if (service_) {
        control::ImageFormat format;
        format.format = control::PixelFormat::Rgb888;
        // A default QSize is -1 by -1, which would wrap to a huge unsigned number; it becomes 0
        // instead.
        format.width = quint32(std::max(size.width(), 0));
        format.height = quint32(std::max(size.height(), 0));
        const auto call = tool_calls::control_screenshot();
        return {service_->screenshot(format, call.time_limit, call.largest), {}};
    }
    return {std::nullopt, screenshots_.take(name_, serial_)};
}

void DeviceControl::send(const InputStep& step) {
    if (!service_) {
        if (step.kind == InputStep::Kind::Touch) {
            pending_touch_ << step;
            if (step.down) return;
            // The list is emptied before sending, so a gesture that fails is not sent again with
            // the next one.
            const QList<InputStep> gesture = std::exchange(pending_touch_, {});
            return send_through_adb(gesture);
        }
        return send_through_adb({step});
    }
    const auto call = tool_calls::control_input();
    switch (step.kind) {
        case InputStep::Kind::Touch:
            return service_->send_touch(touch_event(step, display()), call.time_limit, call.largest);
        case InputStep::Kind::Key:
            return service_->send_key(key_event(step), call.time_limit, call.largest);
        case InputStep::Kind::Text:
            // Exactly 1000 UTF-16 units are still typed; 1001 go to the clipboard.
            if (step.text.size() > kLongestTypedText) return service_->set_clipboard({step.text}, call.time_limit, call.largest);
            return service_->send_key(key_event(step), call.time_limit, call.largest);
        case InputStep::Kind::Wheel:
            // The service's wheel takes a stream of its own; a short drag
            // scrolls the same way.
            for (const InputStep& part : wheel_as_drag(step))
                service_->send_touch(touch_event(part, display()), call.time_limit, call.largest);
            return;
    }
}

void DeviceControl::play(const QList<InputStep>& steps, double speed) {
    const auto begun = std::chrono::steady_clock::now();
    for (const InputStep& step : steps) {
        // Due times count from the start, so sending delays do not add up: a step at 500 ms with
        // speed 2 is due after 250 ms. A step already late goes at once. The speed is a divisor
        // and must be above zero.
        const auto due = begun + std::chrono::microseconds(qint64(double(step.at_ms) * 1000 / speed));
        for (auto now = std::chrono::steady_clock::now(); now < due; now = std::chrono::steady_clock::now()) {
            check_interrupted();
            // With 7 ms left it sleeps 7, not 20, so looking for Cancel does not delay the step.
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kCancelLook, due - now));
        }
        send(step);
    }
}

void DeviceControl::send_through_adb(const QList<InputStep>& steps) {
    for (const QStringList& command : adb_input_commands(steps, display())) {
        try {
            adb_.exec(serial_, QStringLiteral("input ") + command.join(QLatin1Char(' ')), 15, 64 << 10);
        } catch (const VeltraneError& error) {
            // Passed on unchanged, since the new error below would no longer tell a cancel from a
            // failure. Either way the remaining commands are not sent.
            if (error.interrupted()) throw;
            throw VeltraneError(tr("Could not send input to %1. %2").arg(name_, error.message()));
        }
    }
}

}  // namespace veltrane
