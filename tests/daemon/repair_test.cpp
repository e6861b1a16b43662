// A repair and an update of the seeded sample game, each cut off while its
// download is held at the stand-in by the daemon's end (its quit, the
// SIGTERM of a log-out, a closed terminal's SIGHUP, a kill -9), then resumed by the next daemon: the
// record stays what it was until its work is done, a repair replaces the
// damaged file before the game reads complete, and neither reads as a whole
// download before. Nor does a repair killed while it unpacks the archive it
// has fetched. A repair paused, or failed, goes on as one too.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>

#include "json/codec.h"
#include "library/journal.h"
#include "library/release_check.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/hosted_asker.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/preload.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::LiveDaemon;

constexpr const char* kGame = "game_sample";
constexpr const char* kArchive = "sample-game.zip";

enum class End { quit, terminated, hung_up, killed };

class SampleGame : public ::testing::Test {
protected:
    SampleGame() : standin_({"--seed", "--sample-game", VANTOR_SAMPLE_GAME}) {}
    void SetUp() override { data_ = home_.path() / "data"; }

    LiveDaemon& daemon() { return testing::signed_in_daemon(daemon_, standin_, data_); }
    json::Value act(const std::string& action) {
        return daemon().request(R"({"download":{"game_id":")" + std::string(kGame) + R"(","action":")" + action +
                                R"("}})");
    }
    static std::string problem_of(const json::Value& answer) {
        const json::Value* problem = answer.kind() == json::Kind::object ? answer.find("problem") : nullptr;
        return problem && problem->kind() == json::Kind::string ? problem->as_string() : "";
    }
    static std::uint64_t number_of(const json::Value& item, std::string_view field) {
        return item.find(field)->as_number().u;
    }
    fs::path content() const { return data_ / "games" / library::record_key(kGame) / "content"; }

    void install_sample() {
        ASSERT_EQ(problem_of(daemon().request(
                      R"({"install":{"game_id":"game_sample","title":"Sample Game","artwork":null}})")),
                  "");
        auto end = daemon().until_status(kGame, {"complete", "failed", "paused"});
        ASSERT_TRUE(end);
        ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << LiveDaemon::text_of(&*end, "problem");
    }
    // The installed program, its bytes kept in `whole` and replaced by 7.
    fs::path damage_program(std::string& whole) {
        fs::path program;
        for (const auto& entry : fs::recursive_directory_iterator(content()))
            if (entry.path().filename() == "SampleGame.exe") program = entry.path();
        EXPECT_FALSE(program.empty());
        whole = testing::read_file(program);
        testing::write_file(program, "damaged");
        return program;
    }
    static void expect_mended(const fs::path& program, const std::string& whole) {
        const std::string mended = testing::read_file(program);
        EXPECT_TRUE(mended == whole) << mended.size() << " bytes, not the " << whole.size() << " it had";
    }
    // The requests for a game file the stand-in has had.
    std::size_t requests_for(const std::string& name) {
        std::size_t count = 0;
        const json::Value log = json::parse_content(standin_.log()).value();
        for (const auto& entry : log.as_array()) {
            const json::Value* path = entry.find("path");
            count += path && path->as_string() == "/files/" + name;
        }
        return count;
    }
    // Starts `action`, whose download of `file` the stand-in holds, until
    // that download is under way there.
    void held(const std::string& action, const std::string& file) {
        standin_.call("POST", "/files/fault", R"({"name":")" + file + R"(","hold":true})");
        const std::size_t before = requests_for(file);
        ASSERT_EQ(problem_of(act(action)), "");
        ASSERT_TRUE(testing::eventually([&] { return requests_for(file) > before; }));
        ASSERT_TRUE(daemon().until_status(kGame, {"downloading"}, 10s));
    }
    // Starts `action` held as above, and ends the daemon then.
    void cut_off(const std::string& action, const std::string& file, End end) {
        held(action, file);
        if (::testing::Test::HasFatalFailure()) return;
        switch (end) {
        case End::quit:
            daemon_->request(R"("shutdown")");
            EXPECT_EQ(daemon_->wait_exit(20s), 0);
            break;
        case End::terminated:
            ::kill(daemon_->pid(), SIGTERM);
            EXPECT_EQ(daemon_->wait_exit(20s), 0);
            break;
        case End::hung_up:
            // A closed terminal's hang-up.
            ::kill(daemon_->pid(), SIGHUP);
            EXPECT_EQ(daemon_->wait_exit(20s), 0);
            break;
        case End::killed: daemon_->kill_now(); break;
        }
        daemon_.reset();
    }
    // The game as the next daemon first shows it: paused, with no problem,
    // and not all its bytes held.
    void comes_back_paused() {
        // The game shows once the next daemon has read its journal: the first
        // snapshot that holds it is what that daemon first made of it.
        ASSERT_TRUE(daemon().until(
            kGame, [](const json::Value&) { return true; }, 10s));
        const auto snapshots = daemon().snapshots();
        const json::Value* item = nullptr;
        for (const auto& snapshot : snapshots) {
            item = LiveDaemon::item_of(snapshot, kGame);
            if (item) break;
        }
        ASSERT_TRUE(item);
        EXPECT_EQ(LiveDaemon::text_of(item, "status"), "paused");
        EXPECT_EQ(LiveDaemon::text_of(item, "problem"), "");
        EXPECT_GT(number_of(*item, "total"), 0u);
        EXPECT_LT(number_of(*item, "received"), number_of(*item, "total"));
    }
    // The game once it is complete or failed, after the action `answer`
    // answered (whose snapshot shows it started).
    std::optional<json::Value> ended(const json::Value& answer) {
        EXPECT_EQ(problem_of(answer), "");
        const json::Value* library = answer.kind() == json::Kind::object ? answer.find("library") : nullptr;
        if (!library) return std::nullopt;
        return daemon().until(
            kGame,
            [](const json::Value& item) {
                const std::string status = LiveDaemon::text_of(&item, "status");
                return status == "complete" || status == "failed";
            },
            60s, library->find("revision")->as_number().u);
    }
    // Resumed, until it ends; every paused snapshot until then holds less
    // than the whole download.
    std::optional<json::Value> resumed() {
        auto end = ended(act("resume"));
        for (const auto& snapshot : daemon().snapshots()) {
            const json::Value* item = LiveDaemon::item_of(snapshot, kGame);
            if (item && LiveDaemon::text_of(item, "status") == "paused") {
                EXPECT_LT(number_of(*item, "received"), number_of(*item, "total")) << json::to_text(snapshot);
            }
        }
        return end;
    }

    testing::TempDir home_;
    testing::PlatformStandIn standin_;
    fs::path data_;
    std::optional<LiveDaemon> daemon_;
};

