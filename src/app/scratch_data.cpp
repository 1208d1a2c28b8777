#include "app/scratch_data.h"

#include <cstdlib>
#include <system_error>

#include "platform/fs/profile_lock.h"

namespace ot {

namespace fs = std::filesystem;

std::unique_ptr<ScratchData> ScratchData::copyOf(const fs::path& from, std::string& error) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder for a copy of the player's data (" + ec.message() + ")";
        return nullptr;
    }
    std::string name = (temp / "overtake-scratch-XXXXXX").string();
    if (!mkdtemp(name.data())) {
        error = "cannot make a folder in " + temp.string() + " for a copy of the player's data";
        return nullptr;
    }
    std::unique_ptr<ScratchData> scratch(new ScratchData(name));
    if (!fs::exists(from, ec)) return scratch;
    // A game may be playing on `from` meanwhile. It replaces each file whole
    // (written aside, then renamed over it), so each copy is one whole
    // version of its file; the files being written aside, and the game's
    // lock, are not copied.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(ec) || name == ProfileLock::kFileName ||
            name.find(".tmp-") != std::string::npos)
            continue;
        fs::copy_file(it->path(), scratch->path_ / it->path().filename(), ec);
    }
    if (ec) {
        error =
            "cannot copy the player's data in " + from.string() + " to " + name + " (" + ec.message() + ")";
        return nullptr;
    }
    return scratch;
}

ScratchData::~ScratchData() {
    std::error_code ec;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    fs::remove_all(path_, ec);
}

}  // namespace ot
