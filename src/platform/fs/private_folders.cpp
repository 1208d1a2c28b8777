/*
 * Finds the missing tail of a path, then creates it from the top down, each folder owner-only from
 * its first moment.
 */
#include "platform/fs/private_folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace ot {

std::vector<std::filesystem::path> makePrivateFolders(const std::filesystem::path& dir,
                                                      std::error_code& error) {
    error.clear();
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (auto d = dir; !d.empty() && !std::filesystem::exists(d, ec); d = d.parent_path()) {
        // Inserted at the front so parents come first: with /a present, /a/b/c gives /a/b, then
        // /a/b/c.
        missing.insert(missing.begin(), d);
        // The root is its own parent; without this the walk would not end.
        if (d == d.parent_path()) break;
    }
    std::vector<std::filesystem::path> made;
    for (auto& d : missing) {
        if (::mkdir(d.c_str(), 0700) == 0) {
            made.push_back(std::move(d));
            continue;
        }
        const int e = errno;
        // A folder there now was made meanwhile by another process.
        if (e == EEXIST && std::filesystem::is_directory(d, ec)) continue;
        // EEXIST here means a non-folder holds the name, which ENOTDIR describes better.
        error = std::error_code(e == EEXIST ? ENOTDIR : e, std::generic_category());
        return made;
    }
    return made;
}

}  // namespace ot
