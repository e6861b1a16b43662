#include <gtest/gtest.h>

#include <string>

#include "sparks/purchase_file.h"
#include "tests/support/web_cases.h"

namespace vantor::sparks {
namespace {

using namespace testing;

TEST(SparksOrderFile, WrittenAndReadBack) {
    EXPECT_EQ(json::to_json(Record{}), R"({"version":1,"intent":null})");
    expect_web_reads(Record{}, {R"({"version":1,"intent":null})", R"({"version":1})", "[1,null]"});

    Record open{1,
                Intent{"p", "2f1c7e0a-6a7b-4c1d-9e8f-0123456789ab", Pack{"pk", "Pack", 500, "EUR", 499}, std::nullopt}};
    const std::string written =
        R"({"version":1,"intent":{"playerId":"p","key":"2f1c7e0a-6a7b-4c1d-9e8f-0123456789ab","pack":{"packId":"pk",)"
        R"("displayName":"Pack","sparksAmount":500,"currency":"EUR","fiatMinorAmount":499},"orderId":null}})";
    EXPECT_EQ(json::to_json(open), written);
    expect_web_reads(open, {written});
    // Unknown keys: the order file refuses them, the intent and pack skip them.
    std::string extra_intent = written;
    extra_intent.insert(extra_intent.find(R"("orderId")"), R"("note":1,)");
    expect_web_reads(open, {extra_intent});
    expect_web_refuses<Record>({R"({"version":1,"intent":null,"note":1})", "null", R"([1])",
                                R"({"version":1,"intent":{"playerId":"p","key":"k","orderId":null}})"});
}

TEST(StripeRequest, ReturnClientOnlyWhenGiven) {
    EXPECT_EQ(json::to_json(StripeRequest{"pk", std::nullopt}), R"({"packId":"pk"})");
    EXPECT_EQ(json::to_json(StripeRequest{"pk", ReturnClient::web}),
              R"({"packId":"pk","returnClient":"vantor-games-web"})");
}

}  // namespace
}  // namespace vantor::sparks
