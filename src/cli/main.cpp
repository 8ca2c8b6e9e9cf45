// veltrane-cli: the driver of the window, for people who script their fleet.
// Here only the command is found, its words and options parsed, and its
// failures turned into exit codes; the commands are in the command table.
#include "command_table.h"
#include "commands.h"
#include "find_sdk.h"
#include "output.h"
#include "veltrane_error.h"

#include <cstdio>

using namespace veltrane;
using namespace veltrane::cli;

namespace {

// Before the options are parsed, and when they cannot be.
bool json_asked(const QStringList& arguments) { return arguments.contains(QStringLiteral("--json")); }

int usage_error(const QString& message) {
    fail(message, json_asked(QCoreApplication::arguments()));
    std::fputs(qUtf8Printable(QLatin1Char('\n') + usage_text()), stderr);
    return 2;
}

void add_options(QCommandLineParser& parser, const QList<Option>& options) {
    for (const Option& option : options)
        parser.addOption(option.value_name
                             ? QCommandLineOption(QLatin1String(option.name), QString(), QLatin1String(option.value_name))
                             : QCommandLineOption(QLatin1String(option.name)));
}

// --help or --version, wherever they stand, answer instead of the command.
std::optional<int> tool_answer(const QCommandLineParser& parser) {
    const bool json = parser.isSet(QStringLiteral("json"));
    if (parser.isSet(QStringLiteral("help"))) {
        if (json) print_json({{"usage", usage_text().toStdString()}});
        else print(usage_text());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        const QString version = QCoreApplication::applicationVersion();
        if (json) print_json({{"program", "veltrane-cli"}, {"version", version.toStdString()}, {"schema", kJsonSchema}});
        else print(QStringLiteral("veltrane-cli %1\n").arg(version));
        return 0;
    }
    return std::nullopt;
}

QString sdk_folder(const QString& given, const Settings& settings) {
    if (!given.isEmpty()) return given;
    const QString saved = settings.sdk().trimmed();
    if (!saved.isEmpty()) return saved;
    if (auto found = find_sdk()) return *found;
    throw VeltraneError(Cli::tr("No Android SDK was found. Pass --sdk DIR, or set one up in Veltrane first."));
}

// Reads the settings and checks the SDK before the command runs.
int run_on_sdk(const Command& command, const CommandArguments& given) {
    Settings settings;
    settings.set_notice_handler([](const QString& text) { warn(text); });
    // Without its settings a command could undo them, or act on the wrong SDK.
    if (!settings.read_error().isEmpty()) throw VeltraneError(settings.read_error());
    for (const QString& problem : settings.problems()) warn(problem);
    AndroidSdk sdk(sdk_folder(given.options.value(QStringLiteral("sdk")), settings));
    Invocation run{given, std::move(settings), std::move(sdk)};
    run.sdk.check();
    return command.run(run);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltrane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTRANE_VERSION));
    // The tool's options come before the command's name, the command's own after it.
    QCommandLineParser tool;
    tool.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    add_options(tool, tool_options());
    if (!tool.parse(app.arguments())) return usage_error(tool.errorText());
    if (const auto answer = tool_answer(tool)) return *answer;
    if (tool.positionalArguments().isEmpty()) return usage_error(Cli::tr("No command given."));
    const QString name = tool.positionalArguments().constFirst();
    const Command* command = find_command(name);
    if (!command) return usage_error(Cli::tr("Unknown command: %1.").arg(name));

    QCommandLineParser parser;
    add_options(parser, tool_options() + command->options);
    if (!parser.parse(app.arguments())) return usage_error(parser.errorText());
    if (const auto answer = tool_answer(parser)) return *answer;
    const CommandArguments given{parser, parser.positionalArguments().mid(1), parser.isSet(QStringLiteral("json"))};
    const qsizetype count = given.words.size();
    if (count < (given.has("all") ? command->fewest_with_all : command->fewest) ||
        (command->most != kNoLimit && count > command->most))
        return usage_error(Cli::tr("Wrong number of arguments for %1.").arg(name));
    try {
        return command->run_without_sdk ? command->run_without_sdk(given) : run_on_sdk(*command, given);
    } catch (const UsageError& error) {
        return usage_error(error.message);
    } catch (const VeltraneError& error) {
        fail(error.message(), given.json);
        return 1;
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()), given.json);
        return 1;
    }
}
