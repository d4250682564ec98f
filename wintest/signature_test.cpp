// The signed copies come from fixtures/sign-files.sh (a certificate made for this run).
//
// Wine's WinVerifyTrust accepts a signature from any signer, so a certificate that chains to no
// trusted root cannot be refused here; what is checked is the signature itself: its absence and a
// file changed after signing.

#include "platform/signature.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Signature, UnsignedFileIsRefused) {
    const auto verdict =
        platform::signature::verify_executable(wintest::fixture("signing\\unsigned.exe"));
    EXPECT_FALSE(verdict.verified);
    // The absence of a signature has a message of its own, without the name of the Windows call.
    EXPECT_EQ(verdict.reason, "o instalador não tem assinatura digital");
}

TEST(Signature, FileChangedAfterSigningIsRefused) {
    const auto verdict =
        platform::signature::verify_executable(wintest::fixture("signing\\tampered.exe"));
    EXPECT_FALSE(verdict.verified);
    // Only the name of the call is looked for, so the rest of the message is free to vary.
    EXPECT_NE(verdict.reason.find("WinVerifyTrust"), std::string::npos) << verdict.reason;
}

TEST(Signature, IntactSignatureIsAccepted) {
    // No publisher list is passed, so the signature alone decides.
    const auto verdict =
        platform::signature::verify_executable(wintest::fixture("signing\\signed.exe"));
    EXPECT_TRUE(verdict.verified) << verdict.reason;
}

TEST(Signature, MissingFileIsRefused) {
    EXPECT_FALSE(platform::signature::verify_executable(wintest::fixture("signing\\nao-existe.exe"))
                     .verified);
}

TEST(Signature, AllowedPublishersRefuseAnyOtherSigner) {
    using platform::signature::Refusal;
    using platform::signature::verify_executable;
    std::string thumbprint = wintest::read_file(wintest::fixture("signing\\thumbprint.txt"));
    // Removes the line ending, "\n" or "\r\n", since the thumbprint is compared as text.
    while (!thumbprint.empty() && (thumbprint.back() == '\n' || thumbprint.back() == '\r')) {
        thumbprint.pop_back();
    }
    // A SHA-256 has 32 bytes: 64 hex digits and 31 colons between them make 95 characters.
    ASSERT_EQ(thumbprint.size(), 95u) << thumbprint;
    const auto signed_file = wintest::fixture("signing\\signed.exe");
    // A publisher may be allowed by name or by thumbprint with its colons, and one matching entry
    // among several is enough.
    for (const std::vector<std::string>& allowed :
         {std::vector<std::string>{"Tarvo Ombral Teste"}, {"outro", thumbprint}}) {
        const auto verdict = verify_executable(signed_file, allowed);
        EXPECT_TRUE(verdict.verified) << verdict.reason;
    }
    // The same file passed above, so the list is the only ground for this refusal.
    const auto refused = verify_executable(signed_file, {"Outro Editor"});
    EXPECT_FALSE(refused.verified);
    EXPECT_EQ(refused.refusal, Refusal::PublisherNotAllowed);
    std::string digits;
    // The message shows the thumbprint as 64 digits in a row, so the colons are taken out before
    // comparing.
    for (const char c : thumbprint) {
        if (c != ':') {
            digits += c;
        }
    }
    EXPECT_EQ(refused.reason, "o instalador foi assinado por \"Tarvo Ombral Teste\" (SHA-256 " +
                                  digits + "), que não está entre os editores permitidos");
    // With no signature there is no publisher to compare, so Unsigned is reported even though a
    // list was given.
    EXPECT_EQ(
        verify_executable(wintest::fixture("signing\\unsigned.exe"), {"Outro Editor"}).refusal,
        Refusal::Unsigned);
}
