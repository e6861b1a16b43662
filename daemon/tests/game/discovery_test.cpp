/*
 * Lays out small folder trees on the real file system and checks the two ways to a game's program.
 * find_game_executable searches a folder, and its answer is one program, several candidates, none
 * or a problem. resolve_launch_target searches nothing: it takes an entry and an executable path,
 * checks their text and then where they lead on disk. Most tests are tables whose trees come from
 * make_tree, and one search runs in a child process without root's rights.
 */
#include "game/discovery.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::game {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// One line per entry: "dir/" a folder, "name -> target" a symbolic link,
// "name|" a fifo, anything else a file (parents made as needed).
void make_tree(const fs::path& root, const std::vector<std::string>& entries) {
    // Made first, so a tree without entries still gives an existing, empty folder.
    fs::create_directories(root);
    for (const auto& line : entries) {
        // Looked for before the endings. For "link -> real" the arrow is found at 4, so the name
        // is the first four characters and the target starts at 8, past the four characters of the
        // arrow.
        if (const auto arrow = line.find(" -> "); arrow != std::string::npos) {
            const fs::path link = root / line.substr(0, arrow);
            fs::create_directories(link.parent_path());
            // The target is stored as written, so a relative one counts from the folder that holds
            // the link and not from root.
            fs::create_symlink(line.substr(arrow + 4), link);
        } else if (line.ends_with('/')) {
            fs::create_directories(root / line);
        } else if (line.ends_with('|')) {
            const fs::path fifo = root / line.substr(0, line.size() - 1);
            fs::create_directories(fifo.parent_path());
            // ASSERT_EQ returns from the function it stands in, so this helper has to return void.
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        } else {
            testing::write_file(root / line, "MZ");
        }
    }
}

// Puts a result into words for the message of a failed check; the comparison itself is made on the
// values.
std::string describe(const std::expected<ExecutableSearch, Problem>& result) {
    if (!result) return "problem " + std::to_string(static_cast<int>(result.error()));
    if (const auto* found = std::get_if<FoundExecutable>(&*result)) {
        return "found " + found->relative_path + " at " + found->executable.string() + " in " +
               found->working_dir.string();
    }
    if (const auto* several = std::get_if<Candidates>(&*result)) {
        std::string out = "candidates";
        for (const auto& program : several->programs) out += " [" + program + "]";
        return out;
    }
    return "none";
}

// One tree with the search's inputs and the expected answer. If found is set, candidates is not
// looked at; if both are empty, the search must find nothing.
struct SearchCase {
    const char* name;
    std::vector<std::string> tree;
    std::optional<std::string> chosen;
    std::string title;
    // A found executable is given by its relative path (its folder is the
    // working folder); several by their relative paths; none by nothing.
    std::optional<std::string> found;
    std::vector<std::string> candidates;
};

