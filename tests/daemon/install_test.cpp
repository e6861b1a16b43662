// Installs through the real daemon over its socket, signed in on the
// platform stand-in, whose scripted release answers name the game files it
// serves: each kind of offer from "queued" to its end, the download queue's
// order, a full disk, a changed release, retries of an unavailable
// delivery, review states, and an update that a launch waits for.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/codec.h"
#include "library/journal.h"
#include "library/release_check.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::LiveDaemon;

// The archive kinds end in "<hex>.game" once the unpack step is in; until
// then the acquisition answers archive_rejected after verifying them.
constexpr bool kArchivesUnpack = true;

struct Part {
    std::string name;
    std::string sha256;
    std::uint64_t size = 0;
};
struct Release {
    std::string offer;  // the answer's JSON text
    std::string hex;    // the archive's digits (the pack's for a receipt)
    std::vector<Part> parts;
};

class Install : public ::testing::Test {
protected:
    void SetUp() override { data_ = home_.path() / "data"; }

    // The daemon, started signed in on `data_`.
    LiveDaemon& daemon() {
        if (!daemon_) {
            daemon_.emplace(standin_, data_);
            daemon_->seed_session();
            EXPECT_TRUE(daemon_->start_signed_in());
            daemon_->watch_library();
        }
        return *daemon_;
    }

    Release script(const std::string& game, const std::string& kind, int version = 1, const std::string& extra = "") {
        auto answer = json::parse_content(standin_.call("POST", "/store/release/script",
                                                        R"({"game":")" + game + R"(","kind":")" + kind +
                                                            R"(","origin":")" + standin_.origin() + R"(","version":)" +
                                                            std::to_string(version) + extra + "}"))
                          .value();
        Release release{answer.find("offer")->as_string(), answer.find("hex")->as_string(), {}};
        for (const auto& part : answer.find("parts")->as_array()) {
            release.parts.push_back(Part{part.find("name")->as_string(), part.find("sha256")->as_string(),
                                         part.find("size")->as_number().u});
        }
        return release;
    }
    void fault(const Part& part, const std::string& members) {
        standin_.call("POST", "/files/fault", R"({"name":")" + part.name + R"(",)" + members + "}");
    }
    void fail_release(const std::string& game, int times, int status, const std::string& code) {
        standin_.call("POST", "/store/release/fail",
                      R"({"game":")" + game + R"(","times":)" + std::to_string(times) + R"(,"status":)" +
                          std::to_string(status) + R"(,"code":")" + code + R"("})");
    }

    json::Value install(const std::string& game) {
        return daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Title of )" + game +
                                R"(","artwork":null}})");
    }
    json::Value download(const std::string& game, const std::string& action) {
        return daemon().request(R"({"download":{"game_id":")" + game + R"(","action":")" + action + R"("}})");
    }
    static std::string problem_of(const json::Value& answer) {
        const json::Value* problem = answer.kind() == json::Kind::object ? answer.find("problem") : nullptr;
        return problem && problem->kind() == json::Kind::string ? problem->as_string() : "";
    }
    std::optional<json::Value> settled(const std::string& game, std::chrono::milliseconds limit = 60s) {
        return daemon().until_status(game, {"complete", "failed", "paused"}, limit);
    }
    fs::path content(const std::string& game) const { return data_ / "games" / library::record_key(game) / "content"; }
    // The release requests the stand-in was sent, by game, in order, with
    // the stand-in's clock.
    std::vector<std::pair<std::string, double>> release_requests() {
        std::vector<std::pair<std::string, double>> out;
        const json::Value log = json::parse_content(standin_.log()).value();
        for (const auto& entry : log.as_array()) {
            const json::Value* at = entry.find("path");
            if (!at) continue;
            const std::string path = at->as_string();
            if (path.starts_with("/v1/store/games/") && path.ends_with("/release")) {
                out.emplace_back(path.substr(16, path.size() - 16 - 8),
                                 std::stod(entry.find("time")->as_number().text));
            }
        }
        return out;
    }

    testing::TempDir home_;
    testing::PlatformStandIn standin_;
    fs::path data_;
    std::optional<LiveDaemon> daemon_;
};

// ---- Each offer to its end ----

