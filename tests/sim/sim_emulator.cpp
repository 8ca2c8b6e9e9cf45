// The simulated emulator: a launcher that lists AVDs, checks acceleration
// and hands an AVD's start over to its engine, qemu-system-x86_64, which
// binds the console and adb ports, answers console commands, holds memory,
// uses CPU and keeps logging, and is seen by the simulated adb until it is
// killed or crashes. Asked for a token, it also serves the emulator's
// control service (control_service.h), and, as the real engine, it writes
// a discovery file that names its ports (sim_discovery.h).
#include "sim_control_service.h"
#include "guest_input.h"
#include "sim_discovery.h"
#include "sim_state.h"
#include "sim_tools.h"
#include "sim_workload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace sim {

namespace {

std::string record_to_remove, discovery_to_remove;

void leave_on_signal(int) {
    for (const std::string* file : {&record_to_remove, &discovery_to_remove})
        if (!file->empty()) std::remove(file->c_str());
    std::_Exit(0);
}

// With "list_avds_waits_for_guest", a list that takes longer than a
// guest's answer: it comes only once adb's server has passed a request on
// to a guest (its "log_requests" log, begun for this look, shows one), and
// fails after 10 s without one. A program that asks its guests only after
// the list never gets it; one that asks them beside it does, however late
// this program itself was started.
bool guest_asked_meanwhile() {
    QFile log(state_dir() + QStringLiteral("/server_requests.log"));
    for (int waited = 0; waited < 10000; waited += 20) {
        if (log.open(QIODevice::ReadOnly) && ("\n" + log.readAll()).contains("\nhost:transport:")) return true;
        log.close();
        sleep_ms(20);
    }
    return false;
}

int list_avds() {
    const Options options = Options::load();
    if (options.flag(QStringLiteral("list_avds_waits_for_guest")) && !guest_asked_meanwhile()) {
        err(QStringLiteral("ERROR   | No guest was asked while the AVD list was read.\n"));
        return 1;
    }
    if (!options.has(QStringLiteral("list_avds_log")) || options.flag(QStringLiteral("list_avds_log")))
        out(QStringLiteral("INFO    | Storing crashdata in: /tmp/android-user/emu-crash-35.2.10.db, detection is "
                           "enabled for process: %1\n")
                .arg(QCoreApplication::applicationPid()));
    for (const QString& name : avd_names()) out(name + QLatin1Char('\n'));
    return 0;
}

int accel_check() {
    const Options options = Options::load();
    if (options.text(QStringLiteral("accel"), QStringLiteral("ok")) == QLatin1String("ok")) {
        out(QStringLiteral("accel:\n0\n%1\naccel\n")
                .arg(options.text(QStringLiteral("accel_text"), QStringLiteral("KVM (version 12) is installed and usable."))));
        return 0;
    }
    out(QStringLiteral("accel:\n8\n/dev/kvm is not found: VT disabled in BIOS or KVM kernel module not loaded\naccel\n"));
    return 8;
}

QString image_path(const QString& sdk_root, const QString& avd) {
    QString relative = read_ini(avd + QStringLiteral("/config.ini")).value(QStringLiteral("image.sysdir.1"));
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return sdk_root + QLatin1Char('/') + relative + QStringLiteral("/system.img");
}

const QStringList kSpeeds{QStringLiteral("gsm"),  QStringLiteral("hscsd"), QStringLiteral("gprs"),
                          QStringLiteral("edge"), QStringLiteral("umts"),  QStringLiteral("hsdpa"),
                          QStringLiteral("lte"),  QStringLiteral("evdo"),  QStringLiteral("full")};

// A speed or delay name, a number, or "MIN:MAX" / "UP:DOWN", as the real
// console takes them.
bool network_value(const QString& value, const QString& unlimited) {
    if (value == unlimited || (kSpeeds.contains(value) && value != QLatin1String("full"))) return true;
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() > 2) return false;
    for (const QString& part : parts) {
        bool whole = false;
        part.toUInt(&whole);
        if (!whole) return false;
    }
    return true;
}

