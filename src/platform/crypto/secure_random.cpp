/*
 * Draws bytes from the kernel's random source, shapes 16 of them into UUID text, and checks the
 * shape of UUID text that comes from elsewhere.
 */
#include "platform/crypto/secure_random.h"

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ot::crypto {

void randomBytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each pass
        // asks only for the part still unfilled.
        const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("no strong random source: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
}

std::string uuidV4FromBytes(std::array<std::uint8_t, 16> bytes) {
    // The low four bits of byte 6 and the low six of byte 8 stay random: 0xAB becomes 0x4B, and
    // 0xFF becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes land at text positions 8, 13, 18 and 23, the ones isUuid
        // checks.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

std::string uuidV4() {
    std::array<std::uint8_t, 16> bytes{};
    randomBytes(bytes);
    return uuidV4FromBytes(bytes);
}

bool isUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

}  // namespace ot::crypto
