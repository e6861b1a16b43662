// Installing the downloaded update on "restart" and at quit: refused without
// a Ready update or while a game may run (the update stays); a failed install
// leaves no flag and the update Ready again; a good one stops the daemon
// first, writes the flag, swaps the link and asks to start the new program.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "native/daemon_link/daemon_process.h"
#include "native/shell/desktop.h"
#include "native/update/game_check.h"
#include "native/update/install.h"
#include "native/update/restart.h"
#include "native/update/updates.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::ui::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::shell_output;
using testing::shell_quote;
using testing::write_file;

// A tar.gz holding the programs, written by Python's tarfile.
std::vector<std::uint8_t> package(const fs::path& dir) {
    const auto out = dir / "package.tar.gz";
    std::string names;
    // Each name brings its own leading space, so the list can be appended directly after the
    // quoted output path; the script reads the names from argv[2] on.
    for (auto name : kInstalledPrograms) names += " " + std::string(name);
    shell_output("/usr/bin/python3 -c " +
                 shell_quote("import io, sys, tarfile\n"
                             "with tarfile.open(sys.argv[1], 'w:gz') as tar:\n"
                             "    for name in sys.argv[2:]:\n"
                             "        info = tarfile.TarInfo(name); info.size = 3; info.mode = 0o755\n"
                             "        tar.addfile(info, io.BytesIO(b'new'))\n") +
                 " " + shell_quote(out.string()) + names);
    auto text = read_file(out);
    return {text.begin(), text.end()};
}

UpdateOffer ready_offer(std::vector<std::uint8_t> bytes, std::string version = "1.1.0") {
    UpdateOffer offer;
    offer.version = std::move(version);
    // The size has to be read before the next line moves the bytes away.
    offer.received = bytes.size();
    offer.download = Ready{std::move(bytes)};
    return offer;
}

// The hooks capture this, so a Fixture must stay where it was built and must not be copied or
// moved. They record what restart() asks for instead of ending or starting a real program, and the
// tests read the counters afterwards.
struct Fixture {
    Fixture() {
        fs::create_directories(root / "1.0.0");
        write_file(root / "1.0.0" / "vantor-desktop-ui", "old");
        fs::create_symlink("1.0.0", root / "current");
        std::ofstream(daemon_script) << "#!/bin/sh\ncat >/dev/null\n";
        // A file made by ofstream has no execute bit, so it is added here.
        fs::permissions(daemon_script, fs::perms::owner_all);
        // The member is read at the time of the call, so a test can change the answer between two
        // restarts on the same fixture.
        hooks.game_running = [this] { return running; };
        hooks.program = [this] { return root / "1.0.0" / "vantor-desktop-ui"; };
        hooks.flag_dir = [this] { return std::optional(dir.path() / "data"); };
        hooks.close_checkout = [this] { ++checkouts_closed; };
        hooks.relaunch = [this](fs::path next) { relaunched = std::move(next); };
        // Besides counting, this notes whether the update is Ready at the very moment the quit
        // runs. Asking after restart() returns would not show that order.
        hooks.quit = [this] {
            ++quits;
            quit_saw_ready = updates.ready("1.1.0");
        };
        hooks.gave_up = [this] { ++gave_up; };
    }
    // Starts the script as the desktop's daemon and returns its exit flag. The flag is fetched
    // before the child is moved into the desktop and is shared, so a test can still ask about the
    // exit after the daemon object is gone.
    std::shared_ptr<const ExitFlag> start_daemon() {
        auto child = DaemonProcess::start(daemon_script, dir.path());
        // ASSERT_TRUE would not compile here, because it returns void from a function that has a
        // result.
        EXPECT_TRUE(child);
        auto exited = (*child)->exited();
        desktop.daemon = std::move(*child);
        return exited;
    }
    // Declared first because root and daemon_script are built from it. It is also destroyed last,
    // so a daemon still held by the desktop goes before its folder does.
    testing::TempDir dir;
    fs::path root = dir.path() / "vantor";
    fs::path daemon_script = dir.path() / "daemon.sh";
    Updates updates;
    Desktop desktop;
    RestartHooks hooks;
    bool running = false;
    int checkouts_closed = 0;
    std::optional<fs::path> relaunched;
    int quits = 0;
    int gave_up = 0;
    bool quit_saw_ready = false;
};

