/*
 * Writes the JSON file that gives a game its identity, user-data folder and capabilities, and
 * returns its path. The key and mode are checked before the disk is touched, then the folders are
 * made from the outside in, and the file is written last. For a reviewed build the file must
 * already exist, or the call returns none before making anything.
 */
#include "game/sandbox.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "json/value.h"
#include "library/game_contents.h"
#include "library/record_file.h"
#include "library/release_records.h"
#include "persist/persist.h"
#include "text/utf8.h"

namespace vantor::game::sandbox {

namespace {

namespace fs = std::filesystem;
using library::Problem;

json::Value empty_object() { return json::Object{}; }

}  // namespace

std::expected<std::optional<fs::path>, Problem> write_sandbox_file(const fs::path& data_dir, std::string_view key,
                                                                   std::string_view game_id,
                                                                   std::string_view execution_mode,
                                                                   library::RuntimeSandbox evidence_level,
                                                                   bool microphone) {
    // The key becomes a folder name below, so it is checked before any path is built from it.
    if (!library::is_record_key(key)) return std::unexpected(Problem::invalid_release);
    json::Object capabilities;
    if (microphone) capabilities.push_back({"microphone", empty_object()});
    if (execution_mode == "hosted") {
        capabilities.push_back({"multiplayer", empty_object()});
    } else if (execution_mode != "standalone") {
        return std::unexpected(Problem::invalid_release);
    }
    // Granted in both modes. A hosted game with a microphone gets microphone, multiplayer and
    // network; a standalone one without gets network alone.
    capabilities.push_back({"network", json::Object{{"public", true}}});

    const fs::path games = data_dir / "games";
    const fs::path folder = games / key;
    const fs::path user_data = folder / "user-data";
    const fs::path file = folder / "sandbox.json";
    // A reviewed build only has its existing file brought up to date.
    const bool refresh = evidence_level == library::RuntimeSandbox::reviewed;
    if (refresh) {
        struct stat st {};
        // lstat looks at the name itself, so a dangling link counts as an existing file. A missing
        // parent folder also gives ENOENT and so returns none.
        if (::lstat(file.c_str(), &st) != 0) {
            if (errno == ENOENT) return std::optional<fs::path>{};
            return std::unexpected(Problem::storage_unavailable);
        }
    }
    // One at a time, so that a link planted at any of them is refused
    // rather than followed.
    for (const fs::path* dir : {&games, &folder, &user_data}) {
        if (auto made = library::ensure_real_directory(*dir); !made) return std::unexpected(made.error());
    }
    // The path goes into the JSON as a string, which must be UTF-8, while a Linux path may hold
    // other bytes.
    if (!text::is_valid_utf8(user_data.native())) return std::unexpected(Problem::storage_unavailable);

    json::Object object;
    object.push_back({"capabilities", std::move(capabilities)});
    object.push_back({"compat_flags", empty_object()});
    if (refresh) object.push_back({"execution_policy", "desktop_client"});
    object.push_back({"game_id", std::string(game_id)});
    object.push_back({"user_root", user_data.native()});
    object.push_back({"version", json::Value::from_u64(1)});
    // The whole object is written anew: a refresh reads nothing from the old file and carries
    // nothing over.
    if (auto written = persist::write_json_value(file, object); !written) return std::unexpected(written.error());
    return std::optional<fs::path>{file};
}

}  // namespace vantor::game::sandbox