// "geo fix LONGITUDE LATITUDE [ALTITUDE …]", "network speed|delay VALUE" and
// "network status": empty for OK, else the console's "KO: …".
QString answer_place(Emulator& emulator, const QStringList& words) {
    if (words[0] == QLatin1String("geo")) {
        if (words.size() < 4) return QStringLiteral("KO: not enough arguments: see 'help geo fix' for details");
        bool longitude_ok = false, latitude_ok = false, altitude_ok = true;
        const double longitude = words[2].toDouble(&longitude_ok), latitude = words[3].toDouble(&latitude_ok);
        if (words.size() > 4) words[4].toDouble(&altitude_ok);
        if (!longitude_ok || !latitude_ok || !altitude_ok || std::abs(latitude) > 90 || std::abs(longitude) > 180)
            return QStringLiteral("KO: invalid arguments: see 'help geo fix' for details");
        emulator.location = words.mid(2, 3).join(QLatin1Char(' '));
        out(QStringLiteral("INFO    | geo fix %1\n").arg(emulator.location));
    } else if (words.size() == 2 && words[1] == QLatin1String("status")) {
        return {};
    } else if (words.size() == 3 && words[1] == QLatin1String("speed")) {
        if (!network_value(words[2], QStringLiteral("full"))) return QStringLiteral("KO: invalid speed: %1").arg(words[2]);
        emulator.net_speed = words[2];
        out(QStringLiteral("INFO    | network speed %1\n").arg(words[2]));
    } else if (words.size() == 3 && words[1] == QLatin1String("delay")) {
        if (!network_value(words[2], QStringLiteral("none"))) return QStringLiteral("KO: invalid delay: %1").arg(words[2]);
        emulator.net_delay = words[2];
        out(QStringLiteral("INFO    | network delay %1\n").arg(words[2]));
    } else {
        return QStringLiteral("KO: bad sub-command: see 'help network'");
    }
    write_emulator(emulator);
    return {};
}

