// The daemon killed with SIGKILL at random points of installs, 100 times in
// all, during download, verification, preparation and unpacking: after
// every start "resume" carries the install on, what lies on the disk is
// only ever whole and verified or marked partial, and the game ends
// complete. Then 20 kills each in ZIP and tar.gz installs, each followed
// by a plain start, which must leave nothing the game does not own. Run
// alone with `ctest -L kill`.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "library/journal.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::LiveDaemon;

constexpr int kKills = 100;

std::string sha256_of(const fs::path& path) {
    return testing::shell_output("sha256sum '" + path.string() + "' | cut -c1-64");
}

// What one kind of install leaves: checked after every kill (`whole`:
// whatever lies in the folder is whole and right, or marked partial) and
// once it is complete.
struct Checks {
    std::function<void(const fs::path& content, int round)> whole;
    std::function<void(const fs::path& content)> complete;
};

// Installs the game, kills the daemon `kills` times at random points,
// starts it again each time and resumes; a game found complete is checked,
// uninstalled and installed again. Last, left alone, it ends complete, and
// a clean-up leaves no partial file or unpack folder.
void kill_again_and_again(testing::PlatformStandIn& standin, const fs::path& data, const std::string& game, int kills,
                          const Checks& checks) {
    const fs::path content = data / "games" / library::record_key(game) / "content";
    const std::string install = R"({"install":{"game_id":")" + game + R"(","title":"Killed","artwork":null}})";
    const std::string resume = R"({"download":{"game_id":")" + game + R"(","action":"resume"}})";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay_ms(0, 500);
    int completed = 0;
    for (int round = 0; round < kills; ++round) {
        LiveDaemon daemon(standin, data);
        daemon.seed_session();
        ASSERT_TRUE(daemon.start_signed_in()) << "round " << round;
        auto library = daemon.request(R"("library_watch")");
        const json::Value* item = LiveDaemon::item_of(*library.find("library"), game);
        const std::string status = LiveDaemon::text_of(item, "status");
        std::string command = install;
        if (status == "complete") {
            ++completed;
            checks.complete(content);
            daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"uninstall"}})");
        } else if (item) {
            // A start leaves no download running: the install waits, paused.
            EXPECT_EQ(status, "paused") << "round " << round;
            command = resume;
        }
        auto started = daemon.request(command);
        EXPECT_EQ(started.find("problem"), nullptr) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        daemon.kill_now();
        if (fs::exists(content)) checks.whole(content, round);
        if (::testing::Test::HasFailure()) return;
    }

    LiveDaemon daemon(standin, data);
    daemon.seed_session();
    ASSERT_TRUE(daemon.start_signed_in());
    daemon.watch_library();
    auto library = daemon.request(R"("library_watch")");
    if (LiveDaemon::text_of(LiveDaemon::item_of(*library.find("library"), game), "status") != "complete")
        daemon.request(resume);
    auto end = daemon.until_status(game, {"complete", "failed"}, 90s);
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "complete");
    checks.complete(content);
    // The library is free the moment the game shows complete.
    const json::Value cleared = daemon.request(R"({"library_manage":{"action":{"kind":"clear_cache"}}})");
    EXPECT_EQ(cleared.find("problem"), nullptr) << json::to_text(cleared);
    ASSERT_TRUE(daemon.until(game, [](const json::Value&) { return true; }));
    for (const auto& name : testing::names_in(content)) {
        EXPECT_FALSE(name.ends_with(".part")) << name;
        EXPECT_FALSE(name.find(".unpack-") != std::string::npos) << name;
    }
    checks.complete(content);
    std::fprintf(stderr, "%s completed %d times within %d kills\n", game.c_str(), completed, kills);
}

json::Value script(testing::PlatformStandIn& standin, const std::string& game, const std::string& kind,
                   const std::string& extra) {
    auto answer = json::parse_content(standin.call("POST", "/store/release/script",
                                                   R"({"game":")" + game + R"(","kind":")" + kind + R"(","origin":")" +
                                                       standin.origin() + R"(")" + extra + "}"))
                      .value();
    // Each part arrives over a second or two.
    for (const auto& part : answer.find("parts")->as_array()) {
        standin.call(
            "POST", "/files/fault",
            R"({"name":")" + part.find("name")->as_string() + R"(","times":100000,"trickle_ms":2,"piece":32768})");
    }
    return answer;
}

