#include "protocol/store_actions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "action_cases.h"

namespace vantor::protocol {
namespace {

using namespace testing;

// ---- The common reading rules, on item purchases ----

TEST(ItemPurchaseAction, FinishInEveryForm) {
    const item_purchase::Action finish = item_purchase::Finish{"r-1"};
    expect_reads(finish, {R"({"kind":"finish","requestId":"r-1"})", R"({"requestId":"r-1","kind":"finish"})",
                          R"(["finish","r-1"])", R"({"kind":"f\u0069nish","requestId":"r-1"})",
                          " [ \"finish\" , \"r-1\" ] "});
    expect_reads(item_purchase::Action{item_purchase::Finish{""}}, {R"({"kind":"finish","requestId":""})"});
}

TEST(ItemPurchaseAction, Refusals) {
    const std::string tags = "expected one of `read`, `review`, `review_bundle`, `accept`, `decline`, `finish`";
    expect_outcomes<item_purchase::Action>({
        {R"({"kind":"Finish","requestId":""})", "unknown variant `Finish`, " + tags},
        {R"({"kind":"buy"})", "unknown variant `buy`, " + tags},
        {R"({"kind":"finish","kind":"finish","requestId":""})", "duplicate field `kind`"},
        {R"({"requestId":"r"})", "missing field `kind`"},
        {R"({})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"("finish")", "invalid type: string \"finish\", expected internally tagged enum Action"},
        {R"(5)", "invalid type: integer `5`, expected internally tagged enum Action"},
        {R"(null)", "invalid type: null, expected internally tagged enum Action"},
        {R"([5,"r"])", "invalid type: integer `5`, expected variant identifier"},
        {R"({"kind":5,"requestId":"r"})", "invalid type: integer `5`, expected variant identifier"},
        {R"({"kind":null,"requestId":"r"})", "invalid type: null, expected variant identifier"},
        {R"({"kind":"finish","requestId":"r","gameId":"g"})", "unknown field `gameId`, expected `requestId`"},
        {R"({"kind":"finish","requestId":"r","requestId":"r"})", "duplicate field `requestId`"},
        {R"({"kind":"finish"})", "missing field `requestId`"},
        {R"(["finish"])", "invalid length 0, expected struct variant Action::Finish with 1 element"},
        {R"(["finish","a","b"])", "invalid length 2, expected 1 element in sequence"},
        {R"({"kind":"finish","requestId":5})", "invalid type: integer `5`, expected a string"},
        {R"({"kind":"finish","requestId":null})", "invalid type: null, expected a string"},
        {R"({"kind":"finish","requestId":["r"]})", "invalid type: sequence, expected a string"},
        {R"({"kind":"finish","requestId":"r",})", "trailing comma"},
    });
}

TEST(ItemPurchaseAction, UnitVariantIgnoresOtherMembers) {
    expect_reads(item_purchase::Action{item_purchase::Read{}},
                 {R"({"kind":"read","requestId":5,"gameId":[1,2]})", R"(["read"])", R"({"gameId":{},"kind":"read"})"});
    expect_outcomes<item_purchase::Action>({
        {R"(["read",5])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"read","x":[1,})", "expected value"},
    });
}

// The action counts against the request's nesting budget, ignored members included.
TEST(ItemPurchaseAction, NestingBudget) {
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"read","x":)" + nested(126) + "}"), "ok");
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"read","x":)" + nested(127) + "}"), "recursion limit exceeded");
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"read","x":)" + nested(100000) + "}"),
              "recursion limit exceeded");
}