// The token the console asks for: the AVD's own "console_token" option, else
// ~/.emulator_console_auth_token, which the emulator creates when missing.
// Empty (an empty file) means no authentication, as with the real console.
QString console_token(const Options& options) {
    if (options.has(QStringLiteral("console_token"))) return options.text(QStringLiteral("console_token"));
    const QString path = QDir::homePath() + QStringLiteral("/.emulator_console_auth_token");
    if (!QFile::exists(path)) {
        // Emulators starting together agree on whichever token lands first.
        QTemporaryFile draft(path + QStringLiteral(".XXXXXX"));
        if (draft.open()) {
            draft.write(QByteArray::number(QRandomGenerator::global()->generate64(), 36));
            draft.flush();
            std::error_code taken;
            std::filesystem::create_hard_link(draft.fileName().toStdU16String(), path.toStdU16String(), taken);
        }
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void greet(QTcpSocket* client, bool authentication) {
    if (authentication)
        client->write(QStringLiteral("Android Console: Authentication required\r\n"
                                     "Android Console: type 'auth <auth_token>' to authenticate\r\n"
                                     "Android Console: you can find your <auth_token> in \r\n"
                                     "'%1/.emulator_console_auth_token'\r\nOK\r\n")
                          .arg(QDir::homePath())
                          .toUtf8());
    else client->write("Android Console: type 'help' for a list of commands\r\nOK\r\n");
}

// How long the process outlives adb's listing after a console "kill"
// (the "linger_ms" option), as a real emulator does while it saves its state.
int linger_ms = 0;

// Leaves after a console "kill": adb lists the emulator offline meanwhile.
void shut_down(Emulator& emulator, int offline_ms) {
    out(QStringLiteral("INFO    | Emulator is shutting down (console kill)\n"));
    emulator.stopping = true;
    write_emulator(emulator);
    QTimer::singleShot(offline_ms, [port = emulator.port] {
        remove_emulator(port);
        QTimer::singleShot(linger_ms, [] { QCoreApplication::exit(0); });
    });
}

// Dies as an emulator whose virtual CPU failed: a last fatal line, then a
// non-zero exit that takes its record along, as leaving on a signal does.
void crash(int port) {
    out(QStringLiteral("FATAL   | vcpu 0: KVM internal error. Suberror: 1 (emulation failure)\n"));
    remove_emulator(port);
    QCoreApplication::exit(1);
}

QString snapshot_folder(const Emulator& emulator, const QString& snapshot) {
    return emulator.avd_folder + QStringLiteral("/snapshots/") + snapshot;
}

QString snapshot_record(const QString& folder) { return folder + QStringLiteral("/snapshot.pb"); }

// The guest's state as a snapshot recorded it; false when there is none.
bool load_snapshot(Emulator& emulator, const QString& snapshot) {
    const QString folder = snapshot_folder(emulator, snapshot);
    if (!QFileInfo(folder).isDir()) return false;
    emulator.first_boot_ms = read_ini(snapshot_record(folder)).value(QStringLiteral("first_boot_ms")).toLongLong();
    return true;
}

// "avd snapshot save|load|delete NAME": a snapshot is a folder of the AVD
// holding snapshot.pb (here the guest's first-boot time, where the real
// emulator keeps its own record) and a RAM image of a few KB. Returns the
// refusal, or nothing for "OK".
QString answer_snapshot(Emulator& emulator, const QStringList& words) {
    if (words.size() != 4)
        return QStringLiteral("KO: argument missing, try 'avd snapshot save <name>' or 'avd snapshot load <name>'");
    const QString& action = words[2];
    const QString& snapshot = words[3];
    const QString folder = snapshot_folder(emulator, snapshot);
    if (action == QLatin1String("save")) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile record(snapshot_record(folder));
        if (!record.open(QIODevice::WriteOnly)) return QStringLiteral("KO: could not write snapshot '%1'").arg(snapshot);
        record.write(QStringLiteral("first_boot_ms=%1\n").arg(emulator.first_boot_ms).toUtf8());
        QFile ram(folder + QStringLiteral("/ram.bin"));
        if (ram.open(QIODevice::WriteOnly)) ram.write(QByteArray(4096, '\x5a'));
        return {};
    }
    if (action != QLatin1String("load") && action != QLatin1String("delete"))
        return QStringLiteral("KO: unknown command, try 'help'");
    if (!QFileInfo(folder).isDir()) return QStringLiteral("KO: snapshot '%1' does not exist").arg(snapshot);
    if (action == QLatin1String("delete")) {
        QDir(folder).removeRecursively();
        return {};
    }
    load_snapshot(emulator, snapshot);
    write_emulator(emulator);
    return {};
}

// One console connection: CR LF lines; until authenticated, only "auth"
// and "quit" are known. The "name_query" option gives "avd name" the
// answers seen in the field: "empty" (no name), "fail" (the connection
// closes without an answer), or "silent" (no answer at all). With the
// "silent_kill" flag, "kill" gets no answer and the emulator runs on, as
// one that hangs.
void answer_console(QTcpSocket* client, Emulator& emulator, const QString& token, int kill_offline_ms, const QString& name_query,
                    bool silent_kill) {
    while (client->canReadLine()) {
        const QString command = QString::fromUtf8(client->readLine()).trimmed();
        const bool authenticated = token.isEmpty() || client->property("authenticated").toBool();
        if (command == QLatin1String("quit")) {
            client->disconnectFromHost();
            return;
        }
        if (command.startsWith(QLatin1String("auth "))) {
            if (token.isEmpty() || command.mid(5).trimmed() == token) {
                client->setProperty("authenticated", true);
                client->write("Android Console: type 'help' for a list of commands\r\nOK\r\n");
            } else {
                client->write("KO: authentication token does not match ~/.emulator_console_auth_token\r\n");
            }
        } else if (!authenticated) {
            client->write("KO: unknown command, try 'help'\r\n");
        } else if (command == QLatin1String("avd name")) {
            // With "log_requests", as adb's server logs its own, for tests that
            // count what a refresh asks.
            if (Options::load().flag(QStringLiteral("log_requests"))) {
                QFile log(state_dir() + QStringLiteral("/console_requests.log"));
                if (log.open(QIODevice::Append)) log.write(QStringLiteral("%1 avd name\n").arg(emulator.serial()).toUtf8());
            }
            if (name_query == QLatin1String("fail")) {
                client->disconnectFromHost();  // what it answered before goes out first
                return;
            }
            if (name_query == QLatin1String("silent")) continue;
            const bool nameless = name_query == QLatin1String("empty") || name_query == QLatin1String("ok_only");
            client->write(((nameless ? QString() : emulator.name + QStringLiteral("\r\n")) + QStringLiteral("OK\r\n")).toUtf8());
        } else if (command == QLatin1String("kill")) {
            if (silent_kill) continue;
            // Offline in adb before adb has the answer, so that whoever
            // asked never sees it online afterwards.
            if (!emulator.stopping) shut_down(emulator, kill_offline_ms);
            client->write("OK: killing emulator, bye bye\r\nOK\r\n");
            client->waitForBytesWritten(1000);
            client->disconnectFromHost();
            return;
        } else if (command.startsWith(QLatin1String("geo fix")) || command.startsWith(QLatin1String("network "))) {
            const QString refusal = answer_place(emulator, command.split(QLatin1Char(' '), Qt::SkipEmptyParts));
            client->write((refusal.isEmpty() ? QStringLiteral("OK\r\n") : refusal + QStringLiteral("\r\n")).toUtf8());
        } else if (command == QLatin1String("rotate")) {
            emulator.rotation = (emulator.rotation + 1) % 4;
            client->write("OK\r\n");
        } else if (command.startsWith(QLatin1String("avd snapshot "))) {
            const QString refusal = answer_snapshot(emulator, command.split(QLatin1Char(' '), Qt::SkipEmptyParts));
            client->write((refusal.isEmpty() ? QStringLiteral("OK\r\n") : refusal + QStringLiteral("\r\n")).toUtf8());
        } else {
            client->write("KO: unknown command, try 'help'\r\n");
        }
    }
}

// The command line as the discovery file's "cmdline" gives it: each word quoted.
QString quoted_command_line(const QString& engine, const QStringList& arguments) {
    QStringList words{engine};
    words += arguments;
    for (QString& word : words) word = QLatin1Char('"') + word + QLatin1Char('"');
    return words.join(QLatin1Char(' '));
}

// The real engine serves unless "-ports" comes without "-grpc"; this one
// serves only when also asked for a token, as Veltrane starts it.
bool serves_control(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("-grpc-use-token")) &&
           (!arguments.contains(QStringLiteral("-ports")) || arguments.contains(QStringLiteral("-grpc")));
}

