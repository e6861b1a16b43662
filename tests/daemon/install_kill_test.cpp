// The daemon killed with SIGKILL at random points of an install, again and
// again: after every start "resume" carries the install on, the parts on
// the disk are only ever whole and verified or still partial, and the game
// ends complete. Run alone with `ctest -L kill`.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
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

TEST(InstallKill, KilledAnywhereTheInstallResumesAndEndsVerified) {
    testing::TempDir home;
    testing::PlatformStandIn standin;
    const fs::path data = home.path() / "data";
    const std::string game = "game_killed";
    // A runtime archive large enough that verifying it takes a while, and a
    // pack that arrives over a couple of seconds.
    auto answer =
        json::parse_content(standin.call("POST", "/store/release/script",
                                         R"({"game":")" + game + R"(","kind":"acquired","origin":")" +
                                             standin.origin() + R"(","pack_size":8000000,"program_size":24000000})"))
            .value();
    const std::string pack_hex = answer.find("hex")->as_string();
    const auto& parts = answer.find("parts")->as_array();
    const std::string archive_hex = parts[0].find("sha256")->as_string();
    for (const auto& part : parts) {
        standin.call(
            "POST", "/files/fault",
            R"({"name":")" + part.find("name")->as_string() + R"(","times":100000,"trickle_ms":2,"piece":32768})");
    }
    const fs::path content = data / "games" / library::record_key(game) / "content";
    const fs::path pack = content / (pack_hex + ".pck");
    const fs::path archive = content / (archive_hex + ".archive");
    const fs::path program = content / (pack_hex + ".exe");

    // Whatever lies in the folder is whole and right, or marked partial.
    auto expect_no_torn_part = [&](int round) {
        if (!fs::exists(content)) return;
        for (const auto& name : testing::names_in(content)) {
            const fs::path path = content / name;
            if (name.ends_with(".part") || name.starts_with(".tmp")) continue;
            if (path == pack) {
                EXPECT_EQ(sha256_of(path), pack_hex) << "round " << round;
            } else if (path == archive) {
                EXPECT_EQ(sha256_of(path), archive_hex) << "round " << round;
            } else if (path == program) {
                EXPECT_EQ(fs::file_size(path), 24'000'000u) << "round " << round;
            }
        }
    };

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay_ms(0, 500);
    int completed = 0;
    for (int round = 0; round < kKills; ++round) {
        LiveDaemon daemon(standin, data);
        daemon.seed_session();
        ASSERT_TRUE(daemon.start_signed_in()) << "round " << round;
        auto library = daemon.request(R"("library_watch")");
        const json::Value* item = LiveDaemon::item_of(*library.find("library"), game);
        const std::string status = LiveDaemon::text_of(item, "status");
        std::string command;
        if (!item) {
            command = R"({"install":{"game_id":")" + game + R"(","title":"Killed","artwork":null}})";
        } else if (status == "complete") {
            // Done: checked, then taken away and installed again.
            ++completed;
            EXPECT_EQ(sha256_of(pack), pack_hex);
            EXPECT_EQ(sha256_of(archive), archive_hex);
            EXPECT_TRUE(fs::is_regular_file(program));
            daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"uninstall"}})");
            command = R"({"install":{"game_id":")" + game + R"(","title":"Killed","artwork":null}})";
        } else {
            // A start leaves no download running: the install waits, paused.
            EXPECT_EQ(status, "paused") << "round " << round;
            command = R"({"download":{"game_id":")" + game + R"(","action":"resume"}})";
        }
        auto started = daemon.request(command);
        EXPECT_EQ(started.find("problem"), nullptr) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        daemon.kill_now();
        expect_no_torn_part(round);
        if (::testing::Test::HasFailure()) return;
    }

    // Last, left alone: it ends complete and verified.
    LiveDaemon daemon(standin, data);
    daemon.seed_session();
    ASSERT_TRUE(daemon.start_signed_in());
    daemon.watch_library();
    auto library = daemon.request(R"("library_watch")");
    if (LiveDaemon::text_of(LiveDaemon::item_of(*library.find("library"), game), "status") != "complete")
        daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"resume"}})");
    auto end = daemon.until_status(game, {"complete", "failed"}, 90s);
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "complete");
    EXPECT_EQ(sha256_of(pack), pack_hex);
    EXPECT_EQ(sha256_of(archive), archive_hex);
    EXPECT_TRUE(fs::is_regular_file(program));
    // A clean-up leaves nothing half-made behind.
    auto cleared = daemon.request(R"({"library_manage":{"action":{"kind":"clear_cache"}}})");
    EXPECT_EQ(cleared.find("problem"), nullptr);
    ASSERT_TRUE(daemon.until(game, [](const json::Value&) { return true; }));
    for (const auto& name : testing::names_in(content)) {
        EXPECT_FALSE(name.ends_with(".part")) << name;
        EXPECT_FALSE(name.find(".unpack-") != std::string::npos) << name;
    }
    EXPECT_EQ(sha256_of(pack), pack_hex);
    std::fprintf(stderr, "completed %d times within %d kills\n", completed, kKills);
}

}  // namespace
}  // namespace vantor
