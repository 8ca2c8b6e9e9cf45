// A host name's addresses, looked up where the lookup can be left behind:
// the system's resolver keeps time limits of its own (10 s for one name
// server that never answers, nearly 30 s for three), which a caller's limit
// must not wait for.
#pragma once

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QString>

#include <optional>

namespace veltrane {

// What the lookup found, or nothing when the deadline came first. An IP
// address is its own answer, asked of no name server.
std::optional<QHostInfo> look_up_host(const QString& name, QDeadlineTimer deadline);

}  // namespace veltrane
