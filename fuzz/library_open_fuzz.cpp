// The journal file as the daemon's start reads it: any bytes load as a
// journal (migrated when older) or are refused as storage_unavailable, and
// the start's checks of what loaded give a problem or none, never a crash.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/migration.h"
#include "library/record_checks.h"

namespace {

using namespace vantor::library;
namespace fs = std::filesystem;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "library_open_fuzz: %s\n", what);
    std::abort();
}

const fs::path& data_dir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "library-open-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        fs::create_directory(fs::path(pattern) / "library");
        return fs::path(pattern);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = data_dir();
    const fs::path journal = dir / "library" / "journal.json";
    std::ofstream(journal, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto loaded = load_journal(journal, dir, std::make_shared<Volumes>());
    if (loaded) {
        check(loaded->journal.version == 7, "a journal loaded in an older version");
        (void)check_preferences(loaded->journal.preferences);
        for (const auto& [key, record] : loaded->journal.records) (void)check_stored_record(key, record);
        for (const auto& update : loaded->journal.updates) {
            (void)validate_entry_fields(update.game_id, update.title, update.artwork);
        }
    } else {
        check(loaded.error() == Problem::storage_unavailable, "a refusal other than storage_unavailable");
    }
    std::error_code ignored;
    fs::remove_all(dir / "games", ignored);
    return 0;
}
