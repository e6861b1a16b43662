/*
 * Reads the journal file and brings it into the current form. load_journal parses the bytes and
 * sends versions 1 to 3 through migrate_player_journal, which converts the records first and then
 * moves each chosen contents folder to its new key. Other trees go to the journal reader. The
 * folders move before the caller has the new journal, so a repeated run has to cope with folders
 * that are already in place. open_existing_contents is the deleting half and belongs after the new
 * journal is on disk.
 */
#include "library/migration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "acquisition/contents.h"
#include "desktop_dir/desktop_dir.h"
#include "json/value.h"
#include "library/game_contents.h"
#include "library/record_file.h"

namespace vantor::library {

namespace {

namespace fs = std::filesystem;
constexpr auto kStorage = Problem::storage_unavailable;

// lstat does not follow links, so a symbolic link to a folder counts as no folder, as does a
// missing path.
bool is_real_directory(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the build lies in ROOT/games/KEY/content, looked at only when
// that is a folder.
bool build_in(const fs::path& root, std::string_view key, const Installation& release,
              const std::shared_ptr<const Volumes>& volumes) {
    if (!is_real_directory(game_content_dir(root, key))) return false;
    auto contents = open_game_content(root, key, volumes);
    return contents && acquisition::has_downloaded_build(*contents, release);
}

// The build's own files moved from the older folder into the game's, in
// place of what stands there under the same names.
std::optional<Problem> move_kept_entries(const fs::path& from, const fs::path& to, const Record& record) {
    const std::optional<Installation> releases[] = {record.installed, record.receipt};
    for (const std::string& name : acquisition::content_keep_set(releases)) {
        struct stat st {};
        // A name missing in the older folder is passed over before the removal below, so the
        // game's copy is deleted only when there is one to take its place.
        if (::lstat((from / name).c_str(), &st) != 0) continue;
        std::error_code ec;
        // rename cannot replace a folder that has entries, so the target goes first.
        fs::remove_all(to / name, ec);
        if (ec || ::rename((from / name).c_str(), (to / name).c_str()) != 0) return kStorage;
    }
    return std::nullopt;
}

// The chosen entry's folder becomes the game's, unless the game's holds
// files already; then only the build moves, when the game's lacks it.
std::optional<Problem> adopt_folder(const fs::path& root, const std::string& old_key, const std::string& new_key,
                                    const Record& record, const std::shared_ptr<const Volumes>& volumes) {
    const fs::path old_dir = game_content_dir(root, old_key);
    // No older folder means nothing to adopt, which is also the case after an earlier run renamed
    // it.
    if (!is_real_directory(old_dir)) return std::nullopt;
    for (const auto& dir : {root / "games", root / "games" / new_key}) {
        if (auto made = ensure_real_directory(dir); !made) return made.error();
    }
    const fs::path new_dir = game_content_dir(root, new_key);
    // rmdir doubles as the test for emptiness: it removes an empty folder, gives ENOENT for a
    // missing one and fails on one with entries. In the first two cases the whole older folder is
    // renamed into place.
    if (::rmdir(new_dir.c_str()) == 0 || errno == ENOENT) {
        if (::rename(old_dir.c_str(), new_dir.c_str()) != 0) return kStorage;
        return std::nullopt;
    }
    // The older folders are emptied after the journal is written: the only
    // copy of the chosen build must not be among what goes.
    if (!record.installed || build_in(root, new_key, *record.installed, volumes) ||
        !build_in(root, old_key, *record.installed, volumes)) {
        return std::nullopt;
    }
    return move_kept_entries(old_dir, new_dir, record);
}

}  // namespace

std::optional<fs::path> library_root(const std::optional<fs::path>& location, const fs::path& data_dir) {
    if (!location) return data_dir;
    if (!desktop_dir::validate_desktop_dir(*location)) return std::nullopt;
    return *location;
}

std::expected<LoadedJournal, Problem> migrate_player_journal(PlayerJournal older, const fs::path& data_dir,
                                                             std::shared_ptr<const Volumes> volumes) {
    // Worked out before `older` is moved from below.
    const std::optional<fs::path> root = library_root(older.location, data_dir);
    BuildLookup lookup = [&](std::string_view old_key, std::string_view new_key, const Receipt& installed) {
        if (!root) return false;
        const Installation release{installed};
        // Either key counts, so a build that an earlier run already moved is still found.
        return build_in(*root, old_key, release, volumes) || build_in(*root, new_key, release, volumes);
    };
    auto loaded = convert_player_journal(std::move(older), root ? lookup : BuildLookup{});
    // With an unusable root the converted journal is returned as it is and no folder is touched.
    if (!loaded || !root) return loaded;
    for (const auto& [new_key, old_key] : loaded->chosen_keys) {
        const Record& record = loaded->journal.records.at(new_key);
        // The first problem ends the loop; folders renamed before it stay under their new keys.
        if (auto problem = adopt_folder(*root, old_key, new_key, record, volumes)) return std::unexpected(*problem);
    }
    return loaded;
}

std::expected<LoadedJournal, Problem> load_journal(const fs::path& journal_path, const fs::path& data_dir,
                                                   std::shared_ptr<const Volumes> volumes) {
    auto bytes = read_record_bytes(journal_path);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) return LoadedJournal{};
    auto tree = json::parse_tree(**bytes);
    if (!tree) return std::unexpected(kStorage);
    // Version 2 takes the older path; version 4, a missing version or a version given as text goes
    // to read_journal. `version` points into the tree, so it is read before either branch moves
    // the tree away.
    const json::Value* version = tree->find("version");
    // The older form's folders are this module's business; the rest is the
    // journal reader's.
    if (tree->kind() == json::Kind::object && version && version->kind() == json::Kind::number &&
        version->as_number().cls == json::NumberClass::unsigned_integer && version->as_number().u >= 1 &&
        version->as_number().u <= 3) {
        auto older = json::read_value<PlayerJournal>(std::move(*tree));
        if (!older) return std::unexpected(kStorage);
        return migrate_player_journal(std::move(*older), data_dir, std::move(volumes));
    }
    return read_journal(std::move(*tree), {});
}

std::optional<Problem> open_existing_contents(const fs::path& root, const std::vector<std::string>& migrated_keys,
                                              std::shared_ptr<const Volumes> volumes) {
    for (const std::string& key : migrated_keys) {
        if (!is_real_directory(game_content_dir(root, key))) continue;
        auto contents = open_game_content(root, key, volumes);
        if (!contents) return contents.error();
        // A failure returns with the later keys untouched. Folders already gone are skipped above,
        // so the call can be repeated with the same keys.
        if (auto cleaned = acquisition::clean_content_dir(*contents, {}); !cleaned) return cleaned.error();
        ::rmdir(contents->path.c_str());
    }
    return std::nullopt;
}

}  // namespace vantor::library
