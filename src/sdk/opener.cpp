#include "opener.h"

#include "bulk.h"
#include "driver_settings.h"
#include "emulator_console.h"
#include "launch_records.h"
#include "memory_room.h"
#include "new_devices.h"
#include "parallel.h"
#include "veltrane_error.h"

#include <QSet>

#include <algorithm>

namespace veltrane {

namespace {

void report(const std::function<void(const QString&)>& progress, const QString& text) {
    if (progress) progress(text);
}

QString gigabytes(double megabytes) { return QString::number(megabytes / 1024.0, 'f', 1); }

// Extras' stops that overlap: each waits on its own console.
constexpr int kStopsAtOnce = 8;

}  // namespace

qint64 Opener::ram_mb(const QString& name) const {
    const auto info = inventory_.avd_info(name);
    return info && info->ram_mb ? *info->ram_mb : kDefaultRamMb;
}

std::optional<QString> Opener::memory_shortage(const QString& name, qint64 margin_mb, qint64 taken_mb) const {
    const auto memory = driver_settings().memory_status();
    if (!memory) return std::nullopt;
    const qint64 needed_mb = ram_mb(name);
    const double free_mb = std::max(0.0, double(memory->available_bytes) / double(1 << 20) - double(taken_mb));
    if (memory_covers(free_mb, needed_mb, margin_mb)) return std::nullopt;
    return tr("%1 GB of memory is free and %2 needs %3 GB plus %4 GB to spare.")
        .arg(gigabytes(free_mb), name, gigabytes(double(needed_mb)), gigabytes(double(margin_mb)));
}

Opener::Choice Opener::choose() const {
    Choice choice;
    const QStringList names = inventory_.avds();
    choice.taken = QSet<QString>(names.begin(), names.end());
    QSet<QString> active;
    for (const QString& name : survey_.connected().keys()) active.insert(name);
    for (const QString& name : survey_.launched_names()) active.insert(name);
    for (const QString& name : names) {
        const auto info = inventory_.avd_info(name);
        if (info && info->image_present && info->play_enabled) {
            if (active.contains(name)) choice.open << name;
            else choice.stopped << name;
        } else if (active.contains(name)) {
            continue;
        } else if (!info) {
            choice.skipped << Failure{name, tr("%1 has no readable config.ini.").arg(name)};
        } else if (!info->play_enabled) {
            choice.skipped << Failure{name, tr("%1 is not a Google Play device.").arg(name)};
        } else {
            choice.skipped << Failure{name, tr("%1 needs an Android image that is not installed.").arg(name)};
        }
    }
    return choice;
}

QString Opener::Choice::next() const {
    if (!stopped.isEmpty()) return stopped.first();
    return next_free_name(QStringLiteral("Veltrane"), [&](const QString& candidate) { return taken.contains(candidate); });
}

void Opener::Choice::take(const QString& name) {
    if (stopped.isEmpty()) taken.insert(name);
    else stopped.removeFirst();
}

Opener::Opened Opener::open_count(const OpenRequest& request, const std::function<void(const QString&)>& progress,
                                  const std::function<bool()>& stop_requested) const {
    if (request.target < 1) throw VeltraneError(tr("Choose a positive number of emulators to open."));
    Choice choice = choose();
    Opened opened;
    opened.skipped = choice.skipped;
    const qsizetype already_open = choice.open.size();
    if (already_open < request.target) open_paced(request, choice, opened, progress, stop_requested);
    else if (request.exact && already_open > request.target)
        stop_extras(newest(choice.open, already_open - request.target), request.target, opened, progress);
    opened.total = int(already_open + opened.started.size() - opened.stopped_extras.size());
    return opened;
}

Opener::Plan Opener::plan(const OpenRequest& request) const {
    if (request.target < 1) throw VeltraneError(tr("Choose a positive number of emulators to open."));
    Choice choice = choose();
    Plan plan{.open = choice.open, .to_start = {}, .to_stop = {}};
    for (qsizetype open = choice.open.size(); open < request.target; ++open) {
        const QString name = choice.next();
        choice.take(name);
        plan.to_start << name;
    }
    if (request.exact && choice.open.size() > request.target)
        plan.to_stop = newest(choice.open, choice.open.size() - request.target);
    return plan;
}

QStringList Opener::newest(const QStringList& open, qsizetype count) {
    const LaunchRecordMap records = LaunchRecords().read();
    QStringList names = open;
    // Of two launched in the same millisecond, or neither by this program, the later in the list goes first.
    std::reverse(names.begin(), names.end());
    std::stable_sort(names.begin(), names.end(), [&](const QString& left, const QString& right) {
        return records.value(left).launched_ms > records.value(right).launched_ms;
    });
    return names.first(count);
}

void Opener::stop_extras(const QStringList& names, qint64 target, Opened& opened,
                         const std::function<void(const QString&)>& progress) const {
    const QMap<QString, QString> serials = survey_.connected();
    const LaunchRecordMap records = LaunchRecords().read();
    const auto errors = parallel_map(names, kStopsAtOnce, [&](const QString& name) -> std::optional<QString> {
        // One launched a moment ago that adb does not list yet has its record's port.
        const QString serial = serials.value(name, QStringLiteral("emulator-%1").arg(records.value(name).port));
        try {
            launcher_.stop(serial, name);
            return std::nullopt;
        } catch (const VeltraneError& error) {
            return error.message();
        }
    });
    QStringList running_on;
    for (qsizetype index = 0; index < names.size(); ++index) {
        if (errors[index]) {
            opened.failures << Failure{names[index], *errors[index]};
            running_on << names[index];
            continue;
        }
        opened.stopped_extras << names[index];
        report(progress, tr("Stopped %1: more than %2 were open.").arg(names[index]).arg(target));
    }
    if (running_on.isEmpty()) return;
    opened.stopped = true;
    opened.stop_reason = tr("More than the %1 requested emulators are still open: %2 did not stop.")
                             .arg(QString::number(target), running_on.join(QStringLiteral(", ")));
}

void Opener::open_paced(const OpenRequest& request, Choice& choice, Opened& opened,
                        const std::function<void(const QString&)>& progress, const std::function<bool()>& stop_requested) const {
    const qint64 needed = request.target - choice.open.size();
    bool creatable = false;  // the image and profile checks hold for the whole job
    // Up to request.parallel starts overlap their survival checks; each is
    // told, and counted, in the order the starts began.
    StartPacer pacer(choice.open.size(), request.target, request.memory_margin_mb, request.parallel);
    const auto tell = [&](const StartPacer::Outcome& outcome) {
        if (outcome.error) {
            opened.failures << Failure{outcome.name, *outcome.error};
            return;
        }
        opened.started << outcome.name;
        if (request.started) request.started(outcome.name);
    };
    std::optional<QString> failure;
    try {
        while (opened.started.size() < needed) {
            if (opened.started.size() + pacer.under_way() >= needed) {
                tell(pacer.finish_oldest());
                continue;
            }
            if (stop_requested && stop_requested()) {
                opened.stopped = true;
                break;
            }
            Launcher::free_port();
            const bool create = choice.stopped.isEmpty();
            const QString name = choice.next();
            try {
                if (!pacer.may_begin(*this, name)) {
                    tell(pacer.finish_oldest());
                    continue;
                }
            } catch (const JobStop& stop) {
                opened.stopped = true;
                opened.stop_reason = stop.reason;
                break;
            }
            choice.take(name);
            if (create) {
                if (!creatable) files_.check_creatable(request.image, request.profile);
                creatable = true;
                // A name taken meanwhile by someone else makes avdmanager
                // refuse, which ends the loop with its message.
                files_.create_one(name, request.image, request.profile, progress);
            }
            report(progress,
                   tr("Opening %1 of %2: %3…")
                       .arg(QString::number(opened.started.size() + pacer.under_way() + 1), QString::number(needed), name));
            pacer.begin(*this, name,
                        [this, name, proxy = request.proxies.value(name), options = request.start_options.value(name)] {
                            launcher_.start(name, proxy, options);
                        });
        }
    } catch (const VeltraneError& error) {
        failure = error.message();
    }
    while (pacer.under_way() > 0) tell(pacer.finish_oldest());
    if (failure) {
        opened.stopped = true;
        opened.stop_reason =
            tr("Reached %1 of %2 requested emulators. %3")
                .arg(QString::number(choice.open.size() + opened.started.size()), QString::number(request.target), *failure);
    }
}

}  // namespace veltrane
