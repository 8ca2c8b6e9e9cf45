// A light handle on one Android SDK folder, the driver's front: the paths
// of its tools and every call of them (SdkTools), with each group of the
// driver's work forwarded to a class of its own.
#pragma once

#include "adb_server.h"
#include "avd_files.h"
#include "device.h"
#include "device_survey.h"
#include "guest_apps.h"
#include "inventory.h"
#include "launcher.h"
#include "opener.h"
#include "paths.h"
#include "refresh_requests.h"
#include "runner.h"
#include "sdk_caches.h"
#include "sdk_environment.h"
#include "sdk_paths.h"
#include "sdk_tools.h"
#include "start_pacer.h"
#include "tool_calls.h"
#include "tool_output.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace veltrane {

class AndroidSdk : public SdkTools, public MemoryCheck {
public:
    // `caches` are those of the program's other handles, kept between its
    // jobs; by default the handle and its copies keep their own.
    explicit AndroidSdk(const QString& root, std::shared_ptr<SdkCaches> caches = std::make_shared<SdkCaches>());
    // A copy shares the original's caches (with the AVD names and protocols
    // learned of the serials) and adb server; its groups work on the copy.
    AndroidSdk(const AndroidSdk& other);
    AndroidSdk& operator=(const AndroidSdk&) = delete;

    using RunningEmulator = DeviceSurvey::RunningEmulator;
    using RunningNames = DeviceSurvey::RunningNames;
    using Restart = Launcher::Restart;
    using OpenRequest = Opener::OpenRequest;
    using Failure = Opener::Failure;
    using Opened = Opener::Opened;
    using OpenPlan = Opener::Plan;

    // What the SDK offers and which AVDs exist (inventory.h).
    QStringList play_images() const { return inventory_.play_images(); }
    QStringList profiles() const { return inventory_.profiles(); }
    QList<DeviceProfile> profile_details() const { return inventory_.profile_details(); }
    QStringList avds() const { return inventory_.avds(); }
    std::optional<AvdInfo> avd_info(const QString& name) const { return inventory_.avd_info(name); }
    static QString avd_ini(const QString& name) { return Inventory::avd_ini(name); }
    static QString avd_folder(const QString& name) { return Inventory::avd_folder(name); }

    // Which emulators run and what each looks like (device_survey.h).
    QMap<QString, RunningEmulator> running_emulators() const { return survey_.running_emulators(); }
    QStringList unanswered() const { return survey_.unanswered(); }
    QMap<QString, QString> connected() const { return survey_.connected(); }
    Device inspect(const QString& name, const QString& serial) const { return survey_.inspect(name, serial); }
    QStringList launched_names() const { return survey_.launched_names(); }
    QList<Device> devices() const { return survey_.devices(); }
    QList<Device> changed_devices(const QStringList& serials, const QStringList& names) const {
        return survey_.changed_devices(serials, names);
    }
    bool is_running(const QString& name) const { return survey_.is_running(name); }
    RunningNames running_now() const { return survey_.running_now(); }

    // Starts, stops and crashes (launcher.h).
    static int free_port() { return Launcher::free_port(); }
    int start(const QString& name, const QString& proxy = QString(), const StartOptions& options = {},
              tool_calls::Boot boot = tool_calls::Boot::Normal, const QString& snapshot = QString()) const {
        return launcher_.start(name, proxy, options, boot, snapshot);
    }
    void stop(const QString& serial, const QString& name = QString()) const { launcher_.stop(serial, name); }
    using PlacePart = Launcher::PlacePart;
    void apply_place(const QString& serial, const QString& name, const Place& place,
                     PlacePart part = PlacePart::Everything) const {
        launcher_.apply_place(serial, name, place, part);
    }
    void force_stop(const QString& name) const { launcher_.force_stop(name); }
    bool forcible(const QString& name) const { return launcher_.forcible(name); }
    Restart restart_crashed(const QString& name, const QString& proxy, const StartOptions& options) const {
        return launcher_.restart_crashed(name, proxy, options);
    }
    void dismiss_crash(const QString& name) const { launcher_.dismiss_crash(name); }

    // Creating, removing, copying and resizing AVDs (avd_files.h).
    void create(const QStringList& names, const QString& image, const QString& profile,
                const std::function<void(const QString&)>& progress = {}) const {
        files_.create(names, image, profile, progress);
    }
    void delete_avd(const QString& name) const { files_.delete_avd(name); }
    void duplicate(const QString& source, const QString& new_name) const { files_.duplicate(source, new_name); }
    void configure(const QString& name, std::optional<int> cores, std::optional<int> ram_mb) const {
        files_.configure(name, cores, ram_mb);
    }

    // Apps on a running emulator (guest_apps.h).
    void install_apk(const QString& serial, const QString& file) const { guest_apps_.install_apk(serial, file); }
    void open_play(const QString& serial, const QString& package = QString()) const { guest_apps_.open_play(serial, package); }
    void launch_app(const QString& serial, const QString& package) const { guest_apps_.launch_app(serial, package); }

    // A target number of Google Play emulators up (opener.h).
    Opened open_count(const OpenRequest& request, const std::function<void(const QString&)>& progress = {},
                      const std::function<bool()>& stop_requested = {}) const {
        return opener_.open_count(request, progress, stop_requested);
    }
    OpenPlan open_plan(const OpenRequest& request) const { return opener_.plan(request); }
    std::optional<QString> memory_shortage(const QString& name, qint64 margin_mb, qint64 taken_mb = 0) const override {
        return opener_.memory_shortage(name, margin_mb, taken_mb);
    }
    qint64 ram_mb(const QString& name) const override { return opener_.ram_mb(name); }

private:
    std::shared_ptr<SdkCaches> caches_;
    // The refresh's queries go to adb's server, which this SDK's adb starts.
    AdbServer server_;

    // Each group works on this handle's tools and state, and on the groups
    // before it.
    Inventory inventory_{*this, caches_->avd_lists, caches_->avd_configs};
    DeviceSurvey survey_{*this, inventory_, server_, caches_->names, caches_->usage};
    Launcher launcher_{*this, inventory_, survey_};
    AvdFiles files_{*this, inventory_, survey_, launcher_};
    GuestApps guest_apps_{*this};
    Opener opener_{inventory_, survey_, files_, launcher_};
};

}  // namespace veltrane
