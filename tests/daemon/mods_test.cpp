// The mod command through the real daemon, signed in on the stand-in, which
// serves a release made for the run: runtimes whose launcher is a test
// program, a home with Steam trees, a recording xdg-open on PATH.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/preload.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LiveDaemon;
using testing::PlatformStandIn;
using testing::TempDir;

struct ModAnswer {
    std::string state;  // "mod" or "mod_rejected"
    std::string phase;
    std::string message;
    std::string missing;  // the names, comma-separated
    bool removable = false;
};

ModAnswer read_answer(const json::Value& answer) {
    ModAnswer out;
    const json::Value* state = answer.kind() == json::Kind::object ? answer.find("state") : nullptr;
    if (state == nullptr) return out;
    out.state = state->as_string();
    if (out.state == "mod_rejected") {
        out.message = answer.find("message")->as_string();
        return out;
    }
    const json::Value* snapshot = answer.find("snapshot");
    out.phase = snapshot->find("phase")->as_string();
    out.message = snapshot->find("message")->as_string();
    for (const auto& game : snapshot->find("missing")->as_array())
        out.missing += (out.missing.empty() ? "" : ",") + game.as_string();
    out.removable = snapshot->find("removable")->as_bool();
    return out;
}

bool busy(const std::string& phase) {
    return phase == "checking" || phase == "downloading" || phase == "installing" || phase == "launching" ||
           phase == "running" || phase == "removing";
}

