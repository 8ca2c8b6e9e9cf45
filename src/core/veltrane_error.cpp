#include "veltrane_error.h"

#include <QCoreApplication>

namespace veltrane {

// A NUL byte a peer sent would end the sentence where C strings end: it is
// shown escaped, as the rest of the sentence is kept.
VeltraneError::VeltraneError(const QString& message)
    : std::runtime_error(QString(message).replace(QChar(0), QLatin1String("\\0")).toStdString()) {}

VeltraneError VeltraneError::cancelled() {
    VeltraneError error(QCoreApplication::translate("VeltraneError", "Stopped because you cancelled."));
    error.interrupted_ = true;
    return error;
}

QString VeltraneError::message() const { return QString::fromUtf8(what()); }

}  // namespace veltrane
