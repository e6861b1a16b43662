/*
 * Drives a Manager through handle_mod_command, which either refuses an action at once or accepts
 * it and leaves the work to run in the background. Tests follow that work by polling snapshots
 * until the phase is no longer busy. FakePrograms stands in for Steam, the launcher and the
 * process check, and is shared between the test and the worker under one mutex. The flow tests
 * build real archives and a matching release, and go through check, install and play in that order
 * because each step depends on the phase the one before it left. Two tests also use the flock
 * program to hold or probe the operation lock from another process.
 */
#include "mods/mods.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mod_archives.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::mods {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;
using namespace vantor::mods::testing_archives;
using namespace std::chrono_literals;

TEST(Services, ModsManagerStartsReady) {
    TempDir dir;
    auto manager = new_mods_manager(dir.path());
    EXPECT_EQ(manager->root(), dir.path() / "mods/quillrock");
    auto status = handle_mod_command(manager, mods::Status{});
    ASSERT_TRUE(status);
    // The fields are phase, version, folder, message, missing prerequisites and whether there is
    // something to remove. No folder is given before a first check.
    EXPECT_EQ(
        *status,
        (Snapshot{Phase::ready, "1.0.10-vantor.2", std::nullopt, "Play checks your Quillrock setup.", {}, false}));
    // Ready means ready to install, so Play is refused straight away and no work starts.
    auto play = handle_mod_command(manager, mods::Play{});
    EXPECT_EQ(play, std::unexpected("Check the installation before continuing."));
    // Stops the worker while the temporary folder still exists.
    run_awaitable(stop_worker(*manager));
}

// A build that holds no reviewed release: nothing to install, every action
// refused and nothing written; one whose manifest does not read says so.
TEST(Services, WithoutAReleaseTheModsAreUnavailable) {
    TempDir dir;
    const fs::path root = dir.path() / "mods/quillrock";
    // The options carry no release, which is what makes this manager unavailable.
    auto manager = std::make_shared<Manager>(root, ManagerOptions{"https://127.0.0.1:9", system_programs()});
    EXPECT_EQ(handle_mod_command(manager, mods::Status{}), (Snapshot{}));
    EXPECT_EQ(handle_mod_command(manager, mods::Status{})->phase, Phase::unavailable);
    // Status is left out because it is answered even here, as the lines above show.
    const std::vector<Action> actions = {mods::Check{}, mods::Install{}, mods::Play{}, mods::Remove{},
                                         mods::InstallPrerequisite{Prerequisite::tf2}};
    for (const auto& action : actions) {
        EXPECT_EQ(handle_mod_command(manager, action),
                  std::unexpected("Mods aren't available in this version of Vantor Games."));
        // A refusal must not show in the snapshot: it stays at its default, with no failure phase
        // or message.
        EXPECT_EQ(manager->snapshot(), (Snapshot{}));
    }
    run_awaitable(stop_worker(*manager));
    EXPECT_FALSE(fs::exists(dir.path() / "mods"));

    ManagerOptions unreadable{"https://127.0.0.1:9", system_programs()};
    // Separates a release that could not be read from one that is absent: the phase becomes failed
    // instead of unavailable, though the version is empty in both.
    unreadable.release_unreadable = true;
    auto broken = std::make_shared<Manager>(root, std::move(unreadable));
    EXPECT_EQ(
        broken->snapshot(),
        (Snapshot{Phase::failed, "", std::nullopt, "Quillrock setup stopped unexpectedly. Try again.", {}, false}));
}

// Programs as a test scripts them.
class FakePrograms final : public Programs {
public:
    // Keeps no state of its own: its countdown lives in the FakePrograms that made it, which
    // therefore has to outlive it.
    class Launcher final : public LauncherProcess {
    public:
        explicit Launcher(FakePrograms& owner) : owner_(owner) {}
        std::expected<bool, Message> ended() override {
            std::lock_guard lock(owner_.mutex_);
            // Counts down after comparing. With 3 polls set, the calls see 3, 2 and 1 and answer
            // false, and the fourth sees 0 and answers true. Later calls see negative numbers and
            // stay true.
            return owner_.launcher_polls_-- <= 0;
        }

    private:
        FakePrograms& owner_;
    };

