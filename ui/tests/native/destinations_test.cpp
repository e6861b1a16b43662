// The website destinations: each of the 32 gives its exact address to a
// recording opener; the checked values refuse with their sentences.

#include <gtest/gtest.h>

#include "json/value.h"
#include "native/destinations/destinations.h"

namespace vantor::ui {
namespace {

// The text must be readable JSON, because the result is dereferenced without a check. `null` and
// `3` meet that, so refusing them is left to open_destination.
json::Value parse(std::string_view text) { return *json::parse_content(text); }

// Folds both outcomes into one string, so a table row needs one expected text: the address the
// opener received, or `rejected ` and the error written as JSON. A plain sentence therefore
// appears in quotes and the invalid-args error as an object, which keeps the two kinds of refusal
// apart.
std::string answer(std::string_view destination, bool open_fails = false) {
    std::vector<std::string> opened;
    auto result = open_destination(parse(destination), [&](std::string_view url) -> std::expected<void, std::string> {
        // The view is copied into a string, as it need not outlive the call. The address is
        // recorded before the failure is chosen, so a failing opener has still received it.
        opened.emplace_back(url);
        if (open_fails) return std::unexpected("no handler");
        return {};
    });
    // A refusal ends here, so the count below is checked for successful opens only.
    if (!result) return "rejected " + json::to_text(result.error());
    // An EXPECT, because gtest's fatal ASSERT macros only work in functions that return void. The
    // test goes on after a failure, so the next line must still cope with an empty list.
    EXPECT_EQ(opened.size(), 1u);
    return opened.empty() ? "" : opened.front();
}

TEST(Destinations, EachVariantGivesItsAddress) {
    // A destination without values is a bare string, one with values an object with a single key.
    // The prompts are form-encoded, so `a b&c` becomes `a+b%26c`, while the mail subject has `%20`
    // for its spaces. A mod without a slug gives the list of mods, and `comments` only decides
    // whether the fragment is added.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"remix_agent":{"agent":"codex","prompt":"a b&c"}})", "codex://new?prompt=a+b%26c"},
        {R"({"remix_agent":{"agent":"claude","prompt":"x"}})", "claude://new?q=x"},
        {R"("games")", "https://vantor.games/games"},
        {R"("account")", "https://vantor.games/you"},
        {R"("support")", "https://vantor.games/support"},
        {R"("account_deletion")", "https://vantor.games/account/delete"},
        {R"("learn_sparks")", "https://vantor.games/learn/sparks"},
        {R"("privacy")", "https://vantor.games/privacy"},
        {R"("terms")", "https://vantor.games/terms"},
        {R"("refunds")", "https://vantor.games/refunds"},
        {R"("parents_guide")", "https://vantor.games/parents-guide"},
        {R"("community_standards")", "https://vantor.games/community-standards"},
        {R"("password_reset")", "https://create.vantor.games/auth/forgot-password"},
        {R"("connected_apps")", "https://vantor.games/settings#connected-apps"},
        {R"("mods_notice")", "https://vantor.games/mods-notice"},
        {R"("download")", "https://vantor.games/download"},
        {R"("jam_rules")", "https://vantor.games/events"},
        {R"({"jam":{"slug":"spring-jam-2"}})", "https://vantor.games/jams/spring-jam-2"},
        {R"({"mod":{}})", "https://vantor.games/mods"},
        {R"({"mod":{"slug":"better-maps"}})", "https://vantor.games/mods/better-maps"},
        {R"({"game":{"gameId":"star-race","comments":false}})", "https://vantor.games/games/star-race"},
        {R"({"game":{"gameId":"star-race","comments":true}})", "https://vantor.games/games/star-race#comments-title"},
        {R"("developers")", "https://vantor.games/developers"},
        {R"({"brandFile":{"path":"banners/hero.png"}})", "https://vantor.games/brand/banners/hero.png"},
        {R"({"brandFile":{"path":"logo.svg"}})", "https://vantor.games/brand/logo.svg"},
        {R"("geist")", "https://vercel.com/font"},
        {R"("engine_brand")", "https://create.vantor.games/brand"},
        {R"("brand_kit")", "https://vantor.games/brand/vantor-games-brand-kit.zip"},
        {R"("share_image")", "https://vantor.games/brand/share-images/vantor-games-og.jpg"},
        {R"("press_email")", "mailto:press@vantor.games"},
        {R"("data_request")", "mailto:support@vantor.games?subject=Data%20download%20request"},
        {R"("vantor_engine")", "https://create.vantor.games"},
        {R"("inventory")", "https://vantor.games/inventory"},
        {R"("build")", "https://vantor.games/build"},
        {R"("ai_notice")", "https://vantor.games/ai-notice"},
        {R"({"engineCreate":{"prompt":"a racing game"}})", "https://create.vantor.games/create?prompt=a+racing+game"},
    };
    // The destination is printed on failure, since the addresses alone do not say which row was
    // wrong.
    for (const auto& [destination, url] : cases) EXPECT_EQ(answer(destination), url) << destination;
}

TEST(Destinations, CheckedValuesRefuseWithTheirSentences) {
    // The longest prompt accepted: these 32768 characters open at the end of this test, and the
    // row that puts one more `p` behind them is refused.
    const std::string remix_limit(32768, 'p');
    // Strings rather than views, because some rows are concatenated at run time and a view of such
    // a temporary would dangle. These destinations have the right shape and fail on a value alone,
    // so each is refused with a sentence of its own kind. The brand file rows vary one thing at a
    // time: the case of the extension, the folder, a second folder level, a second dot and an
    // extension that is not accepted.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"jam":{"slug":")" + std::string(65, 'a') + R"("}})", R"(rejected "This jam page isn’t available")"},
        {R"({"jam":{"slug":""}})", R"(rejected "This jam page isn’t available")"},
        {R"({"jam":{"slug":"spring_jam"}})", R"(rejected "This jam page isn’t available")"},
        {R"({"mod":{"slug":"Big"}})", R"(rejected "This mod page isn’t available")"},
        {R"({"game":{"gameId":")" + std::string(129, 'g') + R"(","comments":false}})",
         R"(rejected "This game page isn’t available")"},
        {R"({"brandFile":{"path":"banners/hero.PNG"}})", R"(rejected "This file isn’t in the brand kit")"},
        {R"({"brandFile":{"path":"other/hero.png"}})", R"(rejected "This file isn’t in the brand kit")"},
        {R"({"brandFile":{"path":"banners/a/b.png"}})", R"(rejected "This file isn’t in the brand kit")"},
        {R"({"brandFile":{"path":"banners/hero.tar.png"}})", R"(rejected "This file isn’t in the brand kit")"},
        {R"({"brandFile":{"path":"hero.jpeg"}})", R"(rejected "This file isn’t in the brand kit")"},
        {R"({"engineCreate":{"prompt":"bell\u0007"}})", R"(rejected "This idea can’t be opened in Vantor Engine")"},
        {R"({"remix_agent":{"agent":"codex","prompt":""}})", R"(rejected "Invalid remix prompt")"},
        {R"({"remix_agent":{"agent":"codex","prompt":")" + remix_limit + R"(p"}})",
         R"(rejected "Invalid remix prompt")"},
        {R"({"remix_agent":{"agent":"other","prompt":"x"}})", R"(rejected "Unknown remix app")"},
    };
    for (const auto& [destination, expected] : cases) EXPECT_EQ(answer(destination), expected) << destination;
    // Exactly at the limit the prompt passes. The letter `p` needs no escaping, so the address is
    // the prefix followed by the same 32768 characters.
    EXPECT_EQ(answer(R"({"remix_agent":{"agent":"codex","prompt":")" + remix_limit + R"("}})"),
              "codex://new?prompt=" + remix_limit);
    // The destination is good and the opener fails. Its own text, `no handler`, is replaced by a
    // fixed sentence.
    EXPECT_EQ(answer(R"("games")", true), R"(rejected "Could not open your browser")");
}

