// One call of the emulator's control service on Qt's HTTP/2: the request as
// gRPC wants it, and what the finished answer says. Used by ControlService
// and ScreenStream; both name the device in every sentence.
#pragma once

#include "control_token.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <optional>

namespace veltrane::control_call {

// POST http://127.0.0.1:PORT/android.emulation.control.EmulatorController/METHOD
// over HTTP/2 without TLS, its "prior knowledge" form, as the service takes it.
QNetworkRequest request(int port, const QString& method, const std::optional<ControlToken>& token);

// "The control service of Lab_03", for sentences.
QString peer(const QString& device);

// Raises VeltraneError for a finished answer that failed: a gRPC status
// other than OK ("… refused the token." for 16, "… does not offer METHOD."
// for 12), a connection refused or lost, an HTTP status other than 200.
//
// gRPC's status is read from the reply's headers after it finished. Qt 6.4
// puts it there both ways the service sends it: in a trailers-only answer
// (how it refuses a call) as ordinary headers, and after a message in the
// trailing HEADERS frame, which Qt's HTTP/2 stream adds to the reply's
// headers when the stream ends (and logs "caching was enabled after some
// bytes had been written", harmlessly, as it takes them for new headers).
// An answer without any status is judged by what can be seen: a complete
// message on a stream that ended without an error is taken as OK; none, or
// one cut short, is refused by the caller.
void check_finished(const QNetworkReply& reply, const QString& device, const QString& method);

}  // namespace veltrane::control_call
