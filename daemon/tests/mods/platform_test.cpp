/*
 * Runs the real Programs from system_programs against scenes built in temporary folders. Steam is
 * imitated by a folder tree and a changed HOME, the game's processes by copied programs and
 * scripts, and the desktop's opener by a script placed first on PATH. Most results come from other
 * processes, so the tests poll for them with a limit. Environment variables and started processes
 * are tied to scopes, so later checks begin without them.
 */
#include "mods/platform.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::mods {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;

TEST(SteamLibraries, VdfPaths) {
    // A raw string, so the doubled backslashes really are in the text and are reduced to one each
    // in the result. An empty path is skipped, and a "path" followed by a stray x is no pair, but
    // reading goes on and finds the next one.
    const std::string vdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/p/.local/share/Steam"
		"apps" { "440" "1" }
	}
	"1" { "path" "D:\\Games\\Steam" }
	"2" { "path"	"" "path"x "path" "/mnt/with space" }
})";
    EXPECT_EQ(vdf_library_paths(vdf),
              (std::vector<std::string>{"/home/p/.local/share/Steam", "D:\\Games\\Steam", "/mnt/with space"}));
    // A key at the end of the text and a value without its closing quote both give an empty list
    // and no partial path.
    EXPECT_TRUE(vdf_library_paths("\"path\"").empty());
    EXPECT_TRUE(vdf_library_paths("\"path\" \"unterminated").empty());
}

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set, which the destructor needs to know: it then unsets the
    // variable and does not leave it as an empty string.
    std::optional<std::string> old_;
};

TEST(SteamLibraries, FindsBothTitlesAcrossLibraries) {
    TempDir home;
    const fs::path steam = home.path() / ".local/share/Steam";
    const fs::path second = home.path() / "library two";
    fs::create_directories(home.path() / ".steam");
    fs::create_directories(steam / "steamapps");
    // The usual link from ~/.steam/steam: followed for the root, not kept.
    fs::create_directory_symlink(steam, home.path() / ".steam/steam");
    // Lists only the second library. The SDK is placed in the main Steam folder, so finding it
    // shows that this folder is searched even when the list does not name it.
    write_file(steam / "steamapps/libraryfolders.vdf", "\"1\" { \"path\" \"" + second.string() + "\" }");
    const fs::path sdk = steam / "steamapps/common/Source SDK Base 2013 Multiplayer";
    // Empty files are enough: a game is recognised by which files exist, not by what they contain.
    write_file(sdk / "hl2/hl2_misc_dir.vpk", "");
    write_file(sdk / "bin/x64/launcher.dll", "");
    ScopedEnv env("HOME", home.path().string());
    auto programs = system_programs();
    // The SDK lacks steam_api64.dll and TF2 is nowhere yet.
    EXPECT_EQ(programs->steam_folders(), Games{});
    // The one file that was missing; with it the SDK counts as installed.
    write_file(sdk / "bin/x64/steam_api64.dll", "");
    const fs::path tf2 = second / "steamapps/common/Team Fortress 2";
    write_file(tf2 / "tf/tf2_misc_dir.vpk", "");
    EXPECT_EQ(programs->steam_folders(), (Games{tf2, sdk}));
}

// A program started under a name; killed and reaped when dropped.
class Started {
public:
    Started(const fs::path& program, std::vector<std::string> args) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // By convention the first argument is the program's own path. The pointers refer to
            // the parameters' strings, which stay alive until execv replaces the process.
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    // Waiting after the kill makes sure the process is gone, and not left as a zombie, when the
    // next check looks.
    ~Started() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_;
};

// Running a copy gives a process whose executable lies at the chosen path, which a link to the
// original would not. The target must not exist yet, or copy_file throws.
void copy_program(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
    fs::permissions(to, fs::perms::owner_all);
}

