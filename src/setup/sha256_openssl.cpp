#include "sha256.h"

#include <QCoreApplication>

#include <openssl/evp.h>

#include <stdexcept>

namespace veltrane {

struct Sha256::State {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error(QCoreApplication::translate("Download", "SHA-256 is not available").toStdString());
}

Sha256::~Sha256() = default;

void Sha256::add(const QByteArray& data) { EVP_DigestUpdate(state_->context.get(), data.constData(), std::size_t(data.size())); }

QString Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

}  // namespace veltrane
