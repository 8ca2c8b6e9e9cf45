#include "commands/place_commands.h"

#include "android_sdk.h"
#include "base/checked_sdk.h"
#include "base/job_runner.h"
#include "base/settings_saver.h"
#include "base/status_line.h"
#include "bulk.h"
#include "commands/command_context.h"
#include "devices/device_monitor.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "dialogs/place_list_dialog.h"
#include "settings.h"

#include <QMessageBox>

using veltrane::AndroidSdk;
using veltrane::Device;
using veltrane::DeviceResult;
using veltrane::Place;

namespace {

// Consoles asked at once: each waits on its own emulator.
constexpr int kConsolesAtOnce = 8;

// A running device and the place it takes now.
struct LivePlace {
    QString name, serial;
    Place place;
};

}  // namespace

void PlaceCommands::show_places() {
    DeviceTableModel& model = ctx_.monitor.model();
    QMap<QString, Place> places;
    for (const QString& name : model.names()) places.insert(name, ctx_.settings.place(name));
    const bool had_places = model.has_places();
    model.set_places(places);
    if (!had_places && model.has_places()) ctx_.table.show_column(DeviceTableModel::Place);
}

void PlaceCommands::assign_places() {
    const QList<Device> devices = ctx_.chosen_devices();
    if (devices.isEmpty()) return;
    PlaceListDialog dialog(int(devices.size()), &ctx_.page);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog takes only a good line for every device.
    const QList<Place> places = dialog.places();
    QList<LivePlace> live;
    QStringList new_zones;  // running devices whose time zone waits for their next start
    for (qsizetype index = 0; index < devices.size(); ++index) {
        const Device& device = devices[index];
        if (device.running()) {
            live.append({device.name, device.serial, places[index]});
            if (ctx_.settings.place(device.name).time_zone != places[index].time_zone) new_zones << device.name;
        }
        ctx_.settings.set_place(device.name, places[index]);
    }
    const QString saved = tr("Saved the places of %1 device(s).").arg(devices.size());
    ctx_.saver.save([this, live, new_zones, saved] {
        show_places();
        if (live.isEmpty()) {
            ctx_.status.show(saved + QLatin1Char(' ') + tr("Each takes its place at its next start."));
            return;
        }
        ctx_.jobs.command(
            tr("Setting the location and network of %1 running device(s)…").arg(live.size()),
            [root = ctx_.sdk_root(), caches = ctx_.sdk_caches(), live,
             report = ctx_.jobs.status_reporter()](const StopRequest& stop) {
                const AndroidSdk sdk = checked_sdk(root, caches);
                QStringList names;
                for (const LivePlace& device : live) names << device.name;
                veltrane::BulkProgress progress;
                progress.before = [&](int number, int count, const QString&) {
                    report(tr("Setting the location and network of %1 of %2…").arg(number).arg(count));
                };
                progress.stop_requested = [stop] { return stop.requested(); };
                return veltrane::for_each_device_at_once(
                    names,
                    [&](const QString& name) {
                        const auto device =
                            std::find_if(live.begin(), live.end(), [&](const LivePlace& each) { return each.name == name; });
                        sdk.apply_place(device->serial, device->name, device->place);
                    },
                    progress, kConsolesAtOnce);
            },
            [this, saved, new_zones, count = int(live.size())](const QList<DeviceResult>& results) {
                QString summary =
                    saved + QLatin1Char(' ') + veltrane::bulk_summary(tr("Set the location and network of"), results, count);
                if (!new_zones.isEmpty())
                    summary +=
                        QLatin1Char(' ') +
                        tr("The new time zone of %1 applies from the next start.").arg(new_zones.join(QStringLiteral(", ")));
                ctx_.show_summary(summary, results, count);
                const QStringList failures = veltrane::failure_lines(results);
                if (!failures.isEmpty())
                    QMessageBox::warning(&ctx_.page, tr("Veltrane"),
                                         summary + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')));
            });
    });
}
