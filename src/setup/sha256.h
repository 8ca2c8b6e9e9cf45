#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace veltrane {

// SHA-256 of a stream, through the system's fast implementation (OpenSSL;
// on Windows, the system's own CNG), several times faster than Qt's own.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const QByteArray& data);
    // Lowercase hex; the hash is spent after it.
    QString hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace veltrane
