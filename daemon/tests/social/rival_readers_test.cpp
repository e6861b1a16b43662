#include "social/rival_readers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "social/ids.h"

namespace vantor::social {
namespace {

json::Value tree(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return std::move(*value);
}

TEST(RivalReaders, ARivalAndItsGame) {
    auto plain = presentation::read_rival(tree(R"({"playerId":"p1","handle":"one_1"})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->player.display_name, "one_1");
    EXPECT_FALSE(plain->game);

    const std::string long_title(130, 'T');
    auto with_game = presentation::read_rival(tree(R"({"playerId":"p1","displayName":"One","gameId":"game:alpha-1",
        "gameTitle":")" + long_title + R"(","updatedAt":"2026-01-02T03:04:05Z"})"));
    ASSERT_TRUE(with_game && with_game->game);
    EXPECT_EQ(with_game->game->id, "game:alpha-1");
    EXPECT_EQ(with_game->game->title, std::string(120, 'T'));
    EXPECT_EQ(with_game->updated_at, "2026-01-02T03:04:05Z");

    // A game id that breaks the rule leaves the rival without a game; a
    // title alone is no game.
    for (const char* text : {R"({"playerId":"p1","displayName":"One","gameId":"-alpha","gameTitle":"A"})",
                             R"({"playerId":"p1","displayName":"One","gameTitle":"A","updatedAt":"yesterday"})"}) {
        auto rival = presentation::read_rival(tree(text));
        ASSERT_TRUE(rival) << text;
        EXPECT_FALSE(rival->game) << text;
        EXPECT_FALSE(rival->updated_at) << text;
    }
    for (const char* text :
         {R"({"displayName":"One"})", R"({"playerId":"a/b","displayName":"One"})", R"({"playerId":"p1"})", R"(["p1"])"})
        EXPECT_FALSE(presentation::read_rival(tree(text))) << text;
}

TEST(RivalReaders, GameIds) {
    const std::pair<std::string, bool> cases[] = {
        {"game:alpha-1", true},
        {"A", true},
        {"9.x_y", true},
        {std::string(128, 'g'), true},
        {std::string(129, 'g'), false},
        {"", false},
        {"-a", false},
        {"_a", false},
        {"a b", false},
        {"a/b", false},
        {"é", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(presentation::is_game_id(text), valid) << text;
}

TEST(RivalReaders, StandingsKeepTheRatingsText) {
    auto standing = presentation::read_standing(tree(R"({"rating":1520.75,"games":0,"position":1,"players":1})"));
    ASSERT_TRUE(standing);
    EXPECT_EQ(standing->rating.text(), "1520.75");
    EXPECT_EQ(json::to_json(*standing), R"({"rating":1520.75,"games":0,"position":1,"players":1})");
    EXPECT_EQ(
        presentation::read_standing(tree(R"({"rating":-1.5e3,"games":2,"position":3,"players":4})"))->rating.text(),
        "-1.5e3");
    for (const char* text :
         {R"({"rating":"1520","games":1,"position":1,"players":1})",
          R"({"rating":1,"games":-1,"position":1,"players":1})", R"({"rating":1,"games":1,"position":0,"players":1})",
          R"({"rating":1,"games":1,"position":1,"players":0})", R"({"rating":1,"games":1.5,"position":1,"players":1})",
          R"({"rating":1,"games":1,"position":1})"})
        EXPECT_FALSE(presentation::read_standing(tree(text))) << text;

    // A ranking needs one standing that reads.
    auto one = presentation::read_ranking_comparison(tree(R"({"rankingId":" elo ",
        "you":{"rating":1,"games":1,"position":0,"players":1},"rival":{"rating":2,"games":1,"position":1,"players":1}})"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->ranking_id, "elo");
    EXPECT_FALSE(one->you);
    EXPECT_TRUE(one->rival);
    EXPECT_FALSE(presentation::read_ranking_comparison(
        tree(R"({"rankingId":"elo","you":{"rating":1,"games":1,"position":0,"players":1}})")));
    EXPECT_FALSE(
        presentation::read_ranking_comparison(tree(R"({"you":{"rating":1,"games":1,"position":1,"players":1}})")));
}

TEST(RivalReaders, AComparison) {
    auto comparison = presentation::read_rival_comparison(tree(R"({
        "rival":{"playerId":"p8","displayName":"Alpha"},"since":"2026-01-01T00:00:00Z",
        "passportStamps":{"you":3,"rival":5},
        "games":[
          {"gameId":"g1","title":"One","slug":"one-1","you":{"playtimeSeconds":999999999999,"lastPlayedAt":"2026-01-01T00:00:00Z"},
           "rival":{"playtimeSeconds":-4},"rankings":[{"rankingId":"x"},{"rankingId":"y","you":{"rating":0,"games":0,"position":1,"players":1}}]},
          {"gameId":"g2","title":"Two","slug":"Two","rankings":{}},
          {"gameId":"g3"},
          {"title":"Four"},
          7]})"));
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->rival.player.id, "p8");
    EXPECT_EQ(comparison->since, "2026-01-01T00:00:00Z");
    EXPECT_EQ(comparison->passport_stamps, (Stamps{3, 5}));
    ASSERT_EQ(comparison->games.size(), 2u);
    const auto& first = comparison->games[0];
    EXPECT_EQ(first.slug, "one-1");
    EXPECT_EQ(first.you.playtime_seconds, 315'360'000u);  // ten years at most
    EXPECT_EQ(first.rival.playtime_seconds, 0u);
    EXPECT_FALSE(first.rival.last_played_at);
    ASSERT_EQ(first.rankings.size(), 1u);
    EXPECT_EQ(first.rankings[0].ranking_id, "y");
    EXPECT_FALSE(comparison->games[1].slug);  // upper case is no slug
    EXPECT_TRUE(comparison->games[1].rankings.empty());

    auto no_stamps = presentation::read_rival_comparison(
        tree(R"({"rival":{"playerId":"p8","displayName":"A"},"games":[],"passportStamps":{"you":3,"rival":"5"}})"));
    ASSERT_TRUE(no_stamps);
    EXPECT_FALSE(no_stamps->passport_stamps);
    for (const char* text : {R"({"rival":{"playerId":"p8","displayName":"A"}})",
                             R"({"rival":{"playerId":"p8","displayName":"A"},"games":{}})",
                             R"({"rival":{"displayName":"A"},"games":[]})", R"({"games":[]})", "[]"})
        EXPECT_FALSE(presentation::read_rival_comparison(tree(text))) << text;
}

Rival named(std::string id, std::string name, std::optional<std::string> updated = std::nullopt) {
    return Rival{.player = {.id = std::move(id), .display_name = std::move(name), .handle = std::nullopt},
                 .game = std::nullopt,
                 .updated_at = std::move(updated)};
}

std::vector<std::string> ids(const std::vector<Rival>& list) {
    std::vector<std::string> out;
    for (const auto& rival : list) out.push_back(rival.player.id);
    return out;
}

TEST(RivalReaders, Orders) {
    std::vector<Rival> rivals{named("p2", "beta"), named("p3", "Alpha"), named("p1", "alpha")};
    rivals::sort_rivals(rivals);
    EXPECT_EQ(ids(rivals), (std::vector<std::string>{"p1", "p3", "p2"}));

    std::vector<Rival> requests{named("p4", "D"), named("p2", "B", "2026-01-01T00:00:00Z"), named("p3", "C"),
                                named("p1", "A", "2026-02-01T00:00:00Z"), named("p0", "Z", "2026-01-01T00:00:00Z")};
    rivals::sort_rival_requests(requests);
    EXPECT_EQ(ids(requests), (std::vector<std::string>{"p1", "p0", "p2", "p3", "p4"}));
}

TEST(RivalReaders, OptionalIds) {
    EXPECT_EQ(wire::validate_optional_id(std::nullopt).value(), std::nullopt);
    EXPECT_EQ(wire::validate_optional_id("p1").value(), "p1");
    EXPECT_EQ(wire::validate_optional_id("a:b").error(), Problem::invalid_request);
    EXPECT_EQ(wire::validate_optional_id("").error(), Problem::invalid_request);
}

}  // namespace
}  // namespace vantor::social
