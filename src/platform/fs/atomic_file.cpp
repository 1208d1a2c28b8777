/*
 * Swaps a file's content by way of a sibling temporary, and clears away siblings whose writers are
 * gone. Both entry points resolve links through linkTarget first, so they work in the same folder.
 * The process id in the temporary's name ties them together: the writer puts it there, and the
 * clean-up parses it to learn whether the owner still runs.
 */
#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/fs/safe_read.h"

namespace ot {

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";

// Stays in the target's folder because rename cannot cross file systems. For save.dat in process
// 4321 this gives save.dat.tmp-4321.
std::filesystem::path temporaryFor(const std::filesystem::path& file) {
    std::filesystem::path temp = file;
    temp += std::string(kTemporaryInfix) + std::to_string(::getpid());
    return temp;
}

// Writes all of `bytes` to `fd`; false with errno set on any error (a full
// disk included).
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part: with 10 bytes left and 6 taken, the loop goes round again for
        // the last 4.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A write of 0 sets no errno, so one is supplied for the caller's message.
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The rename is on the disk only once the folder is; a failure here leaves
// either file whole, so it is not reported.
void syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

FileReplaceResult failed(const std::string& what, int error) {
    return {false, what + ": " + std::strerror(error)};
}

}  // namespace

FileReplaceResult replaceFileAtomically(const std::filesystem::path& link, std::string_view bytes) {
    std::string linkProblem;
    const std::optional<std::filesystem::path> target = linkTarget(link, linkProblem);
    if (!target) return {false, link.filename().string() + " " + linkProblem + ": left as it is"};
    const std::filesystem::path& file = *target;
    struct stat st {};
    // A failed lstat falls through: a missing target is simply created by the rename.
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return {false, file.string() + " is not a regular file: left as it is"};
    const std::filesystem::path temp = temporaryFor(file);
    const std::string tempName = temp.filename().string();
    // O_TRUNC: a leftover of a killed run under the same process id is
    // simply overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return failed("cannot create the temporary file " + tempName, errno);

    std::string problem;
    int error = 0;
    if (!writeAll(fd, bytes)) {
        problem = "writing the temporary file " + tempName + " failed";
        // Kept now, since the close and the remove further down may change errno.
        error = errno;
    } else if (::fsync(fd) != 0) {
        problem = "flushing the temporary file " + tempName + " failed";
        error = errno;
    }
    // close can report a delayed write error, so it counts as a failure before the rename; an
    // earlier problem keeps precedence.
    if (::close(fd) != 0 && problem.empty()) {
        problem = "closing the temporary file " + tempName + " failed";
        error = errno;
    }
    // Runs only after the flush: a rename that reached the disk before the data could leave the
    // name on an incomplete file after a power cut.
    if (problem.empty() && ::rename(temp.c_str(), file.c_str()) != 0) {
        problem = "cannot rename " + tempName + " over " + file.filename().string();
        error = errno;
    }
    if (!problem.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return failed(problem, error);
    }
    syncDirectory(file.parent_path());
    return {true, {}};
}

void removeStaleReplaceTemporaries(const std::filesystem::path& link) {
    std::string linkProblem;
    const std::optional<std::filesystem::path> target = linkTarget(link, linkProblem);
    if (!target) return;
    const std::filesystem::path& file = *target;
    const std::string prefix = file.filename().string() + std::string(kTemporaryInfix);
    const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string pid = name.substr(prefix.size());
        if (pid.empty() || pid.size() > 10 || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long value = std::strtol(pid.c_str(), nullptr, 10);
        // kill treats 0 and negative ids as process groups, so they must not get through.
        if (value <= 0 || value > std::numeric_limits<pid_t>::max()) continue;
        const auto owner = static_cast<pid_t>(value);
        // Signal 0 only probes. Failure with EPERM means the process exists under another user, so
        // only ESRCH counts as gone.
        const bool ownerGone = owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH);
        std::error_code typeError;
        if (!ownerGone || it->symlink_status(typeError).type() != std::filesystem::file_type::regular)
            continue;
        std::error_code removeError;
        std::filesystem::remove(it->path(), removeError);
    }
}

}  // namespace ot
