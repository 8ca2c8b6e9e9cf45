// veltrane-cli: the driver of the window, for people who script their fleet.
#include "android_sdk.h"
#include "settings_file.h"
#include "veltrane_error.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace veltrane;

namespace {

const char* const USAGE = R"(Usage: veltrane-cli [--sdk DIR] [--json] COMMAND

Commands:
  images     installed Google Play system images, newest first
  profiles   phone profiles known to avdmanager
  avds       virtual devices of the SDK
  devices    every virtual device with its state, serial, private IP, Wi-Fi MAC and saved proxy

Options:
  --sdk DIR  the Android SDK folder (default: Veltrane's saved folder, else the first one found)
  --json     print JSON instead of text
  --help     show this help
  --version  show the version
)";

void print(const QString& text) { std::fputs(text.toUtf8().constData(), stdout); }

int usage_error(const QString& message) {
    std::fputs(qPrintable(message + QStringLiteral("\n\n")), stderr);
    std::fputs(USAGE, stderr);
    return 2;
}

QString sdk_folder(const QString& given, const Settings& settings) {
    if (!given.isEmpty()) return given;
    const QString saved = saved_sdk(settings).trimmed();
    if (!saved.isEmpty()) return saved;
    if (auto found = find_sdk()) return *found;
    throw VeltraneError(QStringLiteral("No Android SDK was found. Pass --sdk DIR, or set one up in Veltrane first."));
}

void print_list(const QStringList& items, bool json) {
    if (json) {
        nlohmann::json array = nlohmann::json::array();
        for (const QString& item : items) array.push_back(item.toStdString());
        print(QString::fromStdString(array.dump(2)) + QLatin1Char('\n'));
        return;
    }
    for (const QString& item : items) print(item + QLatin1Char('\n'));
}

void print_devices(const QList<Device>& devices, const Settings& settings, bool json) {
    QList<QStringList> rows;
    for (const Device& device : devices)
        rows << QStringList{device.name, device.state, device.serial, device.ip, device.mac, saved_proxy(settings, device.name)};
    if (json) {
        static const char* const keys[] = {"name", "state", "serial", "ip", "mac", "proxy"};
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const QStringList& row : rows) {
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            for (int column = 0; column < 6; ++column) object[keys[column]] = row[column].toStdString();
            array.push_back(object);
        }
        print(QString::fromStdString(array.dump(2)) + QLatin1Char('\n'));
        return;
    }
    rows.prepend({"NAME", "STATE", "SERIAL", "PRIVATE IP", "WI-FI MAC", "PROXY"});
    QList<qsizetype> widths(6, 0);
    for (QStringList& row : rows)
        for (int column = 0; column < 6; ++column) {
            if (row[column].isEmpty()) row[column] = QStringLiteral("—");
            widths[column] = std::max(widths[column], row[column].size());
        }
    for (const QStringList& row : rows) {
        QString line;
        for (int column = 0; column < 6; ++column)
            line += column == 5 ? row[column] : row[column].leftJustified(widths[column] + 2);
        print(line + QLatin1Char('\n'));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltrane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTRANE_VERSION));
    QCommandLineParser parser;
    const QCommandLineOption sdk_option(QStringLiteral("sdk"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption json_option(QStringLiteral("json"));
    const QCommandLineOption help_option(QStringLiteral("help"));
    const QCommandLineOption version_option(QStringLiteral("version"));
    parser.addOptions({sdk_option, json_option, help_option, version_option});
    if (!parser.parse(app.arguments())) return usage_error(parser.errorText());
    if (parser.isSet(help_option)) {
        print(QString::fromUtf8(USAGE));
        return 0;
    }
    if (parser.isSet(version_option)) {
        print(QStringLiteral("veltrane-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    const QStringList words = parser.positionalArguments();
    static const QStringList commands{"images", "profiles", "avds", "devices"};
    if (words.size() != 1 || !commands.contains(words[0]))
        return usage_error(words.isEmpty() ? QStringLiteral("No command given.")
                                           : QStringLiteral("Unknown command: %1").arg(words.join(QLatin1Char(' '))));
    const bool json = parser.isSet(json_option);
    try {
        const Settings settings = read_settings_file(settings_file_path());
        const AndroidSdk sdk(sdk_folder(parser.value(sdk_option), settings));
        sdk.check();
        const QString& command = words[0];
        if (command == QLatin1String("images")) print_list(sdk.play_images(), json);
        else if (command == QLatin1String("profiles")) print_list(sdk.profiles(), json);
        else if (command == QLatin1String("avds")) print_list(sdk.avds(), json);
        else print_devices(sdk.devices(), settings, json);
    } catch (const VeltraneError& error) {
        std::fputs(qPrintable(error.message() + QLatin1Char('\n')), stderr);
        return 1;
    }
    return 0;
}
