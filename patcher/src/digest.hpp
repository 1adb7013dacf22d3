#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ports.hpp"

namespace mirovanta {

// SHA-256 of the bytes as 64 lowercase hex characters; empty when the digest cannot be had.
std::string shaHex(Digest& digest, std::string_view bytes);

// The platform's own SHA-256 (BCrypt on Windows, libcrypto on the host build).
std::unique_ptr<Digest> makePlatformDigest();

}  // namespace mirovanta