    std::expected<Processes, Message> running_instance(const fs::path&) override {
        std::lock_guard lock(mutex_);
        Processes answer;
        // A positive count answers "running" that many times, zero means not running, and a
        // negative count is never lowered, so it lasts until close_minecraft sets it to zero.
        if (minecraft_polls_ != 0) {
            if (minecraft_polls_ > 0) --minecraft_polls_;
            answer.minecraft = true;
        }
        return answer;
    }
    std::expected<Games, Message> steam_folders() override {
        std::lock_guard lock(mutex_);
        return games_;
    }
    std::expected<void, Message> open_steam(Prerequisite game) override {
        std::lock_guard lock(mutex_);
        // Only recorded; the games stay missing until the test calls set_games.
        opened_.push_back(game);
        return {};
    }
    std::expected<std::unique_ptr<LauncherProcess>, Message> open_launcher(
        const fs::path& program, const std::vector<std::string>& arguments) override {
        std::lock_guard lock(mutex_);
        launched_.push_back(program.string());
        for (const auto& argument : arguments) launched_.push_back(argument);
        // The countdowns start here and not in on_launch, so process checks made before the launch
        // see no Minecraft and use up none of the polls.
        minecraft_polls_ = minecraft_polls_on_launch_;
        launcher_polls_ = launcher_polls_on_launch_;
        return std::make_unique<Launcher>(*this);
    }

    void set_games(Games games) {
        std::lock_guard lock(mutex_);
        games_ = std::move(games);
    }
    // Minecraft that runs until `close_minecraft`, however slowly the test
    // looks at it.
    static constexpr int kUntilClosed = -1;
    // Takes effect at the next open_launcher and stays set for later launches until it is called
    // again.
    void on_launch(int minecraft_polls, int launcher_polls) {
        std::lock_guard lock(mutex_);
        minecraft_polls_on_launch_ = minecraft_polls;
        launcher_polls_on_launch_ = launcher_polls;
    }
    void close_minecraft() {
        std::lock_guard lock(mutex_);
        minecraft_polls_ = 0;
    }
    // Returns a copy, so the test can compare it without holding the lock while the worker goes
    // on.
    std::vector<Prerequisite> opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    std::vector<std::string> launched() {
        std::lock_guard lock(mutex_);
        return launched_;
    }

private:
    // Guards all the fields below, which the worker reads and changes while the test thread sets
    // them. It is not recursive, so a method that holds it must not call another one that locks.
    std::mutex mutex_;
    Games games_;
    std::vector<Prerequisite> opened_;
    std::vector<std::string> launched_;
    // Polls left for the current launch; the two "on launch" fields hold the values these are
    // reset to.
    int minecraft_polls_ = 0;
    int launcher_polls_ = 0;
    int minecraft_polls_on_launch_ = 0;
    int launcher_polls_on_launch_ = 0;
};

class ModsFlow : public ::testing::Test {
protected:
    ModsFlow() {
        const std::vector<ZipItem> prism = {{"prismlauncher.exe", "launcher"}, {"Qt6Core.dll", "qt"}};
        const std::vector<ZipItem> java = {{"jre/bin/javaw.exe", "java"}, {"jre/lib/modules", "modules"}};
        const std::vector<ZipItem> package = {{"minecraft/q.jar", "jar"}, {"native/mod.exe", "exe"}};
        // The order matters: the release below refers to these as archives[0], [1] and [2] for
        // launcher, Java and package.
        archives.push_back(make_zip(dir.path() / "prism.zip", prism));
        archives.push_back(make_zip(dir.path() / "java.zip", java));
        archives.push_back(make_zip(dir.path() / "package.zip", package));
        release.id = "quillrock";
        release.version = "1.0.10-vantor.2";
        // Sizes and hashes are taken from the archives just built, so the release matches them
        // whatever bytes Python's zipfile produced.
        release.prism = runtime_of(archives[0], prism);
        release.java = runtime_of(archives[1], java);
        release.java_executable = "jre/bin/javaw.exe";
        release.package = Blob{sha256_hex(archives[2]), archives[2].size()};
        // Each entry gives the name inside the archive, the place it is installed to, the
        // content's hash and its size; "jar" and "exe" are both 3 bytes long.
        release.files = {Entry{"minecraft/q.jar", "mods/q.jar", sha256_hex("jar"), 3},
                         Entry{"native/mod.exe", "quillrock/native/mod.exe", sha256_hex("exe"), 3}};
        // The manager receives a pointer to the fixture's release, so the release has to be
        // complete here and stay in place as long as the manager is used.
        manager = std::make_shared<Manager>(
            dir.path() / "mods/quillrock",
            ManagerOptions{"https://127.0.0.1:9", programs, &release, std::chrono::milliseconds(10)});
    }
    // Ends the work before the members it uses are destroyed. ShutdownCancelsAtTheWait has already
    // stopped the worker by then, so stopping twice must work.
    ~ModsFlow() override { run_awaitable(stop_worker(*manager)); }