class ModsDaemon : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new PlatformStandIn({"--mods-launcher", VANTOR_MOD_LAUNCHER}); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }

    void SetUp() override {
        const fs::path home = dir_.path() / "home";
        steam_ = home / ".local/share/Steam/steamapps/common";
        testing::write_file(steam_ / "Source SDK Base 2013 Multiplayer/hl2/hl2_misc_dir.vpk", "");
        testing::write_file(steam_ / "Source SDK Base 2013 Multiplayer/bin/x64/launcher.dll", "");
        testing::write_file(steam_ / "Source SDK Base 2013 Multiplayer/bin/x64/steam_api64.dll", "");
        const fs::path bin = dir_.path() / "bin";
        testing::write_file(bin / "xdg-open", "#!/bin/sh\necho \"$*\" >> " + (dir_.path() / "opened").string() + "\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
        standin_->reset();
    }
    void TearDown() override {
        daemon_.reset();
        ::setenv("HOME", old_home_.c_str(), 1);
        ::setenv("PATH", old_path_.c_str(), 1);
    }

    LiveDaemon& daemon(bool signed_in = true) {
        if (!daemon_) {
            daemon_.emplace(*standin_, dir_.path() / "data");
            if (signed_in) {
                daemon_->seed_session();
                EXPECT_TRUE(daemon_->start_signed_in());
            } else {
                EXPECT_TRUE(daemon_->start());
            }
        }
        return *daemon_;
    }
    ModAnswer send(const std::string& action) {
        return read_answer(daemon().request(R"({"mod":{"action":)" + action + "}}"));
    }
    // Sends the action and waits until no step runs any more.
    ModAnswer act(const std::string& action) {
        auto accepted = send(action);
        EXPECT_EQ(accepted.state, "mod") << accepted.message;
        return settled();
    }
    ModAnswer settled() {
        ModAnswer now;
        for (int i = 0; i < 1500; ++i) {
            now = send(R"({"kind":"status"})");
            if (!busy(now.phase)) return now;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "still " << now.phase;
        return now;
    }
    // GETs of mod archives in the stand-in's log, and whether any carried
    // credentials.
    int archive_gets(bool* credentials = nullptr) {
        auto log = json::parse_content(standin_->log());
        int count = 0;
        for (const auto& entry : log->as_array()) {
            const std::string& path = entry.find("path")->as_string();
            if (!path.starts_with("/mods/runtimes/") && !path.starts_with("/desktop/production/mods/quillrock/"))
                continue;
            ++count;
            for (const auto& header : entry.find("headers")->as_array()) {
                if (header.as_array()[0].as_string() == "Authorization" && credentials) *credentials = true;
            }
        }
        return count;
    }
    fs::path root() const { return dir_.path() / "data/mods/quillrock"; }
    fs::path minecraft() const { return root() / "minecraft"; }

    static PlatformStandIn* standin_;
    TempDir dir_;
    fs::path steam_;
    std::string old_home_;
    std::string old_path_;
    std::optional<LiveDaemon> daemon_;
};

PlatformStandIn* ModsDaemon::standin_ = nullptr;

TEST_F(ModsDaemon, ChecksInstallsPlaysAndRemoves) {
    auto status = send(R"({"kind":"status"})");
    EXPECT_EQ(status.phase, "ready");
    EXPECT_EQ(status.message, "Play checks your Quillrock setup.");

    auto checked = act(R"({"kind":"check"})");
    EXPECT_EQ(checked.phase, "needs_prerequisites");
    EXPECT_EQ(checked.missing, "tf2");
    EXPECT_EQ(act(R"({"kind":"install_prerequisite","game":"tf2"})").phase, "needs_prerequisites");
    (void)testing::eventually([&] { return !testing::read_file(dir_.path() / "opened").empty(); });
    EXPECT_EQ(testing::read_file(dir_.path() / "opened"), "steam://install/440\n");
    EXPECT_EQ(send(R"({"kind":"install_prerequisite","game":"source_sdk"})").message,
              "Check the installation before continuing.");

    testing::write_file(steam_ / "Team Fortress 2/tf/tf2_misc_dir.vpk", "");
    EXPECT_EQ(act(R"({"kind":"check"})").phase, "ready");

    // The launcher runtime's download is held back: its phase and message show.
    const std::string prism = testing::read_file(standin_->endpoints_file().parent_path() / "mods/prism.zip");
    std::string hex;
    for (unsigned char c : prism) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    standin_->script(R"({"path": "/mods/runtimes/prism.zip", "delay_ms": 1500, "body_hex": ")" + hex + "\"}");
    EXPECT_EQ(send(R"({"kind":"install"})").state, "mod");
    bool downloading = false;
    for (int i = 0; i < 200 && !downloading; ++i) {
        auto now = send(R"({"kind":"status"})");
        downloading = now.phase == "downloading" && now.message == "Setting up Minecraft's launcher 11.1.1\u2026";
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(downloading);
    auto installed = settled();
    EXPECT_EQ(installed.phase, "installed") << installed.message;
    EXPECT_EQ(installed.message, "Quillrock is ready. Minecraft may ask you to sign in on first play.");
    EXPECT_TRUE(installed.removable);
    bool credentials = false;
    EXPECT_EQ(archive_gets(&credentials), 3);
    EXPECT_FALSE(credentials);
    EXPECT_EQ(send(R"({"kind":"install"})").message, "Check the installation before continuing.");

    // Play: Java runs for two seconds; other actions wait meanwhile.
    EXPECT_EQ(send(R"({"kind":"play"})").state, "mod");
    bool running = false;
    for (int i = 0; i < 500 && !running; ++i) {
        auto now = send(R"({"kind":"status"})");
        if (now.phase == "running") {
            running = true;
            EXPECT_EQ(send(R"({"kind":"remove"})").message,
                      "Wait for Quillrock to finish, or close Minecraft and its launcher first.");
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(running);
    auto played = settled();
    EXPECT_EQ(played.phase, "installed");
    EXPECT_EQ(played.message, "Quillrock has closed. Your world is saved on this PC.");
    EXPECT_FALSE(fs::exists(root() / "session.json"));

    // A launcher that starts no Java.
    testing::write_file(minecraft() / "no-java", "");
    auto nothing = act(R"({"kind":"play"})");
    EXPECT_EQ(nothing.phase, "installed");
    EXPECT_EQ(nothing.message, "Minecraft did not start. Complete sign-in in its launcher and try Play again.");

    // Another process holds the folder lock.
    const fs::path lock = root() / "operation.lock";
    const pid_t holder = ::fork();
    if (holder == 0) {
        // A group of its own: its `sleep` shares the lock until it closes it.
        ::setpgid(0, 0);
        ::execl("/usr/bin/flock", "flock", "-o", lock.c_str(), "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string probe = "flock -n " + testing::shell_quote(lock.string()) + " true";
    for (int i = 0; i < 500 && std::system(probe.c_str()) == 0; ++i) std::this_thread::sleep_for(10ms);
    auto locked = act(R"({"kind":"check"})");
    EXPECT_EQ(locked.phase, "failed");
    EXPECT_EQ(locked.message, "Another Vantor instance is already managing Quillrock.");
    ::kill(-holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    for (int i = 0; i < 500 && std::system(probe.c_str()) != 0; ++i) std::this_thread::sleep_for(10ms);

    auto removed = act(R"({"kind":"remove"})");
    EXPECT_EQ(removed.phase, "ready") << removed.message;
    EXPECT_FALSE(removed.removable);
    EXPECT_FALSE(fs::exists(minecraft() / "instances/vantor-quillrock/minecraft/mods/quillrock-minecraft-1.0.10.jar"));
    // Installing again takes the verified archives from the cache.
    EXPECT_EQ(act(R"({"kind":"install"})").phase, "installed");
    EXPECT_EQ(archive_gets(), 3);
}

// An uninstall needs none of the Steam games that playing needs: without
// them the check still tells whether Vantor installed Quillrock, and the
// removal runs, with and without an installation to remove.
TEST_F(ModsDaemon, TheUninstallNeedsNoSteamGame) {
    const fs::path tf2 = steam_ / "Team Fortress 2/tf/tf2_misc_dir.vpk";
    testing::write_file(tf2, "");
    EXPECT_EQ(act(R"({"kind":"check"})").phase, "ready");
    ASSERT_EQ(act(R"({"kind":"install"})").phase, "installed");
    const fs::path jar = minecraft() / "instances/vantor-quillrock/minecraft/mods/quillrock-minecraft-1.0.10.jar";
    ASSERT_TRUE(fs::exists(jar));
    fs::remove(tf2);

    auto checked = act(R"({"kind":"check"})");
    EXPECT_EQ(checked.phase, "needs_prerequisites");
    EXPECT_EQ(checked.missing, "tf2");
    EXPECT_TRUE(checked.removable);
    auto removed = act(R"({"kind":"remove"})");
    EXPECT_EQ(removed.phase, "ready") << removed.message;
    EXPECT_EQ(removed.message, "Quillrock was uninstalled. Your worlds and Minecraft sign-in were kept.");
    EXPECT_FALSE(removed.removable);
    EXPECT_FALSE(fs::exists(jar));
    EXPECT_FALSE(fs::exists(root() / "install.json"));

    // Nothing of Vantor's left: the check says so, and a removal only ends ready.
    checked = act(R"({"kind":"check"})");
    EXPECT_EQ(checked.phase, "needs_prerequisites");
    EXPECT_FALSE(checked.removable);
    removed = act(R"({"kind":"remove"})");
    EXPECT_EQ(removed.phase, "ready") << removed.message;
    EXPECT_EQ(removed.message, "Quillrock was uninstalled. Your worlds and Minecraft sign-in were kept.");
    EXPECT_FALSE(removed.removable);
}

// The processes whose command line, its arguments joined by spaces, starts
// with `start` and holds `also`.
std::vector<pid_t> processes_with(const std::string& start, const std::string& also = "") {
    std::vector<pid_t> out;
    std::error_code ec;
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = testing::read_file(entry->path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.starts_with(start) && line.find(also) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

bool gone_within(const std::string& start, std::chrono::milliseconds limit, const std::string& also = "") {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!processes_with(start, also).empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The launcher's job lasts while its Java runs after the launcher has gone,
// ends once Java has, and ends with the daemon; with and without the
// namespaces of games. A root launcher that holds its job's pipe from the
// daemon open outlives neither a crash of the daemon nor the next daemon.
TEST_F(ModsDaemon, TheLaunchersJobLastsWhileItsJavaRunsAndEndsWithTheDaemon) {
    testing::write_file(steam_ / "Team Fortress 2/tf/tf2_misc_dir.vpk", "");
    EXPECT_EQ(act(R"({"kind":"check"})").phase, "ready");
    ASSERT_EQ(act(R"({"kind":"install"})").phase, "installed");
    // Each by the start of its command line: the job's init names the launcher after its mode.
    const std::string launcher = (root() / "runtimes/prism/prismlauncher.exe --dir").string();
    const std::string java = (root() / "runtimes/java/").string();
    const char* other = std::getenv("VANTOR_TEST_DAEMON_BINARY");
    const fs::path daemon_binary = other ? other : VANTOR_DAEMON_BINARY;
    const std::string init = (daemon_binary.parent_path() / "vantor-desktop-game-init").string();
    const auto running = [&] {
        for (int i = 0; i < 1000; ++i) {
            if (send(R"({"kind":"status"})").phase == "running") return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    for (const bool contained : {true, false}) {
        SCOPED_TRACE(contained ? "namespaces" : "no namespaces");
        daemon_.reset();
        if (!contained) ::setenv("VANTOR_TEST_DAEMON_THROUGH", VANTOR_NO_NAMESPACES, 1);
        ASSERT_EQ(act(R"({"kind":"check"})").phase, "installed");
        // Java outlives its launcher (which stays a second) by two seconds.
        testing::write_file(minecraft() / "java-seconds", "3");
        ASSERT_EQ(send(R"({"kind":"play"})").state, "mod");
        ASSERT_TRUE(running());
        ASSERT_TRUE(gone_within(launcher, 5s)) << "the launcher stayed";
        EXPECT_EQ(processes_with(java).size(), 1u);
        EXPECT_EQ(processes_with(init, launcher).size(), 1u) << "the job ended with its launcher";
        EXPECT_TRUE(gone_within(java, 5s));
        EXPECT_TRUE(gone_within(init, 2s, launcher)) << "the job outlived its Java";
        EXPECT_EQ(settled().phase, "installed");
        // The daemon's exit ends the launcher and its Java.
        testing::write_file(minecraft() / "java-seconds", "300");
        ASSERT_EQ(send(R"({"kind":"play"})").state, "mod");
        ASSERT_TRUE(running());
        EXPECT_EQ(processes_with(java).size(), 1u);
        daemon_->stop();
        daemon_.reset();
        EXPECT_TRUE(gone_within(java, 5s));
        EXPECT_TRUE(gone_within(init, 2s, launcher));
        if (::geteuid() == 0) {
            // Root, whose launcher may open its init's descriptors.
            testing::write_file(minecraft() / "hold-init", "");
            ASSERT_EQ(act(R"({"kind":"check"})").phase, "installed");
            ASSERT_EQ(send(R"({"kind":"play"})").state, "mod");
            ASSERT_TRUE(running());
            ASSERT_EQ(processes_with(java).size(), 1u);
            daemon_->kill_now();
            daemon_.reset();
            daemon();
            EXPECT_TRUE(gone_within(java, 5s)) << "the held job outlived the next daemon";
            EXPECT_TRUE(gone_within(init, 2s, launcher));
            fs::remove(minecraft() / "hold-init");
            for (const pid_t pid : processes_with(java)) ::kill(pid, SIGKILL);
        }
        ::unsetenv("VANTOR_TEST_DAEMON_THROUGH");
    }
}

// A daemon that can make no more threads: the action fails with its
// sentence instead of going unanswered (or ending the daemon while an earlier
// worker is still to be joined), and the next ones are answered the same
// way; Steam's opener, whose reaper cannot start, opens nothing. Once
// threads can be made again, actions run as ever.
TEST_F(ModsDaemon, ActionsFailWhenNoThreadCanBeMade) {
    const fs::path left = dir_.path() / "threads-left";
    ::setenv("VANTOR_TEST_THREADS_LEFT", left.c_str(), 1);
    {
        const testing::Preloaded preloaded(VANTOR_FAILING_THREADS);
        daemon();
    }

    // A finished worker is left to be joined by the next one.
    EXPECT_EQ(act(R"({"kind":"check"})").missing, "tf2");
    const std::string cannot = "Could not start Quillrock setup. Try again.";
    testing::write_file(left, "0");
    for (const auto* action :
         {R"({"kind":"check"})", R"({"kind":"install_prerequisite","game":"tf2"})", R"({"kind":"remove"})"}) {
        auto refused = send(action);
        EXPECT_EQ(refused.state, "mod") << action;
        EXPECT_EQ(refused.phase, "failed") << action;
        EXPECT_EQ(refused.message, cannot) << action;
        EXPECT_EQ(refused.missing, "tf2") << action;
        EXPECT_EQ(send(R"({"kind":"status"})").phase, "failed");
    }

    // The worker starts; Steam's opener does not.
    testing::write_file(left, "1");
    auto steam = act(R"({"kind":"install_prerequisite","game":"tf2"})");
    EXPECT_EQ(steam.phase, "failed");
    EXPECT_EQ(steam.message, "Could not open Steam: Resource temporarily unavailable");
    // The opener appends, so the single line found after the next open
    // shows that this one opened nothing late either.
    EXPECT_FALSE(fs::exists(dir_.path() / "opened"));

    fs::remove(left);
    EXPECT_EQ(act(R"({"kind":"install_prerequisite","game":"tf2"})").phase, "needs_prerequisites");
    (void)testing::eventually([&] { return !testing::read_file(dir_.path() / "opened").empty(); });
    EXPECT_EQ(testing::read_file(dir_.path() / "opened"), "steam://install/440\n");
    EXPECT_EQ(act(R"({"kind":"check"})").phase, "needs_prerequisites");

    // Installed, a play whose launcher's reaper cannot start opens nothing.
    testing::write_file(steam_ / "Team Fortress 2/tf/tf2_misc_dir.vpk", "");
    EXPECT_EQ(act(R"({"kind":"check"})").phase, "ready");
    auto installed = act(R"({"kind":"install"})");
    ASSERT_EQ(installed.phase, "installed") << installed.message;
    testing::write_file(left, "1");
    auto play = act(R"({"kind":"play"})");
    EXPECT_EQ(play.phase, "failed");
    EXPECT_EQ(play.message, "Could not open Minecraft's launcher: Resource temporarily unavailable");
    EXPECT_FALSE(fs::exists(root() / "session.json"));
    fs::remove(left);
    EXPECT_EQ(act(R"({"kind":"check"})").phase, "installed");
    EXPECT_FALSE(daemon().wait_exit(0ms));
}

TEST_F(ModsDaemon, SignedOutPlayersAreAskedToSignIn) {
    daemon(false);
    EXPECT_EQ(send(R"({"kind":"check"})").message, "Sign in to Vantor to manage Quillrock.");
    EXPECT_EQ(send(R"({"kind":"status"})").phase, "ready");
}

}  // namespace
}  // namespace vantor
