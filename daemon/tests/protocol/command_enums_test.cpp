/*
 * Pins how the enumerations used in commands are read from JSON and written back. A shared helper
 * checks each table of names against the numeric values in both directions, and the tests after it
 * cover exact matching, the object spelling of a variant and the error texts. The same enumeration
 * is read under two rules: on its own it takes only null under the variant's key, while inside an
 * action it also takes an empty object.
 */
#include "protocol/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::protocol {
namespace {

using namespace testing;
// The enumerations and records of several features, by their own names.
using auth::SignInProvider;
using board::BoardAction;
using board::BoardList;
using catalog::CommentSort;
using catalog::Shelf;
using discovery::DiscoveryAction;
using discovery::FeedbackAction;
using ideas::IdeaSort;
using ideas::IdeasQuery;
using ideas::IdeaStatus;
using library::DownloadAction;
using library::UpdateMode;
using mods::Prerequisite;
using store_events::Event;
using store_events::EventAction;
using store_events::Surface;

// Every name reads as its position and is written back as itself.
template <typename E>
void expect_names(const std::vector<std::string_view>& names) {
    // Has to pass before the loop, which turns positions into values of `E` and relies on the
    // table having this length and order. On failure only the helper returns, so the test still
    // checks the other enumerations.
    ASSERT_EQ(json_enum(json::Tag<E>{}).names, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string quoted = "\"" + std::string(names[i]) + "\"";
        auto read = json::read_text<E>(quoted, kRequest);
        // Guards the dereference below, since a failed read holds no value.
        ASSERT_TRUE(read.has_value()) << quoted;
        EXPECT_EQ(static_cast<std::size_t>(*read), i) << quoted;
        // Writes from the position itself, so a reader and a writer that are wrong in the same way
        // cannot hide each other.
        EXPECT_EQ(json::to_json(static_cast<E>(i)), quoted);
    }
}

TEST(CommandEnums, NamesInDeclarationOrder) {
    // Each list is in the order of the enumerators, counted from zero: `google` must be 1, and
    // `under_ten` must be 2.
    expect_names<SignInProvider>({"apple", "google"});
    expect_names<Shelf>({"in_development", "discounted", "under_ten"});
    expect_names<CommentSort>({"new", "top"});
    expect_names<DownloadAction>(
        {"pause", "resume", "retry", "cancel", "repair", "play", "stop", "update", "uninstall", "prioritize"});
    expect_names<EventAction>(
        {"impression", "open", "view", "play", "download", "install", "save", "hide", "not_interested"});
    expect_names<Surface>(
        {"front_page", "discovery", "browse", "search", "tag", "library", "game_shelf", "creator", "social", "direct"});
    expect_names<IdeaStatus>({"open", "being_made", "made"});
    expect_names<IdeaSort>({"top", "new"});
    expect_names<UpdateMode>({"automatic", "on_play"});
    expect_names<BoardList>({"likes", "claims"});
    expect_names<FeedbackAction>({"impression", "open", "skip", "not_interested"});
    expect_names<Prerequisite>({"tf2", "source_sdk"});
}

// A shared name does not mean a shared number. `top` comes second in one enumeration and first in
// the other, so values may be exchanged by name but not by cast.
TEST(CommandEnums, SortOrdersShareNamesNotPositions) {
    EXPECT_EQ(json::read_text<CommentSort>(R"("top")", kRequest).value(), CommentSort::top);
    EXPECT_EQ(static_cast<int>(CommentSort::top), 1);
    EXPECT_EQ(json::read_text<IdeaSort>(R"("top")", kRequest).value(), IdeaSort::top);
    EXPECT_EQ(static_cast<int>(IdeaSort::top), 0);
    EXPECT_EQ(json::read_text<IdeaSort>(R"("new")", kRequest).value(), IdeaSort::new_);
    // A different case or a space on either side makes the name unknown; nothing is trimmed or
    // folded.
    for (std::string_view text : {R"("Top")", R"(" top")", R"("top ")", R"("TOP")"}) {
        // The prefix `unknown variant ` is 16 characters long with its space. What follows depends
        // on the text and the enumeration, so it is left out of the comparison.
        EXPECT_EQ(outcome<CommentSort>(text).substr(0, 16), "unknown variant ") << text;
        EXPECT_EQ(outcome<IdeaSort>(text).substr(0, 16), "unknown variant ") << text;
    }
}

// Read straight from the request text: only null may stand under the name.
TEST(CommandEnums, DirectFormRefusesAnEmptyObject) {
    // The first four texts are the accepted spellings, including an escaped letter and spaces
    // inside the object. The others fail at different points: the content under the key, the
    // number of keys, a cut-off object, the name, and last the JSON type itself. Note that the
    // empty string is an unknown name and not a type error.
    expect_outcomes<DownloadAction>({
        {R"("prioritize")", "ok"},
        {R"("p\u0061use")", "ok"},
        {R"({"stop":null})", "ok"},
        {R"( { "stop" : null } )", "ok"},
        {R"({"stop":{}})", "invalid type: map, expected unit"},
        {R"({"pause":1})", "invalid type: integer `1`, expected unit"},
        {R"({"pause":null,"stop":null})", "invalid value: map, expected map with a single key"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"pause":null)", "EOF while parsing an object"},
        {R"("Pause")",
         "unknown variant `Pause`, expected one of `pause`, `resume`, `retry`, `cancel`, `repair`, "
         "`play`, `stop`, `update`, `uninstall`, `prioritize`"},
        {R"("")",
         "unknown variant ``, expected one of `pause`, `resume`, `retry`, `cancel`, `repair`, `play`, "
         "`stop`, `update`, `uninstall`, `prioritize`"},
        {R"(0)", "invalid type: integer `0`, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
        {R"(["pause"])", "invalid type: sequence, expected string or map"},
        {R"(true)", "invalid type: boolean `true`, expected string or map"},
    });
    // Shows which variant was read, as the outcome `ok` does not tell.
    EXPECT_EQ(json::read_text<DownloadAction>(R"({"stop":null})", kRequest).value(), DownloadAction::stop);
    expect_outcomes<SignInProvider>({
        {R"("google")", "ok"},
        {R"({"google":null})", "ok"},
        {R"({"google":{}})", "invalid type: map, expected unit"},
        {R"("Google")", "unknown variant `Google`, expected `apple` or `google`"},
    });
    // An empty object is refused here under both names; the next test accepts it for the idea sort
    // inside a query.
    for (std::string_view text : {R"({"new":{}})", R"({"top":{}})"}) {
        EXPECT_EQ(outcome<CommentSort>(text), "invalid type: map, expected unit");
    }
    EXPECT_EQ(outcome<Shelf>(R"({"discounted":{}})"), "invalid type: map, expected unit");
    EXPECT_EQ(outcome<EventAction>(R"({"open":{}})"), "invalid type: map, expected unit");
    EXPECT_EQ(outcome<Surface>(R"({"front_page":{}})"), "invalid type: map, expected unit");
    // Differs from the refusal above only in the null, so it is the content and not the key that
    // was rejected there.
    EXPECT_EQ(outcome<Surface>(R"({"front_page":null})"), "ok");
    // Depth: the object form counts one level against the reader's budget.
    EXPECT_EQ(json::read_text<DownloadAction>(R"({"stop":null})", {.dialect = &json::kRequestDialect, .depth = 1})
                  .error()
                  .message,
              "recursion limit exceeded");
}

// Held inside an action: an empty object reads like null.
TEST(CommandEnums, HeldFormTakesAnEmptyObject) {
    using ideas::List;
    // The empty object is the single addition to what the direct form takes. `{"a":null}` under
    // the name is refused because it has a member, and `[]` because it is a sequence. Numbers are
    // no substitute for names: 0 and 1 are refused even though both are positions in the
    // enumeration.
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {R"({"kind":"list","sort":{"new":null}})", "ok"},
        {R"({"kind":"list","sort":{"new":{}}})", "ok"},
        {R"({"kind":"list","sort":{"new":[]}})", "invalid type: sequence, expected unit"},
        {R"({"kind":"list","sort":{"new":{"a":null}}})", "invalid type: map, expected unit"},
        {R"({"kind":"list","sort":{"new":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"kind":"list","sort":{}})", "invalid value: map, expected map with a single key"},
        {R"({"kind":"list","sort":{"new":null,"top":null}})", "invalid value: map, expected map with a single key"},
        {R"({"kind":"list","sort":0})", "invalid type: integer `0`, expected string or map"},
        {R"({"kind":"list","sort":1})", "invalid type: integer `1`, expected string or map"},
        {R"({"kind":"list","sort":null})", "invalid type: null, expected string or map"},
        {R"({"kind":"list","sort":"New"})", "unknown variant `New`, expected `top` or `new`"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome<IdeasQuery>(text), expected) << text;
    // Compares the whole query: the sort comes from the key, and the two members left out of the
    // text are unset.
    EXPECT_EQ(json::read_text<IdeasQuery>(R"({"kind":"list","sort":{"new":{}}})", kRequest).value(),
              (IdeasQuery{List{IdeaSort::new_, std::nullopt, std::nullopt}}));
}

TEST(CommandEnums, FeedbackActionIsWrittenAsItsName) {
    // The writer gives a bare quoted name, the shorter of the two spellings the reader accepts.
    EXPECT_EQ(json::to_json(FeedbackAction::not_interested), R"("not_interested")");
    EXPECT_EQ(json::to_json(FeedbackAction::impression), R"("impression")");
}

}  // namespace
}  // namespace vantor::protocol
