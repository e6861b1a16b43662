// The leaderboard answers' entries as the game receives them: "you" absent,
// false and true kept apart, and one bad entry refusing the whole answer.

#include "host/wire/rating_answers.h"

#include <gtest/gtest.h>

#include "platform_protocol/ranking.pb.h"

namespace vantor::host::wire {
namespace {

// Derives the members from the rank so a mixed-up field shows: rank 3 gives name P3, value -3 and
// 7 games. The you text is pasted in raw and must bring its own leading comma; an empty string
// leaves the member out.
std::string entry(int rank, std::string_view you) {
    return R"({"rank":)" + std::to_string(rank) + R"(,"displayName":"P)" + std::to_string(rank) + R"(","value":-)" +
           std::to_string(rank) + R"(,"games":7)" + std::string(you) + "}";
}

// Picks the outer members that the named operation's answer carries, then pastes in the entries.
// The entries must keep the whole text valid JSON, because the tree is dereferenced right after
// the check.
std::expected<std::vector<std::uint8_t>, HostProblem> encode(std::string_view name, const std::string& entries) {
    const std::string head = name == "get_leaderboard" ? R"({"queue":"duo","system":"elo",)" : R"({"rankingId":"r1",)";
    auto value = json::parse_tree(head + R"("entries":[)" + entries + "]}");
    EXPECT_TRUE(value);
    return encode_rating_answer(name, *value);
}

TEST(RatingAnswers, LeaderboardEntries) {
    const std::string three = entry(1, "") + "," + entry(2, R"(,"you":false)") + "," + entry(3, R"(,"you":true)");
    const auto board = encode("get_leaderboard", three);
    ASSERT_TRUE(board);
    platform::v1::LeaderboardResponse read;
    ASSERT_TRUE(read.ParseFromArray(board->data(), static_cast<int>(board->size())));
    ASSERT_EQ(read.entries_size(), 3);
    // Presence is tested apart from the value, since you() returns false for an absent field too.
    EXPECT_FALSE(read.entries(0).has_you());
    EXPECT_TRUE(read.entries(1).has_you());
    EXPECT_FALSE(read.entries(1).you());
    EXPECT_TRUE(read.entries(2).you());
    EXPECT_EQ(read.entries(2).rank(), 3u);
    EXPECT_EQ(read.entries(2).display_name(), "P3");
    EXPECT_EQ(read.entries(2).value(), -3);
    EXPECT_EQ(read.entries(2).games(), 7u);

    // The same entries go through the second operation, which has its own response message.
    const auto ranking = encode("get_ranking_leaderboard", three);
    ASSERT_TRUE(ranking);
    platform::v1::RankingLeaderboardResponse ranked;
    ASSERT_TRUE(ranked.ParseFromArray(ranking->data(), static_cast<int>(ranking->size())));
    ASSERT_EQ(ranked.entries_size(), 3);
    EXPECT_FALSE(ranked.entries(0).has_you());
    EXPECT_TRUE(ranked.entries(1).has_you());

    const HostProblem invalid = HostProblem::make(502, "response_invalid", "operation response was invalid");
    // The entries break in four ways: you is null, you is a string, games is missing, or the entry
    // itself is null. In the last two a good entry comes first, so a partial answer would be
    // noticed.
    for (const std::string& bad :
         {entry(1, R"(,"you":null)"), entry(1, R"(,"you":"true")"),
          entry(1, "") + "," + R"({"rank":2,"displayName":"P2","value":0})", entry(1, "") + ",null"}) {
        EXPECT_EQ(encode("get_leaderboard", bad).error(), invalid) << bad;
        EXPECT_EQ(encode("get_ranking_leaderboard", bad).error(), invalid) << bad;
    }
}

}  // namespace
}  // namespace vantor::host::wire
