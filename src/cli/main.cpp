// veltrane-cli: the driver of the window, for people who script their fleet.
#include "cli.h"
#include "find_sdk.h"
#include "fleet_rules.h"
#include "install_android.h"
#include "system.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QCommandLineParser>

#include <cstdio>
#include <map>

using namespace veltrane;
using namespace veltrane::cli;

namespace {

const char* const USAGE = QT_TRANSLATE_NOOP("Cli", R"(Usage: veltrane-cli [--sdk DIR] [--json] COMMAND

Commands:
  images                          installed Google Play system images, newest first
  profiles                        phone profiles known to avdmanager
  avds                            virtual devices of the SDK
  devices                         every virtual device: state, serial, private IP, Wi-Fi MAC, proxy (and, in JSON, Android level and Play)
  create PREFIX COUNT [--continue]  create PREFIX_01 … PREFIX_COUNT; --continue numbers on after existing ones
  open N [--wait] [--ignore-memory]  have N Google Play emulators open, starting stopped ones first, creating more if needed
  start NAME…|--all [--cold] [--wipe] [--headless] [--wait] [--ignore-memory]  start devices with their proxies and start options (--all: every stopped one)
  wait NAME…|--all [--timeout SECONDS]  return once the devices have booted (--all: every one starting or running)
  stop NAME…|--all                stop running emulators (--all: every one of the SDK)
  play NAME…|--all [PACKAGE]      open the Play Store, or an app's Play listing, on running emulators
  launch NAME…|--all PACKAGE      launch an installed app on running emulators
  proxy NAME… HOST:PORT           save the proxy devices start with; proxy NAME, or --clear NAME…|--all, clears it
  proxy --check NAME…|--all [--target HOST:PORT] [--timeout SECONDS]  ask each device's saved proxy (--all: every one saved) to reach the target (default: the settings' proxy_check_target, else play.googleapis.com:443), 16 at a time, each within 8 s unless --timeout says otherwise
  install FILE NAME…|--all        install an APK on running emulators
  delete NAME…                    delete stopped devices, their saved proxies and start options (their logs stay)
  duplicate SOURCE NEW            copy a stopped device under a new name
  config NAME [--cores N] [--ram MB] [--headless on|off] [--gpu MODE] [--boot-anim on|off] [--restart on|off]  show or change hardware and start options
  watch [--restart]               report emulators that start, stop or crash until interrupted; --restart starts crashed ones again
  logs NAME [--follow] [--lines N]  the end of a device's emulator log (N up to 100000, default 50); --follow keeps printing what it adds
  setup --accept-licenses         install a private Android SDK, as the window's one-time setup does

NAME… is one or more AVD names; --all picks every device the command fits.

Options:
  --sdk DIR      the Android SDK folder (default: Veltrane's saved folder, else the first one found)
  --image ID     system image for create and open (default: the newest Google Play image)
  --profile ID   phone profile for create and open (default: the first pixel_ profile)
  --json         print JSON instead of text; a command on several devices prints one object per device; watch prints a line per event
  --wait         after starting, wait until the devices have booted (as wait does)
  --ignore-memory  start even when the free memory does not cover the device's RAM plus the margin to spare
  --accept-licenses  you have read and agree to the Android SDK license terms (setup)
  --help         show this help
  --version      show the version

Exit codes: 0 done, 1 failed (for several devices: any of them), 2 wrong usage.
)");

int usage_error(const QString& message) {
    std::fputs(qUtf8Printable(message + QStringLiteral("\n\n")), stderr);
    std::fputs(qUtf8Printable(Cli::tr(USAGE)), stderr);
    return 2;
}

QString sdk_folder(const QString& given, const Settings& settings) {
    if (!given.isEmpty()) return given;
    const QString saved = settings.sdk().trimmed();
    if (!saved.isEmpty()) return saved;
    if (auto found = find_sdk()) return *found;
    throw VeltraneError(Cli::tr("No Android SDK was found. Pass --sdk DIR, or set one up in Veltrane first."));
}

qint64 positive_number(const QString& text, const char* what) {
    bool whole = false;
    const qint64 value = text.toLongLong(&whole);
    if (!whole || value < 1) throw UsageError{Cli::tr("%1 must be a positive whole number.").arg(QLatin1String(what))};
    return value;
}

QString chosen_image(const Invocation& run) { return run.image.isEmpty() ? default_image(run.sdk.play_images()) : run.image; }

QString chosen_profile(const Invocation& run) {
    return run.profile.isEmpty() ? default_profile(run.sdk.profiles()) : run.profile;
}

int create_command(Invocation& run) {
    const QString prefix = run.words[0].trimmed();
    const qint64 count = positive_number(run.words[1], "COUNT");
    QStringList names = numbered_names(prefix, count);
    if (run.flags.continue_numbering) {
        const QStringList existing = run.sdk.avds();
        if (std::any_of(names.begin(), names.end(), [&](const QString& name) { return existing.contains(name); }))
            names = continued_names(prefix, count, existing);
    }
    run.sdk.create(names, chosen_image(run), chosen_profile(run), progress);
    if (run.json) print_json({{"created", json_list(names)}});
    else print(Cli::tr("Created %1 AVD(s): %2\n").arg(names.size()).arg(names.join(QStringLiteral(", "))));
    return 0;
}

int open_command(Invocation& run) {
    AndroidSdk::OpenRequest request;
    request.target = positive_number(run.words[0], "N");
    request.image = chosen_image(run);
    request.profile = chosen_profile(run);
    request.proxies = run.settings.proxies();
    for (const QString& name : run.sdk.avds()) request.start_options.insert(name, run.settings.start_options(name));
    request.memory_margin_mb = memory_margin(run);
    const auto opened = run.sdk.open_count(request, progress);
    if (!opened.started.isEmpty() || opened.stopped)
        for (const auto& skip : opened.skipped) std::fputs(qUtf8Printable(Cli::tr("Skipped: %1\n").arg(skip.message)), stderr);
    for (const auto& failure : opened.failures)
        std::fputs(qUtf8Printable(failure.name + QStringLiteral(": ") + failure.message + QLatin1Char('\n')), stderr);
    if (run.json) {
        const auto named = [](const QList<AndroidSdk::Failure>& list, const char* key) {
            nlohmann::ordered_json array = nlohmann::ordered_json::array();
            for (const auto& entry : list) array.push_back({{"name", entry.name.toStdString()}, {key, entry.message.toStdString()}});
            return array;
        };
        print_json({{"started", json_list(opened.started)},
                    {"total", opened.total},
                    {"failed", named(opened.failures, "error")},
                    {"skipped", named(opened.skipped, "reason")},
                    {"stopped", opened.stop_reason.isEmpty() ? nlohmann::ordered_json(nullptr)
                                                             : nlohmann::ordered_json(opened.stop_reason.toStdString())}});
    } else if (opened.started.isEmpty() && opened.stop_reason.isEmpty()) {
        print(Cli::tr("Already have %1 Google Play emulator(s) open.\n").arg(opened.total));
    } else {
        if (!opened.started.isEmpty())
            print(Cli::tr("Opened %1 device(s): %2. %3 Google Play emulator(s) are starting or running.\n")
                      .arg(opened.started.size())
                      .arg(opened.started.join(QStringLiteral(", ")))
                      .arg(opened.total));
        if (!opened.stop_reason.isEmpty()) std::fputs(qUtf8Printable(opened.stop_reason + QLatin1Char('\n')), stderr);
    }
    const int code = opened.stop_reason.isEmpty() ? 0 : 1;
    if (!run.flags.wait || opened.started.isEmpty()) return code;
    return std::max(code, wait_for_boot(run, opened.started));
}

// One line of progress: redrawn in place on a terminal, plain lines otherwise.
class SetupLine {
public:
    void operator()(const SetupProgress& progress) {
        const auto done = progress.percent_done();
        const QString line =
            progress.item + QStringLiteral(": ") + progress.detail + (done ? QStringLiteral(" %1%").arg(*done) : QString());
        if (terminal_)
            std::fputs(qUtf8Printable(QLatin1Char('\r') + line.leftJustified(std::max(width_, line.size()))), stderr);
        else
            std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stderr);
        width_ = line.size();
        std::fflush(stderr);
    }
    ~SetupLine() {
        if (width_ > 0 && terminal_) std::fputs("\n", stderr);
    }

private:
    const bool terminal_ = platform::standard_error_is_terminal();
    qsizetype width_ = 0;
};

