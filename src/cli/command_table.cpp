#include "command_table.h"

#include "commands.h"

#include <algorithm>

namespace veltrane::cli {

using namespace Qt::StringLiterals;

namespace {

// Options that several commands take, each with one meaning.
const Option kAll{"all"};
const Option kWait{"wait", nullptr,
                   QT_TRANSLATE_NOOP("Cli", "after starting, wait until the devices have booted (as wait does)")};
const Option kIgnoreMemory{"ignore-memory", nullptr,
                           QT_TRANSLATE_NOOP("Cli",
                                             "start even when the free memory does not cover the device's RAM plus "
                                             "the margin to spare")};
const Option kTimeout{"timeout", "SECONDS"};
const Option kParallel{"parallel", "K",
                       QT_TRANSLATE_NOOP("Cli",
                                         "start up to K emulators at a time, 1 to 16 (default: the settings' "
                                         "start_parallel, else 4)")};

// The tool's options: these before the commands' own in the help, those after.
const QList<Option> kLeadingOptions{
    {"sdk", "DIR",
     QT_TRANSLATE_NOOP("Cli", "the Android SDK folder (default: Veltrane's saved folder, else the first one found)")},
    {"image", "ID", QT_TRANSLATE_NOOP("Cli", "system image for create and open (default: the newest Google Play image)")},
    {"profile", "ID", QT_TRANSLATE_NOOP("Cli", "phone profile for create and open (default: the first pixel_ profile)")},
    {"json", nullptr,
     QT_TRANSLATE_NOOP("Cli",
                       "print JSON instead of text; a command on several devices prints one object per device; "
                       "watch prints a line per event")},
};
const QList<Option> kTrailingOptions{
    {"help", nullptr, QT_TRANSLATE_NOOP("Cli", "show this help")},
    {"version", nullptr, QT_TRANSLATE_NOOP("Cli", "show the version")},
};

// In the order the help lists them.
const QList<Command> kCommands{
    {.name = u"images"_s,
     .synopses = {{"", QT_TRANSLATE_NOOP("Cli", "installed Google Play system images, newest first")}},
     .run = images_command},
    {.name = u"profiles"_s,
     .synopses = {{"", QT_TRANSLATE_NOOP("Cli", "phone profiles known to avdmanager")}},
     .run = profiles_command},
    {.name = u"avds"_s, .synopses = {{"", QT_TRANSLATE_NOOP("Cli", "virtual devices of the SDK")}}, .run = avds_command},
    {.name = u"devices"_s,
     .synopses = {{"", QT_TRANSLATE_NOOP("Cli",
                                         "every virtual device: state, serial, private IP, Wi-Fi MAC, proxy (and, in JSON, "
                                         "Android level, Play, and for emulators Veltrane started memory_mb and "
                                         "cpu_percent: the share of one core since the last look of any run, at least a "
                                         "second before, else since the emulator started)")}},
     .run = devices_command},
    {.name = u"create"_s,
     .synopses = {{"PREFIX COUNT [--continue]",
                   QT_TRANSLATE_NOOP("Cli", "create PREFIX_01 … PREFIX_COUNT; --continue numbers on after existing ones")}},
     .options = {{"continue"}},
     .fewest = 2,
     .most = 2,
     .run = create_command},
    {.name = u"open"_s,
     .synopses = {{"N [--exact] [--dry-run] [--wait] [--ignore-memory] [--parallel K]",
                   QT_TRANSLATE_NOOP("Cli",
                                     "have N Google Play emulators open, starting stopped ones first, creating more "
                                     "if needed")}},
     .options = {{"exact", nullptr,
                  QT_TRANSLATE_NOOP("Cli", "also stop the emulators launched last beyond N (open: exactly N stay open)")},
                 {"dry-run", nullptr,
                  QT_TRANSLATE_NOOP("Cli",
                                    "only say which devices open would start and stop (new ones by the names they would get)")},
                 kWait,
                 kIgnoreMemory,
                 kTimeout,
                 kParallel},
     .fewest = 1,
     .most = 1,
     .run = open_command},
    {.name = u"start"_s,
     .synopses = {{"NAME…|--all [--cold] [--wipe] [--snapshot SNAPSHOT] [--headless] [--wait] [--ignore-memory] [--parallel K]",
                   QT_TRANSLATE_NOOP("Cli", "start devices with their proxies and start options (--all: every stopped one)")}},
     .options = {kAll,
                 {"cold"},
                 {"wipe"},
                 {"snapshot", "SNAPSHOT",
                  QT_TRANSLATE_NOOP("Cli", "start from the saved state of that name (--all: every stopped device that has it)")},
                 {"headless"},
                 kWait,
                 kIgnoreMemory,
                 kTimeout,
                 kParallel},
     .fewest = 1,
     .most = kNoLimit,
     .fewest_with_all = 0,
     .run = start_command},
    {.name = u"wait"_s,
     .synopses = {{"NAME…|--all [--timeout SECONDS]",
                   QT_TRANSLATE_NOOP("Cli", "return once the devices have booted (--all: every one starting or running)")}},
     .options = {kAll, kTimeout},
     .fewest = 1,
     .most = kNoLimit,
     .fewest_with_all = 0,
     .run = wait_command},
    {.name = u"stop"_s,
     .synopses = {{"NAME…|--all [--force]",
                   QT_TRANSLATE_NOOP("Cli",
                                     "stop running emulators (--all: every one of the SDK; --force: end, at once, an "
                                     "emulator Veltrane started whose console does not answer)")}},
     .options = {kAll, {"force"}},
     .fewest = 1,
     .most = kNoLimit,
     .fewest_with_all = 0,
     .run = stop_command},
    {.name = u"play"_s,
     .synopses = {{"NAME…|--all [PACKAGE]",
                   QT_TRANSLATE_NOOP("Cli", "open the Play Store, or an app's Play listing, on running emulators")}},
     .options = {kAll},
     .fewest = 1,
     .most = kNoLimit,
     .fewest_with_all = 0,
     .run = play_command},
    {.name = u"launch"_s,
     .synopses = {{"NAME…|--all PACKAGE", QT_TRANSLATE_NOOP("Cli", "launch an installed app on running emulators")}},
     .options = {kAll},
     .fewest = 2,
     .most = kNoLimit,
     .fewest_with_all = 1,
     .run = launch_command},
    {.name = u"snapshot"_s,
     .synopses = {{"list NAME…|--all", QT_TRANSLATE_NOOP("Cli", "each device's saved states: name, date and size")},
                  {"save|load|delete SNAPSHOT NAME…|--all",
                   QT_TRANSLATE_NOOP("Cli",
                                     "save running devices' state under a name, load it back into them, or delete it "
                                     "(a stopped device's as files); --all: every device that fits")}},
     .options = {kAll},
     .fewest = 2,
     .most = kNoLimit,
     .fewest_with_all = 1,
     .run = snapshot_command},
    {.name = u"screenshot"_s,
     .synopses = {{"NAME…|--all [--out FOLDER]",
                   QT_TRANSLATE_NOOP("Cli",
                                     "save a PNG of each running device's screen as NAME.png (--all: every running "
                                     "one)")}},
     .options = {kAll,
                 {"out", "FOLDER", QT_TRANSLATE_NOOP("Cli", "the folder screenshot saves in (default: the current folder)")}},
     .fewest = 1,
     .most = kNoLimit,
     .fewest_with_all = 0,
     .run = screenshot_command},
    {.name = u"proxy"_s,
     .synopses = {{"NAME… HOST:PORT",
                   QT_TRANSLATE_NOOP("Cli",
                                     "save the proxy devices start with; proxy NAME, or --clear NAME…|--all, clears "
                                     "it")},
                  {"--check NAME…|--all [--target HOST:PORT] [--timeout SECONDS]",
                   QT_TRANSLATE_NOOP("Cli",
                                     "ask each device's saved proxy (--all: every one saved) to reach the target "
                                     "(default: the settings' proxy_check_target, else play.googleapis.com:443), 16 "
                                     "at a time, each within 8 s unless --timeout says otherwise")}},
     .options = {kAll, {"clear"}, {"check"}, {"target", "HOST:PORT"}, kTimeout},
     .fewest = 1,
     .most = kNoLimit,
     .fewest_with_all = 0,
     .run = proxy_command},
    {.name = u"input"_s,
     .synopses = {{"NAME…|--all tap X Y | swipe X1 Y1 X2 Y2 [MS] | text STRING | key KEY [--relative]",
                   QT_TRANSLATE_NOOP("Cli",
                                     "touch, type or press a key on running devices, through their control service "
                                     "(else adb); X and Y in screen pixels, or fractions of the screen with "
                                     "--relative; keys by their names: GoBack, GoHome, AppSwitch, Power, …")}},
     .options = {kAll, {"relative", nullptr, QT_TRANSLATE_NOOP("Cli", "X and Y are fractions of the screen, 0 to 1")}},
     .fewest = 2,
     .most = kNoLimit,
     .fewest_with_all = 2,
     .run = input_command},
    {.name = u"replay"_s,
     .synopses = {{"FILE NAME…|--all [--speed F]",
                   QT_TRANSLATE_NOOP("Cli",
                                     "play a recording of the large view's input on running devices, all at once, "
                                     "at its own pace or F times as fast")}},
     .options = {kAll, {"speed", "F", QT_TRANSLATE_NOOP("Cli", "how many times as fast, 0.1 to 100 (default 1)")}},
     .fewest = 2,
     .most = kNoLimit,
     .fewest_with_all = 1,
     .run = replay_command},
    {.name = u"place"_s,
     .synopses = {{"NAME…|--all [--location LAT,LON[,ALT]] [--timezone ZONE] [--network SPEED/LATENCY] [--clear]",
                   QT_TRANSLATE_NOOP("Cli",
                                     "save where devices seem to be, and set the location and network of those "
                                     "running at once (a time zone applies from the next start); --clear first drops the "
                                     "saved place")}},
     .options = {kAll,
                 {"location", "LAT,LON[,ALT]", QT_TRANSLATE_NOOP("Cli", "degrees of latitude and longitude, metres of altitude")},
                 {"timezone", "ZONE", QT_TRANSLATE_NOOP("Cli", "a time zone name such as Europe/Berlin")},
                 {"network", "SPEED/LATENCY",
                  QT_TRANSLATE_NOOP("Cli", "the emulator's network names, such as edge/gprs, or one name for both")},
                 {"clear", nullptr, QT_TRANSLATE_NOOP("Cli", "start from no place")}},
     .fewest = 1,
     .most = kNoLimit,
     .fewest_with_all = 0,
     .run = place_command},
    {.name = u"install"_s,
     .synopses = {{"FILE NAME…|--all", QT_TRANSLATE_NOOP("Cli", "install an APK on running emulators")}},
     .options = {kAll},
     .fewest = 2,
     .most = kNoLimit,
     .fewest_with_all = 1,
     .run = install_command},
    {.name = u"delete"_s,
     .synopses = {{"NAME…", QT_TRANSLATE_NOOP("Cli",
                                              "delete stopped devices, their saved proxies, start options and places (their logs "
                                              "stay)")}},
     .fewest = 1,
     .most = kNoLimit,
     .run = delete_command},
    {.name = u"duplicate"_s,
     .synopses = {{"SOURCE NEW", QT_TRANSLATE_NOOP("Cli", "copy a stopped device under a new name")}},
     .fewest = 2,
     .most = 2,
     .run = duplicate_command},
    {.name = u"config"_s,
     .synopses = {{"NAME [--cores N] [--ram MB] [--headless on|off] [--gpu MODE] [--boot-anim on|off] [--restart on|off]",
                   QT_TRANSLATE_NOOP("Cli", "show or change hardware and start options")}},
     .options =
         {{"cores", "N"}, {"ram", "MB"}, {"headless", "on|off"}, {"gpu", "MODE"}, {"boot-anim", "on|off"}, {"restart", "on|off"}},
     .fewest = 1,
     .most = 1,
     .run = config_command},
    {.name = u"watch"_s,
     .synopses = {{"[--restart]", QT_TRANSLATE_NOOP("Cli",
                                                    "report emulators that start, stop or crash until interrupted; "
                                                    "--restart starts crashed ones again")}},
     .options = {{"restart"}},
     .run = watch_command},
    {.name = u"logs"_s,
     .synopses = {{"NAME [--follow] [--lines N]",
                   QT_TRANSLATE_NOOP("Cli",
                                     "the end of a device's emulator log (N up to 100000, default 50); --follow keeps "
                                     "printing what it adds")}},
     .options = {{"follow"}, {"lines", "N"}},
     .fewest = 1,
     .most = 1,
     .run = logs_command},
    {.name = u"setup"_s,
     .synopses = {{"--accept-licenses",
                   QT_TRANSLATE_NOOP("Cli", "install a private Android SDK, as the window's one-time setup does")}},
     .options = {{"accept-licenses", nullptr,
                  QT_TRANSLATE_NOOP("Cli", "you have read and agree to the Android SDK license terms (setup)")}},
     .run_without_sdk = setup_command},
    {.name = u"help"_s,
     .synopses = {{"[COMMAND]", QT_TRANSLATE_NOOP("Cli", "the whole help, or a command's usage and its options")}},
     .most = 1,
     .run_without_sdk = help_command},
    {.name = u"version"_s,
     .synopses = {{"", QT_TRANSLATE_NOOP("Cli", "the version, and that of the JSON output's shapes (its schema)")}},
     .run_without_sdk = version_command},
};

// "  WORDS" padded so that the texts after them line up where they fit.
QString help_line(const QString& words, qsizetype width, const char* text) {
    return QStringLiteral("  ") + words.leftJustified(width) + QStringLiteral("  ") + Cli::tr(text) + QLatin1Char('\n');
}

QString option_line(const Option& option) {
    QString words = QStringLiteral("--") + QLatin1String(option.name);
    if (option.value_name) words += QLatin1Char(' ') + QLatin1String(option.value_name);
    return help_line(words, 13, option.help);
}

// The command's lines under "Commands:".
QString synopsis_lines(const Command& command) {
    QString lines;
    for (const Synopsis& synopsis : command.synopses) {
        const QString words =
            *synopsis.words ? command.name + QLatin1Char(' ') + QString::fromUtf8(synopsis.words) : command.name;
        lines += help_line(words, 30, synopsis.summary);
    }
    return lines;
}

bool is_among(const Option& option, const QList<Option>& options) {
    return std::any_of(options.begin(), options.end(),
                       [&](const Option& known) { return qstrcmp(known.name, option.name) == 0; });
}

}  // namespace

const QList<Option>& tool_options() {
    static const QList<Option> options = kLeadingOptions + kTrailingOptions;
    return options;
}

const Command* find_command(const QString& name) {
    const auto found =
        std::find_if(kCommands.begin(), kCommands.end(), [&](const Command& command) { return command.name == name; });
    return found == kCommands.end() ? nullptr : &*found;
}

QString usage_text() {
    QString text = Cli::tr("Usage: veltrane-cli [--sdk DIR] [--json] COMMAND\n\nCommands:\n");
    QList<Option> described = kLeadingOptions;
    for (const Command& command : kCommands) {
        text += synopsis_lines(command);
        for (const Option& option : command.options)
            if (option.help && !is_among(option, described)) described << option;
    }
    text += Cli::tr("\nNAME… is one or more AVD names; --all picks every device the command fits.\n\nOptions:\n");
    for (const Option& option : described + kTrailingOptions) text += option_line(option);
    return text + Cli::tr("\nExit codes: 0 done, 1 failed (for several devices: any of them), 2 wrong usage.\n");
}

QString command_usage(const Command& command) {
    QString options;
    for (const Option& option : command.options)
        if (option.help) options += option_line(option);
    return synopsis_lines(command) + (options.isEmpty() ? QString() : Cli::tr("\nOptions:\n") + options);
}

}  // namespace veltrane::cli
