/*
 * Wraps an OpenSSL digest context: the constructor starts it, Update feeds it, Finish closes it,
 * and a failing OpenSSL call becomes an Engine::Exception.
 */
#include "host/files/Md5.h"

#include <openssl/evp.h>

#include "engine/base/Exception.h"
#include "engine/base/Hex.h"

namespace GameCore {

Md5::Md5() : context(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        throw Engine::Exception("Md5: cannot start a digest");
    }
}

Md5::~Md5() = default;

void Md5::Update(const void* data, std::size_t size) {
    // An empty piece cannot change the digest, so it skips OpenSSL and data may then be null.
    if (size > 0 && EVP_DigestUpdate(context.get(), data, size) != 1) {
        throw Engine::Exception("Md5::Update: digest failed");
    }
}

std::string Md5::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
        throw Engine::Exception("Md5::Finish: digest failed");
    }
    return Engine::ToHex(digest, size);
}

std::string Md5::Hex(const void* data, std::size_t size) {
    Md5 digest;
    digest.Update(data, size);
    return digest.Finish();
}

}  // namespace GameCore
