// The simulated avdmanager: lists device profiles and creates AVDs, with
// the real tool's messages and its habit of exiting 0 after some errors.
#include "sim_layout.h"
#include "sim_state.h"
#include "sim_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace sim {

namespace {

struct Profile {
    const char* id;
    const char* name;
    const char* tag;
};

const Profile kProfiles[] = {
    {"automotive_1024p_landscape", "Automotive (1024p landscape)", "android-automotive-playstore"},
    {"automotive_1080p_landscape", "Automotive (1080p landscape)", "android-automotive-playstore"},
    {"Galaxy Nexus", "Galaxy Nexus", nullptr},
    {"Nexus 5X", "Nexus 5X", nullptr},
    {"pixel_2", "Pixel 2", nullptr},
    {"pixel_6", "Pixel 6", nullptr},
    {"pixel_7", "Pixel 7", nullptr},
    {"pixel_tablet", "Pixel Tablet", nullptr},
    {"wearos_small_round", "Wear OS Small Round", "android-wear"},
};

int list_devices() {
    QString text = QStringLiteral("Available devices definitions:\n");
    int number = 0;
    for (const Profile& profile : kProfiles) {
        if (number > 0) text += QStringLiteral("---------\n");
        text += QStringLiteral("id: %1 or \"%2\"\n    Name: %3\n    OEM : Google\n").arg(number++).arg(profile.id, profile.name);
        if (profile.tag) text += QStringLiteral("    Tag : %1\n").arg(profile.tag);
    }
    out(text);
    return 0;
}

QString option_value(const QStringList& arguments, const QString& short_name, const QString& long_name) {
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == short_name || arguments[i] == long_name) return arguments[i + 1];
    return {};
}

int create(const QString& sdk_root, const QStringList& arguments, const Options& options) {
    // Reads the answer to "Do you wish to create a custom hardware profile?".
    QTextStream(stdin).readAll();
    for (const char* step : {"Loading local repository...", "Fetch remote repository...", "Fetch remote repository..."})
        out(QStringLiteral("[=======================================] 100% %1").arg(QString::fromLatin1(step)).leftJustified(80) +
            QLatin1Char('\r'));
    out(QStringLiteral("\n"));
    const int error_code = options.flag(QStringLiteral("create_errors_exit_zero")) ? 0 : 1;
    const QString name = option_value(arguments, "-n", "--name");
    const QString image = option_value(arguments, "-k", "--package");
    const QString profile = option_value(arguments, "-d", "--device");
    if (options.has(QStringLiteral("create_error"))) {
        err(QStringLiteral("Error: %1\n").arg(options.text(QStringLiteral("create_error"))));
        return 0;
    }
    static const QRegularExpression allowed(QStringLiteral("^[a-zA-Z0-9._-]+$"));
    if (!allowed.match(name).hasMatch()) {
        err(QStringLiteral("Error: AVD name '%1' contains invalid characters.\nAllowed characters are: a-z A-Z 0-9 . _ -\n")
                .arg(name));
        return error_code;
    }
    const QString image_folder = sdk_root + QLatin1Char('/') + QString(image).replace(QLatin1Char(';'), QLatin1Char('/'));
    if (image.count(QLatin1Char(';')) != 3 || !QFileInfo(image_folder + QStringLiteral("/system.img")).isFile()) {
        err(QStringLiteral("Error: Package path is not valid. Valid system image paths are:\nnull\n"));
        return error_code;
    }
    bool known_profile = false;
    for (const Profile& candidate : kProfiles) known_profile |= profile == QLatin1String(candidate.id);
    if (!known_profile) {
        err(QStringLiteral("Error: No device found matching --device %1.\n").arg(profile));
        return error_code;
    }
    if (QFileInfo::exists(avd_home() + QLatin1Char('/') + name + QStringLiteral(".ini"))) {
        err(QStringLiteral("Error: Android Virtual Device '%1' already exists.\nUse --force if you want to replace it.\n")
                .arg(name));
        return error_code;
    }
    out(QStringLiteral("Auto-selecting single ABI %1\n").arg(image.section(QLatin1Char(';'), 3)));
    write_avd(avd_home(), name, image, profile);
    return 0;
}

// Removes a folder as avdmanager versions whose delete walks with
// java.io.File do: a link to a folder is taken for the folder, and what it
// points to is emptied too.
bool remove_following_links(const QString& path) {
    const QFileInfo entry(path);
    if (entry.isDir())
        for (const QFileInfo& inner :
             QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            remove_following_links(inner.filePath());
    return entry.isDir() && !entry.isSymLink() ? QDir().rmdir(path) : QFile::remove(path);
}

// Removes NAME.ini and NAME.avd as the real tool does, saying each.
int delete_avd(const QStringList& arguments, const Options& options) {
    const QString name = option_value(arguments, "-n", "--name");
    const QString ini = avd_home() + QLatin1Char('/') + name + QStringLiteral(".ini");
    if (!QFileInfo::exists(ini)) {
        err(QStringLiteral("Error: There is no Android Virtual Device named '%1'.\n").arg(name));
        return 1;
    }
    if (options.has(QStringLiteral("delete_error"))) {
        err(QStringLiteral("Error: %1\n").arg(options.text(QStringLiteral("delete_error"))));
        return 1;
    }
    const QString folder = avd_folder(name);
    out(QStringLiteral("Deleting file %1\nDeleting folder %2\n\n").arg(ini, folder));
    if (!remove_following_links(folder) || !QFile::remove(ini)) {
        err(QStringLiteral("Error: Failed to delete the AVD '%1'.\n").arg(name));
        return 1;
    }
    out(QStringLiteral("AVD '%1' deleted.\n").arg(name));
    return 0;
}

}  // namespace

int avdmanager_main(const QString& program, const QStringList& arguments) {
    const Options options = Options::load();
    sleep_ms(options.number(QStringLiteral("avdmanager_latency_ms"), 0));
    apply_injected_failure(QStringLiteral("avdmanager"), arguments, options);
    // bin/avdmanager inside cmdline-tools/VERSION inside the SDK.
    const QString sdk_root = QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../../.."));
    if (arguments == QStringList{QStringLiteral("list"), QStringLiteral("device")}) return list_devices();
    if (arguments.mid(0, 2) == QStringList{QStringLiteral("create"), QStringLiteral("avd")})
        return create(sdk_root, arguments.mid(2), options);
    if (arguments.mid(0, 2) == QStringList{QStringLiteral("delete"), QStringLiteral("avd")})
        return delete_avd(arguments.mid(2), options);
    err(QStringLiteral("Error: Invalid verb/object '%1'\n").arg(arguments.join(QLatin1Char(' '))));
    return 1;
}

}  // namespace sim
