// The simulated adb: lists live simulated emulators, relays console
// commands to them, and answers shell commands as a Google Play guest.
#include "sim_state.h"
#include "sim_tools.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

namespace sim {

namespace {

int fail(const QString& message, int code = 1) {
    err(message + QLatin1Char('\n'));
    return code;
}

void announce_server_once() {
    QFile marker(state_dir() + QStringLiteral("/adb_server"));
    if (marker.exists()) return;
    marker.open(QIODevice::WriteOnly);
    err(QStringLiteral("* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"));
}

bool is_online(const Emulator& emulator, const Options& options) {
    return now_ms() >= emulator.started_ms + options.number(QStringLiteral("online_delay_ms"), 0);
}

int devices(const Options& options) {
    out(QStringLiteral("List of devices attached\n"));
    for (const Emulator& emulator : live_emulators()) {
        const Options own = Options::load(emulator.avd_folder);
        out(emulator.serial() + QLatin1Char('\t') + (is_online(emulator, own) ? "device" : "offline") + QLatin1Char('\n'));
    }
    // Extra lines such as "R58M123ABC device;emulator-5590 unauthorized".
    for (const QString& line : options.text(QStringLiteral("extra_devices")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out(line.trimmed().replace(QLatin1Char(' '), QLatin1Char('\t')) + QLatin1Char('\n'));
    out(QStringLiteral("\n"));
    return 0;
}

int console(const Emulator& emulator, const QString& command) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(emulator.port));
    if (!socket.waitForConnected(3000))
        return fail(QStringLiteral("error: could not connect to TCP port %1: Connection refused").arg(emulator.port));
    socket.write((command + QStringLiteral("\n")).toUtf8());
    QByteArray answer;
    while (!answer.endsWith("OK\r\n") && !answer.contains("KO:") && socket.waitForReadyRead(3000)) answer += socket.readAll();
    out(QString::fromUtf8(answer));
    return 0;
}

int emu(const Emulator& emulator, const Options& options, const QStringList& command) {
    const QString joined = command.join(QLatin1Char(' '));
    if (joined == QLatin1String("avd name")) {
        const QString mode = options.text(QStringLiteral("name_query"), QStringLiteral("console"));
        if (mode == QLatin1String("empty")) return 0;
        if (mode == QLatin1String("ok_only")) return out(QStringLiteral("OK\r\n")), 0;
        if (mode == QLatin1String("fail"))
            return fail(QStringLiteral("error: could not connect to TCP port %1: Connection refused").arg(emulator.port));
    }
    return console(emulator, joined);
}

QString default_mac(const Emulator& emulator, int interface_number) {
    return QStringLiteral("02:15:b2:00:%1:%2")
        .arg(interface_number, 2, 10, QLatin1Char('0'))
        .arg((emulator.port - 5554) / 2, 2, 16, QLatin1Char('0'));
}

QString ip_lines(const Emulator& emulator, const Options& options) {
    const QString tail = QStringLiteral("\\       valid_lft forever preferred_lft forever\n");
    QString text = QStringLiteral("1: lo    inet 127.0.0.1/8 scope host lo") + tail;
    const QString eth0 = options.text(QStringLiteral("eth0_ip"), QStringLiteral("10.0.2.15"));
    if (eth0 != QLatin1String("none"))
        text += QStringLiteral("2: eth0    inet %1/24 brd 10.0.2.255 scope global eth0").arg(eth0) + tail;
    const QString wlan0 =
        options.text(QStringLiteral("wlan0_ip"), QStringLiteral("10.0.2.%1").arg(16 + (emulator.port - 5554) / 2));
    if (wlan0 != QLatin1String("none"))
        text += QStringLiteral("14: wlan0    inet %1/24 brd 10.0.2.255 scope global wlan0").arg(wlan0) + tail;
    const QString extra = options.text(QStringLiteral("extra_ip_line"));
    if (!extra.isEmpty()) text += extra + tail;
    return text;
}

QStringList installed_packages(const Emulator& emulator, const Options& options) {
    if (options.has(QStringLiteral("packages")))
        return options.text(QStringLiteral("packages")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool play = read_ini(emulator.avd_folder + QStringLiteral("/config.ini"))
                          .value(QStringLiteral("PlayStore.enabled"))
                          .toLower() == QLatin1String("true");
    if (play) return {QStringLiteral("com.android.vending"), QStringLiteral("com.google.android.gms"), QStringLiteral("com.android.chrome")};
    return {QStringLiteral("com.android.chrome"), QStringLiteral("com.android.settings")};
}

int shell(const Emulator& emulator, const Options& options, const QStringList& arguments) {
    if (options.flag(QStringLiteral("guest_fail"))) return fail(QStringLiteral("error: closed"));
    // The device shell splits the joined command line again.
    const QStringList words = arguments.join(QLatin1Char(' ')).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString command = words.join(QLatin1Char(' '));
    const bool booted = now_ms() >= emulator.started_ms + options.number(QStringLiteral("boot_delay_ms"), 300);
    if (command == QLatin1String("getprop sys.boot_completed")) return out(booted ? "1\n" : "\n"), 0;
    if (command == QLatin1String("getprop ro.boot.qemu.avd_name"))
        return out(options.text(QStringLiteral("avd_name_prop"), emulator.name) + QLatin1Char('\n')), 0;
    if (command == QLatin1String("getprop ro.kernel.qemu.avd_name"))
        return out(options.text(QStringLiteral("kernel_avd_name_prop")) + QLatin1Char('\n')), 0;
    if (command == QLatin1String("ip -o -4 addr show")) return out(ip_lines(emulator, options)), 0;
    static const QRegularExpression mac_file(QStringLiteral("^cat /sys/class/net/([^/]+)/address$"));
    if (auto match = mac_file.match(command); match.hasMatch()) {
        const QString interface_name = match.captured(1);
        const QString path = QStringLiteral("/sys/class/net/%1/address").arg(interface_name);
        if (interface_name == QLatin1String("wlan0")) {
            const QString mac = options.text(QStringLiteral("mac"), default_mac(emulator, 0));
            if (mac == QLatin1String("denied")) return fail(QStringLiteral("cat: %1: Permission denied").arg(path));
            return out(mac + QLatin1Char('\n')), 0;
        }
        if (interface_name == QLatin1String("eth0"))
            return out(options.text(QStringLiteral("eth0_mac"), default_mac(emulator, 1)) + QLatin1Char('\n')), 0;
        return fail(QStringLiteral("cat: %1: No such file or directory").arg(path));
    }
    const QStringList packages = installed_packages(emulator, options);
    if (words.size() == 3 && words[0] == QLatin1String("pm") && words[1] == QLatin1String("path")) {
        if (!packages.contains(words[2])) return 1;
        return out(QStringLiteral("package:/data/app/~~Zm9vYmFy==/%1-1/base.apk\n").arg(words[2])), 0;
    }
    if (words.value(0) == QLatin1String("am") || words.value(0) == QLatin1String("monkey")) {
        record_launch(emulator.serial() + QLatin1Char('\t') + emulator.name + QLatin1Char('\t') + arguments.join(QLatin1Char('\t')));
        if (words[0] == QLatin1String("am")) {
            out(QStringLiteral("Starting: Intent { act=%1 dat=%2 pkg=%3 }\n")
                    .arg(words.value(words.indexOf("-a") + 1), words.value(words.indexOf("-d") + 1),
                         words.value(words.indexOf("-p") + 1)));
            return 0;
        }
        const QString package = words.value(words.indexOf("-p") + 1);
        if (!packages.contains(package)) return out(QStringLiteral("** No activities found to run, monkey aborted.\n")), 252;
        out(QStringLiteral("  bash arg: -p\n  bash arg: %1\n  bash arg: -c\n  bash arg: android.intent.category.LAUNCHER\n"
                           "  bash arg: 1\nargs: [-p, %1, -c, android.intent.category.LAUNCHER, 1]\n"
                           "Events injected: 1\n## Network stats: elapsed time=12ms (0ms mobile, 0ms wifi, 12ms not connected)\n")
                .arg(package));
        return 0;
    }
    return fail(QStringLiteral("/system/bin/sh: %1: inaccessible or not found").arg(words.value(0)), 127);
}

}  // namespace

int adb_main(const QStringList& arguments) {
    const Options options = Options::load();
    sleep_ms(options.number(QStringLiteral("adb_latency_ms"), 0));
    apply_injected_failure(QStringLiteral("adb"), arguments, options);
    announce_server_once();
    if (arguments == QStringList{QStringLiteral("devices")}) return devices(options);
    if (arguments.size() < 3 || arguments[0] != QLatin1String("-s"))
        return fail(QStringLiteral("adb: usage: unknown command %1").arg(arguments.join(QLatin1Char(' '))));

    const QString serial = arguments[1];
    const QString command = arguments[2];
    const QStringList rest = arguments.mid(3);
    for (const Emulator& emulator : live_emulators()) {
        if (emulator.serial() != serial) continue;
        const Options own = Options::load(emulator.avd_folder);
        if (command == QLatin1String("emu")) return emu(emulator, own, rest);
        if (!is_online(emulator, own)) return fail(QStringLiteral("adb: device offline"));
        if (command == QLatin1String("shell")) return shell(emulator, own, rest);
        return fail(QStringLiteral("adb: unknown command %1").arg(command));
    }
    return fail(QStringLiteral("adb: device '%1' not found").arg(serial));
}

}  // namespace sim
