// The emulator console's text protocol, as functions of the bytes: lines end
// with CR LF; the banner and every answer end with a line "OK", or with a
// line "KO: reason" for a refusal.
#pragma once

#include "wire_input.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane::console_wire {

struct Reply {
    QStringList lines;               // before the closing "OK" or "KO: …" line
    std::optional<QString> refusal;  // the "KO: …" line
    bool closed = false;             // the console closed before a closing line
};
// Lines up to "OK" or "KO: …".
Reply reply(WireInput& input);
// Lines up to "OK" or "KO: …", or until the console closes: what "kill"
// gets from an emulator that exits while it answers. Too long an answer,
// or one that does not come in time, raises VeltraneError.
Reply reply_or_close(WireInput& input);

// Whether the console confirmed: a closing "OK", or an "OK: …" line
// ("OK: killing emulator, bye bye") before it closed.
bool confirmed(const Reply& reply);

// A "KO: reason" line as a sentence: "Reason." ("KO: snapshot 'Base' does
// not exist" becomes "Snapshot 'Base' does not exist."); empty without a
// reason.
QString refusal_sentence(const QString& refusal);

// The banner of a console that wants "auth TOKEN" first.
bool asks_for_token(const Reply& banner);

// A command as the console reads it.
QByteArray command(const QString& text);

// "avd name": the first non-empty line, or empty when the console has no
// name to give.
QString avd_name(const Reply& answer);

// The token in the contents of ~/.emulator_console_auth_token: its text,
// trimmed.
QString token(const QByteArray& file_contents);

}  // namespace veltrane::console_wire
