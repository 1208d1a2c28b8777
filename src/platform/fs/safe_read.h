#pragma once
// Reading a small file of the data folder without trusting what lies there.
//
// The file is followed through symbolic links (a player may keep a store
// elsewhere and link to it). Anything but a regular file (a FIFO, which
// would block the reader for ever, a device, which never ends, a folder) is
// refused at once without being opened; so is a file over the caller's cap,
// and one the process may not read. The file is opened without blocking,
// checked again on the open handle, and read with the cap as a bound, so a
// file that grows meanwhile is refused too. A refused file is left exactly
// as it is. Never blocks, never throws.
//
// Writes to the same files go through replaceFileAtomically (atomic_file.h),
// which follows links the same way.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ot {

// Which file a path names, and the version of it: two equal identities are
// the same file, unchanged (same inode, size and modification time).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

enum class ReadOutcome {
    Read,     // `bytes` hold the whole file
    Missing,  // nothing there, or a link to nothing (then `problem` says so)
    Refused,  // there but not to be read, left as it is: not a regular file,
              // over the cap, not readable by this process, or a link that loops
    Failed,   // opened, but reading it failed (an I/O error, a damaged disk)
};

struct FileRead {
    ReadOutcome outcome = ReadOutcome::Missing;
    std::string bytes;      // Read only
    std::string problem;    // why it was not read, fit for a log line after the file's name
    FileIdentity identity;  // Read only: the file as read
};

// Reads `file` (through links) when it is a regular file of at most
// `maxBytes` bytes.
[[nodiscard]] FileRead readFileSafely(const std::filesystem::path& file, std::size_t maxBytes);

// The identity of the file `file` names now (through links); none when there
// is none or it cannot be looked at.
[[nodiscard]] std::optional<FileIdentity> identityOf(const std::filesystem::path& file);

// Where a write to `file` must go so that a link stays a link: `file`
// itself when it is no link, else the end of its chain of links (which may
// not exist: a link to nothing is written through). None, with `problem`
// set, when the links loop or go too deep.
[[nodiscard]] std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& file,
                                                            std::string& problem);

// A name beside `file` that nothing has yet, for keeping a file that could
// not be read where whoever wants to can look at it:
// "<file>.corrupt-<ms since 1970>", with "-<n>" added when two turn up
// within one tick of the clock.
[[nodiscard]] std::filesystem::path asideName(const std::filesystem::path& file);

// Moves `file` to its asideName; for a log line: "kept as NAME", or why it
// could not be kept aside.
[[nodiscard]] std::string keepAside(const std::filesystem::path& file);

}  // namespace ot
