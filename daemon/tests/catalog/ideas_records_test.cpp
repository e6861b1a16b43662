/*
 * Checks which JSON spellings read as an IdeasQuery, and the exact error text for those that
 * don't. An object tagged by kind and an array with the tag first must give the same value.
 */
#include "catalog/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::ideas {
namespace {

using namespace testing;

TEST(IdeasQuery, ListAndOne) {
    using ideas::List;
    using ideas::One;
    // Optional fields may be absent or null in an object, but an array goes by position and needs
    // its nulls. Hence the length 2 error below: the tag is not counted.
    expect_reads(IdeasQuery{List{IdeaSort::top, std::nullopt, std::nullopt}},
                 {R"({"kind":"list","sort":"top"})", R"({"kind":"list","sort":"top","status":null,"cursor":null})",
                  R"(["list","top",null,null])"});
    // An enum value may also be an object with the name as its one key, holding null or an empty
    // object.
    expect_reads(IdeasQuery{List{IdeaSort::new_, IdeaStatus::being_made, "c"}},
                 {R"({"kind":"list","sort":{"new":null},"status":{"being_made":{}},"cursor":"c"})",
                  R"(["list","new","being_made","c"])"});
    expect_reads(IdeasQuery{One{"i"}}, {R"({"kind":"one","id":"i"})", R"(["one","i"])"});
    expect_outcomes<IdeasQuery>({
        {R"({"kind":"list"})", "missing field `sort`"},
        {R"({"kind":"list","status":"open"})", "missing field `sort`"},
        {R"(["list","top",null])", "invalid length 2, expected struct variant IdeasQuery::List with 3 elements"},
        {R"({"kind":"list","sort":"Top"})", "unknown variant `Top`, expected `top` or `new`"},
        {R"({"kind":"list","sort":"hot"})", "unknown variant `hot`, expected `top` or `new`"},
        {R"({"kind":"list","sort":"top","status":"closed"})",
         "unknown variant `closed`, expected one of `open`, `being_made`, `made`"},
        {R"({"kind":"list","sort":"top","cursor":1})", "invalid type: integer `1`, expected a string"},
        {R"({"kind":"one","id":"i","sort":"top"})", "unknown field `sort`, expected `id`"},
        {R"({"kind":"one"})", "missing field `id`"},
    });
}

}  // namespace
}  // namespace vantor::ideas
