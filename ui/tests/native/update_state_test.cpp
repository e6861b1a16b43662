// The update state: attempts on a given clock with their back-off, and an
// offer taken for installing and put back only when nothing moved on.

#include <gtest/gtest.h>

#include "native/update/updates.h"

namespace vantor::ui::update {
namespace {

using namespace std::chrono;

UpdateOffer offer(std::string version, UpdateDownload download) {
    UpdateOffer out;
    out.version = std::move(version);
    out.download = std::move(download);
    out.received = out.total.emplace(3);
    return out;
}

TEST(UpdateState, AttemptsFollowTheClockAndTheFailures) {
    Updates updates;
    const system_clock::time_point start{seconds(5'000'000)};
    int checks = 0;
    bool fail = true;
    auto check = [&]() -> std::expected<void, std::string> {
        ++checks;
        if (fail) return std::unexpected("feed unreachable");
        return {};
    };
    // The first attempt runs at once; its failure makes focus wait 1800 s.
    auto first = updates.check_if_due(start, false, check);
    ASSERT_TRUE(first && !*first);
    EXPECT_EQ(first->error(), "feed unreachable");
    EXPECT_EQ(updates.schedule().failures, 1u);
    EXPECT_FALSE(updates.check_if_due(start + seconds(60), true, check));
    EXPECT_FALSE(updates.check_if_due(start + seconds(1799), false, check));
    fail = false;
    EXPECT_TRUE(updates.check_if_due(start + seconds(1800), true, check));
    EXPECT_EQ(updates.schedule().failures, 0u);
    // Now focus needs 60 s, the loop 900 s; a clock set back checks at once.
    EXPECT_FALSE(updates.check_if_due(start + seconds(1859), true, check));
    EXPECT_TRUE(updates.check_if_due(start + seconds(1860), true, check));
    EXPECT_FALSE(updates.check_if_due(start + seconds(2759), false, check));
    EXPECT_TRUE(updates.check_if_due(start - hours(1), false, check));
    EXPECT_EQ(checks, 4);
}

TEST(UpdateState, TakenOffersComeBackOnlyWhenNothingMovedOn) {
    Updates updates;
    updates.replace(offer("1.1.0", Downloading{}));
    EXPECT_FALSE(updates.take_ready());
    updates.replace(offer("1.1.0", Ready{{1, 2, 3}}));
    auto taken = updates.take_ready();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(updates.view());
    EXPECT_TRUE(updates.put_back(taken->first, taken->second));
    ASSERT_TRUE(updates.view());
    EXPECT_EQ(updates.view()->phase, Phase::ready);

    taken = updates.take_ready();
    updates.replace(std::nullopt);  // a check found nothing meanwhile
    EXPECT_FALSE(updates.put_back(taken->first, taken->second));
    EXPECT_FALSE(updates.view());

    updates.replace(offer("1.2.0", Ready{{4}}));
    taken = updates.take_ready();
    updates.replace(offer("1.3.0", Downloading{}));
    EXPECT_FALSE(updates.put_back(taken->first, taken->second));
    EXPECT_EQ(updates.view()->version, "1.3.0");
}

}  // namespace
}  // namespace vantor::ui::update