TEST(FindGameExecutable, PicksTheGameFromRealTrees) {
    // A lone folder is a wrapper and is entered, at most three deep: A/B/C/Game.exe is found and
    // A/B/C/D/Game.exe is not. Titles match by letters without regard to case, spaces or
    // punctuation, so "My Game!" fits My-Game.exe, while "!?" has nothing left to match. A saved
    // choice beats the title, but only if it names a current candidate by its full path from root,
    // wrapper included. Candidates come in byte order, which puts B.exe before a.exe.
    const std::vector<SearchCase> cases = {
        {"wrapper beside hidden and __MACOSX",
         {"Game/Game.exe", "Game/Data/level.pak", ".DS_Store", "__MACOSX/Game/._Game.exe", ".hidden/"},
         {},
         "",
         "Game/Game.exe",
         {}},
        {"three wrappers entered", {"A/B/C/Game.exe"}, {}, "", "A/B/C/Game.exe", {}},
        {"the fourth wrapper is not entered", {"A/B/C/D/Game.exe"}, {}, "", {}, {}},
        {"searching the third wrapper", {"A/B/C/D/Game.exe", "A/B/C/Start.exe"}, {}, "", "A/B/C/Start.exe", {}},
        {"a bundle is no wrapper", {"Game.app/Game.exe"}, {}, "", {}, {}},
        {"a bundle in capitals neither", {"Game.APP/Game.exe"}, {}, "", {}, {}},
        {"a folder beside a wrapper stops it", {"Game/Game.exe", "Extras/"}, {}, "", {}, {}},
        {"helpers are never candidates",
         {"Game.exe", "CrashHandler64.exe", "unins000.exe", "vc_redist.x64.exe", "DXSETUP.exe",
          "dotNetFx40_Full_setup.exe", "crashpad_handler.exe", "UnityCrashReporter.exe", "PreReqSetup.exe"},
         {},
         "",
         "Game.exe",
         {}},
        {"the suffix in any case", {"GAME.EXE", "game.exe.bak", "Game.ex", "readme.txt"}, {}, "", "GAME.EXE", {}},
        {"repeated suffixes", {"launcher.exe.exe"}, {}, "", "launcher.exe.exe", {}},
        {"repeated suffixes before the helper check", {"unins.exe.exe", "Game.exe"}, {}, "", "Game.exe", {}},
        {"hidden files and folders are not candidates",
         {".Game.exe", "Tool.exe/", "Game.exe", "Other/"},
         {},
         "",
         "Game.exe",
         {}},
        {"the title picks one", {"Launcher.exe", "My-Game.exe"}, {}, "My Game!", "My-Game.exe", {}},
        {"the title stem ends at the last dot",
         {"launcher.exe.exe", "Other.exe"},
         {},
         "Launcher EXE",
         "launcher.exe.exe",
         {}},
        {"no title match: all, in byte order",
         {"My-Game.exe", "Launcher.exe"},
         {},
         "Other",
         {},
         {"Launcher.exe", "My-Game.exe"}},
        {"byte order, not letter order", {"b.exe", "B.exe", "a.exe"}, {}, "", {}, {"B.exe", "a.exe", "b.exe"}},
        {"an empty title matches nothing", {"a.exe", "b.exe"}, {}, "!?", {}, {"a.exe", "b.exe"}},
        {"two title matches are several",
         {"My-Game.exe", "MyGame.exe"},
         {},
         "my game",
         {},
         {"My-Game.exe", "MyGame.exe"}},
        {"a stale choice is ignored", {"Game.exe"}, "Old/Game.exe", "", "Game.exe", {}},
        {"a matching choice wins", {"Launcher.exe", "My-Game.exe"}, "Launcher.exe", "My Game", "Launcher.exe", {}},
        {"a choice below a wrapper", {"Game/A.exe", "Game/B.exe"}, "Game/B.exe", "", "Game/B.exe", {}},
        {"a choice without the wrapper is stale",
         {"Game/A.exe", "Game/B.exe"},
         "B.exe",
         "",
         {},
         {"Game/A.exe", "Game/B.exe"}},
        {"a linked folder is not entered", {"Game -> ../outside"}, {}, "", {}, {}},
        {"a link is not launched", {"Game.exe -> real.bin", "real.bin", "Other.exe"}, {}, "", "Other.exe", {}},
        {"a fifo is not launched", {"Game.exe|", "Other.exe"}, {}, "", "Other.exe", {}},
        {"names that are not UTF-8 are left out", {"\xff.exe", "Game.exe"}, {}, "", "Game.exe", {}},
        {"and do not stop the unwrapping", {"Game/Game.exe", "\xfe\xff"}, {}, "", "Game/Game.exe", {}},
        {"nothing to start", {"readme.txt", "data/"}, {}, "", {}, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Sits beside the game folder as the target of the linked folder case. It holds a program,
        // so a search that followed the link would find one and fail the check.
        make_tree(dir.path() / "outside", {"Game.exe"});
        const fs::path root = dir.path() / "game";
        make_tree(root, c.tree);
        const auto result = find_game_executable(root, c.chosen, c.title);
        // Finding nothing is a successful result with its own type, not a problem.
        std::expected<ExecutableSearch, Problem> expected = NoExecutable{};
        if (c.found) {
            const fs::path executable = root / *c.found;
            // The working folder is the one that holds the program: for A/B/C/Game.exe that is
            // A/B/C, not root.
            expected = FoundExecutable{*c.found, executable, executable.parent_path()};
        } else if (!c.candidates.empty()) {
            expected = Candidates{c.candidates};
        }
        EXPECT_EQ(result, expected) << c.name << ": " << describe(result);
    }
}

// A missing folder and a plain file in its place both give the problem, so neither can be mistaken
// for a folder without programs.
TEST(FindGameExecutable, AFolderThatCannotBeListedIsTheStorageProblem) {
    TempDir dir;
    EXPECT_EQ(find_game_executable(dir.path() / "missing", std::nullopt, ""),
              std::unexpected(Problem::storage_unavailable));
    testing::write_file(dir.path() / "file", "x");
    EXPECT_EQ(find_game_executable(dir.path() / "file", std::nullopt, ""),
              std::unexpected(Problem::storage_unavailable));
}

// The search in a child process; root lists every folder, so as root the
// child gives root up first. The exit status is the problem's byte, or 200
// for a search that found something.
int search_in_child_without_root(const fs::path& root) {
    // The rights are given up in a child because the test process could not get them back after
    // setuid.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the user id is changed, the process may no longer change its
        // group. Status 201 tells a failed change apart from a search result, and _exit leaves
        // without running the parent's exit handlers or the rest of the tests.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(201);
        const auto result = find_game_executable(root, std::nullopt, "");
        ::_exit(result ? 200 : static_cast<int>(result.error()));
    }
    int status = 0;
    // The result is -1 if there was no child, the wait failed or the child was ended by a signal,
    // so a crash is not taken for a problem's number.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    // An exit status carries only eight bits, so a problem's number has to fit in a byte and
    // differ from 200 and 201.
    return WEXITSTATUS(status);
}