TEST(ItemPurchaseAction, UnsignedSixtyFourBitLimits) {
    auto accept = [](std::string_view version) {
        return R"({"kind":"accept","requestId":"r","version":)" + std::string(version) + "}";
    };
    EXPECT_EQ(json::read_text<item_purchase::Action>(accept("0"), kRequest).value(),
              item_purchase::Action(item_purchase::Accept{"r", 0}));
    EXPECT_EQ(json::read_text<item_purchase::Action>(accept("-0"), kRequest).value(),
              item_purchase::Action(item_purchase::Accept{"r", 0}));
    EXPECT_EQ(json::read_text<item_purchase::Action>(accept("18446744073709551615"), kRequest).value(),
              item_purchase::Action(item_purchase::Accept{"r", std::numeric_limits<std::uint64_t>::max()}));
    const std::vector<std::pair<std::string_view, std::string_view>> refused{
        {"-1", "invalid value: integer `-1`, expected u64"},
        {"1.0", "invalid type: floating point `1.0`, expected u64"},
        {"1e2", "invalid type: floating point `100.0`, expected u64"},
        {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {R"("7")", "invalid type: string \"7\", expected u64"},
        {"true", "invalid type: boolean `true`, expected u64"},
        {"null", "invalid type: null, expected u64"},
        {"[]", "invalid type: sequence, expected u64"},
        {"{}", "invalid type: map, expected u64"},
    };
    for (const auto& [version, message] : refused) EXPECT_EQ(outcome<item_purchase::Action>(accept(version)), message);
}

TEST(ItemPurchaseAction, ReviewMayLeaveExpectedSparksOff) {
    using item_purchase::Review;
    expect_reads(item_purchase::Action{Review{"g", "o", std::nullopt}},
                 {R"({"kind":"review","gameId":"g","offerId":"o"})",
                  R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":null})", R"(["review","g","o"])",
                  R"(["review","g","o",null])"});
    expect_reads(item_purchase::Action{Review{"g", "o", 40}},
                 {R"(["review","g","o",40])", R"({"expectedSparks":40,"kind":"review","gameId":"g","offerId":"o"})"});
    EXPECT_NE((item_purchase::Action{Review{"g", "o", 0}}), (item_purchase::Action{Review{"g", "o", std::nullopt}}));
    expect_outcomes<item_purchase::Action>({
        {R"(["review","g"])", "invalid length 1, expected struct variant Action::Review with 3 elements"},
        {R"(["review","g","o",40,1])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":"40"})",
         "invalid type: string \"40\", expected u64"},
    });
}

TEST(ItemPurchaseAction, OtherVariants) {
    using namespace item_purchase;
    expect_reads(Action{ReviewBundle{"g", "k", "v", 40}},
                 {R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v","expectedSparks":40})",
                  R"(["review_bundle","g","k","v",40])"});
    expect_reads(Action{Accept{"r", 7}}, {R"({"kind":"accept","requestId":"r","version":7})"});
    expect_reads(Action{Decline{"r"}}, {R"({"kind":"decline","requestId":"r"})", R"(["decline","r"])"});
    expect_outcomes<Action>({
        {R"({"kind":"review_bundle","gameId":"g","key":"k","version":7,"expectedSparks":40})",
         "invalid type: integer `7`, expected a string"},
        {R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v","expectedSparks":null})",
         "invalid type: null, expected u64"},
        {R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v"})", "missing field `expectedSparks`"},
        {R"(["review_bundle","g","k","v"])",
         "invalid length 3, expected struct variant Action::ReviewBundle with 4 elements"},
        {R"({"kind":"accept","requestId":"r","version":"7"})", "invalid type: string \"7\", expected u64"},
        {R"({"kind":"accept","requestId":"r"})", "missing field `version`"},
        {R"({"kind":"decline"})", "missing field `requestId`"},
        {R"({"kind":"decline","requestId":"r","version":1})", "unknown field `version`, expected `requestId`"},
    });
}

// ---- Sparks, settings, the assistant ----

