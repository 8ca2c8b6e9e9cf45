// The bytes a peer sends on one connection, pulled as a reader needs them,
// so that the framing of adb's server and of the emulator console is plain
// code over any byte stream: a socket, or captured bytes in the tests.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace veltrane {

// No answer of the driver's requests comes near this; a peer that claims
// more is not one the driver should believe.
constexpr qsizetype kLargestAnswer = qsizetype(1) << 20;

class WireInput {
public:
    // Appends what has arrived and returns true, or false once the peer has
    // closed; raises VeltraneError when the request runs out of time.
    using Source = std::function<bool(QByteArray& into)>;

    // `peer` and `request` name the two in sentences: "The adb server",
    // "host:devices".
    WireInput(Source source, QString peer, QString request);

    // Exactly `count` bytes.
    QByteArray take(qsizetype count);
    // One line without its "\r\n" or "\n".
    QByteArray line();
    // The same, or nothing once the peer has closed.
    std::optional<QByteArray> line_unless_closed();
    // Everything until the peer closes.
    QByteArray rest();

    // For an answer known to be large, its status read: at most `bytes` of
    // what follows, instead of kLargestAnswer of the whole connection.
    void set_largest(qsizetype bytes) {
        largest_ = bytes;
        taken_ = 0;
    }
    // The request whose answer follows, when one connection carries several.
    void set_request(const QString& request) { request_ = request; }
    const QString& peer() const { return peer_; }
    const QString& request() const { return request_; }
    // A complete sentence about this request's answer: "%1" in `text` is
    // the peer, "%2" the request.
    QString sentence(const QString& text) const;
    [[noreturn]] void closed_early() const;

private:
    // Reads more into the buffer; false once the peer has closed.
    bool fill();
    [[noreturn]] void too_long() const;

    Source source_;
    QString peer_, request_;
    QByteArray buffer_;
    qsizetype taken_ = 0;  // against largest_: since the connection opened, or since set_largest()
    qsizetype largest_ = kLargestAnswer;
};

}  // namespace veltrane
