/*
 * Prepares the game-path hand-off for a play, starts the launcher and clears the hand-off
 * afterwards. The functions share no memory: what links them is the pair of files under the root,
 * so the order is prepare_game_paths, open_launcher, then finish_session once the programs have
 * ended. Each of the three asks the system afresh what is running.
 */
#include "mods/session.h"

#include "json/value.h"
#include "mods/files.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

json::Value game_entry(const fs::path& folder, std::string_view role) {
    json::Object object;
    object.push_back(json::Member{"folder", json::Value(display_path(folder))});
    object.push_back(json::Member{"role", json::Value(std::string(role))});
    return json::Value(std::move(object));
}

// A query that fails is an error too, so not knowing what runs is not taken for nothing running.
std::expected<void, Message> refuse_running(const fs::path& root, Programs& programs) {
    auto running = programs.running_instance(root);
    if (!running) return std::unexpected(running.error());
    if (running->any()) return std::unexpected(std::string(kInstanceRunning));
    return {};
}

}  // namespace

// Members are pushed in alphabetical order by hand, which is what keeps the keys sorted. A missing
// game yields an entry made from an empty path; prepare_game_paths turns such games away before it
// calls this.
std::string handoff_text(const fs::path& game_folder, const Games& games) {
    json::Object list;
    list.push_back(json::Member{"minecraft-java", game_entry(game_folder, "host")});
    list.push_back(
        json::Member{"source-sdk-base-2013-multiplayer", game_entry(games.sdk.value_or(fs::path()), "companion")});
    list.push_back(json::Member{"team-fortress-2", game_entry(games.tf2.value_or(fs::path()), "companion")});
    json::Object top;
    top.push_back(json::Member{"games", json::Value(std::move(list))});
    return json::to_text(json::Value(std::move(top)));
}

// Passes on whether anything still runs and leaves the decision about the files to
// finish_previous_session.
std::expected<void, Message> finish_session(const fs::path& root, Programs& programs) {
    auto running = programs.running_instance(root);
    if (!running) return std::unexpected(running.error());
    return finish_previous_session(root, running->any());
}

// Leftovers of an earlier play are dealt with first, because the same two file names are about to
// be written again.
std::expected<void, Message> prepare_game_paths(const fs::path& root, const Games& games, Programs& programs) {
    if (auto finished = finish_session(root, programs); !finished) return finished;
    if (!games.tf2) return std::unexpected("Install Team Fortress 2 in Steam.");
    if (!games.sdk) return std::unexpected("Install Source SDK Base 2013 Multiplayer in Steam.");
    const fs::path game = root / kInstanceGameFolder;
    const std::string handoff = handoff_text(game, games);
    // The digest is taken over the very string written below. Building the text a second time
    // would risk a digest that does not match the file.
    Session session{sha256_hex(handoff)};
    // The record first: a hand-off never exists without it.
    if (auto ok = write_mod_file(root / "session.json", json::to_json(session)); !ok) return ok;
    return write_mod_file(game / "patch-games.json", handoff);
}

// Checks again for running programs just before the start, since the earlier steps took time. The
// caller owns the returned process.
std::expected<std::unique_ptr<LauncherProcess>, Message> open_launcher(const fs::path& root, Programs& programs) {
    if (auto ok = refuse_running(root, programs); !ok) return std::unexpected(ok.error());
    const fs::path program = root / "runtimes/prism/prismlauncher.exe";
    if (auto ok = check_install_path(program); !ok) return std::unexpected(ok.error());
    if (!program.has_parent_path()) return std::unexpected("Missing launcher folder.");
    return programs.open_launcher(program, {"--dir", display_path(root / "minecraft"), "--launch", "vantor-quillrock"});
}

}  // namespace vantor::mods
