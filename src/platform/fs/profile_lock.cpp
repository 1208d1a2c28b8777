/*
 * Opens the lock file and tries for the lock once, all in the constructor. The open descriptor is
 * the lock: fd_ stays open only when it was won, and the destructor releases it by closing. On
 * other outcomes fd_ is -1.
 */
#include "platform/fs/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ot {

ProfileLock::ProfileLock(const std::filesystem::path& folder) : file_(folder / kFileName) {
    // O_NONBLOCK: a FIFO put in its place must not hold the start up.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
    // flock works on a read-only descriptor too; without O_CREAT the file must already exist.
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) fd_ = ::open(file_.c_str(), O_RDONLY | kFlags);
    if (fd_ < 0) {
        problem_ = "cannot open " + file_.string() + ": " + std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem_ = file_.string() + " is not a plain file";
        ::close(fd_);
        fd_ = -1;
        return;
    }
    int result = 0;
    while ((result = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        state_ = State::Held;
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = State::InUse;
    } else {
        // state_ keeps its initial Unavailable here.
        problem_ = "cannot lock " + file_.string() + ": " + std::strerror(errno);
    }
    ::close(fd_);
    fd_ = -1;
}

ProfileLock::~ProfileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace ot