// Polls until the running check gives `expected`.
bool eventually(Programs& programs, const fs::path& root, Processes expected) {
    // Tries 200 times, 10 ms apart, so about two seconds: a started program needs a moment to
    // appear. A failed look counts as "not yet" and is tried again.
    for (int i = 0; i < 200; ++i) {
        auto found = programs.running_instance(root);
        if (found && *found == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RunningInstance, OnlyProgramsUnderTheRootCount) {
    TempDir dir;
    const fs::path root = dir.path() / "mods/quillrock";
    fs::create_directories(root);
    auto programs = system_programs();
    EXPECT_EQ(programs->running_instance(root), Processes{});
    {
        // Another Minecraft, elsewhere.
        copy_program("/bin/sleep", dir.path() / "elsewhere/javaw.exe");
        Started other(dir.path() / "elsewhere/javaw.exe", {"30"});
        // Ours: a program, and a script whose interpreter got its path.
        copy_program("/bin/sleep", root / "runtimes/java/jre/bin/javaw.exe");
        Started java(root / "runtimes/java/jre/bin/javaw.exe", {"30"});
        write_file(root / "runtimes/prism/prismlauncher.exe", "#!/bin/sh\nsleep 30\n");
        fs::permissions(root / "runtimes/prism/prismlauncher.exe", fs::perms::owner_all);
        // The executable here is the shell, outside the root, so the launcher can only be
        // recognised by the script path among its arguments.
        Started launcher("/bin/sh", {(root / "runtimes/prism/prismlauncher.exe").string()});
        EXPECT_TRUE(eventually(*programs, root, Processes{true, true, false}));
        // The same names under a sibling folder with the root as prefix.
        EXPECT_TRUE(eventually(*programs, dir.path() / "mods/quill", Processes{}));
    }
    // Leaving the block ended all three programs, so nothing may be found any more.
    EXPECT_TRUE(eventually(*programs, root, Processes{}));
}

TEST(OutsidePrograms, LauncherAndSteam) {
    TempDir dir;
    const fs::path program = dir.path() / "prism/prismlauncher.exe";
    const fs::path record = dir.path() / "record";
    // Written without execute bits, as the runtime's files are.
    write_file(program,
               "#!/bin/sh\necho \"$PWD|$*|$(ps -o sid= -p $$ | tr -d ' ')|$PPID\" > " + record.string() + "\n");
    // open_launcher is given a file that cannot be executed yet, so the launch succeeds only if it
    // sets the execute bit itself.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    auto programs = system_programs();
    auto launcher = programs->open_launcher(program, {"--dir", "/d/minecraft", "--launch", "vantor-quillrock"});
    ASSERT_TRUE(launcher) << launcher.error();
    bool ended = false;
    // ended is asked up to 500 times, 10 ms apart; the record is read only after the script has
    // finished writing it.
    for (int i = 0; i < 500 && !ended; ++i) {
        auto answer = (*launcher)->ended();
        ASSERT_TRUE(answer);
        ended = *answer;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended);
    const std::string line = read_file(record);
    // The first field shows that the launcher runs in its own program's folder, the second that
    // the arguments arrive in order.
    EXPECT_TRUE(line.starts_with((dir.path() / "prism").string() + "|--dir /d/minecraft --launch vantor-quillrock|"))
        << line;
    // A job's, as a game's: its session is led by the job's first process, its parent.
    const auto last = line.rfind('|');
    // Split from the end, where the session and parent ids stand. For a line ending in "|41|41"
    // and a newline, both pieces are "41"; the extra 2 in the second length leaves out the bar and
    // the newline.
    const auto middle = line.rfind('|', last - 1);
    EXPECT_EQ(line.substr(middle + 1, last - middle - 1), line.substr(last + 1, line.size() - last - 2));
    // The failed start is reported to the caller as an error with the system's reason, not as a
    // launcher that ends at once.
    EXPECT_EQ(programs->open_launcher(dir.path() / "missing.exe", {}),
              std::unexpected("Could not open Minecraft's launcher: No such file or directory"));

    // Steam's request goes to xdg-open, found on PATH, with no shell between.
    const fs::path bin = dir.path() / "bin";
    write_file(bin / "xdg-open", "#!/bin/sh\necho \"$*\" >> " + (dir.path() / "opened").string() + "\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    {
        // The script's folder comes first, so it is found before any real xdg-open; the usual
        // folders stay for the shell.
        ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
        ASSERT_TRUE(programs->open_steam(Prerequisite::tf2));
        ASSERT_TRUE(programs->open_steam(Prerequisite::source_sdk));
    }
    // The two lines are 20 and 23 bytes long. One alone stays under 40 and both make 43, so the
    // loop ends early only when both requests have arrived.
    for (int i = 0; i < 500 && read_file(dir.path() / "opened").size() < 40; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Each request runs on its own, not waited for: the two may land in
    // either order.
    const std::string opened = read_file(dir.path() / "opened");
    EXPECT_TRUE(opened == "steam://install/440\nsteam://install/243750\n" ||
                opened == "steam://install/243750\nsteam://install/440\n")
        << opened;
}

}  // namespace
}  // namespace vantor::mods
