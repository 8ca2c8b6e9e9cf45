#include "emulator_console.h"

#include "bounded_file.h"
#include "console_wire.h"
#include "paths.h"
#include "tcp_link.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace veltrane::emulator_console {

namespace {

// The texts of this file, for Qt's translation tools.
struct EmulatorConsole {
    Q_DECLARE_TR_FUNCTIONS(EmulatorConsole)
};

QString peer(int port) { return EmulatorConsole::tr("The console of emulator-%1").arg(port); }

// A console session past its banner, for one command. An emulator that
// has stopped answering keeps its greeting too: the time-out then names
// the command it was to answer.
struct Session {
    int port;
    QString command;
    TcpLink link;
    WireInput input;
    bool wants_token = false;

    Session(int console_port, int time_limit, QString asked)
        : port(console_port), command(std::move(asked)), link(peer(console_port), console_port, time_limit), input(link.input()) {
        if (!link.connect())
            throw VeltraneError(
                EmulatorConsole::tr("Could not connect to the console of emulator-%1: nothing listens on port %1.").arg(port));
        link.expect(command);
        input.set_request(EmulatorConsole::tr("its greeting"));
        wants_token = console_wire::asks_for_token(console_wire::reply(input));
    }

    // The command's answer, or the sentence of an authentication that did
    // not succeed. Where the console asks for the token, it goes in the same
    // write as the command: one round trip, not two.
    struct Answer {
        console_wire::Reply reply;
        std::optional<QString> refusal;
    };
    Answer ask(bool until_close = false) {
        QByteArray bytes;
        if (wants_token) {
            try {
                bytes = console_wire::command(QStringLiteral("auth ") + user_token());
            } catch (const VeltraneError& error) {
                return {{}, error.message()};
            }
        }
        link.send(command, bytes + console_wire::command(command));
        if (wants_token) {
            input.set_request(QStringLiteral("auth"));
            if (const auto refused = console_wire::reply(input).refusal)
                return {{},
                        EmulatorConsole::tr("The console of emulator-%1 refused the token in %2: %3")
                            .arg(QString::number(port), QDir::toNativeSeparators(token_file()), *refused)};
        }
        input.set_request(command);
        return {until_close ? console_wire::reply_or_close(input) : console_wire::reply(input), std::nullopt};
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
    const Session::Answer answer = Session(port, time_limit, QStringLiteral("avd name")).ask();
    // adb's emu printed the console's refusals, never a name: the guest is asked instead.
    if (answer.refusal || answer.reply.refusal) return {};
    return console_wire::avd_name(answer.reply);
}

void kill(int port, int time_limit) {
    // The emulator may close before its closing "OK".
    const Session::Answer answer = Session(port, time_limit, QStringLiteral("kill")).ask(true);
    if (answer.refusal) throw VeltraneError(*answer.refusal);
    if (answer.reply.refusal)
        throw VeltraneError(EmulatorConsole::tr("The console of emulator-%1 refused to stop it: %2")
                                .arg(QString::number(port), *answer.reply.refusal));
    // Only a confirmed stop is one: a console that closes without saying
    // OK may belong to an emulator that runs on.
    if (!console_wire::confirmed(answer.reply))
        throw VeltraneError(
            EmulatorConsole::tr("The console of emulator-%1 closed the connection without confirming the stop.").arg(port));
}

void command(int port, const QString& text, int time_limit) {
    const Session::Answer answer = Session(port, time_limit, text).ask();
    if (answer.refusal) throw VeltraneError(*answer.refusal);
    if (!answer.reply.refusal) return;
    const QString reason = console_wire::refusal_sentence(*answer.reply.refusal);
    throw VeltraneError(reason.isEmpty()
                            ? EmulatorConsole::tr("The console of emulator-%1 refused \"%2\".").arg(QString::number(port), text)
                            : reason);
}

QString token_file() { return paths::join(QDir::homePath(), QStringLiteral(".emulator_console_auth_token")); }

QString user_token() {
    const QString path = token_file();
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path))
        throw VeltraneError(
            EmulatorConsole::tr("The emulator console asks for the token in %1, which does not exist.").arg(shown));
    BoundedFile file(path);
    if (!file.is_open())
        throw VeltraneError(EmulatorConsole::tr("The emulator console asks for the token in %1, which cannot be read: %2.")
                                .arg(shown, file.reason()));
    const QString token = console_wire::token(file.read(0, 4096));
    if (token.isEmpty())
        throw VeltraneError(EmulatorConsole::tr("The emulator console asks for the token in %1, which is empty.").arg(shown));
    return token;
}

}  // namespace veltrane::emulator_console
