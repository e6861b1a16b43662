#include "item_purchase/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::item_purchase {
namespace {

using namespace testing;

TEST(ItemPurchaseAction, FinishInEveryForm) {
    const item_purchase::Action finish = item_purchase::Finish{"r-1"};
    expect_reads(finish,
                 {R"({"kind":"finish","requestId":"r-1"})", R"({"requestId":"r-1","kind":"finish"})",
                  R"(["finish","r-1"])", R"({"kind":"f\u0069nish","requestId":"r-1"})", " [ \"finish\" , \"r-1\" ] "});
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

}  // namespace
}  // namespace vantor::item_purchase
