// Follows the devices into the table's model, without widgets: whole
// refreshes, adb's news from its tracked list, the rows a job concerns, and
// rows that read Stopping until their process is gone. Tells what needs
// acting on (crashes, shared addresses) and starts crashed emulators again
// when the settings say so.
#pragma once

#include "device.h"
#include "start_options.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

class DeviceTableModel;
class JobRunner;
class QTimer;

namespace veltrane {
class DeviceTracker;
class Settings;
struct ListedEmulator;
struct SdkCaches;
}  // namespace veltrane

// A condition the user must act on: its sentence and, for a crash, the
// device and when its exit was noticed (milliseconds since the epoch).
struct DeviceNotice {
    QString text;
    QString crashed;
    qint64 crashed_ms = 0;
};

class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    // Its looks' SDK handles share `caches` with the window's other jobs;
    // a monitor of its own keeps its own.
    DeviceMonitor(JobRunner& jobs, const veltrane::Settings& settings, std::shared_ptr<veltrane::SdkCaches> caches = nullptr,
                  QObject* parent = nullptr);

    DeviceTableModel& model() { return *model_; }
    // Follows the devices of this SDK from now on; adb's list is tracked.
    void set_sdk(const QString& root);
    const QString& sdk_root() const { return sdk_root_; }
    const std::shared_ptr<veltrane::SdkCaches>& sdk_caches() const { return sdk_caches_; }

    // A whole look as a job, skipped while another job runs.
    void refresh();
    // A whole look asked at `asked`: rows a later look has shown keep theirs.
    void show_devices(const QList<veltrane::Device>& devices, qint64 asked);
    // A stop was asked; a device's start or stop ended, its row is asked again.
    void stop_asked(const QString& name);
    void device_done(const QString& name, bool ok);
    // Its stop failed: while its emulator stays up under that serial, the
    // row reads "Not answering" with the reason.
    void stop_failed(const QString& name, const QString& reason);
    // Every listed device's saved start options.
    QMap<QString, veltrane::StartOptions> start_options() const;

    // Every condition the user must act on, in the status line while it
    // holds: crashes, shared addresses and the settings file's problems.
    void show_notices();

signals:
    // Around a whole look's rows replacing the table's.
    void showing_all();
    void shown_all(qsizetype count);
    // Some rows changed in place.
    void rows_shown();
    // What needs acting on now, newest first; empty when nothing does.
    void notices_changed(const QList<DeviceNotice>& notices);
    // A look at a few rows failed; they are asked again soon.
    void look_failed(const QString& error);
    // What restarting crashed emulators did.
    void restarted(const QString& text);
    // A booted device's location could not be set again: the sentence names it.
    void place_failed(const QString& error);

private:
    // adb's list changed: the devices it concerns are refreshed at once.
    void follow_list(const QList<veltrane::ListedEmulator>& emulators);
    // Asks again, beside any job, the rows adb's news or a job concerns and
    // every row that is stopping, until none is left.
    void refresh_rows();
    void show_rows(const QList<veltrane::Device>& devices, qint64 asked);
    // A row the user asked to stop reads Stopping until its process is gone.
    veltrane::Device held(veltrane::Device device);
    // Emulators that exited unexpectedly: told while they stay crashed,
    // started again when the settings say so.
    void notice_crashes();
    void restart_crashed(const QStringList& names);
    // Some images forget their location at boot: a device with one that
    // turned Running is given it again, once per boot.
    void locate_booted();
    // "Duplicate IP or MAC observed. … Lab_01, Lab_02 share the IP 10.0.2.16."
    static QString shared_addresses_sentence(const QList<veltrane::Device>& devices);

    JobRunner& jobs_;
    const veltrane::Settings& settings_;
    QString sdk_root_;
    std::shared_ptr<veltrane::SdkCaches> sdk_caches_;
    DeviceTableModel* model_;
    veltrane::DeviceTracker* tracker_ = nullptr;
    QTimer* changed_timer_;
    QList<std::pair<QString, DeviceNotice>>
        notices_;  // shown, newest first: a crashed AVD's name (empty for shared addresses), its notice
    std::optional<QMap<QString, bool>> listed_;              // serial: online, as adb last listed them
    QSet<QString> changed_serials_;                          // waiting for a refresh of their own
    QSet<QString> rows_due_;                                 // names a job's news concerns, waiting likewise
    QSet<QString> stopping_;                                 // names whose stop the user asked
    QMap<QString, std::pair<QString, QString>> unanswered_;  // name: serial and reason of a stop that failed
    QHash<QString, qint64> row_asked_;                       // by name: when the look that last showed the row was asked
    std::optional<QSet<QString>> running_;                   // names Running at the last look; none before the first
};

// A monotonic clock's milliseconds, to order the looks at the devices.
qint64 steady_ms();