TEST_F(Install, EachKindOfOfferGoesFromQueuedToItsEnd) {
    struct Case {
        std::string game;
        std::string kind;
        bool archive;
    };
    const Case cases[] = {
        {"game_zip", "offered", true},
        {"game_tgz", "offered_tgz", true},
        {"game_program", "program", true},
        {"game_receipt", "acquired", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        // Large enough that verifying it shows, and the download stays
        // visible for a moment.
        Release release = script(c.game, c.kind, 1, R"(,"filler_size":8000000,"program_size":8000000)");
        fault(release.parts.back(), R"("stall_ms":300)");
        auto answer = install(c.game);
        ASSERT_EQ(problem_of(answer), "") << c.game;
        EXPECT_EQ(LiveDaemon::text_of(LiveDaemon::item_of(*answer.find("library"), c.game), "status"), "queued");
        auto end = settled(c.game);
        ASSERT_TRUE(end);
        const bool completes = !c.archive || kArchivesUnpack;
        // The stream shows the newest state: "queued" may pass unseen.
        auto road = daemon().statuses_of(c.game);
        if (!road.empty() && road.front() == "queued") road.erase(road.begin());
        EXPECT_EQ(road, (std::vector<std::string>{"downloading", "verifying", completes ? "complete" : "failed"}));
        if (c.archive) {
            const fs::path build = content(c.game) / (release.hex + ".game");
            if (completes) {
                EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
                EXPECT_TRUE(fs::is_directory(build));
                EXPECT_FALSE(fs::exists(content(c.game) / (release.hex + ".download")));
            } else {
                EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "archive_rejected");
                EXPECT_FALSE(fs::exists(build));
            }
        } else {
            EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
            EXPECT_TRUE(end->find("installed")->as_bool());
            EXPECT_TRUE(fs::is_regular_file(content(c.game) / (release.hex + ".pck")));
            EXPECT_TRUE(fs::is_regular_file(content(c.game) / (release.hex + ".exe")));
            EXPECT_TRUE(fs::is_regular_file(content(c.game) / (release.parts[0].sha256 + ".archive")));
            EXPECT_NE(testing::read_file(data_ / "library" / "journal.json").find(release.hex), std::string::npos);
        }
    }
}

// ---- The queue ----

// Three installs while the first downloads: the one prioritized meanwhile
// goes next, and never two download at once.
TEST_F(Install, QueuedInstallsDownloadOneAtATimeInQueueOrder) {
    Release first = script("game_first", "acquired");
    script("game_second", "acquired");
    script("game_third", "acquired");
    // The first's download is held until the queue is made, however slowly
    // a loaded machine makes it.
    fault(first.parts.back(), R"("hold":true)");
    ASSERT_EQ(problem_of(install("game_first")), "");
    ASSERT_TRUE(daemon().until(
        "game_first", [](const json::Value& item) { return LiveDaemon::text_of(&item, "status") == "downloading"; }));
    ASSERT_EQ(problem_of(install("game_second")), "");
    ASSERT_EQ(problem_of(install("game_third")), "");
    ASSERT_EQ(problem_of(download("game_third", "prioritize")), "");
    standin_.call("POST", "/files/release", R"({"name":")" + first.parts.back().name + R"("})");
    for (const char* game : {"game_first", "game_second", "game_third"}) {
        auto end = daemon().until_status(game, {"complete", "failed"});
        ASSERT_TRUE(end) << game;
        EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << game;
    }
    std::vector<std::string> order;
    for (const auto& [game, time] : release_requests()) order.push_back(game);
    EXPECT_EQ(order, (std::vector<std::string>{"game_first", "game_third", "game_second"}));
    for (const auto& snapshot : daemon().snapshots()) {
        int busy = 0;
        for (const auto& item : snapshot.find("items")->as_array()) {
            const std::string status = LiveDaemon::text_of(&item, "status");
            busy += status == "downloading" || status == "verifying";
        }
        EXPECT_LE(busy, 1);
    }
}

// ---- Retries and refusals ----

TEST_F(Install, AnUnavailableDeliveryIsRetriedAfterTwoThenFourSeconds) {
    script("game_retry", "acquired");
    fail_release("game_retry", 2, 503, "unavailable");
    ASSERT_EQ(problem_of(install("game_retry")), "");
    auto end = daemon().until_status("game_retry", {"complete", "failed"}, 30s);
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "complete");
    auto asked = release_requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_GE(asked[1].second - asked[0].second, 1.9);
    EXPECT_GE(asked[2].second - asked[1].second, 3.9);
    // Queued again for each pause (the first "queued" may pass unseen).
    auto statuses = daemon().statuses_of("game_retry");
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), "queued"), 2);
}

