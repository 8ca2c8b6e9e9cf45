#include "veltrane_error.h"

namespace veltrane {

// A NUL byte a peer sent would end the sentence where C strings end: it is
// shown escaped, as the rest of the sentence is kept.
VeltraneError::VeltraneError(const QString& message)
    : std::runtime_error(QString(message).replace(QChar(0), QLatin1String("\\0")).toStdString()) {}

QString VeltraneError::message() const { return QString::fromUtf8(what()); }

}  // namespace veltrane
