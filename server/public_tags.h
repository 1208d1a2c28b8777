#pragma once
// The public tag of a player id: what a leaderboard answer shows in place of
// any id but the asking player's own. A tag is HMAC-SHA-256 of the id under
// the server's secret, in lower-case hex: the same id always gives the same
// tag under one secret, and without the secret a tag cannot be turned back
// into the id (nor made for a guessed one).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ot::server {

// The size of a secret the server makes, and the least it takes.
inline constexpr std::size_t kSecretBytes = 32;

class PublicTags {
public:
    explicit PublicTags(std::string secret);

    // 64 lower-case hex digits. From any thread.
    [[nodiscard]] std::string tag(const std::string& playerId) const;

private:
    // The HMAC keyed once with the secret; each tag starts from a copy.
    struct Keyed;
    std::shared_ptr<const Keyed> keyed_;
};

// The secret kept in the file at `path`. When there is no file there, it is
// made first: 32 random bytes, readable and writable by its owner alone, and
// `made` is set. A file that cannot be read, is not a plain file, is open to
// its group or to others, or holds fewer than 32 bytes is refused: nullopt,
// with `error` saying why in one line (never quoting the file's bytes).
[[nodiscard]] std::optional<std::string> loadSecret(const std::string& path, bool& made, std::string& error);

}  // namespace ot::server
