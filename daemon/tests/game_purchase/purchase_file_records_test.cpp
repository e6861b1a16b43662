/*
 * Checks the stored purchase text, where null means that no purchase is held and anything else
 * must be a complete record.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game_purchase/purchase_file.h"
#include "tests/support/web_cases.h"

namespace vantor::game_purchase {
namespace {

using namespace testing;

TEST(GamePurchaseFile, NullIsNoPurchase) {
    using Held = std::optional<Record>;
    EXPECT_EQ(json::to_json(Held{}), "null");
    expect_web_reads(Held{}, {"null", " \n null\t\r\n"});
    const Record record{1, "p", "g", std::nullopt};
    EXPECT_EQ(json::to_json(Held{record}), R"({"version":1,"player":"p","game":"g","purchase_id":null})");
    // Unknown keys are ignored and an object may omit purchase_id, but the array form needs all
    // four elements.
    expect_web_reads(Held{record}, {R"({"version":1,"player":"p","game":"g","purchase_id":null,"later":1})",
                                    R"({"version":1,"player":"p","game":"g"})", R"([1,"p","g",null])"});
    // An empty object is not taken for null; it fails as a record without its version.
    EXPECT_NE(web_outcome<Held>(Road::text, "{}").find("missing field `version`"), std::string::npos);
    expect_web_refuses<Held>({"", "nul", "null null", R"([1,"p","g"])", R"({"version":1,"player":"p","game":5})"});
}

}  // namespace
}  // namespace vantor::game_purchase