// A release check answering 503 three times, then a delivery that stalls
// after its headers every time: one count of retries covers both, and the
// game ends failed with delivery_unavailable once its pauses (2 to 32 s)
// and three read limits have passed, rather than going on downloading and
// queued. The test build's read limit is cut to one second.
TEST_F(Install, AnUnavailableReleaseAndAStalledDeliveryEndFailedAfterFiveRetries) {
    Release release = script("game_stalled", "offered", 1, R"(,"filler_size":200000)");
    fail_release("game_stalled", 3, 503, "unavailable");
    fault(release.parts.back(), R"("times":100000,"stall_ms":600000)");
    ::setenv("VANTOR_TEST_READ_LIMIT_MS", "1000", 1);
    daemon();
    ::unsetenv("VANTOR_TEST_READ_LIMIT_MS");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(problem_of(install("game_stalled")), "");
    // Asked for anew each time: the stream's reader gives up after 30 s
    // without a snapshot, and the last pause is 32 s.
    std::set<std::string> seen;
    std::optional<json::Value> end;
    while (!end && std::chrono::steady_clock::now() - start < 100s) {
        auto library = daemon().request(R"("library_watch")");
        const json::Value* item = LiveDaemon::item_of(*library.find("library"), "game_stalled");
        const std::string status = LiveDaemon::text_of(item, "status");
        seen.insert(status + "/" + LiveDaemon::text_of(item, "problem"));
        if (status == "failed" || status == "complete" || status == "paused") end = *item;
        std::this_thread::sleep_for(100ms);
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "failed");
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "delivery_unavailable");
    // Pauses of 2 + 4 + 8 + 16 + 32 s and three read limits of 1 s.
    EXPECT_GE(took, 62.0);
    EXPECT_LE(took, 62.0 + 3 * 1 + 10);
    EXPECT_EQ(seen, (std::set<std::string>{"queued/", "downloading/", "failed/delivery_unavailable"}));

    EXPECT_EQ(release_requests().size(), 6u);
    int files_asked = 0;
    const json::Value log = json::parse_content(standin_.log()).value();
    for (const auto& entry : log.as_array())
        files_asked += entry.find("path")->as_string() == "/files/" + release.parts.back().name;
    EXPECT_EQ(files_asked, 3);
}

TEST_F(Install, ReleasesAwaitingReviewAreRefused) {
    script("game_pending", "acquired");
    fail_release("game_pending", 1, 409, "desktop_access_review_pending");
    script("game_trusted", "offered", 1, R"(,"sandbox":"trusted")");
    script("game_trusted_receipt", "acquired", 1, R"(,"sandbox":"trusted")");
    for (const char* game : {"game_pending", "game_trusted", "game_trusted_receipt"}) {
        ASSERT_EQ(problem_of(install(game)), "") << game;
        auto end = daemon().until_status(game, {"complete", "failed", "paused"});
        ASSERT_TRUE(end) << game;
        EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "failed") << game;
        EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "desktop_access_review_pending") << game;
        EXPECT_TRUE(testing::names_in(content(game)).empty()) << game;
    }
}

// ---- A changed release ----

TEST_F(Install, AReleaseChangedWhilePausedDropsItsPartialFiles) {
    Release old = script("game_changing", "acquired", 1, R"(,"pack_size":1000000)");
    fault(old.parts.back(), R"("trickle_ms":20,"piece":4096)");
    ASSERT_EQ(problem_of(install("game_changing")), "");
    ASSERT_TRUE(daemon().until(
        "game_changing", [](const json::Value& item) { return item.find("received")->as_number().u > 8192 + 1000; }));
    ASSERT_EQ(problem_of(download("game_changing", "pause")), "");
    const fs::path partial = content("game_changing") / (old.hex + ".pck.part");
    ASSERT_TRUE(fs::is_regular_file(partial));

    Release newer = script("game_changing", "acquired", 2);
    ASSERT_EQ(problem_of(download("game_changing", "resume")), "");
    auto end = daemon().until("game_changing", [](const json::Value& item) {
        return LiveDaemon::text_of(&item, "problem") == "release_changed";
    });
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "failed");
    EXPECT_EQ(end->find("received")->as_number().u, 0u);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(testing::read_file(data_ / "library" / "journal.json").find(old.hex), std::string::npos);

    // Tried again, the new release is installed.
    ASSERT_EQ(problem_of(download("game_changing", "retry")), "");
    end = daemon().until_status("game_changing", {"complete"});
    ASSERT_TRUE(end);
    EXPECT_TRUE(fs::is_regular_file(content("game_changing") / (newer.hex + ".pck")));
}

// ---- A daemon killed mid-download ----

