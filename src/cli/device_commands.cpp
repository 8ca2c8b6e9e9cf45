// Commands on one device or many: start, stop, play, launch, proxy,
// install, delete, duplicate and config.
#include "bulk.h"
#include "cli.h"
#include "start_pacer.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

bool several(const Invocation& run, const QStringList& names) { return run.flags.all || names.size() > 1; }

// AVDs of the SDK whose emulator adb lists or this program started.
QSet<QString> running_names(const AndroidSdk& sdk) {
    QSet<QString> running;
    for (const QString& name : sdk.connected().keys()) running.insert(name);
    for (const QString& name : sdk.launched_names()) running.insert(name);
    return running;
}

// Emulators of the SDK that adb lists online.
QStringList online_names(const AndroidSdk& sdk) {
    QStringList names;
    const QStringList avds = sdk.avds();
    const auto running = sdk.running_emulators();
    for (auto it = running.begin(); it != running.end(); ++it)
        if (it->online && avds.contains(it.key())) names << it.key();
    return names;
}

void require_avd(const AndroidSdk& sdk, const QString& name) {
    if (!sdk.avds().contains(name)) throw VeltraneError(missing_avd(name));
}

// "on" or "off", as config takes them.
bool switched_on(const QString& word, const char* option) {
    if (word == QLatin1String("on")) return true;
    if (word == QLatin1String("off")) return false;
    throw UsageError{Cli::tr("--%1 takes on or off.").arg(QLatin1String(option))};
}

}  // namespace

QString missing_avd(const QString& name) { return Cli::tr("AVD does not exist: ") + name; }

QStringList chosen_names(const Invocation& run, const QStringList& words, const std::function<QStringList()>& all) {
    if (run.flags.all) {
        if (!words.isEmpty()) throw UsageError{Cli::tr("Give either names or --all.")};
        return all();
    }
    if (words.isEmpty()) throw UsageError{Cli::tr("Give at least one AVD name, or --all.")};
    QSet<QString> seen;
    for (const QString& name : words)
        if (seen.contains(name)) throw UsageError{Cli::tr("%1 is given twice.").arg(name)};
        else seen.insert(name);
    return words;
}

int act_on(const Invocation& run, const QStringList& names, const QString& doing, const QString& done_verb,
           const std::function<Done(const QString&)>& action) {
    if (!several(run, names)) {
        Done done;
        try {
            done = action(names.value(0));
        } catch (const JobStop& stop) {
            throw VeltraneError(stop.reason);
        }
        if (run.json) print_json(done.json);
        else print(done.line + QLatin1Char('\n'));
        return 0;
    }
    BulkProgress bulk;
    bulk.before = [&](int number, int count, const QString& name) {
        progress(Cli::tr("%1 %2 of %3: %4…").arg(doing).arg(number).arg(count).arg(name));
    };
    const QList<DeviceResult> results = for_each_device(names, [&](const QString& name) {
        const Done done = action(name);
        if (!run.json) print(done.line + QLatin1Char('\n'));
    }, bulk);
    if (run.json) {
        Json array = Json::array();
        for (const DeviceResult& result : results) {
            Json object{{"name", result.name.toStdString()}, {"ok", result.ok}};
            object["error"] = result.ok ? Json(nullptr) : Json(result.error.toStdString());
            array.push_back(object);
        }
        print_json(array);
    } else {
        for (const QString& line : failure_lines(results)) std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stderr);
        print(bulk_summary(done_verb, results, int(names.size())) + QLatin1Char('\n'));
    }
    const bool all_done = std::all_of(results.begin(), results.end(), [](const DeviceResult& result) { return result.ok; });
    return all_done ? 0 : 1;
}

QString serial_of(const AndroidSdk& sdk, const QString& name, bool guest) {
    require_avd(sdk, name);
    const auto running = sdk.running_emulators();
    const auto found = running.constFind(name);
    if (found == running.constEnd()) throw VeltraneError(Cli::tr("Start %1 first.").arg(name));
    if (guest && !found->online)
        throw VeltraneError(Cli::tr("%1 is still starting. Try again once Android has connected to adb.").arg(name));
    return found->serial;
}