    fs::path root() const { return manager->root(); }
    // Archives the download finds verified in its cache: no fetch.
    void cache_archives() {
        // A cached archive is found by its hash, with ".zip" added. Tests call this after a first
        // Check, which writes the ownership record; files placed in the root earlier would make it
        // a nonempty folder that Vantor does not own.
        for (const auto& archive : archives) write_file(root() / "downloads" / (sha256_hex(archive) + ".zip"), archive);
    }
    // Waits up to 1000 rounds of 5 ms, about five seconds. This works right after an accepted
    // action only because the phase is already busy when handle_mod_command returns; otherwise the
    // old snapshot would be taken for the result.
    Snapshot settled() {
        for (int i = 0; i < 1000; ++i) {
            auto snapshot = manager->snapshot();
            if (!is_busy(snapshot.phase)) return snapshot;
            std::this_thread::sleep_for(5ms);
        }
        // Records the failure but still returns a snapshot, so the caller's own checks run and
        // show where the work got stuck.
        ADD_FAILURE() << "still busy";
        return manager->snapshot();
    }
    // For actions expected to be accepted and to finish by themselves. Tests of a refusal, or of a
    // game that keeps running, call handle_mod_command directly.
    Snapshot act(const Action& action) {
        auto accepted = handle_mod_command(manager, action);
        // The streamed error is evaluated only when the check fails, which is the only time there
        // is one to read.
        EXPECT_TRUE(accepted) << accepted.error();
        if (accepted) {
            EXPECT_EQ(accepted->message, "Preparing Quillrock\u2026");
        }
        return settled();
    }

    // Declared before the manager, so it is destroyed after it; the same holds for the release.
    TempDir dir;
    std::vector<std::string> archives;
    Release release;
    std::shared_ptr<FakePrograms> programs = std::make_shared<FakePrograms>();
    std::shared_ptr<Manager> manager;
};