class CutOff : public SampleGame, public ::testing::WithParamInterface<End> {};

std::string end_name(const ::testing::TestParamInfo<End>& info) {
    switch (info.param) {
    case End::quit: return "Quit";
    case End::terminated: return "Terminated";
    case End::hung_up: return "HungUp";
    case End::killed: return "Killed";
    }
    return "";
}

TEST_P(CutOff, ARepairResumedByTheNextDaemonReplacesTheDamagedFileBeforeItReadsComplete) {
    install_sample();
    std::string whole;
    const fs::path program = damage_program(whole);

    cut_off("repair", kArchive, GetParam());
    comes_back_paused();
    EXPECT_EQ(testing::read_file(program), "damaged");

    const std::size_t asked = requests_for(kArchive);
    auto end = resumed();
    ASSERT_TRUE(end);
    ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << LiveDaemon::text_of(&*end, "problem");
    // Fetched again and unpacked before it read complete.
    EXPECT_GT(requests_for(kArchive), asked);
    expect_mended(program, whole);

    // And it plays.
    ASSERT_EQ(problem_of(act("play")), "");
    ASSERT_TRUE(daemon().until(
        kGame, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }));
    const fs::path log = data_ / "logs" / (library::record_key(kGame) + ".log");
    EXPECT_TRUE(testing::eventually([&] { return !testing::read_file(log).empty(); }));
    EXPECT_EQ(testing::read_file(log), "Sample Game is running (for 60 seconds)\n");
    ASSERT_EQ(problem_of(act("stop")), "");
    end = daemon().until(kGame, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; });
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
}

