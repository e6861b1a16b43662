// The download gate at injected local times, and the progress written into
// the library entry with its throttle and smoothed rate.

#include "library/download_gate.h"

#include <gtest/gtest.h>

#include "daemon/tests/library/release_fixtures.h"
#include "library/journal.h"
#include "library/library.h"
#include "library/progress.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

using namespace fixtures;
using namespace std::chrono;

// Minutes since midnight with the seconds kept apart: at(23, 30) has minute 1410 and second 0.
LocalTime at(int hours, int minutes, int seconds = 0) {
    return LocalTime{static_cast<std::uint16_t>(hours * 60 + minutes), static_cast<std::uint8_t>(seconds)};
}

// Builds libraries straight from a prepared state, without a journal file, so a test picks the
// schedule and then changes single fields through with_state.
class Gate : public ::testing::Test {
protected:
    // An installed game with an automatic update pending, and another game.
    std::shared_ptr<Library> library(std::uint16_t start, std::uint16_t end, bool installed = true) {
        LibraryState state;
        for (const char* game : {"game-1", "game-2"}) {
            Record record;
            record.game_id = game;
            record.title = game;
            record.status = Status::queued;
            // Without an installed release the same record stands for a first installation, which
            // the schedule does not hold even though its trigger is automatic.
            if (installed) record.installed = Installation{from_tree<Download>(download(game)).value()};
            record.players["player-a"] = Personal{};
            state.journal.records[record_key(game)] = record;
            state.run[record_key(game)].trigger = UpdateTrigger::automatic;
        }
        state.journal.preferences.schedule_start = start;
        state.journal.preferences.schedule_end = end;
        state.journal.preferences.bytes_per_second = 5000;
        state.player = "player-a";
        return std::make_shared<Library>(dir_.path(), nullptr, std::move(state));
    }

    // Outlives each library made on it: those in the tests are locals, and a derived fixture's
    // members are destroyed before this one.
    testing::TempDir dir_;
    const std::string key_ = record_key("game-1");
};

TEST_F(Gate, TheDailyWindowHoldsOnlyAutomaticUpdates) {
    struct Case {
        std::uint16_t start, end;
        LocalTime now;
        std::optional<std::uint64_t> wait;  // none: open
    };
    // 1320 to 360 is 22:00 to 06:00, across midnight. The start belongs to the window and the end
    // does not: 05:59 is open, while 06:00 waits the 16 hours until 22:00. Seconds count too: at
    // 12:00:30 the wait is 36,000 - 30 = 35,970. Equal bounds leave the whole day open.
    const std::vector<Case> cases = {
        {1320, 360, at(23, 30), std::nullopt}, {1320, 360, at(5, 59), std::nullopt}, {1320, 360, at(6, 0), 16 * 3600},
        {1320, 360, at(12, 0), 10 * 3600},     {1320, 360, at(12, 0, 30), 35'970},   {120, 240, at(1, 59, 59), 1},
        {120, 240, at(2, 0), std::nullopt},    {120, 240, at(4, 0), 1320 * 60},      {300, 300, at(0, 0), std::nullopt},
        {300, 300, at(17, 45), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end) + " at " + std::to_string(c.now.minute));
        auto lib = library(c.start, c.end);
        auto gate = policy::download_gate(*lib, key_, c.now);
        EXPECT_EQ(gate.wait, c.wait);
        EXPECT_EQ(gate.open, !c.wait.has_value());
        EXPECT_EQ(gate.bytes_per_second, 5000u);
    }
    // A first installation, or an update the player started, is never held.
    auto lib = library(120, 240, false);
    EXPECT_TRUE(policy::download_gate(*lib, key_, at(4, 0)).open);
    lib = library(120, 240);
    // Same window and time as the case above that waits 1320 minutes; the trigger alone makes the
    // difference.
    lib->with_state([&](LibraryState& state) { state.run[key_].trigger = UpdateTrigger::manual; });
    EXPECT_TRUE(policy::download_gate(*lib, key_, at(4, 0)).open);
    // An unknown key waits for nothing.
    EXPECT_TRUE(policy::download_gate(*lib, record_key("game-9"), at(4, 0)).open);
}

