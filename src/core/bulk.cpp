#include "bulk.h"

#include "parallel.h"
#include "veltrane_error.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <optional>

namespace veltrane {

namespace {

// Gives the free functions below a tr() with the translation context Bulk.
struct BulkText {
    Q_DECLARE_TR_FUNCTIONS(Bulk)
};

}  // namespace

QList<DeviceResult> for_each_device(const QStringList& names, const std::function<void(const QString&)>& action,
                                    const BulkProgress& progress) {
    QList<DeviceResult> results;
    for (qsizetype index = 0; index < names.size(); ++index) {
        if (index > 0 && progress.stop_requested && progress.stop_requested()) break;
        const QString& name = names[index];
        if (progress.before) progress.before(int(index + 1), int(names.size()), name);
        try {
            action(name);
            results.append({name, true, {}});
        } catch (const JobStop& stop) {
            results.append({name, false, stop.reason, true});
            break;
        } catch (const VeltraneError& error) {
            // Cancel interrupted this device's call: it counts as not reached.
            if (error.interrupted()) break;
            results.append({name, false, error.message()});
        } catch (const std::exception& error) {
            results.append({name, false, QString::fromUtf8(error.what())});
        }
    }
    return results;
}

QList<DeviceResult> for_each_device_at_once(const QStringList& names, const std::function<void(const QString&)>& action,
                                            const BulkProgress& progress, int bound) {
    std::mutex told;
    int begun = 0;
    std::atomic_bool stopped = false;
    const QList<std::optional<DeviceResult>> outcomes = parallel_map(names, bound, [&](const QString& name) {
        {
            std::lock_guard lock(told);
            if (stopped || (begun > 0 && progress.stop_requested && progress.stop_requested())) {
                stopped = true;
                return std::optional<DeviceResult>();
            }
            if (progress.before) progress.before(++begun, int(names.size()), name);
        }
        try {
            action(name);
            return std::optional<DeviceResult>(DeviceResult{name, true, {}});
        } catch (const VeltraneError& error) {
            if (error.interrupted()) return std::optional<DeviceResult>();
            return std::optional<DeviceResult>(DeviceResult{name, false, error.message()});
        } catch (const std::exception& error) {
            return std::optional<DeviceResult>(DeviceResult{name, false, QString::fromUtf8(error.what())});
        }
    });
    QList<DeviceResult> results;
    for (const auto& outcome : outcomes)
        if (outcome) results << *outcome;
    return results;
}

namespace {

// "; 3 were already running: Lab_01, Lab_02, Lab_05" for each reason, in
// the order the devices came.
QString skipped_text(const QList<Skipped>& skipped) {
    QList<SkipReason> reasons;
    for (const Skipped& device : skipped)
        if (!reasons.contains(device.reason)) reasons << device.reason;
    QString text;
    for (const SkipReason& reason : reasons) {
        QStringList names;
        for (const Skipped& device : skipped)
            if (device.reason == reason) names << device.name;
        text += QStringLiteral("; %1 %2: %3")
                    .arg(names.size())
                    .arg(names.size() == 1 ? reason.one : reason.many, names.join(QStringLiteral(", ")));
    }
    return text;
}

}  // namespace

QString bulk_summary(const QString& done_verb, const QList<DeviceResult>& results, int requested, const QList<Skipped>& skipped) {
    const auto done = std::count_if(results.begin(), results.end(), [](const DeviceResult& result) { return result.ok; });
    QString summary =
        BulkText::tr("%1 %2 of %3").arg(done_verb).arg(done).arg(requested) + skipped_text(skipped) + QLatin1Char('.');
    if (!results.isEmpty() && results.last().ended_job) summary += QLatin1Char(' ') + results.last().error;
    else if (results.size() < requested)
        summary += QLatin1Char(' ') + BulkText::tr("Stopped as asked after %1 device(s).").arg(results.size());
    return summary;
}

QStringList failure_lines(const QList<DeviceResult>& results) {
    QStringList lines;
    // The result that ended the job is left out, as bulk_summary already gives its reason.
    for (const DeviceResult& result : results)
        if (!result.ok && !result.ended_job) lines << result.name + QStringLiteral(": ") + result.error;
    return lines;
}

}  // namespace veltrane