TEST(SparksAction, FinishIsAUnitVariantHere) {
    expect_reads(sparks::Action{sparks::Finish{}}, {R"({"kind":"finish"})", R"({"kind":"finish","requestId":"r"})"});
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"finish"})"), "missing field `requestId`");
    expect_reads(sparks::Action{sparks::Buy{"p"}}, {R"({"kind":"buy","packId":"p"})", R"(["buy","p"])"});
    expect_reads(sparks::Action{sparks::Resume{}}, {R"(["resume"])"});
    expect_outcomes<sparks::Action>({
        {R"({"kind":"review","gameId":"g","offerId":"o"})",
         "unknown variant `review`, expected one of `read`, `buy`, `resume`, `cancel`, `finish`"},
        {R"({"kind":"buy"})", "missing field `packId`"},
        {R"({"kind":"buy","packId":null})", "invalid type: null, expected a string"},
        {R"({"kind":"buy","packId":"p","requestId":"r"})", "unknown field `requestId`, expected `packId`"},
        {R"(["cancel",null])", "invalid length 1, expected 0 elements in sequence"},
    });
}

TEST(SettingsAction, VariantsAndRefusals) {
    using namespace settings;
    expect_reads(Action{SavePreferences{"en", "eu", 0}},
                 {R"({"kind":"save_preferences","language":"en","contentRegion":"eu","expectedVersion":0})",
                  R"(["save_preferences","en","eu",0])"});
    expect_reads(Action{SetIdeaEmail{false, "k"}},
                 {R"({"kind":"set_idea_email","enabled":false,"key":"k"})", R"(["set_idea_email",false,"k"])"});
    expect_reads(Action{IdeaEmail{}}, {R"({"kind":"idea_email","enabled":true})"});
    expect_outcomes<Action>({
        {R"({"kind":"save_preferences","language":"en","contentRegion":"eu"})", "missing field `expectedVersion`"},
        {R"({"kind":"save_preferences","language":"en","contentRegion":"eu","expectedVersion":-3})",
         "invalid value: integer `-3`, expected u64"},
        {R"({"kind":"set_idea_email","enabled":1,"key":"k"})", "invalid type: integer `1`, expected a boolean"},
        {R"({"kind":"set_idea_email","enabled":"true","key":"k"})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"kind":"set_idea_email","enabled":null,"key":"k"})", "invalid type: null, expected a boolean"},
        {R"({"kind":"set_idea_email","Enabled":true,"key":"k"})",
         "unknown field `Enabled`, expected `enabled` or `key`"},
    });
}

TEST(AssistantAction, VariantsAndRefusals) {
    using namespace assistant;
    expect_reads(Action{ClearHistory{""}}, {R"({"kind":"clear_history","key":""})"});
    expect_reads(Action{Status{}}, {R"({"kind":"status","threadId":"t"})", R"(["status"])"});
    expect_reads(Action{Thread{"t"}}, {R"({"threadId":"t","kind":"thread"})", R"(["thread","t"])"});
    expect_outcomes<Action>({
        {R"(["status","t"])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"thread","threadId":"t","key":"k"})", "unknown field `key`, expected `threadId`"},
        {R"({"kind":"clear_history"})", "missing field `key`"},
        {R"({"kind":"clear_history","key":"k","key":"k"})", "duplicate field `key`"},
    });
}

// ---- Game page, discovery, purchases, referrals ----