// A runtime game: its pack downloaded, its runtime archive verified and
// its program prepared from it.
TEST(InstallKill, ARuntimeGameKilledAnywhereEndsVerified) {
    testing::TempDir home;
    testing::PlatformStandIn standin;
    const auto answer = script(standin, "game_runtime", "acquired", R"(,"pack_size":8000000,"program_size":24000000)");
    const std::string pack_hex = answer.find("hex")->as_string();
    const std::string archive_hex = answer.find("parts")->as_array()[0].find("sha256")->as_string();
    const std::string pack = pack_hex + ".pck", archive = archive_hex + ".archive", program = pack_hex + ".exe";
    Checks checks;
    checks.whole = [&](const fs::path& content, int round) {
        for (const auto& name : testing::names_in(content)) {
            if (name == pack) {
                EXPECT_EQ(sha256_of(content / name), pack_hex) << "round " << round;
            } else if (name == archive) {
                EXPECT_EQ(sha256_of(content / name), archive_hex) << "round " << round;
            } else if (name == program) {
                EXPECT_EQ(fs::file_size(content / name), 24'000'000u) << "round " << round;
            }
        }
    };
    checks.complete = [&](const fs::path& content) {
        EXPECT_EQ(sha256_of(content / pack), pack_hex);
        EXPECT_EQ(sha256_of(content / archive), archive_hex);
        EXPECT_EQ(fs::file_size(content / program), 24'000'000u);
    };
    kill_again_and_again(standin, home.path() / "data", "game_runtime", kKills / 2, checks);
}

// A store download: its ZIP downloaded, verified and unpacked into
// "<hex>.game", which is only ever there whole.
TEST(InstallKill, AnArchiveKilledAnywhereEndsUnpackedWhole) {
    testing::TempDir home;
    testing::PlatformStandIn standin;
    const auto answer = script(standin, "game_archive", "offered", R"(,"filler_size":24000000)");
    const std::string build = answer.find("hex")->as_string() + ".game";
    Checks checks;
    checks.whole = [&](const fs::path& content, int round) {
        if (fs::exists(content / build)) {
            EXPECT_EQ(fs::file_size(content / build / "game_archive" / "filler.bin"), 24'000'000u) << "round " << round;
        }
    };
    checks.complete = [&](const fs::path& content) {
        EXPECT_EQ(fs::file_size(content / build / "game_archive" / "filler.bin"), 24'000'000u);
        EXPECT_EQ(testing::read_file(content / build / "game_archive" / "readme.txt"), "game_archive");
    };
    kill_again_and_again(standin, home.path() / "data", "game_archive", kKills / 2, checks);
}

// ---- Unpacks killed, then a start without a clean-up ----

// What the stand-in's "filler.bin" of this size holds, by Python itself.
std::string filler_sha256(std::uint64_t size) {
    return testing::shell_output(
        "/usr/bin/python3 -c 'import hashlib, random; print(hashlib.sha256(random.Random(1)"
        ".randbytes(" +
        std::to_string(size) + ")).hexdigest())'");
}

