// Several queries in one shell request to a guest: after each query, a
// marker line on standard output with the query's exit code and a marker
// line on standard error, so that each query's output, errors and failure
// are told from the others' as if it had been asked alone.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane::framed_shell {

// A marker no query prints: "veltrane_" and 16 random hex digits.
QString new_marker();

// "Q1; echo MARKER $?; echo MARKER >&2; Q2; …", as Android's sh runs it.
QString command(const QStringList& queries, const QString& marker);

struct Part {
    QString output;
    QString errors;
    int exit_code = 0;
};
// Each query's part, in order; nothing for a query whose marker line did
// not come (the shell ended before it, or sent a marker line with no exit
// code, after which nothing can be placed). Lines may end in CR LF. A plain
// shell sends both streams as one: its error markers are dropped from the
// output, and its errors are in the output.
QList<std::optional<Part>> parts(const QString& output, const QString& errors, const QString& marker, qsizetype count);

}  // namespace veltrane::framed_shell