TEST_P(CutOff, AnUpdateResumedByTheNextDaemonEndsWithTheNewBuild) {
    install_sample();
    daemon_->stop();
    daemon_.reset();
    // A newer release found while the daemon was away.
    auto script =
        json::parse_content(standin_.call("POST", "/store/release/script",
                                          R"({"game":"game_sample","kind":"offered","origin":")" + standin_.origin() +
                                              R"(","version":2,"files":{"readme.txt":"version 2"}})"))
            .value();
    const std::string hex = script.find("hex")->as_string();
    const std::string file = script.find("parts")->as_array()[0].find("name")->as_string();
    const fs::path journal_path = data_ / "library" / "journal.json";
    auto journal = json::read_text<library::Journal>(testing::read_file(journal_path)).value();
    journal.records.at(library::record_key(kGame)).available =
        library::installation_of(library::read_offer(script.find("offer")->as_string()).value());
    testing::write_file(journal_path, library::journal_bytes(journal).value());

    cut_off("update", file, GetParam());
    comes_back_paused();

    const std::size_t before = requests_for(file);
    auto end = resumed();
    ASSERT_TRUE(end);
    ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << LiveDaemon::text_of(&*end, "problem");
    EXPECT_GT(requests_for(file), before);
    EXPECT_FALSE(end->find("updateAvailable")->as_bool());
    EXPECT_EQ(testing::read_file(content() / (hex + ".game") / "game_sample" / "readme.txt"), "version 2");
}

// Within one run: paused and resumed, then failed and retried.
TEST_F(SampleGame, ARepairPausedOrFailedGoesOnAsARepair) {
    install_sample();
    std::string whole;
    const fs::path program = damage_program(whole);
    held("repair", kArchive);
    ASSERT_EQ(problem_of(act("pause")), "");
    auto paused = daemon().until_status(kGame, {"paused"});
    ASSERT_TRUE(paused);
    EXPECT_LT(number_of(*paused, "received"), number_of(*paused, "total"));
    auto end = resumed();
    ASSERT_TRUE(end);
    ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << LiveDaemon::text_of(&*end, "problem");
    expect_mended(program, whole);

    testing::write_file(program, "damaged");
    standin_.call("POST", "/files/fault", R"({"name":")" + std::string(kArchive) + R"(","flip":100})");
    end = ended(act("repair"));
    ASSERT_TRUE(end);
    ASSERT_EQ(LiveDaemon::text_of(&*end, "problem"), "integrity_failed");
    EXPECT_EQ(testing::read_file(program), "damaged");
    const std::size_t asked = requests_for(kArchive);
    end = ended(act("retry"));
    ASSERT_TRUE(end);
    ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << LiveDaemon::text_of(&*end, "problem");
    EXPECT_GT(requests_for(kArchive), asked);
    expect_mended(program, whole);
}

// A repair held in its unpack at one entry inside the daemon, with its
// archive fetched: what the test unpacks, and the file whose removal lets
// the unpack go on.
struct HeldUnpack {
    std::string file;  // the archive's name at the stand-in
    fs::path readme;   // an installed file, damaged
    fs::path armed;
};

class UnpackHeld : public SampleGame {
protected:
    ~UnpackHeld() override { release(); }

    // Starts a daemon whose unpacks the test can hold, installs a release
    // with one entry to hold at, damages it and repairs it until the
    // repair's unpack is held there.
    HeldUnpack repair_held_in_unpack() {
        auto script = json::parse_content(
                          standin_.call("POST", "/store/release/script",
                                        R"({"game":"game_sample","kind":"offered","origin":")" + standin_.origin() +
                                            R"(","files":{"readme.txt":"whole","vantor-held.bin":"held"}})"))
                          .value();
        const std::string hex = script.find("hex")->as_string();
        const json::Value& part = script.find("parts")->as_array()[0];
        HeldUnpack held{part.find("name")->as_string(), content() / (hex + ".game") / "game_sample" / "readme.txt",
                        home_.path() / "hold-armed"};
        const std::uint64_t size = part.find("size")->as_number().u;
        const fs::path seen = home_.path() / "hold-seen";
        ::setenv("VANTOR_TEST_HOLD_NAME", "vantor-held.bin", 1);
        ::setenv("VANTOR_TEST_HOLD_ARMED", held.armed.c_str(), 1);
        ::setenv("VANTOR_TEST_HOLD_SEEN", seen.c_str(), 1);
        armed_ = held.armed;
        {
            const testing::Preloaded preloaded(VANTOR_HELD_CREATION);
            daemon();
        }
        install_sample();
        EXPECT_EQ(testing::read_file(held.readme), "whole");
        testing::write_file(held.readme, "damaged");