// A random token of 64 bytes, base64.
std::string control_token() {
    QByteArray bytes(64, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes.toBase64().toStdString();
}

constexpr char kVersion[] = "35.2.10.0", kBuild[] = "12414864";

// The discovery file of the emulator's engine; its control service's keys
// where it serves one.
QString write_discovery(const Emulator& emulator, const QString& engine, const QStringList& arguments,
                        const ControlService* control, const std::string& token) {
    QList<QPair<QString, QString>> entries{
        {QStringLiteral("port.serial"), QString::number(emulator.port)},
        {QStringLiteral("port.adb"), QString::number(emulator.port + 1)},
        {QStringLiteral("avd.name"), emulator.name},
        {QStringLiteral("avd.id"),
         read_ini(emulator.avd_folder + QStringLiteral("/config.ini")).value(QStringLiteral("AvdId"), emulator.name)},
        {QStringLiteral("avd.dir"), emulator.avd_folder},
        {QStringLiteral("cmdline"), quoted_command_line(engine, arguments)},
        {QStringLiteral("emulator.build"), QString::fromLatin1(kBuild)},
    };
    if (control) {
        entries.append({QStringLiteral("grpc.port"), QString::number(control->port())});
        entries.append({QStringLiteral("grpc.token"), QString::fromStdString(token)});
    }
    return write_discovery_file(entries);
}

sim_adb::Emulator guest_of(const Emulator& emulator) {
    sim_adb::Emulator guest;
    guest.name = emulator.name.toStdString();
    guest.avd_folder = emulator.avd_folder.toStdString();
    guest.port = emulator.port;
    guest.started_ms = emulator.started_ms;
    guest.first_boot_ms = emulator.first_boot_ms;
    guest.time_zone = emulator.time_zone.toStdString();
    return guest;
}

// What a start asked of the guest's place.
struct PlaceAtStart {
    QString time_zone, net_speed, net_delay;
};

int run_avd(const QString& engine, const QString& name, int port, const QString& proxy, const QString& snapshot,
            const PlaceAtStart& start, const QStringList& arguments) {
    QString sdk_root = qEnvironmentVariable("ANDROID_SDK_ROOT");
    if (sdk_root.isEmpty()) sdk_root = QDir::cleanPath(QFileInfo(engine).absolutePath() + QStringLiteral("/../../.."));
    const QString version_text = QStringLiteral("%1 (build_id %2) (CL:N/A)").arg(QLatin1String(kVersion), QLatin1String(kBuild));
    const QString version = QStringLiteral("INFO    | Android emulator version %1\n").arg(version_text);
    if (!avd_names().contains(name)) {
        out(version + QStringLiteral("ERROR   | Unknown AVD name [%1], use -list-avds to see valid list.\n").arg(name));
        return 1;
    }
    const QString avd = avd_folder(name);
    const Options options = Options::load(avd);
    if (options.flag(QStringLiteral("crash_silent"))) return 1;
    if (options.has(QStringLiteral("crash"))) {
        out(options.text(QStringLiteral("crash")) + QLatin1Char('\n'));
        return 1;
    }
    out(version + QStringLiteral("INFO    | ANDROID_SDK_ROOT=%1\n").arg(sdk_root));
    for (const Emulator& running : live_emulators())
        if (running.name == name) {
            out(
                QStringLiteral("ERROR   | Running multiple emulators with the same AVD \nis an experimental feature.\n"
                               "Please use -read-only flag to enable this feature.\n"));
            return 1;
        }
    if ((!start.net_speed.isEmpty() && !network_value(start.net_speed, QStringLiteral("full"))) ||
        (!start.net_delay.isEmpty() && !network_value(start.net_delay, QStringLiteral("none")))) {
        out(QStringLiteral("ERROR   | Invalid network speed or delay: %1 %2\n").arg(start.net_speed, start.net_delay));
        return 1;
    }
    if (!QFileInfo(image_path(sdk_root, avd)).isFile()) {
        out(QStringLiteral("PANIC: Broken AVD system path. Check your ANDROID_SDK_ROOT value [%1]!\n").arg(sdk_root));
        return 1;
    }

    // A real engine takes a moment before it binds its ports.
    QThread::msleep(ulong(options.number(QStringLiteral("bind_delay_ms"), 0)));
    QTcpServer console, adb_port;
    // "ports_taken": console ports another program held for a moment, just as this one bound them.
    const bool taken = options.text(QStringLiteral("ports_taken")).split(QLatin1Char(',')).contains(QString::number(port));
    if (taken || !console.listen(QHostAddress::LocalHost, quint16(port)) ||
        !adb_port.listen(QHostAddress::LocalHost, quint16(port + 1))) {
        out(QStringLiteral("ERROR   | Could not bind to console port %1 or adb port %2: address already in use\n")
                .arg(port)
                .arg(port + 1));
        return 1;
    }

    hold_guest_memory(options.number(QStringLiteral("memory_mb"), 0));
    const std::jthread cpu = spin_cpu(options.number(QStringLiteral("cpu_percent"), 0));

    Emulator emulator;
    emulator.name = name;
    emulator.port = port;
    emulator.pid = QCoreApplication::applicationPid();
    emulator.started_ms = now_ms();
    emulator.first_boot_ms = emulator.started_ms;
    emulator.avd_folder = avd;
    emulator.proxy = proxy;
    emulator.time_zone = start.time_zone;
    emulator.net_speed = start.net_speed;
    emulator.net_delay = start.net_delay;
    const bool loaded = !snapshot.isEmpty() && load_snapshot(emulator, snapshot);
    write_emulator(emulator);
    record_to_remove = emulator_record_path(port).toStdString();
    sim_adb::begin_input_log(port);
    const std::string control_key = serves_control(arguments) ? control_token() : std::string();
    const std::unique_ptr<ControlService> control =
        control_key.empty() ? nullptr : start_control_service({guest_of(emulator), control_key, version_text.toStdString()});
    const QString discovery = write_discovery(emulator, engine, arguments, control.get(), control_key);
    discovery_to_remove = discovery.toStdString();
#ifdef SIGHUP
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal_number, leave_on_signal);
#else
    for (int signal_number : {SIGTERM, SIGINT}) std::signal(signal_number, leave_on_signal);
#endif

    out(QStringLiteral("INFO    | Found systemPath %1\n").arg(QFileInfo(image_path(sdk_root, avd)).absolutePath()));
    if (!proxy.isEmpty()) out(QStringLiteral("INFO    | Using HTTP proxy %1\n").arg(proxy));
    if (!start.time_zone.isEmpty()) out(QStringLiteral("INFO    | Time zone %1\n").arg(start.time_zone));
    if (!start.net_speed.isEmpty()) out(QStringLiteral("INFO    | Network speed %1\n").arg(start.net_speed));
    if (!start.net_delay.isEmpty()) out(QStringLiteral("INFO    | Network delay %1\n").arg(start.net_delay));
    if (loaded) out(QStringLiteral("INFO    | Loading snapshot '%1'...\n").arg(snapshot));
    else if (!snapshot.isEmpty())
        out(QStringLiteral("WARNING | Snapshot '%1' does not exist; booting without it.\n").arg(snapshot));
    out(QStringLiteral("INFO    | emulator: Android console listening on port %1, ADB on port %2\n").arg(port).arg(port + 1));
    if (control)
        out(QStringLiteral("INFO    | Started GRPC server at 127.0.0.1:%1, security: Local, auth: +token\n")
                .arg(control->port()));
    else if (!control_key.empty())
        out(QStringLiteral("WARNING | No gRPC control service: none in this build, or no free port from %1\n").arg(port + 3000));

    const QString token = console_token(options);
    const int kill_offline_ms = options.number(QStringLiteral("kill_offline_ms"), 0);
    linger_ms = options.number(QStringLiteral("linger_ms"), 0);
    const QString name_query = options.text(QStringLiteral("name_query"), QStringLiteral("console"));
    const bool silent_kill = options.flag(QStringLiteral("silent_kill"));
    QObject::connect(
        &console, &QTcpServer::newConnection, [&console, &emulator, token, kill_offline_ms, name_query, silent_kill] {
            while (QTcpSocket* client = console.nextPendingConnection()) {
                greet(client, !token.isEmpty());
                QObject::connect(client, &QTcpSocket::readyRead, client,
                                 [client, &emulator, token, kill_offline_ms, name_query, silent_kill] {
                                     answer_console(client, emulator, token, kill_offline_ms, name_query, silent_kill);
                                 });
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    QObject::connect(&adb_port, &QTcpServer::newConnection, [&adb_port] {
        while (QTcpSocket* client = adb_port.nextPendingConnection()) client->deleteLater();
    });
    if (options.has(QStringLiteral("crash_after_ms")))
        QTimer::singleShot(options.number(QStringLiteral("crash_after_ms"), 0), [port] { crash(port); });
    // After boot the log keeps growing, one whole line at a time.
    QTimer heartbeat;
    heartbeat.setInterval(options.number(QStringLiteral("log_interval_ms"), 0));
    int beats = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&heartbeat, &beats] {
        ++beats;
        out(QStringLiteral("INFO    | Guest heartbeat %1, %2 s since boot completed\n")
                .arg(beats)
                .arg(qint64(beats) * heartbeat.interval() / 1000));
    });
    // "gps_reset_at_boot": the guest forgets the location it was given, as some images do.
    const bool gps_reset_at_boot = options.flag(QStringLiteral("gps_reset_at_boot"));
    QTimer::singleShot(options.number(QStringLiteral("boot_delay_ms"), 300), [&heartbeat, &emulator, gps_reset_at_boot] {
        if (gps_reset_at_boot && !emulator.location.isEmpty()) {
            emulator.location.clear();
            write_emulator(emulator);
        }
        out(QStringLiteral("INFO    | Boot completed\n"));
        if (heartbeat.interval() > 0) heartbeat.start();
    });
    const int exit_code = QCoreApplication::exec();
    // A crash leaves its discovery file behind, as a real one does.
    if (exit_code == 0) QFile::remove(discovery);
    return exit_code;
}

// The engine beside the launcher, where the real emulator keeps it.
QString engine_path(const QString& launcher) {
#ifdef Q_OS_WIN
    return QFileInfo(launcher).absolutePath() + QStringLiteral("/qemu/windows-x86_64/qemu-system-x86_64.exe");
#else
    return QFileInfo(launcher).absolutePath() + QStringLiteral("/qemu/linux-x86_64/qemu-system-x86_64");
#endif
}

#ifndef Q_OS_WIN
// Linux's way: the engine replaces the launcher, same process, new program.
int exec_engine(const QString& engine, const QStringList& arguments) {
    std::vector<QByteArray> all{QFile::encodeName(engine)};
    for (const QString& argument : arguments) all.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    out(QStringLiteral("PANIC: Missing emulator engine program for 'x86_64' CPU.\n"));
    return 1;
}

volatile std::sig_atomic_t engine_pid = 0;

void forward_to_engine(int signal_number) {
    if (engine_pid > 0) ::kill(pid_t(engine_pid), signal_number);
}
#endif

// Windows' way: the engine runs as a child on the launcher's own output;
// the launcher waits for it and exits with its code. Termination asked of
// the launcher goes on to the engine; a launcher killed outright leaves
// the engine running.
int run_engine_as_child(const QString& engine, const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start(engine, arguments);
    if (!child.waitForStarted(-1)) {
        out(QStringLiteral("PANIC: Missing emulator engine program for 'x86_64' CPU.\n"));
        return 1;
    }
#ifndef Q_OS_WIN
    engine_pid = std::sig_atomic_t(child.processId());
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal_number, forward_to_engine);
#endif
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

}  // namespace

