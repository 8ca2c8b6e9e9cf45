#include "commands/replay_commands.h"

#include "android_sdk.h"
#include "base/device_fits.h"
#include "commands/command_context.h"
#include "device_control.h"
#include "input_steps.h"
#include "interruptor.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <chrono>
#include <thread>

using veltrane::Device;
using veltrane::InputStep;

namespace {

// Devices replaying at once: each waits on its own emulator.
constexpr int kReplaysAtOnce = 20;
// How often a wait for the next step looks whether Cancel was pressed.
constexpr auto kCancelLook = std::chrono::milliseconds(20);

// The steps at their recorded times from now; Cancel ends the wait.
void play(veltrane::DeviceControl& control, const QList<InputStep>& steps) {
    const auto begun = std::chrono::steady_clock::now();
    for (const InputStep& step : steps) {
        const auto due = begun + std::chrono::milliseconds(step.at_ms);
        while (std::chrono::steady_clock::now() < due) {
            veltrane::check_interrupted();
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(kCancelLook, due - std::chrono::steady_clock::now()));
        }
        control.send(step);
    }
}

}  // namespace

void ReplayCommands::replay() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    const QString file =
        QFileDialog::getOpenFileName(&ctx_.page, tr("Replay a recording"), QString(), tr("Recordings (*.jsonl);;All files (*)"));
    if (file.isEmpty()) return;
    QList<InputStep> steps;
    try {
        QFile recording(file);
        if (!recording.open(QIODevice::ReadOnly))
            throw veltrane::VeltraneError(
                tr("The recording %1 cannot be read: %2.").arg(QDir::toNativeSeparators(file), recording.errorString()));
        steps = veltrane::parse_recording(recording.readAll(), QFileInfo(file).fileName());
    } catch (const veltrane::VeltraneError& error) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), error.message());
        return;
    }
    ctx_.run_on_devices(
        devices, tr("Replaying on"), tr("Replayed on"),
        [steps](const veltrane::AndroidSdk& sdk, const Device& device) {
            veltrane::DeviceControl control(sdk, device.name, device.serial);
            play(control, steps);
        },
        CommandContext::Follow::Nothing, device_fits::running, kReplaysAtOnce);
}
