/*
 * Computes SHA-256 digests piece by piece through the Windows CNG library. A Hasher owns one CNG
 * hash object: update feeds it bytes over as many calls as needed, finish reads the digest and
 * puts a new object in place, so the same Hasher can start on another message. The hash objects
 * come from one algorithm provider, opened on first use and shared by the whole process. Failures
 * reach the caller as std::runtime_error.
 */
#include "platform/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <limits>
#include <stdexcept>

namespace platform::sha256 {
namespace {

bool ok(NTSTATUS status) {
    return status >= 0;
}

// One provider for the process: opening it is the costly part of CNG.
BCRYPT_ALG_HANDLE provider() {
    // A failed open is remembered as null, and the initializer does not run again, so later calls
    // throw as well without a second attempt.
    static const BCRYPT_ALG_HANDLE handle = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!ok(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            opened = nullptr;
        }
        return opened;
    }();
    if (!handle) {
        throw std::runtime_error("SHA-256 indisponível na biblioteca de criptografia");
    }
    return handle;
}

BCRYPT_HASH_HANDLE new_hash() {
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!ok(BCryptCreateHash(provider(), &hash, nullptr, 0, nullptr, 0, 0))) {
        throw std::runtime_error("SHA-256 indisponível na biblioteca de criptografia");
    }
    return hash;
}

}  // namespace

struct Hasher::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Hasher::Hasher() : state_(std::make_unique<State>()) {
    state_->hash = new_hash();
}

Hasher::~Hasher() {
    if (state_->hash) {
        BCryptDestroyHash(state_->hash);
    }
}

void Hasher::update(const void* data, std::size_t size) {
    // BCryptHashData takes a non-const pointer although it only reads its input, hence the cast.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        // The call takes a 32-bit length.
        const ULONG part = static_cast<ULONG>(
            size < std::numeric_limits<ULONG>::max() ? size : std::numeric_limits<ULONG>::max());
        if (!ok(BCryptHashData(state_->hash, bytes, part, 0))) {
            throw std::runtime_error("falha no cálculo do SHA-256");
        }
        bytes += part;
        size -= part;
    }
}

Digest Hasher::finish() {
    Digest digest{};
    const NTSTATUS status =
        BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    // A finished CNG hash cannot take more data: the next one starts from a new object.
    BCryptDestroyHash(state_->hash);
    // Cleared before new_hash, which may throw: the destructor would otherwise destroy the same
    // handle a second time.
    state_->hash = nullptr;
    state_->hash = new_hash();
    // Checked only after the replacement, so a Hasher whose finish failed still holds a new
    // object.
    if (!ok(status)) {
        throw std::runtime_error("falha no cálculo do SHA-256");
    }
    return digest;
}

}  // namespace platform::sha256
