// The localization cache file in the data folder: any bytes at all, as a
// damaged disk, a killed write or another program might leave them.
//
// Properties: bytes the reader accepts hold a table that encodes to bytes
// the reader gives back as the same table, and that encoding is canonical
// (encoding it again changes nothing); the first lookup through the
// localization store after its start-up step, which reads this file,
// answers from the table the file holds, or with the key itself when the
// file is refused, and never throws.
//
// The cache ends in a checksum, which random bytes almost never match: each
// input is also tried with its checksum put right, so the reader behind the
// checksum gets explored too.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "localization/localizable_data.h"
#include "localization/localization_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/fnv1a.h"

namespace {

using ot::LocalizationManager;

std::string withChecksumPutRight(std::string bytes) {
    if (bytes.size() < 4) return bytes;
    const std::uint32_t sum = ot::fnv1a::hash32(std::string_view(bytes).substr(0, bytes.size() - 4));
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<char>(sum >> (8 * i));
    return bytes;
}

std::optional<ot::LocalizableTable> decoded(const std::string& bytes) {
    try {
        return ot::decodeLocalizableData(bytes).Localizables;
    } catch (const ot::LocalizableDataError&) {
        return std::nullopt;
    }
}

// An engine whose scene ran the store's start-up step, so its cache file is
// in the scratch folder and its log lines stay in memory.
ot::Engine& engineWithStore() {
    static const std::filesystem::path dir = ot::fuzz::scratchDir("localization-cache");
    static std::unique_ptr<ot::Engine> engine = [] {
        auto e = std::make_unique<ot::Engine>(ot::EngineOptions{.dataDir = dir / "data",
                                                                .language = "English",
                                                                .seed = 1,
                                                                .assetsDir = dir / "assets",
                                                                .echoLog = false});
        e->scenes().registerScene("Fuzz", [](ot::SceneBuild& b) {
            b.step("store", [](ot::Scene& s) { s.createObject("Loc").addComponent<LocalizationManager>(); });
        });
        e->scenes().loadScene("Fuzz");
        e->frame(1.0 / 60);
        return e;
    }();
    return *engine;
}

void checkOne(const std::string& bytes) {
    const std::optional<ot::LocalizableTable> table = decoded(bytes);
    if (table) {
        const std::string encoded = ot::encodeLocalizableData(*table);
        const std::optional<ot::LocalizableTable> again = decoded(encoded);
        ot::fuzz::check(again && *again == *table, "an accepted table survives being written again");
        ot::fuzz::check(ot::encodeLocalizableData(*again) == encoded, "the cache encoding is canonical");
    }

    ot::Engine& engine = engineWithStore();
    // A start-up step before each input, so that the lookup reads the file.
    engine.scenes().loadScene("Fuzz");
    engine.frame(1.0 / 60);
    LocalizationManager& store = LocalizationManager::getInstance(engine);
    ot::fuzz::writeFile(store.savePath, bytes);
    const std::string missing = "no such key \x01";
    std::string key = missing;
    if (table && !table->empty()) key = table->begin()->first;
    std::string answer;
    try {
        answer = store.getLocalizable(key);
    } catch (...) {
        ot::fuzz::fail("a lookup never throws");
    }
    if (table && table->contains(key)) {
        ot::fuzz::check(answer == table->at(key), "a lookup answers from the cache file");
        ot::fuzz::check(store.localizables == *table, "a read cache replaces the table");
    } else {
        ot::fuzz::check(answer == key, "a lookup that cannot be answered gives the key");
    }
    engine.log().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(ot::fuzz::bytesOf(data, size));
    checkOne(bytes);
    const std::string mended = withChecksumPutRight(bytes);
    if (mended != bytes) checkOne(mended);
    return 0;
}
