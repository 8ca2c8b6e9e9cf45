// The control service's token, a secret: whoever holds it drives the
// emulator. Its only use is the header of a call; it has no text form, no
// stream or QDebug output, so that it cannot reach a log or a message.
#pragma once

#include <QByteArray>

namespace veltrane {

class ControlToken {
public:
    explicit ControlToken(QByteArray token) : token_(std::move(token)) {}

    // The value of a call's "authorization" header.
    QByteArray authorization() const { return QByteArrayLiteral("Bearer ") + token_; }

private:
    QByteArray token_;
};

}  // namespace veltrane
