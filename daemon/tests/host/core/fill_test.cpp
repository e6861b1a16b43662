// Members copied into maps: every string conversion's refusals, the status
// counters' reads, and the largest open revision.

#include "host/response/fill.h"

#include <gtest/gtest.h>

namespace vantor::host {
namespace {

// Dereferences the result unchecked, so the text must be valid JSON.
json::Value parse(std::string_view text) { return *json::parse_tree(text); }

// The one problem expected for each refused member in this file, whatever was wrong with it.
const HostProblem kInvalid = HostProblem::make(502, "response_invalid", "operation response was invalid");

// Values must be strings; an empty string is accepted, but numbers, null, booleans, arrays and
// objects are refused. A refusal does not roll the map back, so a caller must not use the map
// after an error.
TEST(Fill, StringMaps) {
    std::unordered_map<std::string, std::string> map;
    ASSERT_TRUE(response::fill_string_map(parse(R"({"b":"2","a":"","c":"x"})"), map));
    EXPECT_EQ(map, (std::unordered_map<std::string, std::string>{{"a", ""}, {"b", "2"}, {"c", "x"}}));
    for (std::string_view other : {"1", "null", "true", "[]", "{}"}) {
        std::unordered_map<std::string, std::string> partial;
        EXPECT_EQ(response::fill_string_map(parse(R"({"a":"s","b":)" + std::string(other) + "}"), partial).error(),
                  kInvalid)
            << other;
        // Stopped at the first bad member: "a" went in before it.
        EXPECT_EQ(partial.size(), 1u);
    }
    std::unordered_map<std::string, std::string> empty;
    EXPECT_TRUE(response::fill_string_map(parse("{}"), empty));
    EXPECT_TRUE(empty.empty());
}

// Each entry needs calls and errors as whole numbers that are not negative. Other members, such as
// note, are ignored.
TEST(Fill, OperationCounters) {
    std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> map;
    ASSERT_TRUE(response::fill_operation_counters(parse(R"({"op":{"calls":3,"errors":1,"note":"x"}})"), map));
    EXPECT_EQ(map.at("op"), (std::pair<std::uint64_t, std::uint64_t>{3, 1}));
    // In turn: errors is missing, calls is negative, calls has a fraction, and the entry is not an
    // object.
    for (std::string_view entry :
         {R"({"calls":3})", R"({"calls":-1,"errors":0})", R"({"calls":1.5,"errors":0})", "7"}) {
        std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> refused;
        EXPECT_EQ(response::fill_operation_counters(parse(R"({"op":)" + std::string(entry) + "}"), refused).error(),
                  kInvalid)
            << entry;
    }
    // An empty object is valid even when the map already holds an entry from an earlier fill.
    EXPECT_TRUE(response::fill_operation_counters(parse("{}"), map));
}

// The result is the larger of the given revision and the largest in the list. With 12 and 7 in the
// list, 5 gives 12 and 13 stays 13; an empty list returns the given revision.
TEST(Fill, LargestOpenRevision) {
    EXPECT_EQ(channels::largest_open_revision({}, 5), 5u);
    const std::vector<std::uint64_t> revisions = {12, 7};
    EXPECT_EQ(channels::largest_open_revision(revisions, 5), 12u);
    EXPECT_EQ(channels::largest_open_revision(revisions, 13), 13u);
}

}  // namespace
}  // namespace vantor::host
