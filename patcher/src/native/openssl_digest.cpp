// SHA-256 for the host build of the tests, from libcrypto.
#include <openssl/evp.h>

#include "../digest.hpp"

namespace mirovanta {

namespace {

class OpensslDigest final : public Digest {
  public:
    std::optional<Sha256> sha256(std::string_view bytes) override {
        Sha256 out{};
        unsigned int length = 0;
        if (!EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr) ||
            length != out.size())
            return std::nullopt;
        return out;
    }
};

}  // namespace

std::unique_ptr<Digest> makePlatformDigest() { return std::make_unique<OpensslDigest>(); }

}  // namespace mirovanta
