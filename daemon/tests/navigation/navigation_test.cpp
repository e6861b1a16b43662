/*
 * Checks which navigation requests are accepted and which link they become. accept_request parses
 * the payload, checks the id and turns the destination with its optional members into one typed
 * link. Requests that break a rule give no value, and read_request is called directly where the
 * reason matters.
 */
#include "navigation/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::navigation {
namespace {

using namespace environment;

constexpr std::string_view kId = "nav_0123456789abcdef0123456789abcdef";

// The fixed members end with a comma, so the caller must pass at least one more. The expiry lies
// in the past, yet requests built here are accepted, so accept_request does not compare it with
// the clock.
std::string request(std::string_view members, std::string_view id = kId) {
    return R"({"requestId":")" + std::string(id) + R"(","expiresAt":"2000-01-01T00:00:00Z",)" + std::string(members) +
           "}";
}

TEST(NavigationRequest, AcceptedRequestsAndTheirLinks) {
    // A null member counts as absent, as the second home case shows. Party and settings work with
    // or without their detail: "party" alone opens the page, while partyId "p1" gives a Party
    // link. The array form fills unused places with null, and its "x" shows that the expiry need
    // not be a date.
    const std::vector<std::pair<std::string, Link>> cases = {
        {request(R"("destination":"home")"), link::Page{AppPage::home}},
        {request(R"("destination":"home","game":null)"), link::Page{AppPage::home}},
        {request(R"("destination":"game","game":"g-1")"), link::Game{"g-1"}},
        {request(R"("destination":"party")"), link::Page{AppPage::party}},
        {request(R"("destination":"party","partyId":"p1")"), link::Party{"p1"}},
        {request(R"("destination":"settings")"), link::Settings{}},
        {request(R"("destination":"settings","section":"storage")"), link::Settings{SettingsSection::storage}},
        {request(R"("destination":"messages","playerId":"pl-2")"), link::Conversation{"pl-2"}},
        {request(R"("destination":"invite","invitationId":"i9")"), link::Invite{"i9"}},
        {request(R"("handle":"some_one","destination":"profile")"), link::Profile{"some_one"}},
        {std::string("[\"") + std::string(kId) + R"(","x","game",null,"g",null,null,null,null] )", link::Game{"g"}},
    };
    for (const auto& [payload, link] : cases) {
        auto accepted = accept_request(payload);
        ASSERT_TRUE(accepted.has_value()) << payload;
        EXPECT_EQ(accepted->request_id, kId);
        EXPECT_EQ(accepted->link, link) << payload;
    }
}

TEST(NavigationRequest, DroppedRequests) {
    // Members must suit the destination: game needs a non-empty game and refuses a partyId. An id
    // is "nav_" plus exactly 32 lowercase hex digits, so 31, 33 or uppercase ones fail. Unknown
    // members are refused here, not skipped.
    const std::vector<std::string> cases = {
        request(R"("destination":"game","partyId":"p")"),
        request(R"("destination":"game","game":"g","partyId":"p")"),
        request(R"("destination":"game")"),
        request(R"("destination":"game","game":"")"),
        request(R"("destination":"Game","game":"g")"),
        request(R"("destination":"nowhere")"),
        request(R"("destination":"home","other":1)"),
        request(R"("destination":"home","destination":"home")"),
        request(R"("destination":"home")", "nav_0123456789ABCDEF0123456789abcdef"),
        request(R"("destination":"home")", "nav_0123456789abcdef0123456789abcde"),
        request(R"("destination":"home")", "nav_0123456789abcdef0123456789abcdef0"),
        request(R"("destination":"home")", "NAV_0123456789abcdef0123456789abcdef"),
        R"({"requestId":"nav_0123456789abcdef0123456789abcdef","destination":"home"})",
        R"({"requestId":"nav_0123456789abcdef0123456789abcdef","expiresAt":5,"destination":"home"})",
        request(R"("destination":"home")") + " x",
        request(R"("destination":"home","game":5)"),
        "null",
        "",
    };
    for (const auto& payload : cases) EXPECT_FALSE(accept_request(payload).has_value()) << payload;
    auto unknown = read_request(request(R"("destination":"home","other":1)"));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_NE(unknown.error().message.find("unknown field `other`, expected one of `requestId`, `expiresAt`"),
              std::string::npos);
}

}  // namespace
}  // namespace vantor::navigation
