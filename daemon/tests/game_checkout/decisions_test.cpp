// Which stored checkout decisions an answered request removes.

#include "game_checkout/decisions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantor::game_checkout {
namespace {

// Every decision here carries confirmed version 7, so the removal is shown to take resolved
// entries along with the rest.
TEST(RequestDecisions, GoOnlyWhenGameAndRequestBothMatch) {
    auto decision = [](std::string game, std::string request, std::uint64_t version) {
        return consent::Decision{std::move(game), std::move(request), version, consent::Verdict::decline, 7};
    };
    // Versions 1 to 6 number the entries, so a survivor can be told apart even where game and
    // request repeat.
    std::vector<consent::Decision> decisions{
        decision("g1", "r1", 1), decision("g1", "r2", 2), decision("g2", "r1", 3),
        decision("g1", "r1", 4), decision("G1", "r1", 5), decision("g1", "R1", 6),
    };
    // Copied first because the call edits the vector in place and the expected result is picked
    // from the old positions.
    const auto untouched = decisions;
    remove_request_decisions(decisions, "g1", "r1");
    // Versions 1 and 4 go, so duplicates are removed together whatever their version. The other
    // four keep their order, and "G1" and "R1" stay because ids are compared case-sensitively.
    EXPECT_EQ(decisions, (std::vector<consent::Decision>{untouched[1], untouched[2], untouched[4], untouched[5]}));

    // A pair that matches nothing leaves the four survivors alone, and an empty list is accepted
    // too.
    remove_request_decisions(decisions, "g9", "r9");
    EXPECT_EQ(decisions.size(), 4u);
    std::vector<consent::Decision> none;
    remove_request_decisions(none, "g1", "r1");
    EXPECT_TRUE(none.empty());
}

TEST(OpenDecision, TheFirstUnresolvedOneOfTheCheckout) {
    auto decision = [](std::string game, std::string request, std::uint64_t version,
                       std::optional<std::uint64_t> confirmed) {
        return consent::Decision{std::move(game), std::move(request), version, consent::Verdict::accept, confirmed};
    };
    // An entry counts as resolved once it has a confirmed version, here 4; without one it is still
    // open.
    const auto resolved = decision("g1", "r1", 1, 4);
    const auto open = decision("g1", "r1", 2, std::nullopt);
    const auto later = decision("g1", "r1", 3, std::nullopt);
    struct Case {
        const char* what;
        std::vector<consent::Decision> decisions;
        std::optional<consent::Decision> found;
    };
    // The resolved entry is skipped wherever it stands, and of versions 2 and 3, both open, the
    // earlier in the list is returned. Another game, another request or another letter case never
    // matches.
    const Case cases[] = {
        {"resolved first", {resolved, open}, open},
        {"open first", {open, resolved}, open},
        {"the first of two open", {resolved, open, later}, open},
        {"only resolved", {resolved}, std::nullopt},
        {"others' checkouts",
         {decision("g2", "r1", 5, std::nullopt), decision("g1", "r2", 6, std::nullopt),
          decision("G1", "r1", 7, std::nullopt), decision("g1", "R1", 8, std::nullopt)},
         std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_open_decision(c.decisions, "g1", "r1"), c.found) << c.what;
}

}  // namespace
}  // namespace vantor::game_checkout
