#include "process_refresh.h"

#include "android_sdk.h"
#include "parallel.h"
#include "adb_listing.h"
#include "parsers.h"
#include "veltrane_error.h"

using namespace veltrane;

namespace {

struct Calls {
    QString adb;

    // Standard output of a call that exited 0, else nothing.
    std::optional<QString> run(const QStringList& arguments, int time_limit) const {
        try {
            const ToolOutput result = run_program(adb, arguments, time_limit);
            if (result.exit_code == 0) return result.output;
        } catch (const VeltraneError&) {}
        return std::nullopt;
    }
    std::optional<QString> shell(const QString& serial, const QStringList& command, int time_limit) const {
        return run(QStringList{"-s", serial, "shell"} + command, time_limit);
    }
};

// What "adb emu avd name" printed: its first line that is neither blank nor OK.
QString console_name(const QString& output) {
    for (const QString& line : output.split('\n')) {
        const QString text = line.trimmed();
        if (text.isEmpty() || text == "OK") continue;
        return text.startsWith("KO:") ? QString() : text;
    }
    return {};
}

}  // namespace

int process_refresh(const QString& sdk_root, int bound) {
    const AndroidSdk sdk(sdk_root);
    const Calls calls{sdk.adb};
    const QStringList avds = listed_avd_names(sdk.run(tool_calls::list_avds()));
    const QList<ListedEmulator> listed = listed_emulators(calls.run({"devices"}, 15).value_or(QString()));
    const QStringList names = parallel_map(listed, bound, [&](const ListedEmulator& entry) {
        QString name = console_name(calls.run({"-s", entry.serial, "emu", "avd", "name"}, 8).value_or(QString()));
        if (!name.isEmpty() || !entry.online) return name;
        for (const char* property : {"ro.boot.qemu.avd_name", "ro.kernel.qemu.avd_name"})
            if (const auto value = calls.shell(entry.serial, {"getprop", property}, 8); value && !value->trimmed().isEmpty())
                return value->trimmed();
        return QString();
    });
    QList<ListedEmulator> ours;
    for (qsizetype i = 0; i < listed.size(); ++i)
        if (avds.contains(names[i]) && listed[i].online) ours << listed[i];
    const QList<bool> running = parallel_map(ours, bound, [&](const ListedEmulator& entry) {
        const auto booted = calls.shell(entry.serial, {"getprop", "sys.boot_completed"}, 6);
        if (!booted || booted->trimmed() != "1") return false;
        const auto addresses =
            private_addresses(calls.shell(entry.serial, {"ip", "-o", "-4", "addr", "show"}, 8).value_or(QString()));
        if (addresses && !addresses->isEmpty())
            calls.shell(entry.serial, {"cat", "/sys/class/net/" + addresses->first().interface_name + "/address"}, 8);
        return true;
    });
    return int(running.count(true));
}
