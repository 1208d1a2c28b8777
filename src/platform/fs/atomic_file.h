#pragma once
// Crash-safe replacement of a small file in the data folder.
//
// The new bytes go to a temporary file beside the target,
// "<file name>.tmp-<process id>", are flushed to the disk (fsync) and renamed
// over the target; then the folder is flushed. Whatever happens meanwhile (a
// kill, a full disk, a power cut), the target holds either its old bytes
// whole or the new ones whole, never a part.
//
// A target that is a symbolic link is written where the link points (the
// temporary file goes beside the file linked to, and the link stays a link);
// a link to nothing creates the file it names. A target that is no regular
// file (a FIFO, a folder...) or a link that loops is refused and left as it
// is.

#include <filesystem>
#include <string>
#include <string_view>

namespace ot {

struct FileReplaceResult {
    bool ok = false;
    std::string error;  // why the file was not replaced, fit for a log line; empty on success

    explicit operator bool() const { return ok; }
};

// Replaces `file` with exactly `bytes` (created when missing), as a file
// its owner alone may read and write (mode 600). The folder must exist; it
// is not created. On failure `file` is left as it was and the temporary
// file is removed. Every file handle is opened and closed within
// the call, on every path. Never throws.
[[nodiscard]] FileReplaceResult replaceFileAtomically(const std::filesystem::path& file,
                                                      std::string_view bytes);

// Removes the temporary files of `file` that replaceFileAtomically left
// behind when its process was killed: those whose process is gone, and this
// process's own (it is not writing one while this runs). Only regular files
// are removed; anything else, and any failure, is left alone. Not to be
// called while another thread replaces the same file.
void removeStaleReplaceTemporaries(const std::filesystem::path& file);

}  // namespace ot
