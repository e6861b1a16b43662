// The rating and ranking readers: queue and ranking slugs refused before any
// call, and the platform's answers checked member by member.

#include "host/core/ratings.h"

#include <gtest/gtest.h>

namespace vantor::host::core {
namespace {

// Tests the rating code at two levels. Through Host, whole operations run against one settable
// platform answer, with calls counted and the last path kept, to show what is refused before a
// call and what after. The other tests hand parsed JSON straight to the reader functions and
// compare whether it is accepted. Texts become values through parse, which fails the test on bad
// JSON but lets it continue.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

struct Host {
    // host is built from gate, which works because gate is declared first. The executor captures
    // this, so a Host must not be copied or moved.
    Host() : host(gate, GameBinding{"game-1", "build-1", true, false}) {
        execute = [this](model::UpstreamRequest request,
                         std::uint32_t) -> std::expected<UpstreamAnswer, UpstreamFailure> {
            // Counted before an answer is given, so a count of 0 proves that a refusal came
            // earlier.
            ++calls;
            path = request.path;
            // Parsed anew at each call, so a test can change answer between runs on the same Host.
            return UpstreamAnswer{200, parse(answer)};
        };
    }
    std::string run(std::string_view name, std::string_view request) {
        auto outcome = run_ratings_operation(host, name, parse(request), execute);
        // Gives the code and message without the status.
        if (!outcome) return outcome.error().code + ": " + outcome.error().message;
        return std::string(outcome->body.begin(), outcome->body.end());
    }
    SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    HostState host;
    UpstreamExecutor execute;
    std::string answer = "{}";
    std::string path;
    int calls = 0;
};

TEST(Ratings, QueuesAndRankingsAreSlugsBeforeAnyCall) {
    Host h;
    // Too long at 65 characters, empty, upper case, a double hyphen and a trailing hyphen. The
    // same text gives a different problem in the two operations.
    for (const std::string& queue :
         {std::string(65, 'q'), std::string(), std::string("Duo"), std::string("a--b"), std::string("duo-")}) {
        EXPECT_EQ(h.run("get_standing", R"({"queue":")" + queue + "\"}"),
                  "scope_mismatch: standing request is outside this host")
            << queue;
        EXPECT_EQ(h.run("get_ranking", R"({"ranking_id":")" + queue + "\"}"),
                  "invalid_ranking: ranking identifier is invalid");
    }
    // The first 13 characters are the code itself, so the message is left open.
    EXPECT_EQ(h.run("get_rating", R"({"queue":"duo","extra":1})").substr(0, 13), "invalid_shape");
    EXPECT_EQ(h.calls, 0);
    // -(2^53 - 1) is accepted as the lowest value tried; 2^53 further down is one too large. The
    // queue in this request also shows that dots, underscores and digits are allowed.
    h.answer = R"({"value":-9007199254740991,"games":0,"version":1})";
    EXPECT_EQ(h.run("get_rating", R"({"queue":"duo.ranked_2"})"),
              R"({"value":-9007199254740991,"games":0,"version":1})");
    EXPECT_EQ(h.path, "/v1/matchmaking/rating");
    h.answer = R"({"value":9007199254740992,"games":0,"version":1})";
    EXPECT_EQ(h.run("get_rating", R"({"queue":"duo"})"), "upstream_invalid: rating value was invalid");
    h.answer = R"({"value":1,"games":0,"version":1,"more":1})";
    EXPECT_EQ(h.run("get_rating", R"({"queue":"duo"})"), "upstream_invalid: rating response was invalid");
}

TEST(Ratings, StandingAnswers) {
    // Written without braces, so a case can append members. With 10 players, rank 10 passes and
    // rank 11 does not, and a rank without a percentile is refused.
    const std::string base = R"("queue":"duo","system":"elo","players":10,"value":5,"games":2)";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"{" + base + "}", true},
        {"{" + base + R"(,"percentile":0})", true},
        {"{" + base + R"(,"percentile":100,"rank":10})", true},
        {"{" + base + R"(,"percentile":100.5})", false},
        {"{" + base + R"(,"rank":1})", false},
        {"{" + base + R"(,"percentile":5,"rank":1001})", false},
        {"{" + base + R"(,"percentile":5,"rank":11})", false},
        {"{" + base + R"(,"percentile":5,"extra":1})", false},
        {R"({"queue":"solo","system":"elo","players":10,"value":5,"games":2})", false},
        {R"({"queue":"duo","system":"e lo","players":10,"value":5,"games":2})", false},
    };
    // The second argument is the queue asked for, so a well-formed answer about "solo" is refused.
    for (const auto& [answer, accepted] : cases)
        EXPECT_EQ(read_standing_answer(parse(answer), "duo").has_value(), accepted) << answer;
    auto read = read_standing_answer(parse("{" + base + R"(,"percentile":12,"rank":3})"), "duo");
    ASSERT_TRUE(read);
    // The reader writes its own member order: players follows games here, though base has it
    // before value.
    EXPECT_EQ(json::to_text(*read),
              R"({"queue":"duo","system":"elo","value":5,"games":2,"players":10,"percentile":12,"rank":3})");
}

