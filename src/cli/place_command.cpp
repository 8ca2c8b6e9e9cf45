// place NAME…|--all [--location …] [--timezone …] [--network …] [--clear]:
// where each device seems to be, saved, and set at once on those running.
#include "chosen_devices.h"
#include "commands.h"
#include "output.h"
#include "place.h"
#include "veltrane_error.h"

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

// Consoles asked at once, as stops are.
constexpr int kConsolesAtOnce = 8;

// Every value is checked before anything is saved; nothing is then.
struct PlaceChange {
    bool clear = false;
    std::optional<Location> location;
    std::optional<QString> time_zone;
    std::optional<Place> network;  // its speed and latency

    explicit PlaceChange(const CommandArguments& run) : clear(run.has("clear")) {
        if (const auto text = run.value("location")) location = parse_location(*text);
        if (const auto text = run.value("timezone")) time_zone = checked_time_zone(*text);
        if (const auto text = run.value("network")) parse_network(*text, network.emplace());
        if (!clear && !location && !time_zone && !network)
            throw UsageError{Cli::tr("Give --location, --timezone, --network or --clear.")};
    }

    Place applied_to(Place place) const {
        if (clear) place = {};
        if (location) place.location = location;
        if (time_zone) place.time_zone = *time_zone;
        if (network) {
            place.speed = network->speed;
            place.latency = network->latency;
        }
        return place;
    }
};

}  // namespace

int place_command(Invocation& run) {
    const QStringList avds = run.sdk.avds();
    const QStringList names = chosen_names(run, run.words, [&] { return avds; });
    const PlaceChange change(run);
    QMap<QString, Place> before;
    for (const QString& name : names)
        if (avds.contains(name)) {
            before.insert(name, run.settings.place(name));
            run.settings.set_place(name, change.applied_to(before.value(name)));
        }
    std::optional<QString> save_failure;
    try {
        if (!before.isEmpty()) run.settings.save();
    } catch (const VeltraneError& error) {
        save_failure = error.message();
    }
    const FleetNow fleet(run.sdk);
    return act_on(
        run, names, Cli::tr("Saving the place of"), Cli::tr("Saved the place of"),
        [&](const QString& name) {
            if (!avds.contains(name)) throw VeltraneError(missing_avd(name));
            if (save_failure) throw VeltraneError(*save_failure);
            const Place place = run.settings.place(name);
            const QString shown = place.empty() ? Cli::tr("none") : place_text(place);
            QString line = Cli::tr("Saved the place of %1: %2.").arg(name, shown);
            const auto running = fleet.running.constFind(name);
            bool applied = false;
            if (running != fleet.running.constEnd()) {
                run.sdk.apply_place(running->serial, name, place);
                applied = true;
                line += QLatin1Char(' ') + Cli::tr("Its location and network are set now.");
                if (place.time_zone != before.value(name).time_zone)
                    line += QLatin1Char(' ') + Cli::tr("Its time zone applies from its next start.");
            }
            return Done{line, Json{{"name", name.toStdString()}, {"place", place_json(place)}, {"applied", applied}}};
        },
        at_once(kConsolesAtOnce));
}

}  // namespace veltrane::cli
