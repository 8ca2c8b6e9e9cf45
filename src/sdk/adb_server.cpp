#include "adb_server.h"

#include "adb_wire.h"
#include "runner.h"
#include "tcp_link.h"
#include "veltrane_error.h"

#include <QFileInfo>

namespace veltrane {

namespace {

constexpr int kDefaultPort = 5037;
constexpr int kStartLimit = 30;

// Only one job thread starts the server; the others find it started.
std::mutex starting;

}  // namespace

AdbServer::AdbServer(QString adb) : adb_(std::move(adb)) {}

int AdbServer::port() {
    bool number = false;
    const int given = qEnvironmentVariable("ANDROID_ADB_SERVER_PORT").toInt(&number);
    return number && given > 0 && given <= 65535 ? given : kDefaultPort;
}

std::unique_ptr<TcpLink> AdbServer::connection(int time_limit) const {
    const int server_port = port();
    auto link = std::make_unique<TcpLink>(tr("The adb server"), server_port, time_limit);
    if (link->connect()) return link;
    std::lock_guard lock(starting);
    if (link->connect()) return link;
    const ToolOutput started = run_program(adb_, {QStringLiteral("start-server")}, kStartLimit);
    if (started.exit_code != 0) throw started.failure();
    if (link->connect()) return link;
    throw VeltraneError(tr("adb's server did not start on port %1.").arg(server_port));
}

void AdbServer::request(TcpLink& link, WireInput& input, const QString& service, const QString& serial) const {
    link.send(service, adb_wire::request(service));
    input.set_request(service);
    if (const auto refusal = adb_wire::status(input))
        throw ToolOutput{1, QFileInfo(adb_).fileName(), {}, *refusal, serial}.failure();
}

QString AdbServer::devices(int time_limit) const {
    const auto link = connection(time_limit);
    WireInput input = link->input();
    request(*link, input, QStringLiteral("host:devices"));
    return QString::fromUtf8(adb_wire::length_prefixed(input));
}

bool AdbServer::has_shell_v2(const QString& serial, int time_limit) const {
    {
        std::lock_guard lock(learned_->mutex);
        const auto known = learned_->shell_v2.constFind(serial);
        if (known != learned_->shell_v2.constEnd()) return *known;
    }
    const auto link = connection(time_limit);
    WireInput input = link->input();
    request(*link, input, QStringLiteral("host-serial:%1:features").arg(serial), serial);
    const bool v2 = adb_wire::has_feature(adb_wire::length_prefixed(input), "shell_v2");
    std::lock_guard lock(learned_->mutex);
    learned_->shell_v2.insert(serial, v2);
    return v2;
}

ToolOutput AdbServer::shell(const QString& serial, const QString& command, int time_limit) const {
    const bool v2 = has_shell_v2(serial, time_limit);
    const auto link = connection(time_limit);
    WireInput input = link->input();
    request(*link, input, QStringLiteral("host:transport:") + serial, serial);
    request(*link, input, (v2 ? QStringLiteral("shell,v2,raw:") : QStringLiteral("shell:")) + command, serial);
    const adb_wire::ShellOutput result = v2 ? adb_wire::shell_v2(input) : adb_wire::plain_shell(input);
    const auto text = [](const QByteArray& bytes) { return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    return ToolOutput{result.exit_code.value_or(0), QFileInfo(adb_).fileName(), text(result.output), text(result.errors), serial};
}

void AdbServer::keep_only(const QStringList& serials) const {
    std::lock_guard lock(learned_->mutex);
    learned_->shell_v2.removeIf([&](auto entry) { return !serials.contains(entry.key()); });
}

}  // namespace veltrane
