// Rules for the values users type that reach tool command lines.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace veltrane {

// Whole-text patterns.
extern const QRegularExpression kAvdName;
extern const QRegularExpression kProxy;
extern const QRegularExpression kPackageName;

// The name unchanged, or VeltraneError. Not trimmed here.
QString validate_name(const QString& name);
// A snapshot's name: the same rule as an AVD's, as it becomes a folder and a
// console argument. The name unchanged, or VeltraneError.
QString validate_snapshot_name(const QString& name);
// The proxy trimmed (empty: no proxy), or VeltraneError.
QString validate_proxy(const QString& proxy);
// HOST:PORT or [IPv6]:PORT with a port from 1 to 65535, as it stands.
bool is_host_and_port(const QString& text);

// PREFIX_NN, the number written with at least two digits (Lab_01, Veltrane_100).
QString numbered_name(const QString& prefix, qint64 number);
// The most AVDs one batch creates, in the window and the command-line tool.
constexpr int kLargestBatch = 16;

// PREFIX_01 … PREFIX_COUNT, the prefix and every name validated; a count
// from 1 to kLargestBatch.
QStringList numbered_names(const QString& prefix, qint64 count);

}  // namespace veltrane
