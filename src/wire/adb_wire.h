// adb's client protocol with its server, as functions of the bytes: a
// request is four lower-case hex digits giving the length of the service
// name that follows; an answer starts with "OKAY", or "FAIL" and a
// length-prefixed message. Shell protocol v2 frames a command's output in
// packets of an id byte (1 stdout, 2 stderr, 3 exit code) and a 4-byte
// little-endian length.
#pragma once

#include "wire_input.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace veltrane::adb_wire {

// The service as a request: "000chost:version".
QByteArray request(const QString& service);

// Nothing for "OKAY"; for "FAIL", the server's message, or a sentence when
// it gave none. Raises VeltraneError for anything else.
std::optional<QString> status(WireInput& input);

// Four hex digits and that many bytes: host:devices, host-serial:…:features.
QByteArray length_prefixed(WireInput& input);
// Whether the bytes received so far hold a whole length-prefixed answer, or
// a length that is no length (which length_prefixed() then refuses): the
// lists that host:track-devices sends while its connection stays open.
bool holds_whole_answer(const QByteArray& received);

struct ShellOutput {
    QByteArray output;
    QByteArray errors;
    std::optional<int> exit_code;  // nothing without shell protocol v2
};
// Packets up to and including the exit code's.
ShellOutput shell_v2(WireInput& input);
// Without shell protocol v2: standard output and error mixed, until the
// device closes the connection.
ShellOutput plain_shell(WireInput& input);

// A comma list of features, such as "shell_v2,cmd,stat_v2".
bool has_feature(const QByteArray& features, const QByteArray& feature);

}  // namespace veltrane::adb_wire
