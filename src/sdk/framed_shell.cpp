#include "framed_shell.h"

#include <QRandomGenerator>

namespace veltrane::framed_shell {

namespace {

// The lines of a stream, each without its line end; a last line without one
// counts too.
QStringList lines_of(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

}  // namespace

QString new_marker() {
    return QStringLiteral("veltrane_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

QString command(const QStringList& queries, const QString& marker) {
    QStringList steps;
    for (const QString& query : queries)
        steps << query << QStringLiteral("echo %1 $?").arg(marker) << QStringLiteral("echo %1 >&2").arg(marker);
    return steps.join(QStringLiteral("; "));
}

QList<std::optional<Part>> parts(const QString& output, const QString& errors, const QString& marker, qsizetype count) {
    QList<std::optional<Part>> parts(count);
    const QString prefix = marker + QLatin1Char(' ');
    qsizetype index = 0;
    QString text;
    for (const QString& line : lines_of(output)) {
        if (index == count) break;
        // A query's last line without its line end carries the marker.
        if (line.endsWith(marker)) {  // an error marker, where both streams are one
            text += line.chopped(marker.size());
            continue;
        }
        const qsizetype at = line.indexOf(prefix);
        if (at < 0) {
            text += line + QLatin1Char('\n');
            continue;
        }
        bool number = false;
        const int exit_code = line.mid(at + prefix.size()).toInt(&number);
        if (!number || exit_code < 0 || exit_code > 255) break;
        parts[index++] = Part{text + line.left(at), {}, exit_code};
        text.clear();
    }
    index = 0;
    text.clear();
    for (const QString& line : lines_of(errors)) {
        if (index == count) break;
        if (!line.endsWith(marker)) {
            text += line + QLatin1Char('\n');
            continue;
        }
        if (parts[index]) parts[index]->errors = text + line.chopped(marker.size());
        ++index;
        text.clear();
    }
    // Errors after the last error marker: those of the query that did not end.
    if (index < count && parts[index]) parts[index]->errors = text;
    return parts;
}

}  // namespace veltrane::framed_shell
