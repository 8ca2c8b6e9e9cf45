/*
 * Builds a simulated SDK tree, AVD definitions and the tools' option file on disk. A layout
 * request becomes a list of package ids, and each id becomes links to the simulator programs or
 * small placeholder files. The simulated sdkmanager installs single packages through the same
 * code, so both give the same tree. What is written for an AVD and for the options is read back by
 * the state code in other processes, so the key names and paths must agree there. Missing parent
 * folders are created on the way, so calls need no preparation.
 */
#include "sim_layout.h"

#include "sim_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>

namespace sim {

namespace {

// Creates the parent folders first, since QFile does not. WriteOnly truncates, so a second call
// replaces the old contents.
bool write_file(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(contents) == contents.size();
}

#ifdef Q_OS_WIN
// A program under its tool's name: a hard link, which keeps that name when
// it runs (a copy on another volume).
bool link_tool(const QString& simulator, const QString& path) {
    // Callers pass the path without an extension, so install_package reads the same on both
    // platforms.
    const QString program = path + QStringLiteral(".exe");
    QDir().mkpath(QFileInfo(program).absolutePath());
    // Neither create_hard_link nor QFile::copy replaces an existing file, so a repeated install
    // must clear the old one first.
    QFile::remove(program);
    std::error_code error;
    std::filesystem::create_hard_link(QFileInfo(simulator).absoluteFilePath().toStdWString(), program.toStdWString(), error);
    if (!error || QFile::copy(simulator, program)) return true;
    std::fprintf(stderr, "simulated SDK: cannot link %s\n", qPrintable(program));
    return false;
}

// The command-line tools are batch files, as the real ones are.
bool script_tool(const QString& simulator, const QString& path) {
    const QString simulator_path = QDir::toNativeSeparators(QFileInfo(simulator).absoluteFilePath());
    // In a batch file %~f0 is its own full path and %* its arguments, so the simulator learns
    // which tool was called. arg() replaces only %1, because no digit follows the other percent
    // signs.
    return write_file(path + QStringLiteral(".bat"), QStringLiteral("@\"%1\" --as \"%~f0\" %*\r\n").arg(simulator_path).toUtf8());
}

QString adb_program(const QString& simulator) {
    return QFileInfo(simulator).absolutePath() + QStringLiteral("/android_sim_adb.exe");
}

QString engine_program(const QString& simulator) {
    return QFileInfo(simulator).absolutePath() + QStringLiteral("/qemu-system-x86_64.exe");
}

const QString ENGINE_HOST = QStringLiteral("windows-x86_64");
#else
// A symbolic link, so argv[0] keeps the tool's name and main() can choose by it. The target is
// made absolute because a relative one would be resolved from the link's own folder. The old link
// goes first, as QFile::link does not overwrite.
bool link_tool(const QString& simulator, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (QFile::link(QFileInfo(simulator).absoluteFilePath(), path)) return true;
    std::fprintf(stderr, "simulated SDK: cannot link %s\n", qPrintable(path));
    return false;
}

bool script_tool(const QString& simulator, const QString& path) { return link_tool(simulator, path); }

QString adb_program(const QString& simulator) { return QFileInfo(simulator).absolutePath() + QStringLiteral("/android_sim_adb"); }

QString engine_program(const QString& simulator) {
    return QFileInfo(simulator).absolutePath() + QStringLiteral("/qemu-system-x86_64");
}

const QString ENGINE_HOST = QStringLiteral("linux-x86_64");
#endif

// For example, "system-images;android-35;google_apis;x86_64" becomes
// "system-images/android-35/google_apis/x86_64".
QString image_folder(const QString& image) {
    QStringList parts = image.split(QLatin1Char(';'));
    return parts.join(QLatin1Char('/'));
}

}  // namespace

// Can be repeated for the same package, since links and files are replaced. Where a package has
// two links, a failure of the first skips the second.
bool install_package(const QString& root, const QString& simulator, const QString& package) {
    if (package == QLatin1String("platform-tools"))
        return link_tool(adb_program(simulator), root + QStringLiteral("/platform-tools/adb"));
    if (package == QLatin1String("emulator"))
        return link_tool(simulator, root + QStringLiteral("/emulator/emulator")) &&
               link_tool(engine_program(simulator),
                         root + QStringLiteral("/emulator/qemu/") + ENGINE_HOST + QStringLiteral("/qemu-system-x86_64"));
    if (package == QLatin1String("cmdline-tools;latest"))
        return script_tool(simulator, root + QStringLiteral("/cmdline-tools/latest/bin/avdmanager")) &&
               script_tool(simulator, root + QStringLiteral("/cmdline-tools/latest/bin/sdkmanager"));
    // mid(10) drops "platforms;", so "platforms;android-35" lands in platforms/android-35.
    if (package.startsWith(QLatin1String("platforms;")))
        return write_file(root + QStringLiteral("/platforms/") + package.mid(10) + QStringLiteral("/build.prop"),
                          "ro.build.version.sdk=35\n");
    // Three semicolons mean four parts; a shorter or longer id falls through to the failure below.
    if (package.startsWith(QLatin1String("system-images;")) && package.count(QLatin1Char(';')) == 3)
        return write_file(root + QLatin1Char('/') + image_folder(package) + QStringLiteral("/system.img"),
                          "simulated system image\n");
    return false;
}

bool lay_out_sdk(const QString& root, const QString& simulator, const SdkLayout& layout) {
    QStringList packages{QStringLiteral("platform-tools"), QStringLiteral("emulator"), QStringLiteral("platforms;android-35")};
    if (layout.command_line_tools) packages << QStringLiteral("cmdline-tools;latest");
    if (layout.play_image) packages << PLAY_IMAGE;
    if (layout.older_play_image) packages << OLDER_PLAY_IMAGE;
    if (layout.non_play_image) packages << NON_PLAY_IMAGE;
    // Stops at the first failure and leaves the packages already laid out in place.
    for (const QString& package : packages)
        if (!install_package(root, simulator, package)) return false;
    return true;
}

// The image need not be installed: the demo's Legacy_Missing names one that is not.
void write_avd(const QString& avd_home, const QString& name, const QString& image, const QString& profile,
               const QMap<QString, QString>& extra_config) {
    const QString folder = avd_home + QLatin1Char('/') + name + QStringLiteral(".avd");
    const QStringList parts = image.split(QLatin1Char(';'));
    // value() gives an empty string past the end, so a short id counts as an image without Play.
    const bool play = parts.value(2) == QLatin1String("google_apis_playstore");
    write_file(avd_home + QLatin1Char('/') + name + QStringLiteral(".ini"),
               QStringLiteral("avd.ini.encoding=UTF-8\npath=%1\npath.rel=avd/%2.avd\ntarget=%3\n")
                   .arg(folder, name, parts.value(1))
                   .toUtf8());
    QString config = QStringLiteral(
                         "AvdId=%1\nPlayStore.enabled=%2\nabi.type=%3\navd.ini.displayname=%1\n"
                         "hw.device.manufacturer=Google\nhw.device.name=%4\nhw.ramSize=2048\n"
                         "image.sysdir.1=%5\\\ntag.display=%6\ntag.id=%7\n")
                         .arg(name, play ? QStringLiteral("true") : QStringLiteral("false"), parts.value(3), profile,
                              parts.join(QLatin1Char('\\')).section(QLatin1Char('\\'), 0, 3),
                              play ? QStringLiteral("Google Play") : QStringLiteral("Google APIs"), parts.value(2));
    // Added last because read_ini keeps the later of two equal keys, so an extra key can also
    // override one written above.
    for (auto it = extra_config.begin(); it != extra_config.end(); ++it) config += it.key() + '=' + it.value() + '\n';
    write_file(folder + QStringLiteral("/config.ini"), config.toUtf8());
}

// Reads, changes and rewrites the whole file: other options survive, while lines without a key and
// "=" are dropped and keys come out sorted.
void set_option(const QString& state_dir, const QString& key, const QString& value) {
    const QString path = state_dir + QStringLiteral("/options.ini");
    auto values = read_ini(path);
    values.insert(key, value);
    QByteArray contents;
    for (auto it = values.begin(); it != values.end(); ++it) contents += (it.key() + '=' + it.value() + '\n').toUtf8();
    write_file(path, contents);
}

}  // namespace sim