TEST(UpdateRestart, NeedsAReadyUpdate) {
    Fixture f;
    // No offer exists at all yet; the loop below covers offers that exist but are not Ready.
    EXPECT_EQ(restart(f.updates, f.desktop, f.hooks), std::unexpected(kRestartUnavailable));
    for (UpdateDownload download : {UpdateDownload(Downloading{}), UpdateDownload(Failed{})}) {
        // Starts from a complete offer and replaces only its download state, so that state alone
        // decides the refusal.
        auto offer = ready_offer({});
        offer.download = download;
        f.updates.replace(offer);
        EXPECT_EQ(restart(f.updates, f.desktop, f.hooks), std::unexpected(kRestartUnavailable));
        // The refusal leaves the offer in place, so a download still under way or a failed one
        // stays visible.
        EXPECT_TRUE(f.updates.view());
    }
    EXPECT_FALSE(f.desktop.quitting);
    EXPECT_FALSE(f.relaunched);
}

TEST(UpdateRestart, RefusedWhileAGameMayRunAndTheUpdateStays) {
    Fixture f;
    f.updates.replace(ready_offer(package(f.dir.path())));
    f.running = true;
    // The game check comes before anything is touched: the link, the open checkout and the
    // quitting state are all as before.
    EXPECT_EQ(restart(f.updates, f.desktop, f.hooks), std::unexpected(kGameRunning));
    EXPECT_TRUE(f.updates.ready("1.1.0"));
    EXPECT_FALSE(f.desktop.quitting);
    EXPECT_EQ(f.checkouts_closed, 0);
    EXPECT_EQ(fs::read_symlink(f.root / "current"), "1.0.0");

    f.running = false;
    // The same fixture succeeds once the game has ended, so a refusal must hand back everything
    // the first attempt claimed. No daemon was started here, so a restart also works without one.
    ASSERT_TRUE(restart(f.updates, f.desktop, f.hooks));
    EXPECT_EQ(f.relaunched, f.root / "current" / "vantor-desktop-ui");
}

TEST(UpdateRestart, StopsTheDaemonThenInstallsAndRelaunches) {
    Fixture f;
    f.updates.replace(ready_offer(package(f.dir.path())));
    auto exited = f.start_daemon();
    ASSERT_TRUE(restart(f.updates, f.desktop, f.hooks));
    // The flag is set by the time restart() returns, so the daemon has really ended and was not
    // merely asked to.
    EXPECT_TRUE(exited->is_set());
    EXPECT_FALSE(f.desktop.daemon);
    EXPECT_TRUE(f.desktop.quitting);
    EXPECT_EQ(f.checkouts_closed, 1);
    EXPECT_TRUE(fs::exists(f.dir.path() / "data" / "show-after-update"));
    EXPECT_EQ(fs::read_symlink(f.root / "current"), "1.1.0");
    // The recorded path leads through "current", so reading "new" from it proves that the swapped
    // link reaches the new program.
    EXPECT_EQ(read_file(*f.relaunched), "new");
    EXPECT_EQ(f.gave_up, 0);
    // Taken out for good: a second restart has nothing to install.
    EXPECT_FALSE(f.updates.view());
    EXPECT_EQ(restart(f.updates, f.desktop, f.hooks), std::unexpected(kRestartUnavailable));
}

TEST(UpdateRestart, AFailedInstallLeavesNoFlagAndTheUpdateReady) {
    Fixture f;
    // Three bytes that are no archive: the offer counts as Ready, so the restart begins, and only
    // the install fails.
    f.updates.replace(ready_offer({'n', 'o', 't'}));
    EXPECT_EQ(restart(f.updates, f.desktop, f.hooks), std::unexpected(kRestartUnavailable));
    // The flag must not outlast the failure, or the next ordinary start would take it for the
    // start after an update.
    EXPECT_FALSE(fs::exists(f.dir.path() / "data" / "show-after-update"));
    EXPECT_FALSE(f.desktop.quitting);
    // The package goes back into the offer, so a later restart or quit can try again.
    EXPECT_TRUE(f.updates.ready("1.1.0"));
    EXPECT_FALSE(f.relaunched);
    EXPECT_EQ(fs::read_symlink(f.root / "current"), "1.0.0");
}