int setup_command(bool accepted, bool json) {
    if (!accepted) {
        print(Cli::tr("Setup installs Android SDK packages under the Android SDK license terms:\n  %1\n"
                             "Read them, then run: veltrane-cli setup --accept-licenses\n")
                  .arg(QString::fromUtf8(ANDROID_TERMS)));
        return 2;
    }
    InstalledSdk installed;
    {
        SetupLine line;
        installed = install_android(std::ref(line));
    }
    if (json) print_json({{"sdk", installed.sdk.toStdString()}, {"note", installed.note.toStdString()}});
    else print(Cli::tr("The Android SDK is installed in %1.\n").arg(installed.sdk));
    if (!installed.note.isEmpty()) std::fputs(qUtf8Printable(installed.note + QLatin1Char('\n')), stderr);
    return 0;
}

struct Command {
    qsizetype fewest, most;  // words after the command's name; -1: no limit
    qsizetype fewest_with_all;  // when --all stands for the names
    int (*run)(Invocation&);
};

int devices_command(Invocation& run) {
    const QList<Device> devices = run.sdk.devices();
    print_devices(devices, run.settings, run.json);
    warn_about_duplicates(devices);
    // Emulators adb lists whose AVD could not be learned are in no row.
    for (const QString& note : run.sdk.unanswered()) progress(note);
    return 0;
}