TEST_F(Gate, APlayingGameHoldsEveryDownloadButItsOwnUpdateBeforePlay) {
    // Equal bounds keep the schedule open, so whatever closes the gate below comes from the
    // playing game.
    auto lib = library(0, 0);
    lib->with_state([&](LibraryState& state) {
        state.journal.preferences.pause_while_playing = true;
        state.run[record_key("game-2")].launch = LaunchPhase::running;
    });
    auto gate = policy::download_gate(*lib, key_, at(12, 0));
    EXPECT_FALSE(gate.open);
    // Closed without a wait: no time is known at which play ends, so the caller has to wait for a
    // change of the library and not for a timer.
    EXPECT_FALSE(gate.wait.has_value());
    // A running game holds its own download too; only the updating phase, set next, lets it
    // through.
    EXPECT_FALSE(policy::download_gate(*lib, record_key("game-2"), at(12, 0)).open);
    lib->with_state([&](LibraryState& state) { state.run[record_key("game-2")].launch = LaunchPhase::updating; });
    EXPECT_TRUE(policy::download_gate(*lib, record_key("game-2"), at(12, 0)).open);
    // Outside the window as well: the schedule is named first.
    lib->with_state([&](LibraryState& state) {
        state.journal.preferences.schedule_start = 120;
        state.journal.preferences.schedule_end = 240;
        state.run[record_key("game-2")].launch = LaunchPhase::starting;
    });
    gate = policy::download_gate(*lib, key_, at(12, 0));
    EXPECT_FALSE(gate.open);
    // Both rules hold the download now. The wait for 02:00 is reported, where the playing rule
    // alone would give none.
    ASSERT_TRUE(gate.wait.has_value());
    lib->with_state([&](LibraryState& state) { state.journal.preferences.bytes_per_second = 0; });
    EXPECT_EQ(policy::download_gate(*lib, key_, at(12, 0)).bytes_per_second, 0u);
}

TEST_F(Gate, AStaleSnapshotIsPublishedAfreshAndAFreshOneIsLeftAlone) {
    auto lib = library(120, 240);
    lib->with_state([&](LibraryState& state) { lib->note_change(state); });
    auto changes = lib->changes().subscribe();
    const auto revision = lib->snapshot().revision;
    // The snapshot was built at the real time; at 04:00 the window holds.
    policy::download_gate(*lib, key_, at(4, 0));
    policy::download_gate(*lib, key_, at(4, 0));
    // At most one new revision for two calls. If the real time already lies outside 02:00 to
    // 04:00, the first snapshot says schedule by itself and nothing is published at all.
    EXPECT_LE(lib->snapshot().revision, revision + 1);
    for (const auto& item : lib->snapshot().items) EXPECT_EQ(item.waiting, WaitReason::schedule);
    const auto settled = lib->snapshot().revision;
    policy::download_gate(*lib, key_, at(4, 0));
    EXPECT_EQ(lib->snapshot().revision, settled);
    // The handle asks with its own clock and sees the library's changes.
    auto handle = new_download_gate(lib, key_, [] { return at(2, 30); });
    EXPECT_FALSE(handle->changes().has_changed());
    EXPECT_TRUE(handle->evaluate().open);
    EXPECT_TRUE(handle->changes().has_changed()) << "the evaluation republished the snapshot";
    // The evaluation's own publication counts as a change to this handle. Unless it is marked as
    // seen, a wait for changes would end at once on it.
    handle->mark_seen();
    EXPECT_FALSE(handle->changes().has_changed());
}

// ---- progress ----

class Progress : public Gate {
protected:
    // The clock reads now_ through the fixture at each call, so a test moves time by adding to
    // now_ and needs no real waiting.
    void SetUp() override {
        lib_ = library(0, 0);
        target_ = std::make_unique<ProgressTarget>(lib_, key_, [this] { return now_; });
        target_->total = 10'000'000;
    }
    RunTime run() {
        return lib_->with_state([&](LibraryState& state) { return state.run_of(key_); });
    }

    std::shared_ptr<Library> lib_;
    std::unique_ptr<ProgressTarget> target_;
    steady_clock::time_point now_{};
};

