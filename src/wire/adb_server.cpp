#include "adb_server.h"

#include "adb_wire.h"
#include "runner.h"
#include "tcp_link.h"
#include "veltrane_error.h"

#include <QFileInfo>

namespace veltrane {

namespace {

constexpr int kDefaultPort = 5037;

// Only one job thread starts the server; the others find it started.
std::mutex starting;

QString text_of(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

AdbServer::AdbServer(QString adb, std::shared_ptr<Learned> learned) : adb_(std::move(adb)), learned_(std::move(learned)) {}

int AdbServer::port() {
    bool number = false;
    const int given = qEnvironmentVariable("ANDROID_ADB_SERVER_PORT").toInt(&number);
    return number && given > 0 && given <= 65535 ? given : kDefaultPort;
}

AdbServer::Pending::Pending(std::unique_ptr<TcpLink> link, QString serial, QString tool)
    : link_(std::move(link)),
      input_(std::make_unique<WireInput>(link_->input())),
      serial_(std::move(serial)),
      tool_(std::move(tool)) {}

AdbServer::Pending::Pending(Pending&&) noexcept = default;

AdbServer::Pending& AdbServer::Pending::operator=(Pending&&) noexcept = default;

AdbServer::Pending::~Pending() = default;

void AdbServer::Pending::send(const QString& service) {
    link_->send(service, adb_wire::request(service));
    input_->set_request(service);
}

void AdbServer::Pending::status() {
    if (const auto refusal = adb_wire::status(*input_)) throw ToolOutput{1, tool_, {}, *refusal, serial_}.failure();
}

void AdbServer::start_server(int time_limit) const {
    const ToolOutput started = run_program(adb_, {QStringLiteral("start-server")}, time_limit);
    if (started.exit_code != 0) throw started.failure();
}

AdbServer::Pending AdbServer::open(const QString& service, const QString& serial, int time_limit) const {
    return open(service, serial, time_limit, kStartLimit);
}

AdbServer::Pending AdbServer::open(const QString& service, const QString& serial, int time_limit, int start_limit) const {
    const int server_port = port();
    auto link = std::make_unique<TcpLink>(tr("The adb server"), server_port, time_limit);
    if (!link->connect()) {
        std::lock_guard lock(starting);
        if (!link->connect()) {
            start_server(start_limit);
            if (!link->connect()) throw VeltraneError(tr("adb's server did not start on port %1.").arg(server_port));
        }
    }
    Pending pending(std::move(link), serial, QFileInfo(adb_).fileName());
    pending.send(service);
    return pending;
}

QString AdbServer::devices(int time_limit) const { return devices(time_limit, kStartLimit); }

QString AdbServer::devices_quickly(int time_limit) const { return devices(time_limit, time_limit); }

QString AdbServer::devices(int time_limit, int start_limit) const {
    Pending request = open(QStringLiteral("host:devices"), {}, time_limit, start_limit);
    request.status();
    return QString::fromUtf8(adb_wire::length_prefixed(*request.input_));
}

std::optional<AdbServer::Learning> AdbServer::learn(const QString& serial, int time_limit) const {
    {
        std::lock_guard lock(learned_->mutex);
        if (learned_->shell_v2.contains(serial)) return std::nullopt;
    }
    return Learning(open(QStringLiteral("host-serial:%1:features").arg(serial), serial, time_limit), learned_);
}

void AdbServer::Learning::finish() {
    status();
    const bool v2 = adb_wire::has_feature(adb_wire::length_prefixed(*input_), "shell_v2");
    std::lock_guard lock(learned_->mutex);
    learned_->shell_v2.insert(serial_, v2);
}

bool AdbServer::has_shell_v2(const QString& serial, int time_limit) const {
    if (auto learning = learn(serial, time_limit)) learning->finish();
    std::lock_guard lock(learned_->mutex);
    return learned_->shell_v2.value(serial);
}

AdbServer::Shell AdbServer::start_shell(const QString& serial, const QString& command, int time_limit) const {
    const bool v2 = has_shell_v2(serial, time_limit);
    Shell shell(open(QStringLiteral("host:transport:") + serial, serial, time_limit), v2);
    shell.status();
    // Its answer is read by result(), so that other commands can be under way meanwhile.
    shell.send((v2 ? QStringLiteral("shell,v2,raw:") : QStringLiteral("shell:")) + command);
    return shell;
}

ToolOutput AdbServer::Shell::result() {
    status();
    const adb_wire::ShellOutput result = v2_ ? adb_wire::shell_v2(*input_) : adb_wire::plain_shell(*input_);
    return ToolOutput{result.exit_code.value_or(0), tool_, text_of(result.output), text_of(result.errors), serial_};
}

QByteArray AdbServer::exec(const QString& serial, const QString& command, int time_limit, qsizetype largest) const {
    const QString service = QStringLiteral("exec:") + command;
    Pending exec = open(QStringLiteral("host:transport:") + serial, serial, time_limit);
    const auto answered = [&] {
        if (const auto refusal = adb_wire::status(*exec.input_))
            throw VeltraneError(tr("%1 refused “%2”: %3.").arg(serial, service, *refusal));
    };
    answered();
    exec.send(service);
    answered();
    exec.input_->set_largest(largest);
    return exec.input_->rest();
}

void AdbServer::keep_only(const QStringList& serials) const {
    std::lock_guard lock(learned_->mutex);
    learned_->shell_v2.removeIf([&](auto entry) { return !serials.contains(entry.key()); });
}

}  // namespace veltrane
