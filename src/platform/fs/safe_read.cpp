/*
 * Reads small files under a size cap, follows links by hand for writers, and moves files aside.
 * readFileSafely checks the path, opens it, then repeats the checks on the descriptor, and each
 * way out yields a FileRead whose outcome and problem tell the caller what happened. linkTarget
 * serves both the error texts here and the code that replaces files.
 */
#include "platform/fs/safe_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace ot {

namespace {

// As the kernel allows (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

// Times are joined into nanoseconds: 2 s and 5 ns become 2000000005.
FileIdentity identityFrom(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

FileRead refused(std::string problem) { return {ReadOutcome::Refused, {}, std::move(problem), {}}; }

std::string notRegular(const struct stat& st) {
    return std::string("is ") + kindOf(st.st_mode) + ", not a regular file";
}

std::string overCap(std::size_t maxBytes) {
    return "is larger than the " + std::to_string(maxBytes) + " bytes it may hold";
}

// The problem of a path that stat() refused with `error`.
FileRead statFailed(const std::filesystem::path& file, int error) {
    if (error == ENOENT || error == ENOTDIR) {
        struct stat own {};
        // stat follows links, so its ENOENT fits both an absent file and a link to nothing; lstat
        // looks at the path itself and tells them apart.
        if (::lstat(file.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
            std::string problem;
            const auto target = linkTarget(file, problem);
            return {ReadOutcome::Missing, {},
                    "is a link to " + (target ? target->string() : std::string("nothing")) +
                        ", which does not exist",
                    {}};
        }
        return {ReadOutcome::Missing, {}, {}, {}};
    }
    if (error == ELOOP) return refused("is a link that loops");
    if (error == EACCES || error == EPERM) return refused(std::string("may not be read (") + std::strerror(error) + ")");
    return {ReadOutcome::Failed, {}, std::string("cannot be looked at (") + std::strerror(error) + ")", {}};
}

}  // namespace

FileRead readFileSafely(const std::filesystem::path& file, std::size_t maxBytes) {
    // Looked at before it is opened: opening a device may already do
    // something.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return statFailed(file, errno);
    if (!S_ISREG(st.st_mode)) return refused(notRegular(st));
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return refused(overCap(maxBytes));

    // O_NONBLOCK keeps a FIFO swapped in after the check from holding up the open, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {ReadOutcome::Missing, {}, {}, {}};
        return statFailed(file, error);
    }
    FileRead out;
    // The file may have been swapped since the look.
    if (::fstat(fd, &st) != 0) {
        out = {ReadOutcome::Failed, {}, std::string("cannot be looked at (") + std::strerror(errno) + ")", {}};
    } else if (!S_ISREG(st.st_mode)) {
        out = refused(notRegular(st));
    } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        out = refused(overCap(maxBytes));
    } else {
        out.outcome = ReadOutcome::Read;
        out.identity = identityFrom(st);
        // One byte more than the cap tells a file that grew past it.
        out.bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t done = 0;
        while (true) {
            // A full buffer is either past the cap or must grow. With a cap of 100 and a file
            // first seen at 10 bytes, the buffer goes 11, 86, 101; filling 101 proves the file too
            // large.
            if (done == out.bytes.size()) {
                if (done > maxBytes) {
                    out = refused(overCap(maxBytes));
                    break;
                }
                out.bytes.resize(std::min(maxBytes + 1, done * 2 + 64));
            }
            const ssize_t n = ::read(fd, out.bytes.data() + done, out.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                out = {ReadOutcome::Failed, {}, std::string("cannot be read (") + std::strerror(errno) + ")", {}};
                break;
            }
            if (n == 0) {
                // End of file: cuts off the spare room. A steady 10 byte file fills 10 of 11, then
                // reads 0; one that shrank meanwhile ends shorter than identity.size.
                out.bytes.resize(done);
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return out;
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return identityFrom(st);
}

std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& file, std::string& problem) {
    std::filesystem::path at = file;
    // The extra round checks where the 40th link led; a 41st link counts as a loop.
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        std::error_code ec;
        // A path that does not exist is no link either, so the end of a dangling chain is returned
        // as a target.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
        const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
        if (ec) {
            problem = "is a link that cannot be read (" + ec.message() + ")";
            return std::nullopt;
        }
        // A relative link counts from its own folder: /data/save pointing to ../store/save becomes
        // /data/../store/save.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    problem = "is a link that loops";
    return std::nullopt;
}

std::filesystem::path asideName(const std::filesystem::path& file) {
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::error_code ec;
    // The stamp stays fixed and the counter moves: a taken x.corrupt-5 leads to x.corrupt-5-1,
    // then x.corrupt-5-2.
    for (int attempt = 0;; ++attempt) {
        auto aside = file;
        aside += ".corrupt-" + std::to_string(stamp);
        if (attempt > 0) aside += "-" + std::to_string(attempt);
        // A name that cannot even be looked up goes to the rename or copy,
        // which then fails and says why.
        if (!std::filesystem::exists(aside, ec)) return aside;
    }
}

std::string keepAside(const std::filesystem::path& file) {
    const auto aside = asideName(file);
    std::error_code ec;
    // rename acts on the path itself, so when file is a link the link moves and what it points to
    // stays put. The new name is in the same folder, so no copy is needed.
    std::filesystem::rename(file, aside, ec);
    if (ec) return "could not be kept aside (" + ec.message() + ")";
    return "kept as " + aside.filename().string();
}

}  // namespace ot
