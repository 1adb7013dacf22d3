/*
 * Writes a digest as hex, high nibble first, so byte 0x0A gives "0a"; a failed digest gives empty
 * text.
 */
#include "digest.hpp"

namespace mirovanta {

std::string shaHex(Digest& digest, std::string_view bytes) {
    std::optional<Sha256> sum = digest.sha256(bytes);
    if (!sum) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : *sum) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

}  // namespace mirovanta