TEST(FindGameExecutable, AWrapperThatCannotBeListedFailsTheWholeSearch) {
    TempDir dir;
    const fs::path root = dir.path() / "game";
    make_tree(root, {"Game/Game.exe"});
    // Another user needs the execute right on this folder to pass through it to root, or the child
    // would fail here and not at the wrapper.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(root, fs::perms::all);
    fs::permissions(root / "Game", fs::perms::all);
    // The same search must succeed first; then only the change of mode below can explain the
    // failure.
    ASSERT_EQ(search_in_child_without_root(root), 200);
    fs::permissions(root / "Game", fs::perms::none);
    // Game is the only folder in root and so a wrapper. Failing to list it must not turn into an
    // answer that there is no program.
    EXPECT_EQ(search_in_child_without_root(root), static_cast<int>(Problem::storage_unavailable));
    // Without its rights back, a user other than root could not empty the folder when the tree is
    // removed.
    fs::permissions(root / "Game", fs::perms::owner_all);
}

TEST(ResolveLaunchTarget, RefusesPathsTheRuleRefuses) {
    TempDir dir;
    // The program does exist, so a refusal here comes from the text of a path and not from a
    // missing file.
    make_tree(dir.path(), {"bin/Game.exe"});
    // Each pair has one bad half and one good one, which shows that the entry and the executable
    // are both checked. The path bin/../bin/Game.exe would lead to the real file and is refused
    // all the same, and aux is a device name that Windows reserves.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "bin/Game.exe"},
        {"bin/Game.exe", ""},
        {"../bin/Game.exe", "bin/Game.exe"},
        {"bin/Game.exe", "bin/../bin/Game.exe"},
        {"/bin/Game.exe", "bin/Game.exe"},
        {"bin/Game.exe", "bin//Game.exe"},
        {"bin\\Game.exe", "bin/Game.exe"},
        {"bin/Game.exe", "bin/aux.exe"},
        {"bin/Game.exe", "bin/Game.exe/"},
        {"C:/bin/Game.exe", "bin/Game.exe"},
    };
    for (const auto& [entry, executable] : cases) {
        EXPECT_EQ(resolve_launch_target(dir.path(), entry, executable), std::unexpected(Problem::invalid_release))
            << entry << " " << executable;
    }
    // Joined to an empty installation folder, a bare name has no parent.
    EXPECT_EQ(resolve_launch_target("", "Game.exe", "Game.exe"), std::unexpected(Problem::invalid_release));
}

