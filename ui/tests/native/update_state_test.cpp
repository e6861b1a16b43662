// The update state: attempts on a given clock with their back-off, and an
// offer taken for installing and put back only when nothing moved on.

#include <gtest/gtest.h>

#include <cstdlib>

#include "json/value.h"
#include "native/update/updates.h"
#include "tests/support/base64.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::ui::update {
namespace {

using namespace std::chrono;

// Drives the update state without network or waiting: Updates gets its time points as arguments,
// and check_update gets a Feed whose clock, manifest and package the fixture supplies. A check
// reads the manifest, downloads a newly offered package through the chunk callback, verifies it
// against the key and leaves the offer ready or failed in Updates, telling the page through
// `emit`. The same Updates is passed to successive checks where a test is about what an earlier
// one left behind.
UpdateOffer offer(std::string version, UpdateDownload download) {
    UpdateOffer out;
    out.version = std::move(version);
    out.download = std::move(download);
    // emplace returns the new value, so received and total both become 3, as after a complete
    // download.
    out.received = out.total.emplace(3);
    return out;
}

TEST(UpdateState, AttemptsFollowTheClockAndTheFailures) {
    Updates updates;
    const system_clock::time_point start{seconds(5'000'000)};
    int checks = 0;
    bool fail = true;
    // Counts its runs, so the total at the end shows that a refused attempt never reached it.
    auto check = [&]() -> std::expected<void, std::string> {
        ++checks;
        if (fail) return std::unexpected("feed unreachable");
        return {};
    };
    // The first attempt runs at once; its failure makes focus wait 1800 s.
    auto first = updates.check_if_due(start, false, check);
    // Two layers: the outer value says whether an attempt ran at all, the inner one how it ended.
    // Here it ran and failed.
    ASSERT_TRUE(first && !*first);
    EXPECT_EQ(first->error(), "feed unreachable");
    EXPECT_EQ(updates.schedule().failures, 1u);
    // The flag is true for focus and false for the loop. After a failure the longer wait holds for
    // both: focus is refused at 60 s, the loop at 1799 s.
    EXPECT_FALSE(updates.check_if_due(start + seconds(60), true, check));
    EXPECT_FALSE(updates.check_if_due(start + seconds(1799), false, check));
    fail = false;
    // Exactly 1800 s is enough. This line shows only that the attempt ran; the failure count back
    // at 0 shows that it succeeded.
    EXPECT_TRUE(updates.check_if_due(start + seconds(1800), true, check));
    EXPECT_EQ(updates.schedule().failures, 0u);
    // Now focus needs 60 s, the loop 900 s; a clock set back checks at once.
    EXPECT_FALSE(updates.check_if_due(start + seconds(1859), true, check));
    // Counted from the last attempt at 1800: 1859 is 59 s later and refused, 1860 is 60 s later
    // and runs. That run restarts the count, so the loop at 2759 has waited 899 s of its 900.
    EXPECT_TRUE(updates.check_if_due(start + seconds(1860), true, check));
    EXPECT_FALSE(updates.check_if_due(start + seconds(2759), false, check));
    EXPECT_TRUE(updates.check_if_due(start - hours(1), false, check));
    // The four runs are those at 0, 1800 and 1860 s and the one an hour before the start.
    EXPECT_EQ(checks, 4);
}

TEST(UpdateState, TakenOffersComeBackOnlyWhenNothingMovedOn) {
    Updates updates;
    updates.replace(offer("1.1.0", Downloading{}));
    // An offer still downloading has no package to install, so it cannot be taken and stays in
    // place.
    EXPECT_FALSE(updates.take_ready());
    updates.replace(offer("1.1.0", Ready{{1, 2, 3}}));
    auto taken = updates.take_ready();
    ASSERT_TRUE(taken);
    // Taking removes the offer from the state, so a second install cannot take it while the first
    // is under way.
    EXPECT_FALSE(updates.view());
    EXPECT_TRUE(updates.put_back(taken->first, taken->second));
    ASSERT_TRUE(updates.view());
    EXPECT_EQ(updates.view()->phase, Phase::ready);

    taken = updates.take_ready();
    updates.replace(std::nullopt);  // a check found nothing meanwhile
    // The view was empty before the replace and is empty after it, so put_back cannot go by
    // emptiness: replacing with nothing has to count as a change too. Otherwise a withdrawn offer
    // would come back.
    EXPECT_FALSE(updates.put_back(taken->first, taken->second));
    EXPECT_FALSE(updates.view());

    updates.replace(offer("1.2.0", Ready{{4}}));
    taken = updates.take_ready();
    updates.replace(offer("1.3.0", Downloading{}));
    // The same rule with a newer offer in place: 1.2.0 must not overwrite 1.3.0.
    EXPECT_FALSE(updates.put_back(taken->first, taken->second));
    EXPECT_EQ(updates.view()->version, "1.3.0");
}

}  // namespace
}  // namespace vantor::ui::update