TEST_F(ModsFlow, CheckInstallPlayRemove) {
    // The fake knows no game folders yet, so both prerequisites are reported, TF2 first.
    auto snapshot = act(Check{});
    EXPECT_EQ(snapshot.phase, Phase::needs_prerequisites);
    EXPECT_EQ(snapshot.message, "Install the missing free Steam games, then continue.");
    EXPECT_EQ(snapshot.missing, (std::vector<Prerequisite>{Prerequisite::tf2, Prerequisite::source_sdk}));
    EXPECT_EQ(snapshot.folder, (root() / kInstanceGameFolder).string());
    // The first Check already claims the folder by writing this record, before anything is
    // installed.
    EXPECT_EQ(read_file(root() / "vantor-owner.json"), R"({"owner":"vantor-quillrock-v1"})");

    EXPECT_EQ(act(InstallPrerequisite{Prerequisite::tf2}).message,
              "Finish the installation in Steam, then continue. Use the default Source SDK version, with no beta "
              "selected.");
    EXPECT_EQ(programs->opened(), std::vector<Prerequisite>{Prerequisite::tf2});

    // These folders are never created: the manager takes the paths that steam_folders gives it.
    const fs::path tf2 = dir.path() / "steam/tf2";
    const fs::path sdk = dir.path() / "steam/sdk";
    programs->set_games(Games{tf2, sdk});
    snapshot = act(Check{});
    EXPECT_EQ(snapshot.phase, Phase::ready);
    EXPECT_TRUE(snapshot.missing.empty());
    // The prerequisite is no longer missing.
    EXPECT_EQ(handle_mod_command(manager, InstallPrerequisite{Prerequisite::tf2}),
              std::unexpected("Check the installation before continuing."));

    // Placed just before Install, which then finds all three archives by hash and needs no server.
    cache_archives();
    snapshot = act(Install{});
    EXPECT_EQ(snapshot, (Snapshot{Phase::installed,
                                  release.version,
                                  (root() / kInstanceGameFolder).string(),
                                  "Quillrock is ready. Minecraft may ask you to sign in on first play.",
                                  {},
                                  true}));
    // The content of the archive's minecraft/q.jar, found under the target name from its release
    // entry.
    EXPECT_EQ(read_file(root() / kInstanceGameFolder / "mods/q.jar"), "jar");
    EXPECT_TRUE(fs::exists(root() / "runtimes/java/vantor-runtime.json"));
    // Installed is not a phase that Install starts from, so a second one is refused and not
    // repeated.
    EXPECT_EQ(handle_mod_command(manager, Install{}), std::unexpected("Check the installation before continuing."));
    EXPECT_EQ(act(Check{}).message, "Quillrock is ready to play.");

    // Play: Minecraft comes up, the launcher ends, Minecraft ends.
    programs->on_launch(FakePrograms::kUntilClosed, 3);
    // Not done through act, which would wait for Play to end, while this Minecraft runs until it
    // is told to close.
    auto accepted = handle_mod_command(manager, Play{});
    ASSERT_TRUE(accepted);
    // Waits up to 5000 rounds of 2 ms, about ten seconds, for the worker to see Minecraft.
    for (int i = 0; i < 5000 && manager->snapshot().phase != Phase::running; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(manager->snapshot().phase, Phase::running);
    EXPECT_EQ(manager->snapshot().message,
              "Minecraft is open. Quillrock shows its startup progress and opens your world when TF2 is ready.");
    // While an action is in progress other actions are turned away, but Status is still answered.
    EXPECT_EQ(handle_mod_command(manager, Remove{}),
              std::unexpected("Wait for Quillrock to finish, or close Minecraft and its launcher first."));
    EXPECT_EQ(handle_mod_command(manager, Status{})->phase, Phase::running);
    programs->close_minecraft();
    snapshot = settled();
    EXPECT_EQ(snapshot.phase, Phase::installed);
    EXPECT_EQ(snapshot.message, "Quillrock has closed. Your world is saved on this PC.");
    // One flat list: the program first, then its arguments in order. It is compared before the
    // next launch adds to it.
    EXPECT_EQ(programs->launched(),
              (std::vector<std::string>{(root() / "runtimes/prism/prismlauncher.exe").string(), "--dir",
                                        (root() / "minecraft").string(), "--launch", "vantor-quillrock"}));
    // The hand-off was removed with its record.
    EXPECT_FALSE(fs::exists(root() / "session.json"));
    EXPECT_FALSE(fs::exists(root() / kInstanceGameFolder / "patch-games.json"));

    // A launcher that starts no Minecraft.
    programs->on_launch(0, 2);
    // Minecraft is never seen and the launcher reports its end on the third poll. That outcome
    // leaves the phase at installed, so Play can be tried again.
    snapshot = act(Play{});
    EXPECT_EQ(snapshot.phase, Phase::installed);
    EXPECT_EQ(snapshot.message, "Minecraft did not start. Complete sign-in in its launcher and try Play again.");

    snapshot = act(Remove{});
    EXPECT_EQ(snapshot.phase, Phase::ready);
    EXPECT_EQ(snapshot.message, "Quillrock was uninstalled. Your worlds and Minecraft sign-in were kept.");
    EXPECT_FALSE(snapshot.removable);
    // Remove takes away the installed files; the phase goes back to ready, from which Play is
    // refused again.
    EXPECT_FALSE(fs::exists(root() / kInstanceGameFolder / "mods/q.jar"));
    EXPECT_EQ(handle_mod_command(manager, Play{}), std::unexpected("Check the installation before continuing."));
}

TEST_F(ModsFlow, HandOffEditedDuringPlayIsKept) {
    programs->set_games(Games{dir.path() / "tf2", dir.path() / "sdk"});
    act(Check{});
    cache_archives();
    ASSERT_EQ(act(Install{}).phase, Phase::installed);
    // Minecraft plays on until the hand-off has been edited.
    programs->on_launch(FakePrograms::kUntilClosed, 30);
    ASSERT_TRUE(handle_mod_command(manager, Play{}));
    for (int i = 0; i < 5000 && manager->snapshot().phase != Phase::running; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(manager->snapshot().phase, Phase::running);
    const fs::path handoff = root() / kInstanceGameFolder / "patch-games.json";
    const std::string text = read_file(handoff);
    // Exact text, with the games in alphabetical order: Minecraft is the host, and the two Steam
    // games are companions with the folders that steam_folders gave.
    EXPECT_EQ(text, R"({"games":{"minecraft-java":{"folder":")" + (root() / kInstanceGameFolder).string() +
                        R"(","role":"host"},"source-sdk-base-2013-multiplayer":{"folder":")" +
                        (dir.path() / "sdk").string() + R"(","role":"companion"},"team-fortress-2":{"folder":")" +
                        (dir.path() / "tf2").string() + R"(","role":"companion"}}})");
    // A trailing blank leaves the JSON's meaning as it was but still counts as a change, so it is
    // the file's content that is compared and not its parsed values.
    write_file(handoff, text + " ");
    // Must come after the edit: once Minecraft closes, the worker goes on to remove the hand-off.
    programs->close_minecraft();
    auto snapshot = settled();
    EXPECT_EQ(snapshot.phase, Phase::failed);
    EXPECT_EQ(snapshot.message, "The game-path handoff was changed outside Vantor; it was kept.");
    // Every action after stops at the same place, and the files stay.
    EXPECT_EQ(act(Check{}).message, "The game-path handoff was changed outside Vantor; it was kept.");
    EXPECT_TRUE(fs::exists(handoff));
    // Failed counts like ready for install; play needs a check first.
    EXPECT_EQ(handle_mod_command(manager, Play{}), std::unexpected("Check the installation before continuing."));
}

