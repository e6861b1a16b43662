// The operation table: its order and size, exact look-up, replay and the
// deadline checks at their edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

#include "host/contract/table.h"

namespace vantor::host::contract {
namespace {

// The table is positional: the names at the front, at index 35 and at the back pin the order, so
// inserting or moving a row ahead of one of them breaks this test even when the size is right.
TEST(OperationContracts, FortySevenUniqueRowsInTheirOrder) {
    EXPECT_EQ(kOperationContracts.size(), 47u);
    EXPECT_EQ(kOperationContracts.front().name, "prepare_matchmaking");
    EXPECT_EQ(kOperationContracts[35].name, "owner_inventory_page");
    EXPECT_EQ(kOperationContracts.back().name, "report_router_exchange");
    std::set<std::string_view> names;
    for (const auto& row : kOperationContracts) {
        names.insert(row.name);
        EXPECT_EQ(row.ceiling_ms, 60000u);
        // Both sides are booleans, so this works in two directions: owner_inventory_page must
        // carry a schema, and the other 46 rows must leave theirs empty.
        EXPECT_EQ(row.schema.empty(), row.name != "owner_inventory_page") << row.name;
        EXPECT_TRUE(row.contract.starts_with("vantor.") && row.contract.ends_with("@1")) << row.name;
        EXPECT_TRUE(row.scope.starts_with("player.") && row.scope.ends_with("@1")) << row.name;
    }
    // A set drops repeats, so 47 names left after 47 insertions means no two rows share one.
    EXPECT_EQ(names.size(), 47u);
    // The projection compares rows by max_request_bytes alone. On a tie minmax gives the first
    // smallest and the last largest row.
    const auto [smallest, largest] =
        std::ranges::minmax(kOperationContracts, {}, &OperationContract::max_request_bytes);
    EXPECT_EQ(smallest.max_request_bytes, 1024u);
    EXPECT_EQ(largest.name, "request_router_image");
    EXPECT_EQ(largest.max_request_bytes, 4718592u);
    EXPECT_EQ(find("get_launch_delivery")->encoding, Encoding::opaque_secret);
}

TEST(OperationContracts, LookUpIsExact) {
    EXPECT_NE(find("send_message"), nullptr);
    EXPECT_EQ(find("Send_message"), nullptr);
    EXPECT_EQ(find("send_message "), nullptr);
    EXPECT_EQ(find(""), nullptr);
}

TEST(OperationContracts, ReplayedAnswers) {
    EXPECT_FALSE(host_replays(*find("send_message")));
    EXPECT_TRUE(host_replays(*find("get_launch_delivery")));
    EXPECT_TRUE(host_replays(*find("capture_analytics")));
    EXPECT_FALSE(host_replays(*find("get_session")));
    // The predicate runs over the whole table, so a change to one row's replay behaviour shifts
    // the count of 16 even if that row isn't named above.
    const auto replayed = std::ranges::count_if(kOperationContracts, host_replays);
    EXPECT_EQ(replayed, 16);
}

TEST(OperationContracts, DeadlineChecksAtTheirEdges) {
    EXPECT_FALSE(analytics_deadline_fits(19999));
    EXPECT_TRUE(analytics_deadline_fits(20000));
    EXPECT_FALSE(analytics_deadline_fits(20001));
    EXPECT_TRUE(router_deadline_fits(25000));
    EXPECT_FALSE(router_deadline_fits(25001));
    EXPECT_FALSE(party_deadline_fits(0));
    EXPECT_TRUE(party_deadline_fits(20000));
    EXPECT_TRUE(messaging_deadline_fits(20000));
    // The largest 64-bit value must be refused too; a check that added to the deadline before
    // comparing could wrap round to a small number and accept it.
    EXPECT_FALSE(messaging_deadline_fits(std::numeric_limits<std::uint64_t>::max()));
}

}  // namespace
}  // namespace vantor::host::contract
