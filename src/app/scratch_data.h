#pragma once
// A throwaway copy of the player's data folder, for the runs that exercise
// the game without being the player's game (--screenshot, --benchmark): they
// start from the player's state (cars, level, language cache) and whatever
// they store - the race chosen for them, money, progress - goes with the
// copy.

#include <filesystem>
#include <memory>
#include <string>

namespace ot {

class ScratchData {
public:
    // Copies the files at the top of `from` (which may not exist yet: then
    // the copy starts empty) into a new folder under the system's temporary
    // folder. Null with `error` when the copy cannot be made; `from` is only
    // read.
    static std::unique_ptr<ScratchData> copyOf(const std::filesystem::path& from, std::string& error);
    // Removes the copy and everything in it.
    ~ScratchData();
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    explicit ScratchData(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace ot