// The "launcher" option chooses how the engine takes over: "exec" (Linux)
// or "child" (Windows).
int emulator_main(const QString& program, const QStringList& arguments) {
    if (arguments == QStringList{QStringLiteral("-list-avds")}) return list_avds();
    if (arguments == QStringList{QStringLiteral("-accel-check")}) return accel_check();
    record_emulator_start(arguments);
    const QString engine = engine_path(program);
#ifdef Q_OS_WIN
    return run_engine_as_child(engine, arguments);
#else
    if (Options::load().text(QStringLiteral("launcher"), QStringLiteral("exec")) == QLatin1String("child"))
        return run_engine_as_child(engine, arguments);
    return exec_engine(engine, arguments);
#endif
}

int engine_main(const QString& program, const QStringList& arguments) {
    const qsizetype avd = arguments.indexOf(QStringLiteral("-avd"));
    const qsizetype port = arguments.indexOf(QStringLiteral("-port"));
    const qsizetype proxy = arguments.indexOf(QStringLiteral("-http-proxy"));
    const qsizetype snapshot = arguments.indexOf(QStringLiteral("-snapshot"));
    if (avd < 0 || avd + 1 >= arguments.size()) {
        out(QStringLiteral("ERROR   | No AVD specified. Use '@foo' or '-avd foo' to launch a virtual device named 'foo'\n"));
        return 1;
    }
    const int console_port = port >= 0 ? arguments.value(port + 1).toInt() : 5554;
    const auto value_of = [&arguments](const char* option) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at >= 0 ? arguments.value(at + 1) : QString();
    };
    return run_avd(program, arguments[avd + 1], console_port, proxy >= 0 ? arguments.value(proxy + 1) : QString(),
                   snapshot >= 0 ? arguments.value(snapshot + 1) : QString(),
                   {value_of("-timezone"), value_of("-netspeed"), value_of("-netdelay")}, arguments);
}

}  // namespace sim
