// The one error type of the driver and the setup.
#pragma once

#include <QString>

#include <stdexcept>

namespace veltrane {

// Carries one complete, user-facing sentence, shown unchanged.
class VeltraneError : public std::runtime_error {
public:
    explicit VeltraneError(const QString& message);
    // What a call raises when Cancel interrupted it: counted as not done,
    // never as a failure.
    static VeltraneError cancelled();
    QString message() const;
    bool interrupted() const { return interrupted_; }

private:
    bool interrupted_ = false;
};

}  // namespace veltrane
