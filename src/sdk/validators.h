// Rules for the values users type that reach tool command lines.
#pragma once

#include <QRegularExpression>
#include <QString>

namespace veltrane {

// Whole-text patterns.
extern const QRegularExpression AVD_NAME;
extern const QRegularExpression PROXY;
extern const QRegularExpression PACKAGE_NAME;

// The name unchanged, or VeltraneError. Not trimmed here.
QString validate_name(const QString& name);
// The proxy trimmed (empty: no proxy), or VeltraneError.
QString validate_proxy(const QString& proxy);

}  // namespace veltrane
