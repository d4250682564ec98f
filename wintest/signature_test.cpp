// The signed copies come from fixtures/sign-files.sh (a certificate made for this run).
//
// Wine's WinVerifyTrust accepts a signature from any signer, so a certificate that chains to no
// trusted root cannot be refused here; what is checked is the signature itself: its absence and a
// file changed after signing.

#include "platform/signature.h"
#include "support.h"

#include <gtest/gtest.h>

TEST(Signature, UnsignedFileIsRefused) {
    const auto verdict =
        platform::signature::verify_executable(wintest::fixture("signing\\unsigned.exe"));
    EXPECT_FALSE(verdict.verified);
    EXPECT_EQ(verdict.reason, "o instalador não tem assinatura digital");
}

TEST(Signature, FileChangedAfterSigningIsRefused) {
    const auto verdict =
        platform::signature::verify_executable(wintest::fixture("signing\\tampered.exe"));
    EXPECT_FALSE(verdict.verified);
    EXPECT_NE(verdict.reason.find("WinVerifyTrust"), std::string::npos) << verdict.reason;
}

TEST(Signature, IntactSignatureIsAccepted) {
    const auto verdict =
        platform::signature::verify_executable(wintest::fixture("signing\\signed.exe"));
    EXPECT_TRUE(verdict.verified) << verdict.reason;
}

TEST(Signature, MissingFileIsRefused) {
    EXPECT_FALSE(platform::signature::verify_executable(wintest::fixture("signing\\nao-existe.exe"))
                     .verified);
}
