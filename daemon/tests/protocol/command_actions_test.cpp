/*
 * Pins the JSON form of the commands' enumerations and of the action records that clients send.
 * The enumeration tests go both ways, from name to value and back, and cover the two spellings a
 * variant may have: a string, or an object with one key. They also show that an empty object under
 * that key is refused when the enumeration is read on its own and taken when it sits inside an
 * action. The action tests only write: each builds a record and compares the complete text, so
 * member order, key spelling and explicit nulls all count.
 */
#include "protocol/command.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::protocol {
namespace {

using namespace testing;
// The enumerations and records of several features, by their own names.
using auth::SignInProvider;
using catalog::CommentSort;
using catalog::Shelf;
using game_page::DiscoveryAction;
using game_page::FeedbackAction;
using idea::BoardAction;
using idea::BoardList;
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
    // The whole table is compared first, so a missing, extra or moved name stops here before the
    // loop casts positions to `E`. A failed ASSERT leaves only this helper; the calling test goes
    // on to its next enumeration.
    ASSERT_EQ(json_enum(json::Tag<E>{}).names, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string quoted = "\"" + std::string(names[i]) + "\"";
        auto read = json::read_text<E>(quoted, kRequest);
        ASSERT_TRUE(read.has_value()) << quoted;
        // The position in `names` has to equal the numeric value, so the enumerators must run from
        // zero without gaps.
        EXPECT_EQ(static_cast<std::size_t>(*read), i) << quoted;
        // The way back starts from the number and not from the value just read, which checks the
        // writer on its own.
        EXPECT_EQ(json::to_json(static_cast<E>(i)), quoted);
    }
}

