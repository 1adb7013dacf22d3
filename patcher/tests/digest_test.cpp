// The platform's SHA-256 (libcrypto here, BCrypt on Windows) against the FIPS 180-4 examples.
#include "digest.hpp"

#include <gtest/gtest.h>

namespace mirovanta {
namespace {

TEST(ShaHex, MatchesTheStandardsExampleVectors) {
    const auto digest = makePlatformDigest();
    struct Case {
        std::string input;
        const char* hex;
    };
    // The last input needs its explicit length of 2: without it the string would end at the NUL
    // and repeat the empty case above it. It also holds a byte above 0x7F.
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {std::string("\0\xff", 2),
         "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shaHex(*digest, c.input), c.hex) << c.input.size() << " bytes";
}

// Fails whatever the input, as BcryptDigest does when its provider could not be opened.
struct FailingDigest final : Digest {
    std::optional<Sha256> sha256(std::string_view) override { return std::nullopt; }
};

TEST(ShaHex, GivesNothingWhenTheDigestFails) {
    // The empty string is a clear sign of failure, since the hex form of a real digest has 64
    // digits.
    FailingDigest failing;
    EXPECT_EQ(shaHex(failing, "abc"), "");
}

}  // namespace
}  // namespace mirovanta
