#include "commands/replay_commands.h"

#include "android_sdk.h"
#include "base/device_fits.h"
#include "commands/command_context.h"
#include "device_control.h"
#include "input_steps.h"
#include "veltrane_error.h"

#include <QFileDialog>
#include <QMessageBox>

using veltrane::Device;
using veltrane::InputStep;

namespace {

// Devices replaying at once: each waits on its own emulator.
constexpr int kReplaysAtOnce = 20;

}  // namespace

void ReplayCommands::replay() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    const QString file =
        QFileDialog::getOpenFileName(&ctx_.page, tr("Replay a recording"), QString(), tr("Recordings (*.jsonl);;All files (*)"));
    if (file.isEmpty()) return;
    QList<InputStep> steps;
    try {
        steps = veltrane::read_recording(file);
    } catch (const veltrane::VeltraneError& error) {
        QMessageBox::warning(&ctx_.page, tr("Veltrane"), error.message());
        return;
    }
    ctx_.run_on_devices(
        devices, tr("Replaying on"), tr("Replayed on"),
        [steps](const veltrane::AndroidSdk& sdk, const Device& device) {
            veltrane::DeviceControl control(sdk, device.name, device.serial);
            control.play(steps);
        },
        CommandContext::Follow::Nothing, device_fits::running, kReplaysAtOnce);
}