const std::map<QString, Command>& commands() {
    static const std::map<QString, Command> table{
        {"images", {0, 0, 0, [](Invocation& run) { print_list(run.sdk.play_images(), run.json); return 0; }}},
        {"profiles", {0, 0, 0, [](Invocation& run) { print_list(run.sdk.profiles(), run.json); return 0; }}},
        {"avds", {0, 0, 0, [](Invocation& run) { print_list(run.sdk.avds(), run.json); return 0; }}},
        {"devices", {0, 0, 0, devices_command}},
        {"create", {2, 2, 2, create_command}},
        {"open", {1, 1, 1, open_command}},
        {"start", {1, -1, 0, start_command}},
        {"stop", {1, -1, 0, stop_command}},
        {"proxy", {1, -1, 0, proxy_command}},
        {"play", {1, -1, 0, play_command}},
        {"launch", {2, -1, 1, launch_command}},
        {"install", {2, -1, 1, install_command}},
        {"delete", {1, -1, 1, delete_command}},
        {"duplicate", {2, 2, 2, duplicate_command}},
        {"config", {1, 3, 1, config_command}},
        {"wait", {1, -1, 0, wait_command}},
        {"watch", {0, 0, 0, watch_command}},
        {"logs", {1, 1, 1, logs_command}},
    };
    return table;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltrane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTRANE_VERSION));
    QCommandLineParser parser;
    const QCommandLineOption sdk_option(QStringLiteral("sdk"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption image_option(QStringLiteral("image"), QString(), QStringLiteral("ID"));
    const QCommandLineOption profile_option(QStringLiteral("profile"), QString(), QStringLiteral("ID"));
    const QCommandLineOption json_option(QStringLiteral("json"));
    const QCommandLineOption accept_option(QStringLiteral("accept-licenses"));
    const QCommandLineOption help_option(QStringLiteral("help"));
    const QCommandLineOption version_option(QStringLiteral("version"));
    const QCommandLineOption all_option(QStringLiteral("all")), cold_option(QStringLiteral("cold")),
        wipe_option(QStringLiteral("wipe")), headless_option(QStringLiteral("headless")), clear_option(QStringLiteral("clear")),
        continue_option(QStringLiteral("continue")), wait_option(QStringLiteral("wait")),
        ignore_memory_option(QStringLiteral("ignore-memory")), follow_option(QStringLiteral("follow")),
        restart_option(QStringLiteral("restart")), check_option(QStringLiteral("check"));
    const QCommandLineOption cores_option(QStringLiteral("cores"), QString(), QStringLiteral("N")),
        ram_option(QStringLiteral("ram"), QString(), QStringLiteral("MB")),
        gpu_option(QStringLiteral("gpu"), QString(), QStringLiteral("MODE")),
        boot_animation_option(QStringLiteral("boot-anim"), QString(), QStringLiteral("on|off")),
        timeout_option(QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS")),
        lines_option(QStringLiteral("lines"), QString(), QStringLiteral("N")),
        target_option(QStringLiteral("target"), QString(), QStringLiteral("HOST:PORT"));
    parser.addOptions({sdk_option, image_option, profile_option, json_option, accept_option, help_option, version_option,
                       all_option, cold_option, wipe_option, headless_option, clear_option, continue_option, cores_option,
                       ram_option, gpu_option, boot_animation_option, wait_option, ignore_memory_option, follow_option,
                       restart_option, timeout_option, lines_option, check_option, target_option});
    if (!parser.parse(app.arguments())) return usage_error(parser.errorText());
    if (parser.isSet(help_option)) {
        print(Cli::tr(USAGE));
        return 0;
    }
    if (parser.isSet(version_option)) {
        print(QStringLiteral("veltrane-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty()) return usage_error(Cli::tr("No command given."));
    // Setup runs before there is an SDK to open, so it stands outside the table.
    const bool setup = words[0] == QLatin1String("setup");
    const auto command = commands().find(words[0]);
    const qsizetype given = words.size() - 1;
    if (!setup && command == commands().end()) return usage_error(Cli::tr("Unknown command: %1.").arg(words[0]));
    const qsizetype fewest = setup ? 0 : parser.isSet(all_option) ? command->second.fewest_with_all : command->second.fewest;
    if (setup ? given != 0 : given < fewest || (command->second.most >= 0 && given > command->second.most))
        return usage_error(Cli::tr("Wrong number of arguments for %1.").arg(words[0]));
    const auto value = [&](const QCommandLineOption& option) {
        return parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
    };
    Flags flags;
    flags.all = parser.isSet(all_option);
    flags.cold = parser.isSet(cold_option);
    flags.wipe = parser.isSet(wipe_option);
    flags.headless = parser.isSet(headless_option);
    flags.clear = parser.isSet(clear_option);
    flags.continue_numbering = parser.isSet(continue_option);
    flags.wait = parser.isSet(wait_option);
    flags.ignore_memory = parser.isSet(ignore_memory_option);
    flags.follow = parser.isSet(follow_option);
    flags.restart = parser.isSet(restart_option);
    flags.check = parser.isSet(check_option);
    flags.target = value(target_option);
    flags.cores = value(cores_option);
    flags.ram = value(ram_option);
    flags.gpu = value(gpu_option);
    flags.boot_animation = value(boot_animation_option);
    flags.timeout = value(timeout_option);
    flags.lines = value(lines_option);
    try {
        if (setup) return setup_command(parser.isSet(accept_option), parser.isSet(json_option));
        Settings settings;
        settings.set_notice_handler([](const QString& text) { std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stderr); });
        // Without its settings a command could undo them, or act on the wrong SDK.
        if (!settings.read_error().isEmpty()) throw VeltraneError(settings.read_error());
        Invocation run{AndroidSdk(sdk_folder(parser.value(sdk_option), settings)), words.mid(1), parser.value(image_option),
                       parser.value(profile_option), parser.isSet(json_option), std::move(settings), flags};
        run.sdk.check();
        return command->second.run(run);
    } catch (const UsageError& error) {
        return usage_error(error.message);
    } catch (const VeltraneError& error) {
        std::fputs(qUtf8Printable(error.message() + QLatin1Char('\n')), stderr);
        return 1;
    } catch (const std::exception& error) {
        std::fputs(qUtf8Printable(QString::fromUtf8(error.what()) + QLatin1Char('\n')), stderr);
        return 1;
    }
}
