/*
 * Turns player ids into keyed tags and keeps the key in a file. loadSecret opens the file and
 * hands it to readSecret for checking; when there is none, makeSecret writes one and the loop
 * opens it again, so a new secret passes the same checks as an old one. PublicTags then keys an
 * HMAC context once with those bytes, and each tag works on a duplicate of it.
 */
#include "public_tags.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace ot::server {

namespace {

// Reads errno, so it must be called before another call can overwrite it.
std::string failed(const std::string& what, const std::string& path) {
    return what + " the secret file " + path + ": " + std::strerror(errno);
}

// Reads the open file `fd`, refusing it when anyone but its owner may use it.
std::optional<std::string> readSecret(int fd, const std::string& path, std::string& error) {
    struct stat info {};
    // Asks about the descriptor, not the path, so the checks and the reads below concern the same
    // file even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        error = failed("cannot read", path);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "the secret file " + path + " is not a plain file";
        return std::nullopt;
    }
    // Any permission bit for group or others is enough: 0640 & 077 is 040, so it is refused, while
    // 0600 & 077 is 0.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        error = "the secret file " + path + " is open to its group or others (mode " + mode +
                "); make it its owner's alone (chmod 600)";
        return std::nullopt;
    }
    std::string secret;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = failed("cannot read", path);
            return std::nullopt;
        }
        if (n == 0) break;
        // Bytes are kept as they are, so a trailing newline is part of the secret and counts
        // towards its length.
        secret.append(buffer, static_cast<std::size_t>(n));
    }
    if (secret.empty()) {
        error = "the secret file " + path + " is empty";
        return std::nullopt;
    }
    if (secret.size() < kSecretBytes) {
        error = "the secret file " + path + " holds " + std::to_string(secret.size()) +
                " bytes; a secret needs at least " + std::to_string(kSecretBytes);
        return std::nullopt;
    }
    return secret;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

enum class Made { Yes, AlreadyThere, Failed };

// Writes a new secret beside `path` and links it into place, so that no one
// ever reads a half-written secret and a secret made meanwhile by another
// server is kept.
Made makeSecret(const std::string& path, std::string& error) {
    // The process id keeps two servers starting together on one machine from sharing a draft. The
    // draft lies in the same folder because a hard link cannot cross file systems.
    const std::string draft = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = failed("cannot make", path);
        return Made::Failed;
    }
    unsigned char secret[kSecretBytes];
    bool ok = RAND_bytes(secret, sizeof secret) == 1;
    // RAND_bytes does not report through errno, which failed() below prints.
    if (!ok) errno = EIO;
    // The mode given to open counts only for a file it creates, so a leftover draft gets 0600
    // here. The bytes are synced before the name is linked.
    ok = ok && ::fchmod(fd, 0600) == 0 && writeAll(fd, secret, sizeof secret) && ::fsync(fd) == 0;
    if (!ok) error = failed("cannot make", path);
    ::close(fd);
    OPENSSL_cleanse(secret, sizeof secret);
    Made made = ok ? Made::Yes : Made::Failed;
    // link fails with EEXIST instead of replacing a file, as rename would; the caller then reads
    // the secret that won.
    if (ok && ::link(draft.c_str(), path.c_str()) != 0) {
        made = errno == EEXIST ? Made::AlreadyThere : Made::Failed;
        if (made == Made::Failed) error = failed("cannot make", path);
    }
    ::unlink(draft.c_str());
    if (made == Made::Yes) {
        // The new name on disk too: a secret lost in a crash would change every tag.
        const std::string folder = std::filesystem::path(path).parent_path().string();
        const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return made;
}

}  // namespace

struct PublicTags::Keyed {
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* context = nullptr;

    // Leaves context keyed but not fed any data, so a duplicate starts at the beginning of a
    // message. Update and final would change it, which is why tag runs them on the duplicate.
    explicit Keyed(const std::string& secret) {
        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (!context || EVP_MAC_init(context, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                                     params) != 1)
            throw std::runtime_error("cannot set up HMAC-SHA-256");
    }
    ~Keyed() {
        EVP_MAC_CTX_free(context);
        EVP_MAC_free(mac);
    }
    Keyed(const Keyed&) = delete;
    Keyed& operator=(const Keyed&) = delete;
};

PublicTags::PublicTags(std::string secret) : keyed_(std::make_shared<const Keyed>(secret)) {}

std::string PublicTags::tag(const std::string& playerId) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    std::size_t size = 0;
    EVP_MAC_CTX* one = EVP_MAC_CTX_dup(keyed_->context);
    const bool ok = one &&
                    EVP_MAC_update(one, reinterpret_cast<const unsigned char*>(playerId.data()), playerId.size()) == 1 &&
                    EVP_MAC_final(one, digest, &size, sizeof digest) == 1;
    EVP_MAC_CTX_free(one);
    if (!ok) throw std::runtime_error("cannot compute HMAC-SHA-256");
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xa7 becomes "a7", and the 32 bytes of SHA-256 give 64 digits.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::optional<std::string> loadSecret(const std::string& path, bool& made, std::string& error) {
    made = false;
    // The first turn may make the file, the second reads it. If it is missing again, a secret is
    // made once more and the loop ends with the error below.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            auto secret = readSecret(fd, path, error);
            ::close(fd);
            return secret;
        }
        if (errno != ENOENT) {
            error = failed("cannot read", path);
            return std::nullopt;
        }
        const Made outcome = makeSecret(path, error);
        if (outcome == Made::Failed) return std::nullopt;
        made = outcome == Made::Yes;
    }
    error = "the secret file " + path + " went away while it was read";
    return std::nullopt;
}

}  // namespace ot::server
