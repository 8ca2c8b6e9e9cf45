#include "console_wire.h"

#include "veltrane_error.h"

#include <algorithm>

namespace veltrane::console_wire {

namespace {

// One reply; `until_close` accepts a console that closes instead of ending it.
Reply read_reply(WireInput& input, bool until_close) {
    Reply answer;
    for (;;) {
        const auto line = input.line_unless_closed();
        if (!line) {
            if (!until_close) input.closed_early();
            answer.closed = true;
            return answer;
        }
        const QString text = QString::fromUtf8(*line);
        if (text == QLatin1String("OK")) return answer;
        if (text.startsWith(QLatin1String("KO:"))) {
            answer.refusal = text;
            return answer;
        }
        answer.lines << text;
    }
}

}  // namespace

Reply reply(WireInput& input) { return read_reply(input, false); }

Reply reply_or_close(WireInput& input) { return read_reply(input, true); }

bool confirmed(const Reply& reply) {
    if (reply.refusal) return false;
    if (!reply.closed) return true;
    return std::any_of(reply.lines.begin(), reply.lines.end(),
                       [](const QString& line) { return line.startsWith(QLatin1String("OK:")); });
}

QString refusal_sentence(const QString& refusal) {
    QString text = refusal.startsWith(QLatin1String("KO:")) ? refusal.mid(3).trimmed() : refusal.trimmed();
    if (text.isEmpty()) return text;
    text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))) text += QLatin1Char('.');
    return text;
}

bool asks_for_token(const Reply& banner) { return banner.lines.filter(QStringLiteral("Authentication required")).size() > 0; }

QByteArray command(const QString& text) { return text.toUtf8() + "\r\n"; }

QString avd_name(const Reply& answer) {
    for (const QString& line : answer.lines)
        if (!line.trimmed().isEmpty()) return line.trimmed();
    return {};
}

QString token(const QByteArray& file_contents) { return QString::fromUtf8(file_contents).trimmed(); }

}  // namespace veltrane::console_wire
