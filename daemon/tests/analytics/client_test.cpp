// The analytics client: collection, limits, queue, batches, identity and
// the state file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "analytics/fixture.h"

namespace vantor::analytics {
namespace {

using namespace std::chrono_literals;
using testing_support::Fixture;
using Kind = TrackResult::Kind;

// These properties satisfy the catalogue, so when such an event is turned away the cause is the
// client's state or a limit, not the property check.
Properties viewed(std::string id = "game_1") {
    return {{"game_id", json::Value(std::move(id))}, {"source", json::Value("home")}};
}

// Lists the queued events oldest first, which lets the tests compare order as well as content.
std::vector<std::string> names(const Analytics& a) {
    std::vector<std::string> out;
    for (const auto& e : a.queue()) out.push_back(e.event);
    return out;
}

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Client, CollectsOnlyForASignedInAdultWhoShares) {
    Fixture f;
    Analytics a = f.open();
    EXPECT_EQ(a.track("game_viewed", viewed()).kind, Kind::not_collected);
    // Nothing is being collected yet, but the answer is rejected rather than not_collected: an
    // event the catalogue refuses is reported as such whatever the account state.
    EXPECT_EQ(a.track("sign_in_started", {}).kind, Kind::rejected);
    // Going from restoring to signed_in marks a resumed session, which is why no sign_in_completed
    // appears below.
    a.set_account(Fixture::account(auth::AccountStatus::restoring));
    a.set_account(Fixture::account(auth::AccountStatus::signed_in, "usr_a"));
    // Signed in, but the age band is still unknown, so nothing is collected.
    EXPECT_EQ(a.track("game_viewed", viewed()).kind, Kind::not_collected);
    a.set_age_band("usr_other", onboarding::AgeBand::adult);  // another player: ignored
    EXPECT_FALSE(a.collecting());
    // The band for the current player opens collection, and the start-up event held back until now
    // enters the queue.
    a.set_age_band("usr_a", onboarding::AgeBand::adult);
    // Restored: the start-up event and no sign-in.
    EXPECT_EQ(names(a), (std::vector<std::string>{"app_opened"}));
    EXPECT_EQ(a.track("game_viewed", viewed()), TrackResult{});
    const AnalyticsEvent& e = a.queue().back();
    // 32 bytes make 256 bits, and at six bits a character that is 43 characters of URL-safe base64
    // without padding.
    EXPECT_EQ(e.distinct_id.size(), 43u);
    EXPECT_EQ(e.distinct_id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(e.timestamp, "2026-03-01T00:00:00.000Z");
    // The text up to the opening quote of the id is 38 characters, so 40 take in two characters of
    // the id. This pins event and distinct_id as the first two members.
    EXPECT_EQ(to_json(e).substr(0, 40), R"({"event":"game_viewed","distinct_id":")" + e.distinct_id.substr(0, 2));
    std::string json = to_json(e);
    for (auto stamp :
         {R"("$geoip_disable":true)", R"("$lib":"vantor-desktop")", R"("$process_person_profile":false)",
          R"("app_language":"en")", R"("app_version":"1.0.14")", R"("environment":"production")",
          R"("platform":"windows")", R"("product":"vantor_games")", R"("sample_rate":1.0)", R"("signed_in":true)"})
        EXPECT_NE(json.find(stamp), std::string::npos) << stamp << " in " << json;
    // A teen band resets the identity.
    a.set_age_band("usr_a", onboarding::AgeBand::teen);
    EXPECT_TRUE(a.queue().empty());
    EXPECT_TRUE(a.installation().empty());
    EXPECT_EQ(a.track("game_viewed", viewed()).kind, Kind::not_collected);
}

TEST(Client, SignInAfterGoogleOwesACompletedSignIn) {
    Fixture f;
    Analytics a = f.open();
    a.set_account(Fixture::account(auth::AccountStatus::signed_out));
    // The method is noted before the account changes and has to be remembered through signing_in
    // until the event is made.
    a.note_sign_in_method("google");
    a.set_account(Fixture::account(auth::AccountStatus::signing_in));
    // Arriving from signing_in, not restoring, is what makes this a completed sign-in. The event
    // waits for the age band and then follows app_opened.
    a.set_account(Fixture::account(auth::AccountStatus::signed_in, "usr_a"));
    a.set_age_band("usr_a", onboarding::AgeBand::adult);
    EXPECT_EQ(names(a), (std::vector<std::string>{"app_opened", "sign_in_completed"}));
    EXPECT_EQ(a.queue().back().properties.at("method"), json::Value("google"));
}

TEST(Client, UpgradeDowngradeAndFirstStart) {
    Fixture f;
    auto path = f.dir.path() / "product-analytics.json";
    // Only the version is planted, and the other members fall back to their defaults. 1.0.14 is
    // newer than 1.0.13, so app_updated follows app_opened.
    std::ofstream(path) << R"({"appVersion":"1.0.13"})";
    Analytics upgraded = f.open("1.0.14");
    Fixture::adult(upgraded);
    EXPECT_EQ(names(upgraded), (std::vector<std::string>{"app_opened", "app_updated"}));
    // Shares the directory with the client before it, which has stored 1.0.14 by now. The versions
    // are equal, so there is no second app_updated.
    Analytics again = f.open("1.0.14");
    Fixture::adult(again);
    EXPECT_EQ(names(again), (std::vector<std::string>{"app_opened"}));
    // The suffix is left out of the comparison: 1.0.13 is below the stored 1.0.14, and a downgrade
    // is not reported as an update.
    Analytics downgraded = f.open("1.0.13-beta.1");
    Fixture::adult(downgraded);
    EXPECT_EQ(names(downgraded), (std::vector<std::string>{"app_opened"}));
    // A second fixture has its own empty directory, so there is no earlier version to compare
    // with.
    Fixture fresh;
    Analytics first = fresh.open();
    Fixture::adult(first);
    EXPECT_EQ(names(first), (std::vector<std::string>{"app_opened"}));
    EXPECT_EQ(parse_version("1.0.14-beta.2"), (std::array<std::uint64_t, 3>{1, 0, 14}));
    EXPECT_EQ(parse_version("1.2.3.4"), (std::array<std::uint64_t, 3>{1, 2, 3}));
    // Fewer than three parts, empty parts and non-digits are refused, and so is a part too large
    // for 64 bits, as in the last entry.
    for (auto bad : {"1.0", "1..2", "a.b.c", "", "1.0.x", "1.0.99999999999999999999"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Client, RateLimitsPerSecondRunAndDay) {
    Fixture f;
    Analytics a = f.open();
    Fixture::adult(a);
    // Counted from here, so that the checks measure only the drops this test causes.
    std::uint64_t dropped = a.dropped();
    // app_opened took one of this second's ten.
    for (int i = 0; i < 10; ++i) a.track("game_viewed", viewed("game_" + std::to_string(i)));
    EXPECT_EQ(a.queue().size(), 10u);
    // With app_opened in the first slot, nine of the ten calls fit and the tenth is dropped.
    EXPECT_EQ(a.dropped(), dropped + 1);
    f.advance(1s);
    for (int i = 0; i < 10; ++i) a.track("game_viewed", viewed());
    EXPECT_EQ(a.queue().size(), 20u);
    // 200 a run, however slowly.
    for (int i = 0; i < 300; ++i) {
        f.advance(1s);
        a.track("game_viewed", viewed());
        // Taking twenty for every twenty added keeps the queue well below its cap of 100, so the
        // run limit alone explains the refusals. 20 events were accepted before the loop, the next
        // 180 reach 200, and the remaining 120 are refused.
        if (i % 20 == 0) a.take_batch();
    }
    std::uint64_t before = a.dropped();
    // A new second has begun, so the drop that follows cannot come from the limit per second.
    f.advance(1s);
    std::size_t queued = a.queue().size();
    a.track("game_viewed", viewed());
    EXPECT_EQ(a.queue().size(), queued);
    EXPECT_EQ(a.dropped(), before + 1);
}

TEST(Client, DayWindowAndClockSetBack) {
    Fixture f;
    auto path = f.dir.path() / "product-analytics.json";
    auto day_start = std::chrono::duration_cast<std::chrono::seconds>(f.now->time_since_epoch()).count();
    // The window starts at the fixture's present time with its whole allowance of 1000 already
    // used.
    std::ofstream(path) << R"({"dayStarted":)" << day_start << R"(,"dayEvents":1000})";
    Analytics a = f.open();
    Fixture::adult(a);
    EXPECT_TRUE(a.queue().empty());  // the day's 1000 are used
    // One second short of 86,400, the old window still holds. The next second opens a new one.
    f.advance(86'399s);
    a.track("game_viewed", viewed());
    EXPECT_TRUE(a.queue().empty());
    f.advance(1s);
    a.track("game_viewed", viewed());
    // Only game_viewed is there: the app_opened refused by the full window is not made up for
    // later.
    EXPECT_EQ(a.queue().size(), 1u);
    // Back before the window's start: a new window at once.
    std::ofstream(path) << R"({"dayStarted":)" << day_start + 86'400 << R"(,"dayEvents":1000})";
    Analytics b = f.open();
    Fixture::adult(b);
    *f.now -= 48h;
    // The clock now stands before the stored start of a full window. Without the restart, events
    // would be refused until the clock had caught up.
    b.track("game_viewed", viewed());
    EXPECT_EQ(b.queue().size(), 1u);
}

TEST(Client, QueueKeepsTheNewestHundredAndBatchesTwenty) {
    Fixture f;
    Analytics a = f.open();
    Fixture::adult(a);
    // Removes app_opened, so that the counts below are of this test's own events.
    a.take_batch();
    std::uint64_t dropped = a.dropped();
    for (int i = 0; i < 101; ++i) {
        // Moves on before each group of ten, the first included since app_opened used a slot of
        // that second. Otherwise the limit per second would drop events before the queue was full.
        if (i % 10 == 0) f.advance(1s);
        a.track("game_viewed", viewed("game_" + std::to_string(i)));
    }
    EXPECT_EQ(a.queue().size(), 100u);
    EXPECT_EQ(a.dropped(), dropped + 1);
    // The 101st event pushed out game_0, the oldest, and the loss is counted as one drop.
    EXPECT_EQ(a.queue().front().properties.at("game_id"), json::Value("game_1"));
    // An empty queue yields no batch, which ends the loop.
    while (a.take_batch()) {
    }
    for (int i = 0; i < 45; ++i) {
        if (i % 10 == 0) f.advance(1s);
        a.track("game_viewed", viewed());
    }
    EXPECT_EQ(a.take_batch()->events.size(), 20u);
    EXPECT_EQ(a.take_batch()->events.size(), 20u);
    EXPECT_EQ(a.take_batch()->events.size(), 5u);
    EXPECT_FALSE(a.take_batch());
}

TEST(Client, RepeatedScreenAndSignUp) {
    Fixture f;
    Analytics a = f.open();
    // Noted before any account exists, and owed until onboarding is completed.
    a.note_sign_up();
    Fixture::adult(a);
    a.take_batch();
    EXPECT_EQ(a.track("$screen", {{"$screen_name", json::Value("home")}}), TrackResult{});
    // The repeated home is answered like a success but queues nothing: three calls leave two
    // $screen events.
    EXPECT_EQ(a.track("$screen", {{"$screen_name", json::Value("home")}}), TrackResult{});
    EXPECT_EQ(a.track("$screen", {{"$screen_name", json::Value("library")}}), TrackResult{});
    // The caller passes only $screen_name, and the client repeats the name under $screen.
    EXPECT_EQ(a.queue().back().properties.at("$screen"), json::Value("library"));
    a.track("onboarding_completed", {});
    a.track("onboarding_completed", {});
    // sign_up_completed goes in ahead of the first onboarding_completed and is not repeated with
    // the second.
    EXPECT_EQ(names(a), (std::vector<std::string>{"$screen", "$screen", "sign_up_completed", "onboarding_completed",
                                                  "onboarding_completed"}));
}

TEST(Client, AccountSwitchStalesEarlierBatches) {
    Fixture f;
    Analytics a = f.open();
    Fixture::adult(a, "usr_a");
    a.track("game_viewed", viewed());
    auto batch = a.take_batch();
    ASSERT_TRUE(batch);
    EXPECT_TRUE(a.batch_is_current(*batch));
    std::string first_id = a.installation();
    // Left in the queue on purpose: the switch must discard it, not send it under the next player.
    a.track("game_viewed", viewed());
    a.set_account(Fixture::account(auth::AccountStatus::signed_in, "usr_b"));
    EXPECT_TRUE(a.queue().empty());
    EXPECT_EQ(a.generation(), 1u);
    // The batch was taken under generation 0. A sender can ask this before a retry, and the answer
    // stays no once usr_b is being collected.
    EXPECT_FALSE(a.batch_is_current(*batch));
    a.set_age_band("usr_b", onboarding::AgeBand::adult);
    a.track("game_viewed", viewed());
    EXPECT_NE(a.installation(), first_id);
    EXPECT_FALSE(a.batch_is_current(*batch));
    // Signing out forgets the account; rate-limited snapshots change nothing.
    a.set_account(Fixture::account(auth::AccountStatus::rate_limited));
    EXPECT_TRUE(a.collecting());
    a.set_account(Fixture::account(auth::AccountStatus::signed_out));
    EXPECT_FALSE(a.collecting());
}

TEST(Client, OptOutSurvivesARestart) {
    Fixture f;
    Analytics a = f.open();
    // The choice belongs to an account, so without one the call returns the default Preference and
    // changes nothing.
    EXPECT_EQ(a.set_sharing(false), Preference{});  // no account
    Fixture::adult(a);
    EXPECT_EQ(a.set_sharing(false), (Preference{true, false}));
    EXPECT_EQ(a.preference(), (Preference{true, false}));
    EXPECT_EQ(a.track("game_viewed", viewed()).kind, Kind::not_collected);
    Analytics b = f.open();
    Fixture::adult(b);
    EXPECT_EQ(b.preference(), (Preference{true, false}));
    EXPECT_EQ(b.set_sharing(true), (Preference{true, true}));
    // The start-up event was still owed while sharing was off and is queued once sharing is back
    // on.
    EXPECT_EQ(names(b), (std::vector<std::string>{"app_opened"}));
}

TEST(Client, StateFileIsWrittenPrivatelyAndReadStrictly) {
    Fixture f;
    auto path = f.dir.path() / "product-analytics.json";
    Analytics a = f.open();
    Fixture::adult(a);
    a.take_batch();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "product-analytics.tmp"));
    // Compares the whole text, which fixes the order of the members as well. dayEvents is 1 for
    // app_opened, and taking the batch does not lower it.
    EXPECT_EQ(read(path),
              R"({"optedOut":[],"installation":")" + a.installation() + R"(","appVersion":"1.0.14","dayStarted":)" +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(f.now->time_since_epoch()).count()) +
                  R"(,"dayEvents":1,"dropped":0})");

    // nullopt means the text is refused as a whole, with no members kept from it.
    struct StateCase {
        std::string text;
        std::optional<AnalyticsState> expected;
    };
    AnalyticsState five;
    five.dropped = 5;
    AnalyticsState listed{{"usr_a", "usr_b"}, "id", "1.0.1", -3, 2, 0};
    // Both an object and an array in member order are read, and missing members take their
    // defaults, so [] is a default state. Unknown members are skipped, but a repeated one is
    // refused. 4294967296 is 2^32, one more than 32 unsigned bits hold. The opted-out list comes
    // back sorted and without its duplicate.
    std::vector<StateCase> cases{
        {R"({"dropped": 5})", five},
        {"  {\"dropped\":5,\"other\":[1]}\r\n\t", five},
        {R"({"dropped":5,"dropped":6})", std::nullopt},
        {R"({"dropped":5} x)", std::nullopt},
        {R"({"dropped":"5"})", std::nullopt},
        {R"({"dayEvents":4294967296})", std::nullopt},
        {R"({"dropped":-1})", std::nullopt},
        {R"(["usr_b","id","1.0.1",-3,2])", std::nullopt},  // optedOut must be a list
        {R"([["usr_b","usr_a","usr_b"],"id","1.0.1",-3,2])", listed},
        {"[]", AnalyticsState{}},
        {"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_analytics_state(c.text), c.expected) << c.text;

    // A file that does not read gives the defaults and is overwritten.
    std::ofstream(path) << R"({"dropped":5,"dropped":6})";
    Analytics b = f.open();
    EXPECT_EQ(b.dropped(), 0u);
    // Opening alone has rewritten the file, before any account was set.
    EXPECT_EQ(read_analytics_state(read(path))->dropped, 0u);
    // No path: nothing is persisted.
    Analytics c = Analytics::app_opened("1.0.14", "windows", false, std::nullopt, "icon");
    c.save_state();
}

// Opens the client on a thread of its own: a planted fifo that held it would
// hang the test for good, so it is given up on after a second.
std::optional<Analytics> open_within_a_second(Fixture& f) {
    // The thread shares ownership of the promise, which therefore outlives this function after a
    // timeout. A future from std::async would wait in its destructor and bring the hang back.
    auto done = std::make_shared<std::promise<Analytics>>();
    auto opened = done->get_future();
    std::thread([done, &f] { done->set_value(f.open()); }).detach();
    if (opened.wait_for(1s) != std::future_status::ready) return std::nullopt;
    return opened.get();
}

TEST(Client, PlantedStateFilesAreNoStateAndHoldNothing) {
    namespace fs = std::filesystem;
    // Valid state behind the cap: read, it would show as dropped 5 and an
    // upgrade.
    std::string oversized = R"({"dropped":5,"appVersion":"1.0.13"})";
    // One byte over 2 MiB. Trailing spaces are valid after the object, so the size is the only
    // reason to refuse it.
    oversized.resize(2'097'153, ' ');
    struct Planted {
        std::string what;
        std::function<void(const fs::path&)> plant;
    };
    // Each entry would trap a plain read differently: a fifo without a writer blocks on opening,
    // /dev/zero never ends, a folder opens but cannot be read, and the last is too long.
    std::vector<Planted> cases{
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"2,097,153 bytes", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << oversized; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.plant(f.dir.path() / "product-analytics.json");
        auto a = open_within_a_second(f);
        ASSERT_TRUE(a) << "app_opened is held by the state file";
        EXPECT_EQ(a->dropped(), 0u);
        EXPECT_EQ(a->installation(), "");
        // The client must still work after ignoring the planted entry, and app_opened alone shows
        // that no earlier version was read.
        Fixture::adult(*a);
        EXPECT_EQ(names(*a), (std::vector<std::string>{"app_opened"}));
    }
}

TEST(Client, PlantedTemporaryFileIsReplacedNotFollowed) {
    namespace fs = std::filesystem;
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "link");
        Fixture f;
        auto state = f.dir.path() / "product-analytics.json";
        auto temporary = f.dir.path() / "product-analytics.tmp";
        auto target = f.dir.path() / "target";
        // A write that followed the link would overwrite this text.
        std::ofstream(target) << "keep";
        if (fifo) {
            ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
        } else {
            fs::create_symlink(target, temporary);
        }
        auto a = open_within_a_second(f);
        ASSERT_TRUE(a) << "app_opened is held by the temporary file";
        EXPECT_EQ(read(target), "keep");
        // symlink_status looks at the link itself, so one left behind would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
        struct stat info {};
        // lstat does not follow links either: the state must be a regular file, not the planted
        // entry renamed into place.
        ASSERT_EQ(::lstat(state.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // A parser other than the client's own reads the file, to show that it is complete,
        // ordinary JSON.
        EXPECT_EQ(testing::shell_output("/usr/bin/python3 -c 'import json, sys; "
                                        "print(sorted(json.loads(open(sys.argv[1]).read())))' " +
                                        testing::shell_quote(state.string())),
                  "['appVersion', 'dayEvents', 'dayStarted', 'dropped', 'installation', 'optedOut']");
    }
}

TEST(Client, RetryDelays) {
    std::vector<std::uint64_t> got;
    for (std::uint64_t n = 0; n <= 8; ++n) got.push_back(retry_delay_seconds(n));
    // The wait doubles from the second failure on: 6 gives 30 * 2^5 = 960, and 7 would give 1920
    // but is capped at 1800.
    EXPECT_EQ(got, (std::vector<std::uint64_t>{30, 30, 60, 120, 240, 480, 960, 1800, 1800}));
    // Doubling this often would overflow 64 bits, so the cap has to hold for huge counts too.
    EXPECT_EQ(retry_delay_seconds(4'000'000'000), 1800u);
}

TEST(Client, OutOfSampleInstallationsSendNothing) {
    Fixture f;
    Analytics a = f.open();
    // Set before the account, because app_opened is queued as soon as the age band arrives. The
    // fixture's draws repeat from run to run, so the outcome does not vary.
    a.set_sample_rate(0.0001);  // one bucket in 10000
    Fixture::adult(a);
    EXPECT_TRUE(a.queue().empty());
    EXPECT_EQ(a.dropped(), 0u);  // out of the sample is not counted
}

}  // namespace
}  // namespace vantor::analytics