TEST(UpdateRestart, QuitInstallsOnceTheDaemonHasEnded) {
    Fixture f;
    const auto program = f.root / "1.0.0" / "vantor-desktop-ui";
    // Nothing Ready: the daemon comes back untouched.
    auto exited = f.start_daemon();
    // The daemon is handed over by move and comes back when there is nothing to install, so the
    // caller must carry on with the returned one.
    auto daemon = install_at_quit(f.updates, std::move(f.desktop.daemon), program);
    ASSERT_TRUE(daemon);
    // A false answer after 100 ms means that the script is still running.
    EXPECT_FALSE(exited->wait_for(100ms));

    f.updates.replace(ready_offer(package(f.dir.path())));
    // The empty result means that the daemon was used up: it was stopped for the install, as the
    // exit flag confirms.
    EXPECT_FALSE(install_at_quit(f.updates, std::move(daemon), program));
    EXPECT_TRUE(exited->is_set());
    EXPECT_EQ(fs::read_symlink(f.root / "current"), "1.1.0");
    EXPECT_FALSE(f.updates.view());
}

// The quit sequence and a restart share one ending: whichever comes first
// owns it. A restart while the program quits is refused and leaves the
// update to the quit; a quit asked while a restart runs is held back and
// carried out when the restart gives up (with the update Ready again, for
// the quit to install) or in place of its relaunch.
TEST(UpdateRestart, AQuitAndARestartEndTheProgramOnce) {
    {
        SCOPED_TRACE("a restart while quitting");
        Fixture f;
        f.updates.replace(ready_offer(package(f.dir.path())));
        auto exited = f.start_daemon();
        // The quit claims the ending first, so the restart below has to be refused before it stops
        // the daemon or takes the update.
        ASSERT_TRUE(f.desktop.claim_quit());
        EXPECT_EQ(restart(f.updates, f.desktop, f.hooks), std::unexpected(kRestartUnavailable));
        EXPECT_TRUE(f.updates.ready("1.1.0"));
        EXPECT_TRUE(f.desktop.daemon);
        EXPECT_FALSE(exited->wait_for(100ms));
        EXPECT_EQ(fs::read_symlink(f.root / "current"), "1.0.0");
        EXPECT_TRUE(f.desktop.quitting);
        // Both counters start at 0 and only go up, so a sum of 0 means that neither hook ran.
        EXPECT_EQ(f.checkouts_closed + f.quits, 0);
        EXPECT_FALSE(f.relaunched);
        // And a second quit runs nothing either.
        EXPECT_FALSE(f.desktop.claim_quit());
    }
    struct Case {
        std::string name;
        bool game_running;
        bool bad_package;
        std::string answer;  // empty: success
        std::string link;
    } cases[] = {
        {"refused while a game may run", true, false, std::string(kGameRunning), "1.0.0"},
        {"a failed install", false, true, std::string(kRestartUnavailable), "1.0.0"},
        {"installed", false, false, "", "1.1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.updates.replace(ready_offer(c.bad_package ? std::vector<std::uint8_t>{'n', 'o'} : package(f.dir.path())));
        // A quit (and a second one) asked while the restart works, as the
        // page's Ctrl+Q or a log-out's SIGTERM and SIGHUP would.
        bool claimed = true;
        // This hook runs inside restart(), while the restart owns the ending, so both claims must
        // return false. The second is made only when the first was refused, and claimed starts as
        // true, so a hook that is never called fails the check below as well.
        f.hooks.game_running = [&] {
            claimed = f.desktop.claim_quit() || f.desktop.claim_quit();
            return c.game_running;
        };
        auto answer = restart(f.updates, f.desktop, f.hooks);
        EXPECT_FALSE(claimed);
        // A success is turned into an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(answer ? std::string() : std::string(answer.error()), c.answer);
        // Two quits were asked for, yet only one is carried out.
        EXPECT_EQ(f.quits, 1);
        EXPECT_EQ(f.gave_up, 0) << "the program ends: nothing to take up";
        EXPECT_FALSE(f.relaunched);
        EXPECT_TRUE(f.desktop.quitting) << "the quit owns the ending now";
        // An unchanged link means that the restart did not install, so the update must be Ready
        // again before the quit runs. After an install it has been taken out, and the quit finds
        // none.
        EXPECT_EQ(f.quit_saw_ready, c.link == "1.0.0") << "the quit finds the update to install";
        EXPECT_EQ(fs::read_symlink(f.root / "current"), c.link);
        // This holds for the successful install too: the quit replaced the relaunch, so no start
        // follows that should show the window.
        EXPECT_FALSE(fs::exists(f.dir.path() / "data" / "show-after-update"));
    }
    {
        SCOPED_TRACE("no quit asked: the ending goes back");
        Fixture f;
        f.updates.replace(ready_offer(package(f.dir.path())));
        f.running = true;
        EXPECT_EQ(restart(f.updates, f.desktop, f.hooks), std::unexpected(kGameRunning));
        EXPECT_EQ(f.quits, 0);
        // The counterpart of the cases above: either a held-back quit runs or gave_up is called,
        // not both.
        EXPECT_EQ(f.gave_up, 1) << "what the restart held back is taken up";
        // The first claim succeeds only if the refused restart released the ending; the second
        // shows that it can be claimed just once.
        EXPECT_TRUE(f.desktop.claim_quit());
        EXPECT_FALSE(f.desktop.claim_quit());
    }
}

// Builds a library answer with one item per phase. Only the launch phase is set, because that is
// what the game check is tried on.
protocol::Response library_with(std::vector<library::LaunchPhase> phases) {
    protocol::response::Library answer;
    for (auto phase : phases) {
        library::Item item;
        item.launch = phase;
        answer.library.items.push_back(item);
    }
    return answer;
}

TEST(UpdateRestart, AGameMayBeRunningUnlessTheLibrarySaysIdle) {
    using library::LaunchPhase;
    using platform::ErrorKind;
    using platform::IoError;
    auto answer = [](protocol::Response response) -> platform::IoResult<client::KeptExchange> {
        // The connection wraps an empty descriptor: these cases judge an answer already received,
        // and nothing is sent.
        return client::KeptExchange{client::Connection(platform::UniqueFd()), std::move(response)};
    };
    auto failure = [](ErrorKind kind) -> platform::IoResult<client::KeptExchange> {
        return std::unexpected(IoError::from_kind(kind));
    };
    // An empty library counts as idle, and so does one in which each item is idle. One busy item
    // among idle ones is enough for a yes.
    EXPECT_FALSE(game_running(answer(library_with({}))));
    EXPECT_FALSE(game_running(answer(library_with({LaunchPhase::idle, LaunchPhase::idle}))));
    for (auto phase : {LaunchPhase::updating, LaunchPhase::starting, LaunchPhase::running})
        EXPECT_TRUE(game_running(answer(library_with({LaunchPhase::idle, phase}))));
    // A reply of another kind says nothing about games, so it counts as "may be running".
    EXPECT_TRUE(game_running(answer(protocol::response::Ready{})));
    // Not found and refused both mean that nobody listens, so there is no daemon that could be
    // running a game. A timeout or a denied permission leaves that open, and the answer stays yes.
    EXPECT_FALSE(game_running(failure(ErrorKind::NotFound)));
    EXPECT_FALSE(game_running(failure(ErrorKind::ConnectionRefused)));
    EXPECT_TRUE(game_running(failure(ErrorKind::TimedOut)));
    EXPECT_TRUE(game_running(failure(ErrorKind::PermissionDenied)));
    // Without a data directory there is no daemon to ask, and not knowing counts as yes.
    EXPECT_TRUE(game_running(std::optional<fs::path>()));
    // Asked for real: a data directory where no daemon listens, or none at all.
    testing::TempDir empty;
    ::chmod(empty.path().c_str(), 0700);
    EXPECT_FALSE(game_running(std::optional(empty.path())));
    EXPECT_FALSE(game_running(std::optional(empty.path() / "never-made")));
}

}  // namespace
}  // namespace vantor::ui::update
