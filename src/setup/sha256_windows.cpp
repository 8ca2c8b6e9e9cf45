#include "sha256.h"

#include <QCoreApplication>

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

namespace veltrane {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0)))
        throw std::runtime_error(QCoreApplication::translate("Download", "SHA-256 is not available").toStdString());
}

Sha256::~Sha256() = default;

void Sha256::add(const QByteArray& data) {
    BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.constData())), ULONG(data.size()), 0);
}

QString Sha256::hex() {
    unsigned char digest[32];
    BCryptFinishHash(state_->hash, digest, sizeof digest, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(sizeof digest)).toHex());
}

}  // namespace veltrane
