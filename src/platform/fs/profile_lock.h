#pragma once
// One game at a time on a data folder: a lock the kernel holds on the file
// "<folder>/.lock" (flock(2), exclusive) for as long as this object lives.
// The descriptor is not inherited by programs the game starts. A process
// that ends, however it ends (a kill included), lets go of the lock with
// its descriptors, so a game that died never leaves a stale lock behind;
// the file itself stays, empty, and means nothing by itself.

#include <filesystem>
#include <string>

namespace ot {

class ProfileLock {
public:
    static constexpr const char* kFileName = ".lock";

    enum class State {
        Held,         // this object holds the lock
        InUse,        // another open lock holds it (another game, now)
        Unavailable,  // no lock could be tried: see problem()
    };

    // Tries once, never waits. The folder must exist. A folder the game may
    // not write to (so nothing there can be lost by two games) takes the
    // lock on the file when it is there, and is otherwise Unavailable.
    explicit ProfileLock(const std::filesystem::path& folder);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool held() const { return state_ == State::Held; }
    // Why the lock is Unavailable, fit for a log line; empty otherwise.
    [[nodiscard]] const std::string& problem() const { return problem_; }
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string problem_;
};

}  // namespace ot
