// What the program closed of the player's windows because of the
// connection, kept until a connect hands it to the page or a connected page
// is told: once, every kind that closed since, and the first cause.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"
#include "native/shell/closed_windows.h"

namespace vantor::ui {
namespace {

std::string taken(ClosedWindows& record) { return json::to_text(record.take()); }

TEST(ClosedWindows, ACloseIsToldOnceAtTheNextHandOver) {
    ClosedWindows record;
    EXPECT_EQ(taken(record), "null");
    record.note({.game_windows = true}, ClosedBy::connection);
    EXPECT_EQ(taken(record), R"({"closedWindows":["game_windows"],"closedBy":"connection"})");
    EXPECT_EQ(taken(record), "null");
}

TEST(ClosedWindows, EveryKindThatClosedSinceWithTheFirstCause) {
    const struct {
        std::vector<std::pair<OpenWindows, ClosedBy>> notes;
        std::string_view told;
    } cases[] = {
        {{{{}, ClosedBy::account}}, "null"},
        {{{{}, ClosedBy::account}, {{.purchase = true}, ClosedBy::reload}},
         R"({"closedWindows":["purchase"],"closedBy":"reload"})"},
        {{{{.checkout = true}, ClosedBy::account}, {{.game_windows = true, .checkout = true}, ClosedBy::connection}},
         R"({"closedWindows":["game_windows","checkout"],"closedBy":"account"})"},
        {{{{.game_windows = true, .checkout = true, .purchase = true}, ClosedBy::reload}},
         R"({"closedWindows":["game_windows","checkout","purchase"],"closedBy":"reload"})"},
    };
    for (const auto& c : cases) {
        ClosedWindows record;
        for (const auto& [closed, cause] : c.notes) record.note(closed, cause);
        EXPECT_EQ(taken(record), c.told);
        EXPECT_EQ(taken(record), "null");
    }
}

// Told to a connected page: the same record, once; a send that fails keeps
// it, first cause and all, for whichever hand-over comes next.
TEST(ClosedWindows, ALivePageIsToldOnceAndAFailedSendKeepsIt) {
    ClosedWindows record;
    std::vector<std::string> sent;
    const auto send = [&sent](bool ok) {
        return [&sent, ok](const json::Value& told) {
            sent.push_back(json::to_text(told));
            return ok;
        };
    };
    EXPECT_TRUE(record.tell(send(true)));
    EXPECT_TRUE(sent.empty()) << "nothing closed, nothing sent";

    record.note({.checkout = true}, ClosedBy::account);
    EXPECT_FALSE(record.tell(send(false)));
    record.note({.game_windows = true}, ClosedBy::connection);
    EXPECT_TRUE(record.tell(send(true)));
    EXPECT_TRUE(record.tell(send(true)));
    EXPECT_EQ(sent,
              (std::vector<std::string>{R"({"closedWindows":["checkout"],"closedBy":"account"})",
                                        R"({"closedWindows":["game_windows","checkout"],"closedBy":"account"})"}));
    EXPECT_EQ(taken(record), "null");

    record.note({.purchase = true}, ClosedBy::reload);
    EXPECT_FALSE(record.tell(send(false)));
    EXPECT_EQ(taken(record), R"({"closedWindows":["purchase"],"closedBy":"reload"})");
}

TEST(ClosedWindows, WhatClosedIsWhatWasOpenAndIsNoLonger) {
    const OpenWindows before{.game_windows = true, .checkout = true};
    const OpenWindows after{.checkout = true, .purchase = true};
    const OpenWindows gone = before.gone_in(after);
    EXPECT_TRUE(gone.game_windows);
    EXPECT_FALSE(gone.checkout);
    EXPECT_FALSE(gone.purchase);
    EXPECT_FALSE(after.gone_in(after).any());
}

}  // namespace
}  // namespace vantor::ui