TEST(Ratings, LeaderboardsAndRankings) {
    // games is passed as text and extra brings its own leading comma, so a case can change one
    // member of an otherwise valid entry.
    const auto entry = [](int rank, std::string_view extra = "", std::string_view games = "1") {
        return R"({"rank":)" + std::to_string(rank) + R"(,"displayName":"P","value":-1,"games":)" + std::string(games) +
               std::string(extra) + "}";
    };
    const auto board = [](const std::string& entries) {
        return R"({"queue":"duo","system":"elo","entries":[)" + entries + "]}";
    };
    std::string fifty_one;
    // Ranks run from 1 to 51 without a gap, so the refusal comes from the length of the list.
    for (int i = 1; i <= 51; ++i) fifty_one += (i > 1 ? "," : "") + entry(i);
    // Ranks must follow one another, so 1 then 3 fails. The you member may appear on one entry and
    // must be true, and an entry needs at least one game.
    const std::vector<std::pair<std::string, bool>> cases = {
        {board(""), true},
        {board(entry(1) + "," + entry(2, R"(,"you":true)")), true},
        {board(entry(1) + "," + entry(3)), false},
        {board(entry(1, R"(,"you":false)")), false},
        {board(entry(1, R"(,"you":true)") + "," + entry(2, R"(,"you":true)")), false},
        {board(entry(1, "", "0")), false},
        {board(fifty_one), false},
    };
    for (const auto& [answer, accepted] : cases)
        EXPECT_EQ(read_leaderboard_answer(parse(answer), "duo").has_value(), accepted) << answer;

    const auto ranking_board = [](std::string_view value, std::string_view games) {
        return R"({"rankingId":"s-1","entries":[{"rank":1,"displayName":"P","value":)" + std::string(value) +
               R"(,"games":)" + std::string(games) + "}]}";
    };
    const auto rating = [](int version) {
        return R"("rating":{"value":1,"games":1,"version":)" + std::to_string(version) + "}";
    };
    struct Case {
        std::string answer, view;
        bool accepted;
    };
    // Unlike the queue leaderboard, a ranking entry may have 0 games. A rating must belong to the
    // asking player. In a standing, rank and version go together: no rank with version 0, or a
    // rank with version 1, and the rank may not exceed the 5 players.
    const std::vector<Case> rankings = {
        {ranking_board("-1000000000000", "0"), "leaderboard", true},
        {ranking_board("1000000000001", "0"), "leaderboard", false},
        {ranking_board("1", "2147483648"), "leaderboard", false},
        {R"({"rankingId":"S-1","entries":[]})", "leaderboard", false},
        {R"({"rankingId":"s-1","playerId":"usr_me",)" + rating(1) + "}", "rating", true},
        {R"({"rankingId":"s-1","playerId":"usr_other",)" + rating(1) + "}", "rating", false},
        {R"({"rankingId":"s-1","players":5,)" + rating(0) + "}", "standing", true},
        {R"({"rankingId":"s-1","players":5,)" + rating(1) + "}", "standing", false},
        {R"({"rankingId":"s-1","players":5,"rank":2,)" + rating(1) + "}", "standing", true},
        {R"({"rankingId":"s-1","players":5,"rank":2,)" + rating(0) + "}", "standing", false},
        {R"({"rankingId":"s-1","players":5,"rank":6,)" + rating(1) + "}", "standing", false},
    };
    for (const auto& c : rankings)
        EXPECT_EQ(check_ranking_answer(parse(c.answer), "s-1", c.view, "usr_me"), c.accepted) << c.answer;
}

}  // namespace
}  // namespace vantor::host::core