int start_command(Invocation& run) {
    if (run.flags.cold && run.flags.wipe) throw UsageError{Cli::tr("Choose --cold or --wipe, not both.")};
    const tool_calls::Boot boot = run.flags.wipe   ? tool_calls::Boot::WipeData
                                  : run.flags.cold ? tool_calls::Boot::Cold
                                                   : tool_calls::Boot::Normal;
    const QStringList names = chosen_names(run, run.words, [&] {
        // Every stopped AVD whose image is installed.
        const QSet<QString> running = running_names(run.sdk);
        QStringList stopped;
        for (const QString& name : run.sdk.avds()) {
            const auto info = run.sdk.avd_info(name);
            if (info && info->image_present && !running.contains(name)) stopped << name;
        }
        return stopped;
    });
    if (!several(run, names)) progress(Cli::tr("Starting %1…").arg(names[0]));
    StartPacer pacer(0, names.size(), memory_margin(run));
    QStringList started;
    const int code = act_on(run, names, Cli::tr("Starting"), Cli::tr("Started"), [&](const QString& name) {
        StartOptions options = run.settings.start_options(name);
        if (run.flags.headless) options.headless = true;
        int port = 0;
        pacer.start(run.sdk, name, [&] { port = run.sdk.start(name, run.settings.proxy(name), options, boot); });
        started << name;
        return Done{Cli::tr("Launched %1 on emulator-%2. Waiting for Android to boot…").arg(name).arg(port),
                    Json{{"name", name.toStdString()}, {"port", port}}};
    });
    if (!run.flags.wait || started.isEmpty()) return code;
    return std::max(code, wait_for_boot(run, started));
}

std::optional<qint64> memory_margin(const Invocation& run) {
    if (run.flags.ignore_memory) return std::nullopt;
    return run.settings.memory_margin_mb();
}

int stop_command(Invocation& run) {
    const QStringList names = chosen_names(run, run.words, [&] {
        QStringList running;
        const QStringList avds = run.sdk.avds();
        for (const QString& name : run.sdk.connected().keys())
            if (avds.contains(name)) running << name;
        return running;
    });
    return act_on(run, names, Cli::tr("Stopping"), Cli::tr("Stopped"), [&](const QString& name) {
        run.sdk.stop(serial_of(run.sdk, name, false));
        return Done{Cli::tr("Stopped %1.").arg(name), Json{{"stopped", name.toStdString()}}};
    });
}

// The last word is the package unless it names an AVD of the SDK.
int play_command(Invocation& run) {
    QStringList words = run.words;
    QString package;
    const QStringList avds = run.sdk.avds();
    if (!words.isEmpty() && (run.flags.all || (words.size() > 1 && !avds.contains(words.last())))) package = words.takeLast().trimmed();
    const QStringList names = chosen_names(run, words, [&] { return online_names(run.sdk); });
    return act_on(run, names, Cli::tr("Opening Google Play on"), Cli::tr("Opened Google Play on"), [&](const QString& name) {
        run.sdk.open_play(serial_of(run.sdk, name), package);
        return Done{Cli::tr("Google Play opened on %1").arg(name), Json{{"opened", name.toStdString()}}};
    });
}

int launch_command(Invocation& run) {
    QStringList words = run.words;
    if (words.isEmpty()) throw UsageError{Cli::tr("Give the package to launch.")};
    const QString package = words.takeLast().trimmed();
    const QStringList names = chosen_names(run, words, [&] { return online_names(run.sdk); });
    return act_on(run, names, Cli::tr("Launching on"), Cli::tr("Launched on"), [&](const QString& name) {
        run.sdk.launch_app(serial_of(run.sdk, name), package);
        return Done{Cli::tr("Launched %1 on %2").arg(package, name),
                    Json{{"launched", package.toStdString()}, {"name", name.toStdString()}}};
    });
}