TEST(GamePageAction, VariantsAndRefusals) {
    using namespace game_page;
    expect_reads(Action{Read{}}, {R"({"kind":"read","saved":true})"});
    expect_reads(Action{Save{false}}, {R"({"kind":"save","saved":false})"});
    expect_reads(Action{Like{true}}, {R"(["like",true])"});
    expect_reads(Action{Comment{"", ""}}, {R"({"kind":"comment","body":"","key":""})"});
    expect_outcomes<Action>({
        {R"({"kind":"save"})", "missing field `saved`"},
        {R"({"kind":"save","saved":null})", "invalid type: null, expected a boolean"},
        {R"({"kind":"save","saved":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"(["like"])", "invalid length 0, expected struct variant Action::Like with 1 element"},
        {R"(["like",true,true])", "invalid length 2, expected 1 element in sequence"},
        {R"({"kind":"comment","body":"b"})", "missing field `key`"},
        {R"({"kind":"Read"})", "unknown variant `Read`, expected one of `read`, `save`, `like`, `comment`"},
    });
}

TEST(DiscoveryAction, VariantsAndRefusals) {
    using discovery::Feedback;
    expect_reads(DiscoveryAction{discovery::Start{}}, {R"({"kind":"start","queueId":"q"})", R"(["start"])"});
    expect_reads(DiscoveryAction{Feedback{"q", "g", FeedbackAction::skip}},
                 {R"({"kind":"feedback","queueId":"q","gameId":"g","action":"skip"})",
                  R"({"kind":"feedback","queueId":"q","gameId":"g","action":{"skip":null}})",
                  R"({"kind":"feedback","queueId":"q","gameId":"g","action":{"skip":{}}})",
                  R"(["feedback","q","g","skip"])"});
    auto feedback = [](std::string_view action) {
        return R"({"kind":"feedback","queueId":"q","gameId":"g","action":)" + std::string(action) + "}";
    };
    const std::vector<std::pair<std::string_view, std::string_view>> refused{
        {R"("Skip")", "unknown variant `Skip`, expected one of `impression`, `open`, `skip`, `not_interested`"},
        {R"({"skip":1})", "invalid type: integer `1`, expected unit"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"skip":null,"open":null})", "invalid value: map, expected map with a single key"},
        {R"(null)", "invalid type: null, expected string or map"},
        {R"(2)", "invalid type: integer `2`, expected string or map"},
    };
    for (const auto& [action, message] : refused) EXPECT_EQ(outcome<DiscoveryAction>(feedback(action)), message);
    expect_outcomes<DiscoveryAction>({
        {R"({"kind":"feedback","queueId":"q","gameId":"g"})", "missing field `action`"},
        {R"(["feedback","q","g"])", "invalid length 2, expected struct variant DiscoveryAction::Feedback with 3 elements"},
        {R"({"kind":"read"})", "unknown variant `read`, expected `start` or `feedback`"},
    });
}

TEST(PurchasesAction, CursorIsOptionalButHoldsItsPlace) {
    using namespace purchases;
    expect_reads(Action{Page{std::nullopt}},
                 {R"({"kind":"page"})", R"({"kind":"page","cursor":null})", R"(["page",null])"});
    expect_reads(Action{Page{"c"}}, {R"(["page","c"])"});
    expect_reads(Action{Refund{"c"}}, {R"({"kind":"refund","commandId":"c"})"});
    expect_outcomes<Action>({
        {R"(["page"])", "invalid length 0, expected struct variant Action::Page with 1 element"},
        {R"({"kind":"page","cursor":5})", "invalid type: integer `5`, expected a string"},
        {R"({"kind":"refund"})", "missing field `commandId`"},
        {R"({"kind":"refund","commandId":"c","cursor":null})", "unknown field `cursor`, expected `commandId`"},
    });
}

TEST(ReferralsAction, VariantsAndRefusals) {
    using namespace referrals;
    expect_reads(Action{Invite{"not an address"}}, {R"({"kind":"invite","email":"not an address"})"});
    expect_reads(Action{Read{}}, {R"(["read"])"});
    expect_outcomes<Action>({
        {R"({"kind":"page"})", "unknown variant `page`, expected `read` or `invite`"},
        {R"({"kind":"invite"})", "missing field `email`"},
        {R"({"kind":"invite","email":null})", "invalid type: null, expected a string"},
    });
}

