/*
 * Copies text one UTF-16 unit at a time, passing ordinary characters through and spelling out
 * control characters. Both public functions run the same loop and differ in whether line ends and
 * tabs may pass.
 */
#include "printable.h"

namespace veltrane {

namespace {

// DEL, 0x7f, sits just below the C1 controls, so one range covers both.
bool control(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; }

QString escaped(char16_t c) {
    switch (c) {
        case u'\n':
            return QStringLiteral("\\n");
        case u'\r':
            return QStringLiteral("\\r");
        case u'\t':
            return QStringLiteral("\\t");
        case 0:
            return QStringLiteral("\\0");
        case 0x1b:
            return QStringLiteral("\\e");
        default:
            return c < 0x100 ? QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
    }
}

QString escape(const QString& text, bool keep_lines) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        // A CR at the end may be the first half of a CR LF that the next chunk ends.
        const bool line_end = c == u'\n' || (c == u'\r' && (at + 1 == text.size() || text[at + 1] == QLatin1Char('\n')));
        // Even when lines are kept, a CR inside a line is escaped, since a terminal would go back
        // and overprint the row.
        if (!control(c) || (keep_lines && (line_end || c == u'\t'))) shown += QChar(c);
        else shown += escaped(c);
    }
    return shown;
}

}  // namespace

QString printable(const QString& text) { return escape(text, false); }

QString printable_lines(const QString& text) { return escape(text, true); }

}  // namespace veltrane
