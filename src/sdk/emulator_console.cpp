#include "emulator_console.h"

#include "console_wire.h"
#include "paths.h"
#include "tcp_link.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace veltrane::emulator_console {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("EmulatorConsole", text); }

QString peer(int port) { return tr("The console of emulator-%1").arg(port); }

// A console session past its banner and, where it asks, authentication.
// `refusal` holds the sentence of an authentication that did not succeed.
struct Session {
    TcpLink link;
    WireInput input;
    std::optional<QString> refusal;

    Session(int port, int time_limit) : link(peer(port), port, time_limit), input(link.input()) {
        if (!link.connect())
            throw VeltraneError(tr("Could not connect to the console of emulator-%1: nothing listens on port %1.").arg(port));
        input.set_request(tr("its greeting"));
        if (!console_wire::asks_for_token(console_wire::reply(input))) return;
        QString token;
        try {
            token = user_token();
        } catch (const VeltraneError& error) {
            refusal = error.message();
            return;
        }
        link.send(QStringLiteral("auth"), console_wire::command(QStringLiteral("auth ") + token));
        input.set_request(QStringLiteral("auth"));
        if (const auto refused = console_wire::reply(input).refusal)
            refusal = tr("The console of emulator-%1 refused the token in %2: %3")
                          .arg(QString::number(port), QDir::toNativeSeparators(token_file()), *refused);
    }

    console_wire::Reply ask(const QString& command, bool until_close = false) {
        link.send(command, console_wire::command(command));
        input.set_request(command);
        return until_close ? console_wire::reply_or_close(input) : console_wire::reply(input);
    }
};

}  // namespace

std::optional<int> port_of(const QString& serial) {
    static const QRegularExpression pattern(QStringLiteral("^emulator-([0-9]{1,5})$"));
    const auto match = pattern.match(serial);
    if (!match.hasMatch()) return std::nullopt;
    const int port = match.captured(1).toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

QString avd_name(int port, int time_limit) {
    Session session(port, time_limit);
    // adb's emu printed the console's refusals, never a name: the guest is asked instead.
    if (session.refusal) return {};
    const console_wire::Reply answer = session.ask(QStringLiteral("avd name"));
    return answer.refusal ? QString() : console_wire::avd_name(answer);
}

void kill(int port, int time_limit) {
    Session session(port, time_limit);
    if (session.refusal) throw VeltraneError(*session.refusal);
    // The emulator may close before its closing "OK".
    const console_wire::Reply answer = session.ask(QStringLiteral("kill"), true);
    if (answer.refusal)
        throw VeltraneError(tr("The console of emulator-%1 refused to stop it: %2").arg(QString::number(port), *answer.refusal));
}

QString token_file() { return paths::join(QDir::homePath(), QStringLiteral(".emulator_console_auth_token")); }

QString user_token() {
    const QString path = token_file();
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path))
        throw VeltraneError(tr("The emulator console asks for the token in %1, which does not exist.").arg(shown));
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw VeltraneError(tr("The emulator console asks for the token in %1, which cannot be read: %2.")
                                .arg(shown, QFileInfo(path).isFile() ? file.errorString() : tr("it is not a file")));
    const QString token = console_wire::token(file.read(4096));
    if (token.isEmpty()) throw VeltraneError(tr("The emulator console asks for the token in %1, which is empty.").arg(shown));
    return token;
}

}  // namespace veltrane::emulator_console