        testing::write_file(held.armed, "");
        EXPECT_EQ(problem_of(act("repair")), "");
        const fs::path archive = content() / (hex + ".download");
        EXPECT_TRUE(testing::eventually([&] {
            std::error_code error;
            return fs::exists(seen) && fs::file_size(archive, error) == size;
        })) << "the repair's unpack was not held with its archive fetched";
        EXPECT_GT(requests_for(held.file), 0u);
        return held;
    }
    // Lets a held unpack go on; later daemons hold none.
    void release() {
        if (armed_.empty()) return;
        fs::remove(armed_);
        armed_.clear();
        ::unsetenv("VANTOR_TEST_HOLD_NAME");
        ::unsetenv("VANTOR_TEST_HOLD_ARMED");
        ::unsetenv("VANTOR_TEST_HOLD_SEEN");
    }
    // Resumed, the archive it had is unpacked over the damage, not fetched again.
    void resumes_from_its_archive(const HeldUnpack& held) {
        const std::size_t asked = requests_for(held.file);
        auto end = resumed();
        ASSERT_TRUE(end);
        ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << LiveDaemon::text_of(&*end, "problem");
        EXPECT_EQ(requests_for(held.file), asked);
        EXPECT_EQ(testing::read_file(held.readme), "whole");
    }

private:
    fs::path armed_;
};

// A repair killed while it unpacks: the next daemon shows it paused and
// below whole until the resume has unpacked the archive it had over the
// damage.
TEST_F(UnpackHeld, ARepairKilledWhileItUnpacksStaysBelowWholeUntilItHasReplacedTheFiles) {
    const HeldUnpack held = repair_held_in_unpack();
    ASSERT_FALSE(HasFailure());
    daemon_->kill_now();
    daemon_.reset();
    release();
    ASSERT_EQ(testing::read_file(held.readme), "damaged");

    comes_back_paused();
    for (const auto& snapshot : daemon().snapshots()) {
        const json::Value* item = LiveDaemon::item_of(snapshot, kGame);
        if (!item) continue;
        EXPECT_EQ(LiveDaemon::text_of(item, "status"), "paused");
        EXPECT_LT(number_of(*item, "received"), number_of(*item, "total")) << json::to_text(snapshot);
    }
    resumes_from_its_archive(held);
}

// A repair paused while it unpacks, in the same run: paused below whole,
// nothing replaced, until the resume has unpacked the archive it had. The
// pause shows at once and answers once the held unpack has let go.
TEST_F(UnpackHeld, ARepairPausedWhileItUnpacksStaysBelowWholeUntilItHasReplacedTheFiles) {
    const HeldUnpack held = repair_held_in_unpack();
    ASSERT_FALSE(HasFailure());
    auto pause = std::async(std::launch::async, [this] { return act("pause"); });
    auto paused = daemon().until_status(kGame, {"paused"}, 20s);
    release();
    ASSERT_TRUE(paused) << "the pause did not show";
    EXPECT_LT(number_of(*paused, "received"), number_of(*paused, "total"));
    ASSERT_EQ(pause.wait_for(30s), std::future_status::ready) << "the pause did not answer";
    EXPECT_EQ(problem_of(pause.get()), "");
    EXPECT_EQ(testing::read_file(held.readme), "damaged");
    for (const auto& snapshot : daemon().snapshots()) {
        const json::Value* item = LiveDaemon::item_of(snapshot, kGame);
        if (item && LiveDaemon::text_of(item, "status") == "paused") {
            EXPECT_LT(number_of(*item, "received"), number_of(*item, "total")) << json::to_text(snapshot);
        }
    }
    resumes_from_its_archive(held);
}

INSTANTIATE_TEST_SUITE_P(Ends, CutOff, ::testing::Values(End::quit, End::terminated, End::hung_up, End::killed),
                         end_name);

}  // namespace
}  // namespace vantor
