/*
 * Computes SHA-256 incrementally over one OpenSSL digest context, which the hasher owns from
 * construction to destruction. Input accumulates through update; finish takes the digest and
 * re-initialises the same context, so one object can hash several messages in turn.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace platform::sha256 {

struct Hasher::State {
    EVP_MD_CTX* context = nullptr;
};

namespace {

void start(EVP_MD_CTX* context) {
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 indisponível na biblioteca de criptografia");
    }
}

}  // namespace

Hasher::Hasher() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (!state_->context) {
        throw std::runtime_error("memória insuficiente para o SHA-256");
    }
    try {
        start(state_->context);
    } catch (...) {
        // The destructor does not run when the constructor throws, and State holds a bare pointer,
        // so the context must be freed here.
        EVP_MD_CTX_free(state_->context);
        throw;
    }
}

Hasher::~Hasher() {
    EVP_MD_CTX_free(state_->context);
}

void Hasher::update(const void* data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(state_->context, data, size) != 1) {
        throw std::runtime_error("falha no cálculo do SHA-256");
    }
}

Digest Hasher::finish() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("falha no cálculo do SHA-256");
    }
    start(state_->context);
    return digest;
}

}  // namespace platform::sha256
