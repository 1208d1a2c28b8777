/*
 * Hashes the id with SHA-256 and spells the leading digest bytes high nibble first, so a byte 0x3a
 * becomes "3a".
 */
#include "platform/crypto/log_tag.h"

#include <openssl/sha.h>

namespace ot::crypto {

std::string logTag(std::string_view id) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag;
    for (int i = 0; i < 4; ++i) {
        tag += kHex[digest[i] >> 4];
        tag += kHex[digest[i] & 15];
    }
    return tag;
}

}  // namespace ot::crypto