namespace vantor::ui::update {
namespace {

// A feed on a clock the test moves: a package signed by the real minisign,
// handed over in pieces 100 ms apart.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        const auto d = testing::shell_quote(dir.path().string());
        testing::write_file(dir.path() / "package", std::string(10'000, 'p'));
        // Joined with &&, so a failure of any step gives a nonzero status. With no -x, minisign
        // writes the signature beside the package as package.minisig.
        ASSERT_EQ(std::system(("cd " + d + " && minisign -G -W -p k.pub -s k.key >/dev/null && " +
                               "minisign -S -s k.key -t version:1.1.0 -m package >/dev/null")
                                  .c_str()),
                  0);
        key = *parse_public_key_file(testing::read_file(dir.path() / "k.pub"));
        package = testing::read_file(dir.path() / "package");
        // The manifest carries the whole signature file as Base64, which has no quotes or line
        // breaks and so can stand in the JSON unescaped.
        signature = testing::base64(testing::read_file(dir.path() / "package.minisig"));
    }

    // `extra` lands between two members of the object, so text passed in must end with its own
    // comma, as `"required":true,` does.
    std::string manifest(std::string_view version, std::string_view extra = "") const {
        return R"({"version":")" + std::string(version) + R"(",)" + std::string(extra) +
               R"("highlights":["New map"],"platforms":{"linux-x86_64":{"url":"https://feed.vantor.test/p.tar.gz",)"
               R"("signature":")" +
               signature + R"("}}})";
    }

    // An empty `body` serves the signed package; any other is served in its place under the same
    // signature. The callbacks hold `this`, so a Feed must not outlive the fixture.
    Feed feed(std::string text, bool with_length, std::string body = {}) {
        Feed out;
        out.key = key;
        out.fetch_manifest = [text] { return std::expected<std::string, std::string>(text); };
        out.download = [this, with_length, body](const std::string&, const Feed::Chunk& chunk) {
            ++downloads;
            const std::string& bytes = body.empty() ? package : body;
            for (std::size_t at = 0; at < bytes.size(); at += 1000) {
                // Time moves before the piece is handed over, so the first piece arrives at 100 ms
                // and the tenth at 1000 ms.
                clock += std::chrono::milliseconds(100);
                chunk({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                       std::min<std::size_t>(1000, bytes.size() - at)},
                      with_length ? std::optional<std::uint64_t>(bytes.size()) : std::nullopt);
            }
            return std::expected<void, std::string>();
        };
        out.emit = [this](const json::Value& payload) { events.push_back(json::to_text(payload)); };
        // Pacing reads this clock, which moves only with the pieces, so the events come out the
        // same on every run.
        out.now = [this] { return clock; };
        out.note_update_ready = [this] { ++ready_notes; };
        return out;
    }

    testing::TempDir dir;
    PublicKey key;
    std::string package, signature;
    std::chrono::steady_clock::time_point clock{};
    std::vector<std::string> events;
    int downloads = 0, ready_notes = 0;
};

TEST_F(UpdateCheck, DownloadsWithPacedProgressThenReady) {
    Updates updates;
    ASSERT_TRUE(check_update(updates, "1.0.14", feed(manifest("1.1.0"), false)));
    // 10 pieces 100 ms apart: the first event, one every 250 ms at most, the end.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], R"({"version":"1.1.0","highlights":["New map"],"required":false,"phase":"downloading",)"
                         R"("received":0,"total":null})");
    EXPECT_NE(events[1].find(R"("received":3000,"total":null)"), std::string::npos) << events[1];
    EXPECT_NE(events[2].find(R"("received":6000,"total":null)"), std::string::npos) << events[2];
    EXPECT_NE(events[3].find(R"("received":9000,"total":null)"), std::string::npos) << events[3];
    EXPECT_EQ(events[4], R"({"version":"1.1.0","highlights":["New map"],"required":false,"phase":"ready",)"
                         R"("received":10000,"total":null})");
    EXPECT_EQ(ready_notes, 1);
    EXPECT_FALSE(updates.checking);

    // Offered again: nothing downloads; only a change of required is told.
    events.clear();
    ASSERT_TRUE(check_update(updates, "1.0.14", feed(manifest("1.1.0"), true)));
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(check_update(updates, "1.0.14", feed(manifest("1.1.0", R"("required":true,)"), true)));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(R"("required":true,"phase":"ready")"), std::string::npos);
    // Still the one download of the first check, after three checks of the same version.
    EXPECT_EQ(downloads, 1);

    // The feed stops offering it: the package is dropped, the page gets null.
    events.clear();
    // The manifest now names the running version, which is no update.
    ASSERT_TRUE(check_update(updates, "1.0.14", feed(manifest("1.0.14"), true)));
    EXPECT_EQ(events, std::vector<std::string>{"null"});
    EXPECT_FALSE(updates.view());
}

TEST_F(UpdateCheck, AFailedPackageIsFetchedAgainFromTheStart) {
    Updates updates;
    // As long as the real package, so the length gives nothing away and only the signature can
    // fail.
    auto failed = check_update(updates, "1.0.14", feed(manifest("1.1.0"), true, std::string(10'000, 'x')));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the package's signature does not verify");
    // The failure is told after all 10,000 bytes, as the verdict needs the whole package.
    EXPECT_NE(events.back().find(R"("phase":"failed","received":10000,"total":10000)"), std::string::npos);
    EXPECT_EQ(ready_notes, 0);
    events.clear();
    ASSERT_TRUE(check_update(updates, "1.0.14", feed(manifest("1.1.0"), true)));
    // The count starts again from 0, and the total is null because the length becomes known only
    // with the first piece.
    EXPECT_NE(events.front().find(R"("received":0,"total":null)"), std::string::npos);
    EXPECT_EQ(updates.view()->phase, Phase::ready);
    // The signature names 1.1.0: offered as another version it is refused.
    Updates other;
    // Package and signature fit each other here; only the version in the trusted comment differs
    // from the offered 1.2.0.
    EXPECT_FALSE(check_update(other, "1.0.14", feed(manifest("1.2.0"), true)));
    EXPECT_EQ(other.view()->phase, Phase::failed);
}

TEST_F(UpdateCheck, VersionZeroNeverChecks) {
    Updates updates;
    // Reported as success although an update is on offer: nothing is told to the page and nothing
    // downloads.
    ASSERT_TRUE(check_update(updates, "0.0.0", feed(manifest("1.1.0"), true)));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(downloads, 0);
}

}  // namespace
}  // namespace vantor::ui::update