TEST(StoreActions, ClientsWriteKindFirstAndEveryField) {
    expect_written(item_purchase::Action{item_purchase::Read{}}, R"({"kind":"read"})");
    expect_written(item_purchase::Action{item_purchase::Review{"g", "o", std::nullopt}},
                   R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":null})");
    expect_written(item_purchase::Action{item_purchase::Review{"g", "o", 40}},
                   R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":40})");
    expect_written(item_purchase::Action{item_purchase::ReviewBundle{"g", "k", "v", 40}},
                   R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v","expectedSparks":40})");
    expect_written(item_purchase::Action{item_purchase::Accept{"r", 18446744073709551615u}},
                   R"({"kind":"accept","requestId":"r","version":18446744073709551615})");
    expect_written(item_purchase::Action{item_purchase::Decline{"r"}}, R"({"kind":"decline","requestId":"r"})");
    expect_written(item_purchase::Action{item_purchase::Finish{"\"r\"\n"}},
                   R"({"kind":"finish","requestId":"\"r\"\n"})");

    expect_written(sparks::Action{sparks::Read{}}, R"({"kind":"read"})");
    expect_written(sparks::Action{sparks::Buy{"p"}}, R"({"kind":"buy","packId":"p"})");
    expect_written(sparks::Action{sparks::Resume{}}, R"({"kind":"resume"})");
    expect_written(sparks::Action{sparks::Cancel{}}, R"({"kind":"cancel"})");
    expect_written(sparks::Action{sparks::Finish{}}, R"({"kind":"finish"})");

    expect_written(settings::Action{settings::Preferences{}}, R"({"kind":"preferences"})");
    expect_written(settings::Action{settings::SavePreferences{"en", "eu", 3}},
                   R"({"kind":"save_preferences","language":"en","contentRegion":"eu","expectedVersion":3})");
    expect_written(settings::Action{settings::IdeaEmail{}}, R"({"kind":"idea_email"})");
    expect_written(settings::Action{settings::SetIdeaEmail{true, "k"}},
                   R"({"kind":"set_idea_email","enabled":true,"key":"k"})");

    expect_written(assistant::Action{assistant::Status{}}, R"({"kind":"status"})");
    expect_written(assistant::Action{assistant::Thread{"t"}}, R"({"kind":"thread","threadId":"t"})");
    expect_written(assistant::Action{assistant::ClearHistory{"k"}}, R"({"kind":"clear_history","key":"k"})");

    expect_written(game_page::Action{game_page::Read{}}, R"({"kind":"read"})");
    expect_written(game_page::Action{game_page::Save{false}}, R"({"kind":"save","saved":false})");
    expect_written(game_page::Action{game_page::Like{true}}, R"({"kind":"like","liked":true})");
    expect_written(game_page::Action{game_page::Comment{"b", "k"}}, R"({"kind":"comment","body":"b","key":"k"})");

    expect_written(DiscoveryAction{discovery::Start{}}, R"({"kind":"start"})");
    expect_written(DiscoveryAction{discovery::Feedback{"q", "g", FeedbackAction::not_interested}},
                   R"({"kind":"feedback","queueId":"q","gameId":"g","action":"not_interested"})");

    expect_written(purchases::Action{purchases::Page{std::nullopt}}, R"({"kind":"page","cursor":null})");
    expect_written(purchases::Action{purchases::Page{"c"}}, R"({"kind":"page","cursor":"c"})");
    expect_written(purchases::Action{purchases::Refund{"c"}}, R"({"kind":"refund","commandId":"c"})");

    expect_written(referrals::Action{referrals::Read{}}, R"({"kind":"read"})");
    expect_written(referrals::Action{referrals::Invite{"a@b"}}, R"({"kind":"invite","email":"a@b"})");
}

// ---- Store events ----