// Kills land anywhere in an install: half of them at a random moment of the
// whole road, half at a random moment after the download has ended, when
// the archive is checked and unpacked. After each kill a plain start must
// leave in the contents folder only what the record owns, and a resume must
// end with the tree whole.
void kill_unpacks(const std::string& kind, int rounds) {
    constexpr std::uint64_t kFiller = 16'000'000;
    testing::TempDir home;
    testing::PlatformStandIn standin;
    const std::string game = "game_unpacked";
    std::string files = R"(,"filler_size":)" + std::to_string(kFiller) + R"(,"files":{"readme.txt":"game_unpacked")";
    for (int i = 0; i < 300; ++i)
        files += ",\"data/part" + std::to_string(i) + ".txt\":\"" + std::string(1000, 'a' + i % 26) + "\"";
    files += "}";
    auto answer = json::parse_content(standin.call("POST", "/store/release/script",
                                                   R"({"game":")" + game + R"(","kind":")" + kind + R"(","origin":")" +
                                                       standin.origin() + R"(")" + files + "}"))
                      .value();
    const auto& part = answer.find("parts")->as_array()[0];
    standin.call("POST", "/files/fault",
                 R"({"name":")" + part.find("name")->as_string() + R"(","times":100000,"trickle_ms":2,"piece":65536})");
    const std::string hex = answer.find("hex")->as_string();
    const std::set<std::string> owned = {hex + ".download.part", hex + ".download", hex + ".game"};
    const std::string filler = filler_sha256(kFiller);

    const fs::path data = home.path() / "data";
    const fs::path content = data / "games" / library::record_key(game) / "content";
    const std::string install = R"({"install":{"game_id":")" + game + R"(","title":"Killed","artwork":null}})";
    const std::string resume = R"({"download":{"game_id":")" + game + R"(","action":"resume"}})";
    const std::string uninstall = R"({"download":{"game_id":")" + game + R"(","action":"uninstall"}})";
    auto verify = [&](const std::string& when) {
        const fs::path tree = content / (hex + ".game") / game;
        EXPECT_EQ(sha256_of(tree / "filler.bin"), filler) << when;
        EXPECT_EQ(testing::read_file(tree / "readme.txt"), game) << when;
        EXPECT_EQ(testing::read_file(tree / "data" / "part299.txt"), std::string(1000, 'a' + 299 % 26)) << when;
    };

    // One install left alone: how long the road and its last stretch take.
    std::chrono::milliseconds whole{}, last{};
    {
        LiveDaemon daemon(standin, data);
        daemon.seed_session();
        ASSERT_TRUE(daemon.start_signed_in());
        daemon.watch_library();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(daemon.request(install).find("problem"), nullptr);
        ASSERT_TRUE(daemon.until_status(game, {"verifying", "complete"}));
        const auto verifying = std::chrono::steady_clock::now();
        ASSERT_TRUE(daemon.until_status(game, {"complete"}));
        const auto end = std::chrono::steady_clock::now();
        whole = std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
        last = std::chrono::duration_cast<std::chrono::milliseconds>(end - verifying);
        verify("the first install");
    }

    std::mt19937 random(std::random_device{}());
    int unpacks_killed = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string when = kind + " round " + std::to_string(round);
        {
            LiveDaemon daemon(standin, data);
            daemon.seed_session();
            ASSERT_TRUE(daemon.start_signed_in()) << when;
            daemon.watch_library();
            ASSERT_EQ(daemon.request(uninstall).find("problem"), nullptr) << when;
            ASSERT_EQ(daemon.request(install).find("problem"), nullptr) << when;
            if (round % 2 == 1) {
                ASSERT_TRUE(daemon.until_status(game, {"verifying", "complete"})) << when;
                std::uniform_int_distribution<long> at(0, last.count());
                std::this_thread::sleep_for(std::chrono::milliseconds(at(random)));
            } else {
                std::uniform_int_distribution<long> at(0, whole.count());
                std::this_thread::sleep_for(std::chrono::milliseconds(at(random)));
            }
            daemon.kill_now();
        }
        for (const auto& name : testing::names_in(content)) {
            if (name.find(".unpack-") != std::string::npos) ++unpacks_killed;
        }

        // A plain start: no clean-up asked for.
        LiveDaemon daemon(standin, data);
        daemon.seed_session();
        ASSERT_TRUE(daemon.start_signed_in()) << when;
        for (const auto& name : testing::names_in(content)) EXPECT_TRUE(owned.contains(name)) << name << ", " << when;
        daemon.watch_library();
        auto library = daemon.request(R"("library_watch")");
        if (LiveDaemon::text_of(LiveDaemon::item_of(*library.find("library"), game), "status") != "complete") {
            ASSERT_EQ(daemon.request(resume).find("problem"), nullptr) << when;
        }
        auto end = daemon.until_status(game, {"complete", "failed"});
        ASSERT_TRUE(end) << when;
        ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << when;
        verify(when);
        for (const auto& name : testing::names_in(content)) EXPECT_EQ(name, hex + ".game") << when;
        if (::testing::Test::HasFailure()) return;
    }
    std::fprintf(stderr,
                 "%s: %d of %d kills left an unpack folder (install %lld ms, of it %lld ms after the download)\n",
                 kind.c_str(), unpacks_killed, rounds, static_cast<long long>(whole.count()),
                 static_cast<long long>(last.count()));
}

TEST(InstallKill, AKilledZipUnpackLeavesNothingUnownedAfterAPlainStart) { kill_unpacks("offered", 20); }

TEST(InstallKill, AKilledTarGzUnpackLeavesNothingUnownedAfterAPlainStart) { kill_unpacks("offered_tgz", 20); }

}  // namespace
}  // namespace vantor
