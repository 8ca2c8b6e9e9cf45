// Commands on the AVDs' files: create, delete, duplicate and config.
#include "chosen_devices.h"
#include "commands.h"
#include "new_devices.h"
#include "output.h"
#include "validators.h"
#include "veltrane_error.h"

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

// "on" or "off", as config takes them.
std::optional<bool> switched_on(const std::optional<QString>& word, const char* option) {
    if (!word) return std::nullopt;
    if (*word == QLatin1String("on")) return true;
    if (*word == QLatin1String("off")) return false;
    throw UsageError{Cli::tr("--%1 takes on or off.").arg(QLatin1String(option))};
}

std::optional<int> whole_number(const std::optional<QString>& text, const char* option) {
    if (!text) return std::nullopt;
    bool number = false;
    const int value = text->toInt(&number);
    if (!number) throw UsageError{Cli::tr("--%1 takes a whole number.").arg(QLatin1String(option))};
    return value;
}

}  // namespace

QString chosen_image(const Invocation& run) {
    const QString image = run.options.value(QStringLiteral("image"));
    return image.isEmpty() ? default_image(run.sdk.play_images()) : image;
}

QString chosen_profile(const Invocation& run) {
    const QString profile = run.options.value(QStringLiteral("profile"));
    return profile.isEmpty() ? default_profile(run.sdk.profiles()) : profile;
}

int create_command(Invocation& run) {
    const QString prefix = run.words[0].trimmed();
    const qint64 count = positive_number(run.words[1], "COUNT");
    QStringList names = numbered_names(prefix, count);
    if (run.has("continue")) {
        const QStringList existing = run.sdk.avds();
        if (std::any_of(names.begin(), names.end(), [&](const QString& name) { return existing.contains(name); }))
            names = continued_names(prefix, count, existing);
    }
    run.sdk.create(names, chosen_image(run), chosen_profile(run), progress);
    if (run.json) print_json({{"created", json_list(names)}});
    else print(Cli::tr("Created %1 AVD(s): %2\n").arg(names.size()).arg(names.join(QStringLiteral(", "))));
    return 0;
}

int delete_command(Invocation& run) {
    const QStringList names = chosen_names(run, run.words, {});
    return act_on(run, names, Cli::tr("Deleting"), Cli::tr("Deleted"), [&](const QString& name) {
        run.sdk.delete_avd(name);
        run.settings.forget(name);
        try {
            run.settings.save();
        } catch (const VeltraneError& error) {
            throw VeltraneError(
                Cli::tr("Deleted %1, but its proxy and start options stay in the settings: %2").arg(name, error.message()));
        }
        return Done{Cli::tr("Deleted %1.").arg(name), Json{{"deleted", name.toStdString()}}};
    });
}

int duplicate_command(Invocation& run) {
    const QString& source = run.words[0];
    const QString& name = run.words[1];
    run.sdk.duplicate(source, name);
    if (run.json) print_json(Json{{"source", source.toStdString()}, {"name", name.toStdString()}});
    else print(Cli::tr("Duplicated %1 as %2.\n").arg(source, name));
    return 0;
}

int config_command(Invocation& run) {
    const QString& name = run.words[0];
    require_avd(run.sdk, name);
    const std::optional<int> cores = whole_number(run.value("cores"), "cores"), ram = whole_number(run.value("ram"), "ram");
    StartOptions options = run.settings.start_options(name);
    if (const auto headless = switched_on(run.value("headless"), "headless")) options.headless = *headless;
    if (const auto restart = switched_on(run.value("restart"), "restart")) options.restart = *restart;
    if (const auto gpu = run.value("gpu")) options.gpu = validate_gpu_mode(*gpu);
    if (const auto boot_animation = switched_on(run.value("boot-anim"), "boot-anim")) options.boot_animation = *boot_animation;
    run.sdk.configure(name, cores, ram);
    if (!(options == run.settings.start_options(name))) {
        run.settings.set_start_options(name, options);
        run.settings.save();
    }
    const auto info = run.sdk.avd_info(name);
    const auto number = [](const std::optional<int>& value) { return value ? QString::number(*value) : QStringLiteral("—"); };
    const QString gpu = options.gpu.isEmpty() ? QStringLiteral("auto") : options.gpu;
    if (run.json) {
        const auto json_number = [](const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); };
        print_json(Json{{"name", name.toStdString()},
                        {"cores", json_number(info ? info->cores : std::nullopt)},
                        {"ram_mb", json_number(info ? info->ram_mb : std::nullopt)},
                        {"headless", options.headless},
                        {"gpu", gpu.toStdString()},
                        {"boot_animation", options.boot_animation},
                        {"restart", run.settings.restarts(name)}});
        return 0;
    }
    const auto on_off = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    print(Cli::tr("%1: %2 CPU core(s), %3 MB RAM, headless %4, GPU %5, boot animation %6, restart after a crash %7\n")
              .arg(name, number(info ? info->cores : std::nullopt), number(info ? info->ram_mb : std::nullopt),
                   on_off(options.headless), gpu, on_off(options.boot_animation), on_off(run.settings.restarts(name))));
    return 0;
}

}  // namespace veltrane::cli