// These paths are well formed, so the problem is now program_missing and depends on what is on
// disk.
TEST(ResolveLaunchTarget, TheTargetMustBeAFileInsideTheFolder) {
    TempDir dir;
    // The installation folder is a/b; a/bc starts with the same text.
    const fs::path root = dir.path() / "a" / "b";
    // The link near leads to a/bc, outside a/b, although its path begins with the same characters;
    // comparing the paths as plain text would let it pass. The link out leads two levels up to
    // outside. Both places hold a Game.exe, so a missing file cannot be the reason for the
    // refusal.
    make_tree(dir.path(), {"a/b/bin/Game.exe", "a/b/Tools/", "a/b/Game.exe -> bin/Game.exe", "a/bc/Game.exe",
                           "a/b/near -> ../bc", "a/b/out -> ../../outside", "outside/Game.exe"});
    // The third pair is a link to a file inside the folder and is refused because the program
    // itself must not be a link. In the sixth and eighth pairs the executable is good and the
    // entry's folder is at fault: it lies outside or does not exist.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bin/Game.exe", "bin/Missing.exe"},
        {"bin/Game.exe", "Tools"},
        {"Game.exe", "Game.exe"},
        {"out/Game.exe", "out/Game.exe"},
        {"bin/Game.exe", "out/Game.exe"},
        {"out/Game.exe", "bin/Game.exe"},
        {"near/Game.exe", "near/Game.exe"},
        {"missing/Game.exe", "bin/Game.exe"},
    };
    for (const auto& [entry, executable] : cases) {
        EXPECT_EQ(resolve_launch_target(root, entry, executable), std::unexpected(Problem::program_missing))
            << entry << " " << executable;
    }
}

// The first field repeats the entry as given, the second is the executable with its links
// resolved, and the third is the entry's folder, also resolved. The executable's own folder plays
// no part in the third: bin64/Game64.exe starts in bin when the entry is bin/start.cfg.
TEST(ResolveLaunchTarget, GivesTheEntryTextAndTheResolvedPaths) {
    TempDir dir;
    const fs::path root = dir.path() / "game";
    make_tree(root, {"bin/Game.exe", "bin64/Game64.exe", "real/Tool.exe", "link -> real"});
    EXPECT_EQ(resolve_launch_target(root, "bin/Game.exe", "bin/Game.exe"),
              (FoundExecutable{"bin/Game.exe", root / "bin/Game.exe", root / "bin"}));
    // The entry need not exist: it names the folder the game starts in.
    EXPECT_EQ(resolve_launch_target(root, "bin/start.cfg", "bin64/Game64.exe"),
              (FoundExecutable{"bin/start.cfg", root / "bin64/Game64.exe", root / "bin"}));
    // An entry without a folder part makes the installation folder itself the working folder, even
    // though the program is in bin.
    EXPECT_EQ(resolve_launch_target(root, "start.cfg", "bin/Game.exe"),
              (FoundExecutable{"start.cfg", root / "bin/Game.exe", root}));
    // A link inside the folder that stays inside it is followed.
    EXPECT_EQ(resolve_launch_target(root, "link/Tool.exe", "link/Tool.exe"),
              (FoundExecutable{"link/Tool.exe", root / "real/Tool.exe", root / "real"}));
}

}  // namespace
}  // namespace vantor::game
