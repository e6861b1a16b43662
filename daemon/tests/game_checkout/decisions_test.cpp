// Which stored checkout decisions an answered request removes.

#include "game_checkout/decisions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::game_checkout {
namespace {

TEST(RequestDecisions, GoOnlyWhenGameAndRequestBothMatch) {
    auto decision = [](std::string game, std::string request, std::uint64_t version) {
        return consent::Decision{std::move(game), std::move(request), version, consent::Verdict::decline, 7};
    };
    std::vector<consent::Decision> decisions{
        decision("g1", "r1", 1), decision("g1", "r2", 2), decision("g2", "r1", 3),
        decision("g1", "r1", 4), decision("G1", "r1", 5), decision("g1", "R1", 6),
    };
    const auto untouched = decisions;
    remove_request_decisions(decisions, "g1", "r1");
    EXPECT_EQ(decisions, (std::vector<consent::Decision>{untouched[1], untouched[2], untouched[4], untouched[5]}));

    remove_request_decisions(decisions, "g9", "r9");
    EXPECT_EQ(decisions.size(), 4u);
    std::vector<consent::Decision> none;
    remove_request_decisions(none, "g1", "r1");
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace vantor::game_checkout
