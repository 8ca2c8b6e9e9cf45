// What the device page's commands work with, passed to each of them: the
// jobs, the settings, the status line, the devices and their table, and the
// page their boxes are shown over. Also what several commands share: the
// selection checked before acting, and a job over several devices.
#pragma once

#include "base/device_fits.h"
#include "device.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>

class DeviceMonitor;
class QAbstractButton;
class QMessageBox;
class DeviceTableView;
class JobRunner;
class QWidget;
class SettingsSaver;
class StatusLine;

namespace veltrane {
class AndroidSdk;
struct DeviceResult;
class Settings;
struct SdkCaches;
}  // namespace veltrane

struct CommandContext {
    JobRunner& jobs;
    veltrane::Settings& settings;
    SettingsSaver& saver;
    StatusLine& status;
    DeviceMonitor& monitor;
    DeviceTableView& table;
    QWidget& page;

    const QString& sdk_root() const;
    // What the window's SDK handles share from one job to the next.
    const std::shared_ptr<veltrane::SdkCaches>& sdk_caches() const;
    // The selected device, or nothing after telling the user why; one that
    // must run has a serial.
    std::optional<veltrane::Device> chosen_device(bool running);
    // The selected devices, or none after asking the user to select one.
    QList<veltrane::Device> chosen_devices();
    // Asks first; true when the user agreed.
    bool confirmed(const QString& title, const QString& question);
    // New emulators show up at once and again once they are likely online;
    // `select_name` is selected once listed.
    void show_started(const QString& select_name, const QString& text);
    // The same for emulators the user did not pick one by one: their rows
    // are shown, and the user's selection stays.
    void show_opened(const QStringList& names, const QString& text);
    // A whole refresh in a while, once a start is likely seen.
    void refresh_later();

    // Several devices: one job, "Stopping 3 of 12…", a Cancel between two
    // devices, then "Stopped 11 of 12." and a box naming each failure. The
    // devices the rule leaves alone are not acted on; the summary names
    // them with the reason ("Started 2 of 2; 3 were already running: …").
    using DeviceAction = std::function<void(const veltrane::AndroidSdk&, const veltrane::Device&)>;
    // Whether each device's row follows the job: a start or a stop.
    enum class Follow { Nothing, Starts, Stops };
    // Stops run several at once, as a console that does not answer holds its
    // stop for its time limit; so do the others when `at_once` says how many.
    void run_on_devices(const QList<veltrane::Device>& devices, const QString& doing, const QString& done_verb,
                        DeviceAction action, Follow follow = Follow::Nothing, device_fits::Rule rule = nullptr, int at_once = 0);
    // A bulk job's summary: in the warning colour when fewer than the
    // `requested` devices were done.
    void show_summary(const QString& summary, const QList<veltrane::DeviceResult>& results, int requested);
    // Ends at once the emulators of the devices, whose stops failed: only
    // those Veltrane started (the driver checks).
    void force_stop(const QStringList& names);
    // A "Force stop" button in the box, for the devices named.
    static QAbstractButton* offer_force_stop(QMessageBox& box, const QStringList& names);
    // For a device that must run: its serial, else "NAME is not running.".
    static DeviceAction when_running(std::function<void(const veltrane::AndroidSdk&, const QString&)> action);

    Q_DECLARE_TR_FUNCTIONS(CommandContext)

private:
    void ask_for_selection();
};

QStringList names_of(const QList<veltrane::Device>& devices);
// The devices the rule acts on, in their order; `skipped` gets the others.
QList<veltrane::Device> fitting(const QList<veltrane::Device>& devices, device_fits::Rule rule,
                                QList<veltrane::Skipped>* skipped = nullptr);