TEST(StoreEvents, ListsAndForms) {
    using Events = std::vector<Event>;
    EXPECT_EQ(json::read_text<Events>("[]", kRequest).value(), Events{});
    const Event bare{EventAction::open, "g", Surface::search, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    expect_reads(bare, {R"({"action":"open","gameId":"g","surface":"search"})",
                        R"({"surface":"search","gameId":"g","action":"open","row":null,"position":null})",
                        R"(["open","g","search"])", R"(["open","g","search",null,null,null,null])"});
    const Event full{EventAction::not_interested, "", Surface::front_page, "s", "r", "l", 65535};
    expect_reads(full, {R"({"action":"not_interested","gameId":"","surface":{"front_page":null},"servedId":"s",)"
                        R"("row":"r","list":"l","position":65535})",
                        R"(["not_interested","",{"front_page":null},"s","r","l",65535])"});
    EXPECT_EQ(json::read_text<Events>(R"([["open","g","search"],{"action":"open","gameId":"g","surface":"search"}])",
                                      kRequest)
                  .value(),
              (Events{bare, bare}));
}

TEST(StoreEvents, Refusals) {
    auto with_position = [](std::string_view position) {
        return R"({"action":"open","gameId":"g","surface":"search","position":)" + std::string(position) + "}";
    };
    const std::vector<std::pair<std::string_view, std::string_view>> positions{
        {"65536", "invalid value: integer `65536`, expected u16"},
        {"-1", "invalid value: integer `-1`, expected u16"},
        {"1.5", "invalid type: floating point `1.5`, expected u16"},
        {"1e2", "invalid type: floating point `100.0`, expected u16"},
        {R"("3")", "invalid type: string \"3\", expected u16"},
    };
    for (const auto& [position, message] : positions) EXPECT_EQ(outcome<Event>(with_position(position)), message);
    expect_outcomes<Event>({
        {R"({"action":"open","gameId":"g","surface":"Front_page"})",
         "unknown variant `Front_page`, expected one of `front_page`, `discovery`, `browse`, `search`, `tag`, "
         "`library`, `game_shelf`, `creator`, `social`, `direct`"},
        {R"({"action":"open","gameId":"g","surface":{"front_page":{}}})", "invalid type: map, expected unit"},
        {R"({"action":"open","gameId":"g","surface":{"front_page":null,"tag":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"action":"open","gameId":"g"})", "missing field `surface`"},
        {R"({"gameId":"g","surface":"tag"})", "missing field `action`"},
        {R"({"action":"open","surface":"tag"})", "missing field `gameId`"},
        {R"({"action":"open","gameId":null,"surface":"tag"})", "invalid type: null, expected a string"},
        {R"({"action":"open","gameId":"g","surface":"tag","extra":1})",
         "unknown field `extra`, expected one of `action`, `gameId`, `surface`, `servedId`, `row`, `list`, `position`"},
        {R"({"action":"open","gameId":"g","surface":"tag","row":"a","row":"b"})", "duplicate field `row`"},
        {R"({"action":"open","gameId":"g","surface":"tag","servedId":5})", "invalid type: integer `5`, expected a string"},
        {R"(["open","g"])", "invalid length 2, expected struct Event with 7 elements"},
        {R"(["open","g","search",null,null,null,null,null])", "invalid length 8, expected 7 elements in sequence"},
        {R"("open")", "invalid type: string \"open\", expected struct Event"},
    });
    // One bad event refuses the whole list.
    EXPECT_EQ(outcome<std::vector<Event>>(R"([["open","g","search"],["open","g","search",null,null,null,null,null]])"),
              "invalid length 8, expected 7 elements in sequence");
    EXPECT_EQ(outcome<std::vector<Event>>(R"({"action":"open","gameId":"g","surface":"search"})"),
              "invalid type: map, expected a sequence");
    EXPECT_EQ(outcome<std::vector<Event>>("null"), "invalid type: null, expected a sequence");
}

TEST(StoreEvents, WrittenForTheClientsAndForThePlatform) {
    const Event bare{EventAction::open, "g", Surface::search, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    expect_written(bare, R"({"action":"open","gameId":"g","surface":"search"})");
    EXPECT_EQ(json::to_text(platform_event(bare)), R"({"action":"open","gameId":"g","surface":"search"})");
    const Event full{EventAction::hide, "g", Surface::game_shelf, "s", "r", "l", 3};
    expect_written(full,
                   R"({"action":"hide","gameId":"g","surface":"game_shelf","servedId":"s","row":"r","list":"l",)"
                   R"("position":3})");
    EXPECT_EQ(json::to_text(platform_event(full)),
              R"({"action":"hide","gameId":"g","list":"l","position":3,"row":"r","servedId":"s","surface":"game_shelf"})");
    Event some = bare;
    some.position = 0;
    some.list = "";
    EXPECT_EQ(json::to_text(platform_event(some)),
              R"({"action":"open","gameId":"g","list":"","position":0,"surface":"search"})");
}

}  // namespace
}  // namespace vantor::protocol