// The partial file outlives the daemon: the next start shows the game
// paused with no problem, and "resume" asks only for the bytes it lacks and
// ends with the whole pack verified.
TEST_F(Install, ADaemonKilledMidDownloadResumesFromTheBytesKept) {
    Release release = script("game_killed", "acquired", 1, R"(,"pack_size":2000000)");
    const Part& pack = release.parts.back();
    fault(pack, R"("trickle_ms":20,"piece":16384)");
    ASSERT_EQ(problem_of(install("game_killed")), "");
    ASSERT_TRUE(daemon().until("game_killed",
                               [](const json::Value& item) { return item.find("received")->as_number().u > 200'000; }));
    daemon_->kill_now();
    const fs::path partial = content("game_killed") / (release.hex + ".pck.part");
    ASSERT_TRUE(fs::is_regular_file(partial));
    const std::uint64_t kept = fs::file_size(partial);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, pack.size);

    daemon_.reset();
    auto library = daemon().request(R"("library_watch")");
    const json::Value* item = LiveDaemon::item_of(*library.find("library"), "game_killed");
    EXPECT_EQ(LiveDaemon::text_of(item, "status"), "paused");
    EXPECT_EQ(LiveDaemon::text_of(item, "problem"), "");
    // It shows what it holds: the runtime archive whole and the pack's part.
    EXPECT_EQ(item->find("received")->as_number().u, release.parts.front().size + kept);
    ASSERT_EQ(problem_of(download("game_killed", "resume")), "");
    auto end = daemon().until_status("game_killed", {"complete", "failed"});
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "complete");
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
    EXPECT_EQ(testing::shell_output("sha256sum '" + (content("game_killed") / (release.hex + ".pck")).string() +
                                    "' | cut -c1-64"),
              pack.sha256);
    EXPECT_FALSE(fs::exists(partial));

    // The pack was asked for twice: whole, then from the bytes kept on.
    std::vector<std::string> ranges;
    const json::Value log = json::parse_content(standin_.log()).value();
    for (const auto& entry : log.as_array()) {
        if (entry.find("path")->as_string() != "/files/" + pack.name) continue;
        std::string range = "none";
        for (const auto& header : entry.find("headers")->as_array()) {
            if (header.as_array()[0].as_string() == "Range") range = header.as_array()[1].as_string();
        }
        ranges.push_back(range);
    }
    EXPECT_EQ(ranges, (std::vector<std::string>{"none", "bytes=" + std::to_string(kept) + "-"}));
}

// ---- A full disk ----

TEST_F(Install, NotEnoughSpaceOnASmallDiskRecordsWhatItNeeds) {
    testing::SmallDisk disk(data_, "64m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk is not permitted here";
    Release release = script("game_big", "acquired", 1, R"(,"pack_size":2000000)");
    ASSERT_EQ(problem_of(install("game_big")), "");
    auto end = settled("game_big");
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "paused");
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "not_enough_space");
    const json::Value* space = end->find("space");
    ASSERT_TRUE(space && space->kind() == json::Kind::object);
    // The runtime archive counts twice: downloaded, and room to prepare it.
    const std::uint64_t needed = 2 * release.parts[0].size + release.parts[1].size + 268'435'456;
    EXPECT_EQ(space->find("neededBytes")->as_number().u, needed);
    const std::uint64_t available = space->find("availableBytes")->as_number().u;
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, 64u << 20);
    EXPECT_FALSE(space->find("disk")->as_string().empty());
    EXPECT_NE(testing::read_file(data_ / "library" / "journal.json").find(R"("neededBytes":)" + std::to_string(needed)),
              std::string::npos);
    daemon_->stop();
}

// ---- An update that a launch waits for ----

TEST_F(Install, AnUpdateThatPlayWaitsForLaunchesTheGameWhenDone) {
    script("game_played", "acquired");
    ASSERT_EQ(problem_of(install("game_played")), "");
    ASSERT_TRUE(daemon().until_status("game_played", {"complete"}));
    daemon_->stop();

    // A newer release is found for it while the daemon was away.
    Release newer = script("game_played", "acquired", 2);
    const fs::path journal_path = data_ / "library" / "journal.json";
    auto journal = json::read_text<library::Journal>(testing::read_file(journal_path)).value();
    journal.records.at(library::record_key("game_played")).available =
        library::installation_of(library::read_offer(newer.offer).value());
    testing::write_file(journal_path, library::journal_bytes(journal).value());
    fault(newer.parts.back(), R"("stall_ms":1000)");

    daemon_.reset();
    ASSERT_EQ(problem_of(download("game_played", "update")), "");
    auto waiting = download("game_played", "play");
    ASSERT_EQ(problem_of(waiting), "");
    EXPECT_EQ(LiveDaemon::text_of(LiveDaemon::item_of(*waiting.find("library"), "game_played"), "launch"), "updating");
    // The update ends, then the launch is asked for; the release's program
    // is a text that does not run, so it fails as a launch.
    auto end = daemon().until("game_played", [](const json::Value& item) {
        return LiveDaemon::text_of(&item, "launch") == "idle" && !LiveDaemon::text_of(&item, "problem").empty();
    });
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "status"), "complete");
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "launch_failed");
    EXPECT_TRUE(fs::is_regular_file(content("game_played") / (newer.hex + ".exe")));
}

}  // namespace
}  // namespace vantor
