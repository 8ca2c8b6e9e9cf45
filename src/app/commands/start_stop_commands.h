// Emulators started and stopped: "Open this many", Start (a cold boot, a
// wipe), Stop, Stop all, and a crash dismissed.
#pragma once

#include "device.h"
#include "tool_calls.h"

#include <QCoreApplication>

#include <optional>

struct CommandContext;
class CreateDialog;
class QLineEdit;

class StartStopCommands {
    Q_DECLARE_TR_FUNCTIONS(StartStopCommands)
public:
    // The field holds the target of "Open this many"; the dialog the image
    // and profile of devices created to be opened.
    StartStopCommands(CommandContext& context, QLineEdit& open_count_field, CreateDialog& dialog)
        : ctx_(context), open_count_field_(open_count_field), dialog_(dialog) {}

    void open_many();
    // Saves the target of "Open this many" when it changed.
    void keep_open_count(qint64 count);
    void start_device();
    // Every selected device, started as `boot` says.
    void start_selected(veltrane::tool_calls::Boot boot);
    void start_devices(const QList<veltrane::Device>& devices, veltrane::tool_calls::Boot boot);
    // Asks first, then starts the selected devices afresh.
    void wipe_data();
    void stop_device();
    void stop_all();
    // The selected devices' crashes, or those of the devices named.
    void dismiss_crashes();
    void dismiss_crashes(const QStringList& names);

private:
    // Whether to open, and with the memory check skipped; nothing when the
    // user cancelled.
    std::optional<bool> confirm_open(qint64 target);
    // The device's image is missing: a new Google Play device instead, or the image installed.
    void offer_missing_image(const veltrane::AvdInfo& info);
    void create_and_start_play_device();

    CommandContext& ctx_;
    QLineEdit& open_count_field_;
    CreateDialog& dialog_;
};