TEST_F(ModsFlow, AnotherProcessHoldsTheLock) {
    // Creates the root and its lock file, and ends with the lock released, so that the other
    // process can take it.
    act(Check{});
    const fs::path lock = root() / "operation.lock";
    // Both parent and child set the process group, so it exists whichever of them runs first. The
    // kill further down is aimed at the whole group.
    const pid_t holder = ::fork();
    if (holder == 0) {
        // A group of its own, so that its sleeping child ends with it and
        // holds the test's output open no longer.
        ::setpgid(0, 0);
        ::execl("/usr/bin/flock", "flock", "-o", lock.c_str(), "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(holder, holder);
    // flock -o holds the lock itself, not its sleeping child.
    const std::string probe = "flock -n " + shell_quote(lock.string()) + " true";
    // The probe exits with 0 as long as it can take the lock itself, so the loop goes on until the
    // holder has it. Without this wait the Check could run first and succeed.
    for (int i = 0; i < 5000 && std::system(probe.c_str()) == 0; ++i) std::this_thread::sleep_for(2ms);
    // Fails without waiting for the lock, although the holder would keep it for 30 seconds.
    auto snapshot = act(Check{});
    EXPECT_EQ(snapshot.phase, Phase::failed);
    EXPECT_EQ(snapshot.message, "Another Vantor instance is already managing Quillrock.");
    ::kill(-holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The kernel drops the lock when its holder dies. The lock file may stay behind: the lock on
    // it is what counts, and the failed phase does not prevent a new Check.
    EXPECT_EQ(act(Check{}).phase, Phase::needs_prerequisites);
}

TEST_F(ModsFlow, UnownedFolderIsKept) {
    // Written before the manager has done anything, so the folder has content but no ownership
    // record.
    write_file(root() / "players-file", "mine");
    auto snapshot = act(Remove{});
    EXPECT_EQ(snapshot.phase, Phase::failed);
    EXPECT_EQ(snapshot.message, "Vantor will not adopt a nonempty Quillrock folder.");
    // The refusal leaves nothing of its own behind, neither an ownership record nor a lock file.
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"players-file"});
}

TEST_F(ModsFlow, ShutdownCancelsAtTheWait) {
    programs->set_games(Games{dir.path() / "tf2", dir.path() / "sdk"});
    act(Check{});
    cache_archives();
    act(Install{});
    // Minecraft keeps running; shutdown ends the watch.
    programs->on_launch(1'000'000, 1'000'000);
    ASSERT_TRUE(handle_mod_command(manager, Play{}));
    for (int i = 0; i < 5000 && manager->snapshot().phase != Phase::running; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(manager->snapshot().phase, Phase::running);
    // Returns although neither countdown has run out, so the worker's wait is cut short and not
    // played to its end.
    run_awaitable(stop_worker(*manager));
    // The lock was released with the operation.
    EXPECT_EQ(std::system(("flock -n " + shell_quote((root() / "operation.lock").string()) + " true").c_str()), 0);
}

}  // namespace
}  // namespace vantor::mods