TEST_F(Progress, FirstWriteThenAtMostFourTimesASecondAndAlwaysTheTotal) {
    publish_progress(*target_, 100);
    EXPECT_EQ(run().received, 100u);
    EXPECT_EQ(run().bytes_per_second, 0u);
    EXPECT_EQ(target_->written, 1u);
    // Steps of 100 ms: 200 ms after the last write is too soon and 300 ms is enough. The writes
    // fall at 300, 600 and so on up to 1800 ms, six in all; the calls at 1900 and 2000 ms are
    // dropped.
    for (int step = 1; step <= 20; ++step) {
        now_ += milliseconds(100);
        publish_progress(*target_, 100 + step * 1000);
    }
    // Two seconds of calls every 100 ms: written at 300, 600, ... ms.
    EXPECT_EQ(target_->written, 1u + 6u);
    // Now 201 ms after the write at 1800 ms, still well within the throttle; the count is written
    // only because it equals the total.
    now_ += milliseconds(1);
    publish_progress(*target_, target_->total);
    EXPECT_EQ(run().received, target_->total.load());
    EXPECT_EQ(target_->written, 8u);
}

TEST_F(Progress, ASteadyRateIsApproachedAndARestartReportsNothingForASecond) {
    std::uint64_t count = 0;
    // 250,000 bytes every 250 ms make 1,000,000 a second. The smoothed rate gets 50 seconds to
    // come within 1000 of that.
    for (int step = 0; step <= 200; ++step) {
        publish_progress(*target_, count);
        // Covers the calls at 0, 250, 500 and 750 ms: until a second has passed the rate is held
        // back as 0.
        if (now_ - steady_clock::time_point{} < seconds(1)) {
            EXPECT_EQ(run().bytes_per_second, 0u);
        }
        now_ += milliseconds(250);
        count += 250'000;
    }
    EXPECT_NEAR(static_cast<double>(run().bytes_per_second), 1'000'000.0, 1000.0);
    // The second part of a build starts again from 0.
    publish_progress(*target_, 0);
    EXPECT_EQ(run().bytes_per_second, 0u);
    EXPECT_EQ(run().received, 0u);
    for (int step = 1; step <= 3; ++step) {
        now_ += milliseconds(250);
        publish_progress(*target_, step * 250'000);
        EXPECT_EQ(run().bytes_per_second, 0u) << "within the first second";
    }
    now_ += milliseconds(250);
    // Exactly one second after the restart, the first call that may report a rate.
    publish_progress(*target_, 1'000'000);
    EXPECT_GT(run().bytes_per_second, 0u);
}

TEST_F(Progress, SamplesCloserThanAMillisecondCountAsOneApart) {
    target_->total = 1000;
    publish_progress(*target_, 0);
    now_ += microseconds(500);
    publish_progress(*target_, 1000);  // the total: written despite the throttle
    // 1000 bytes over a counted 1 ms give 1,000,000 a second; the real 0.5 ms would give twice
    // that, and two samples at the same instant would divide by zero. The first sample is taken
    // whole, without smoothing.
    EXPECT_DOUBLE_EQ(target_->rate, 1'000'000.0);
}

TEST_F(Progress, AKeyNoLongerInTheLibraryChangesNothingAndVerifyingStopsTheRate) {
    ProgressTarget gone(lib_, record_key("game-9"), [this] { return now_; });
    const auto revision = lib_->snapshot().revision;
    publish_progress(gone, 5);
    // The counter goes up only for a write that reached the library, so an unknown key leaves both
    // it and the snapshot's revision as they were.
    EXPECT_EQ(gone.written, 0u);
    EXPECT_EQ(lib_->snapshot().revision, revision);
    // A rate other than 0 is planted first, so the 0 below must come from mark_verifying.
    lib_->with_state([&](LibraryState& state) { state.run[key_].bytes_per_second = 77; });
    mark_verifying(*lib_, key_);
    lib_->with_state([&](LibraryState& state) {
        EXPECT_EQ(state.journal.records.at(key_).status, Status::verifying);
        EXPECT_EQ(state.run_of(key_).bytes_per_second, 0u);
    });
    // Status and rate are published together, as one revision.
    EXPECT_EQ(lib_->snapshot().revision, revision + 1);
}

}  // namespace
}  // namespace vantor::library