TEST(CommandEnums, NamesInDeclarationOrder) {
    // The lists repeat the declaration order. A name inserted in the middle shifts the ones after
    // it, and its place here has to follow the enumeration.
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

// Two enumerations may use the same names in a different order: `top` is 1 among the comment sorts
// and 0 among the idea sorts. A number from one must therefore not be cast to the other.
TEST(CommandEnums, SortOrdersShareNamesNotPositions) {
    EXPECT_EQ(json::read_text<CommentSort>(R"("top")", kRequest).value(), CommentSort::top);
    EXPECT_EQ(static_cast<int>(CommentSort::top), 1);
    EXPECT_EQ(json::read_text<IdeaSort>(R"("top")", kRequest).value(), IdeaSort::top);
    EXPECT_EQ(static_cast<int>(IdeaSort::top), 0);
    // `new` is a C++ keyword, so the enumerator is `new_` while the JSON name stays `new`.
    EXPECT_EQ(json::read_text<IdeaSort>(R"("new")", kRequest).value(), IdeaSort::new_);
    // Names match exactly: neither case nor surrounding spaces are forgiven.
    for (std::string_view text : {R"("Top")", R"(" top")", R"("top ")", R"("TOP")"}) {
        // Only the first 16 characters, the length of `unknown variant ` with its final space, are
        // compared, because the rest of the message names the text and the variants.
        EXPECT_EQ(outcome<CommentSort>(text).substr(0, 16), "unknown variant ") << text;
        EXPECT_EQ(outcome<IdeaSort>(text).substr(0, 16), "unknown variant ") << text;
    }
}

// Read straight from the request text: only null may stand under the name.
TEST(CommandEnums, DirectFormRefusesAnEmptyObject) {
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
    // `ok` only says that the text was read; this checks that the object form picks the variant
    // named by its key.
    EXPECT_EQ(json::read_text<DownloadAction>(R"({"stop":null})", kRequest).value(), DownloadAction::stop);
    // With two variants the message joins them with `or`; the ten download actions above are
    // listed after `one of`.
    expect_outcomes<SignInProvider>({
        {R"("google")", "ok"},
        {R"({"google":null})", "ok"},
        {R"({"google":{}})", "invalid type: map, expected unit"},
        {R"("Google")", "unknown variant `Google`, expected `apple` or `google`"},
    });
    for (std::string_view text : {R"({"new":{}})", R"({"top":{}})"}) {
        EXPECT_EQ(outcome<CommentSort>(text), "invalid type: map, expected unit");
    }
    // The same refusal holds for the other enumerations, and the last pair shows that null under
    // the same key is accepted.
    EXPECT_EQ(outcome<Shelf>(R"({"discounted":{}})"), "invalid type: map, expected unit");
    EXPECT_EQ(outcome<EventAction>(R"({"open":{}})"), "invalid type: map, expected unit");
    EXPECT_EQ(outcome<Surface>(R"({"front_page":{}})"), "invalid type: map, expected unit");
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
    // Here the enumeration is the `sort` member of a list query. Null and `{}` both count as no
    // content, but the leniency ends there: an empty array, a number, or an object with any
    // member, even a null one, is refused. The outer object still needs exactly one key.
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
    // The empty object selects `new` just as null would, and the absent status and cursor are read
    // as nullopt.
    EXPECT_EQ(json::read_text<IdeasQuery>(R"({"kind":"list","sort":{"new":{}}})", kRequest).value(),
              (IdeasQuery{List{IdeaSort::new_, std::nullopt, std::nullopt}}));
}

TEST(CommandEnums, FeedbackActionIsWrittenAsItsName) {
    // Writing uses the plain string, although reading also takes the object form.
    EXPECT_EQ(json::to_json(FeedbackAction::not_interested), R"("not_interested")");
    EXPECT_EQ(json::to_json(FeedbackAction::impression), R"("impression")");
}

TEST(FeatureActions, ClientsWriteKindFirstAndEveryField) {
    // The records are filled by position, so the arguments follow the order of the members in the
    // expected text. An alternative without members writes its kind and nothing else.
    expect_written(mods::Action{mods::Status{}}, R"({"kind":"status"})");
    expect_written(mods::Action{mods::Check{}}, R"({"kind":"check"})");
    expect_written(mods::Action{mods::Install{}}, R"({"kind":"install"})");
    expect_written(mods::Action{mods::Play{}}, R"({"kind":"play"})");
    expect_written(mods::Action{mods::Remove{}}, R"({"kind":"remove"})");
    // An enumeration inside an action is written as its name, never as its number.
    expect_written(mods::Action{mods::InstallPrerequisite{Prerequisite::source_sdk}},
                   R"({"kind":"install_prerequisite","game":"source_sdk"})");

    expect_written(onboarding::Action{onboarding::Read{}}, R"({"kind":"read"})");
    expect_written(onboarding::Action{onboarding::SaveBirthday{"2000-01-01"}},
                   R"({"kind":"save_birthday","birthday":"2000-01-01"})");
    // Keys are camelCase while kinds are snake_case, as in `setup_profile` beside `displayName`.
    expect_written(onboarding::Action{onboarding::SetupProfile{"h", "D", 1}},
                   R"({"kind":"setup_profile","handle":"h","displayName":"D","expectedVersion":1})");
    expect_written(onboarding::Action{onboarding::UpdateProfile{"D", 2}},
                   R"({"kind":"update_profile","displayName":"D","expectedVersion":2})");

    // The same text as the onboarding read above: a kind is unique only within its own action
    // type, so the text alone does not tell which feature it belongs to.
    expect_written(game_purchase::Action{game_purchase::Read{}}, R"({"kind":"read"})");
    expect_written(game_purchase::Action{game_purchase::Buy{}}, R"({"kind":"buy"})");
    expect_written(game_purchase::Action{game_purchase::Resume{}}, R"({"kind":"resume"})");

    // An unset optional member is written as null and not left out. The next case sets both, which
    // shows that the key order stays the same.
    expect_written(IdeasQuery{ideas::List{IdeaSort::top, std::nullopt, std::nullopt}},
                   R"({"kind":"list","sort":"top","status":null,"cursor":null})");
    expect_written(IdeasQuery{ideas::List{IdeaSort::new_, IdeaStatus::made, "c"}},
                   R"({"kind":"list","sort":"new","status":"made","cursor":"c"})");
    expect_written(IdeasQuery{ideas::One{"i"}}, R"({"kind":"one","id":"i"})");

    expect_written(idea::Action{idea::Read{}}, R"({"kind":"read"})");
    // False is written out like any other value; it is not dropped as a default.
    expect_written(idea::Action{idea::Like{false}}, R"({"kind":"like","liked":false})");
    expect_written(idea::Action{idea::Comment{"b", "k"}}, R"({"kind":"comment","body":"b","key":"k"})");
    expect_written(idea::Action{idea::DeleteComment{"c"}}, R"({"kind":"delete_comment","commentId":"c"})");
    // The game is optional in a claim, so it is checked both unset, written as null, and set.
    expect_written(idea::Action{idea::Claim{std::nullopt}}, R"({"kind":"claim","gameId":null})");
    expect_written(idea::Action{idea::Claim{"g"}}, R"({"kind":"claim","gameId":"g"})");
    expect_written(idea::Action{idea::Release{"c"}}, R"({"kind":"release","claimId":"c"})");
    // Both members are strings, so swapping them would still compile; the distinct values `c` and
    // `g` make a swap show up in the text.
    expect_written(idea::Action{idea::Link{"c", "g"}}, R"({"kind":"link","claimId":"c","gameId":"g"})");
    // An unset body stays visible as null between the title and the expected revision.
    expect_written(idea::Action{idea::Edit{"t", std::nullopt, 9, "k"}},
                   R"({"kind":"edit","title":"t","body":null,"expectedRevision":9,"key":"k"})");
    expect_written(idea::Action{idea::Delete{"k"}}, R"({"kind":"delete","key":"k"})");

    // Lists become arrays in their given order, and a single tag is still an array.
    expect_written(BoardAction{idea::Post{"t", "b", {"x"}, {"i1", "i2"}, "k"}},
                   R"({"kind":"post","title":"t","body":"b","tags":["x"],"imageIds":["i1","i2"],"key":"k"})");
    // The data is written as the text it was given, with its `==` ending intact.
    expect_written(BoardAction{idea::Image{"image/webp", "AA=="}},
                   R"({"kind":"image","contentType":"image/webp","data":"AA=="})");
    expect_written(BoardAction{idea::Mine{BoardList::likes, std::nullopt}},
                   R"({"kind":"mine","list":"likes","cursor":null})");
    expect_written(BoardAction{idea::Candidates{"i"}}, R"({"kind":"candidates","ideaId":"i"})");

    // Confirming carries the prompt's version as well as its id; the three actions after it carry
    // the id alone.
    expect_written(game_checkout::Action{game_checkout::Confirm{"p", 1}},
                   R"({"kind":"confirm","promptId":"p","version":1})");
    expect_written(game_checkout::Action{game_checkout::Cancel{"p"}}, R"({"kind":"cancel","promptId":"p"})");
    expect_written(game_checkout::Action{game_checkout::Check{"p"}}, R"({"kind":"check","promptId":"p"})");
    expect_written(game_checkout::Action{game_checkout::Dismiss{"p"}}, R"({"kind":"dismiss","promptId":"p"})");
}

// The action counts against the request's nesting budget, ignored members included.
TEST(StoreActions, ClientsWriteKindFirstAndEveryField) {
    expect_written(item_purchase::Action{item_purchase::Read{}}, R"({"kind":"read"})");
    // The expected price may be unset, which is written as null; the next case gives 40, written
    // as a bare number.
    expect_written(item_purchase::Action{item_purchase::Review{"g", "o", std::nullopt}},
                   R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":null})");
    expect_written(item_purchase::Action{item_purchase::Review{"g", "o", 40}},
                   R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":40})");
    expect_written(item_purchase::Action{item_purchase::ReviewBundle{"g", "k", "v", 40}},
                   R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v","expectedSparks":40})");
    // 18446744073709551615 is the largest unsigned 64-bit value. It has to come out with all its
    // digits, which a detour through a double would not keep.
    expect_written(item_purchase::Action{item_purchase::Accept{"r", 18446744073709551615u}},
                   R"({"kind":"accept","requestId":"r","version":18446744073709551615})");
    expect_written(item_purchase::Action{item_purchase::Decline{"r"}}, R"({"kind":"decline","requestId":"r"})");
    // A quote and a line break inside a value are escaped on writing, so the id cannot end its
    // string early.
    expect_written(item_purchase::Action{item_purchase::Finish{"\"r\"\n"}},
                   R"({"kind":"finish","requestId":"\"r\"\n"})");

    expect_written(sparks::Action{sparks::Read{}}, R"({"kind":"read"})");
    expect_written(sparks::Action{sparks::Buy{"p"}}, R"({"kind":"buy","packId":"p"})");
    expect_written(sparks::Action{sparks::Resume{}}, R"({"kind":"resume"})");
    expect_written(sparks::Action{sparks::Cancel{}}, R"({"kind":"cancel"})");
    expect_written(sparks::Action{sparks::Finish{}}, R"({"kind":"finish"})");

    expect_written(settings::Action{settings::Preferences{}}, R"({"kind":"preferences"})");
    // Language and region are both strings filled by position, so the differing values `en` and
    // `eu` would reveal a swap.
    expect_written(settings::Action{settings::SavePreferences{"en", "eu", 3}},
                   R"({"kind":"save_preferences","language":"en","contentRegion":"eu","expectedVersion":3})");
    expect_written(settings::Action{settings::IdeaEmail{}}, R"({"kind":"idea_email"})");
    expect_written(settings::Action{settings::SetIdeaEmail{true, "k"}},
                   R"({"kind":"set_idea_email","enabled":true,"key":"k"})");

    // These alternatives live in a nested `action` namespace, as the purchase ones further down
    // do; that makes no difference to the JSON.
    expect_written(assistant::Action{assistant::action::Status{}}, R"({"kind":"status"})");
    expect_written(assistant::Action{assistant::action::Thread{"t"}}, R"({"kind":"thread","threadId":"t"})");
    expect_written(assistant::Action{assistant::action::ClearHistory{"k"}}, R"({"kind":"clear_history","key":"k"})");

    expect_written(game_page::Action{game_page::Read{}}, R"({"kind":"read"})");
    // One boolean is checked as false and the next as true, under the different keys `saved` and
    // `liked`.
    expect_written(game_page::Action{game_page::Save{false}}, R"({"kind":"save","saved":false})");
    expect_written(game_page::Action{game_page::Like{true}}, R"({"kind":"like","liked":true})");
    expect_written(game_page::Action{game_page::Comment{"b", "k"}}, R"({"kind":"comment","body":"b","key":"k"})");

    expect_written(DiscoveryAction{game_page::Start{}}, R"({"kind":"start"})");
    // This record has a member called `action` next to `kind`: the kind picks the record, and
    // `action` holds the feedback's own name.
    expect_written(DiscoveryAction{game_page::Feedback{"q", "g", FeedbackAction::not_interested}},
                   R"({"kind":"feedback","queueId":"q","gameId":"g","action":"not_interested"})");

    // A page without a cursor still writes the key, with null; with a cursor it holds the string.
    expect_written(purchases::Action{purchases::action::Page{std::nullopt}}, R"({"kind":"page","cursor":null})");
    expect_written(purchases::Action{purchases::action::Page{"c"}}, R"({"kind":"page","cursor":"c"})");
    expect_written(purchases::Action{purchases::action::Refund{"c"}}, R"({"kind":"refund","commandId":"c"})");

    expect_written(referrals::Action{referrals::Read{}}, R"({"kind":"read"})");
    expect_written(referrals::Action{referrals::Invite{"a@b"}}, R"({"kind":"invite","email":"a@b"})");
}

// ---- Store events ----

}  // namespace
}  // namespace vantor::protocol