// proxy NAME… HOST:PORT sets; proxy --clear NAME…|--all and proxy NAME clear.
// Saving needs no adb: the proxies are saved first, and only then is it
// asked, briefly, which of the devices run.
int proxy_command(Invocation& run) {
    if (run.flags.check) return proxy_check_command(run);
    QStringList words = run.words;
    QString value;
    const QStringList avds = run.sdk.avds();
    if (!run.flags.clear && words.size() > 1) {
        if (avds.contains(words.last())) throw UsageError{Cli::tr("Give the proxy as HOST:PORT after the names, or --clear.")};
        value = words.takeLast();
    }
    if (!run.flags.clear && run.flags.all) throw UsageError{Cli::tr("--all clears proxies only, with --clear.")};
    const QStringList names = chosen_names(run, words, [&] { return avds; });
    // Checked before anything is saved.
    const QString proxy = validate_proxy(value);
    bool any = false;
    for (const QString& name : names)
        if (avds.contains(name)) {
            run.settings.set_proxy(name, proxy);
            any = true;
        }
    std::optional<QString> save_failure;
    try {
        if (any) run.settings.save();
    } catch (const VeltraneError& error) {
        save_failure = error.message();
    }
    std::optional<AndroidSdk::RunningNames> running;
    return act_on(run, names, Cli::tr("Saving the proxy of"), Cli::tr("Saved the proxy of"), [&](const QString& name) {
        if (!avds.contains(name)) throw VeltraneError(missing_avd(name));
        if (save_failure) throw VeltraneError(*save_failure);
        QString line;
        if (proxy.isEmpty()) {
            line = Cli::tr("Proxy cleared for %1.").arg(name);
        } else {
            if (!running) running = run.sdk.running_now();
            if (running->names.contains(name)) line = Cli::tr("Proxy saved for %1. Restart this emulator to apply it.").arg(name);
            else if (running->complete) line = Cli::tr("Proxy saved for %1. It applies from its next start.").arg(name);
            else line = Cli::tr("Proxy saved for %1. If its emulator is running, restart it to apply the proxy.").arg(name);
        }
        return Done{line, Json{{"name", name.toStdString()}, {"proxy", proxy.toStdString()}}};
    });
}

int install_command(Invocation& run) {
    QStringList words = run.words;
    if (words.isEmpty()) throw UsageError{Cli::tr("Give the APK file to install.")};
    const QString file = words.takeFirst();
    if (!QFileInfo(file).isFile()) throw VeltraneError(Cli::tr("APK not found: %1").arg(file));
    const QStringList names = chosen_names(run, words, [&] { return online_names(run.sdk); });
    return act_on(run, names, Cli::tr("Installing on"), Cli::tr("Installed on"), [&](const QString& name) {
        run.sdk.install_apk(serial_of(run.sdk, name), file);
        return Done{Cli::tr("Installed %1 on %2.").arg(QFileInfo(file).fileName(), name),
                    Json{{"installed", file.toStdString()}, {"name", name.toStdString()}}};
    });
}

int delete_command(Invocation& run) {
    if (run.flags.all) throw UsageError{Cli::tr("delete takes names, not --all.")};
    const QStringList names = chosen_names(run, run.words, {});
    return act_on(run, names, Cli::tr("Deleting"), Cli::tr("Deleted"), [&](const QString& name) {
        run.sdk.delete_avd(name);
        run.settings.forget(name);
        try {
            run.settings.save();
        } catch (const VeltraneError& error) {
            throw VeltraneError(Cli::tr("Deleted %1, but its proxy and start options stay in the settings: %2").arg(name, error.message()));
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

// config NAME [--cores N] [--ram MB] [--headless on|off] [--gpu MODE] [--boot-anim on|off] [--restart on|off]
int config_command(Invocation& run) {
    const Flags& flags = run.flags;
    // --headless and --restart are switches of start and watch, so their
    // on|off arrive as words, in the order the switches were given.
    QStringList switches;
    for (const QString& argument : QCoreApplication::arguments())
        if ((argument == QLatin1String("--headless") && flags.headless) ||
            (argument == QLatin1String("--restart") && flags.restart))
            switches << argument.mid(2);
    if (run.words.size() != 1 + switches.size()) throw UsageError{Cli::tr("Wrong number of arguments for config.")};
    const QString& name = run.words[0];
    require_avd(run.sdk, name);
    const auto whole = [](const std::optional<QString>& text, const char* option) -> std::optional<int> {
        if (!text) return std::nullopt;
        bool number = false;
        const int value = text->toInt(&number);
        if (!number) throw UsageError{Cli::tr("--%1 takes a whole number.").arg(QLatin1String(option))};
        return value;
    };
    const std::optional<int> cores = whole(flags.cores, "cores"), ram = whole(flags.ram, "ram");
    StartOptions options = run.settings.start_options(name);
    for (qsizetype index = 0; index < switches.size(); ++index) {
        const bool on = switched_on(run.words[index + 1], qPrintable(switches[index]));
        if (switches[index] == QLatin1String("headless")) options.headless = on;
        else options.restart = on;
    }
    if (flags.gpu) options.gpu = validate_gpu_mode(*flags.gpu);
    if (flags.boot_animation) options.boot_animation = switched_on(*flags.boot_animation, "boot-anim");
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