TEST(Destinations, UnreadableDestinationsGiveTheInvalidArgsObject) {
    // Here the shape is wrong, not a value: a name in the wrong case, a number, an array, a
    // missing slug, two keys, a missing `comments`, and null. Compare `{"jam":{}}`, which is
    // unreadable, with the empty slug above, which reads and then gets the jam sentence.
    for (std::string_view destination : {R"("Games")", "3", R"(["games"])", R"({"jam":{}})", R"({"games":{},"x":{}})",
                                         R"({"game":{"gameId":"a"}})", "null"}) {
        const auto result = answer(destination);
        // Only the beginning is compared, so the detail after `destination: ` may differ from row
        // to row. The order of the members in the written object does count.
        EXPECT_TRUE(result.starts_with(
            R"(rejected {"code":"invalid_args","message":"This page isn’t available","reason":"destination: )"))
            << destination << " " << result;
    }
}

TEST(Destinations, GameLinks) {
    // Comparing the result directly with the address also requires that it holds a value, as an
    // error never equals one.
    EXPECT_EQ(game_link_url("star-race"), "https://vantor.games/games/star-race");
    // The same 129 characters and the same sentence as for the game destination. Reading error()
    // is valid only on a refusal.
    EXPECT_EQ(game_link_url(std::string(129, 'g')).error(), "This game page isn’t available");
    EXPECT_EQ(game_link_url("").error(), "This game page isn’t available");
}

}  // namespace
}  // namespace vantor::ui
