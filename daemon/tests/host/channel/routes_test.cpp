// The channel's readers of a request's route and headers: the event feed's
// query, an operation's name, single headers and the capability document.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/channel/routes.h"

namespace vantor::host::channel {
namespace {

// A row passes only when every field agrees, because the whole optional is compared. The
// initializers list the cursor, the messaging flag and then the channels flag. A flag counts only
// when written as 1, and one repeated, unknown or empty part refuses the whole query. An empty
// cursor is the same as none.
TEST(HostChannelRoutes, EventFeedQueries) {
    struct Case {
        std::string path;
        std::optional<EventsQuery> query;
    };
    // The longest cursor that is taken. The row that adds one more 'c' asks for 129 bytes and is
    // refused.
    const std::string visible_128(128, 'c');
    const std::vector<Case> cases = {
        {"/v1/events", EventsQuery{}},
        {"/v1/events?", std::nullopt},
        {"/v1/events?messaging=1", EventsQuery{"", true, false}},
        {"/v1/events?channels=1&messaging=1&after=abc", EventsQuery{"abc", true, true}},
        {"/v1/events?after=a&after=b", std::nullopt},
        {"/v1/events?messaging=1&messaging=1", std::nullopt},
        {"/v1/events?messaging=0", std::nullopt},
        {"/v1/events?x=1", std::nullopt},
        {"/v1/events?messaging=1&", std::nullopt},
        {"/v1/events?&messaging=1", std::nullopt},
        {"/v1/events?messaging=1&&channels=1", std::nullopt},
        {"/v1/eventsx", std::nullopt},
        {"/v1/events/", std::nullopt},
        {"/v1/events?after=", EventsQuery{}},
        {"/v1/events?after=" + visible_128, EventsQuery{visible_128, false, false}},
        {"/v1/events?after=" + visible_128 + "c", std::nullopt},
        {"/v1/events?after=%41", EventsQuery{"A", false, false}},
        {"/v1/events?after=%2b%2B", EventsQuery{"++", false, false}},
        {"/v1/events?after=a+b", std::nullopt},
        {"/v1/events?after=a#b", std::nullopt},
        {"/v1/events?after=a?b", std::nullopt},
        {"/v1/events?after=a%4", std::nullopt},
        {"/v1/events?after=a%", std::nullopt},
        {"/v1/events?after=%zz", std::nullopt},
        {"/v1/events?after=%20", std::nullopt},
        {"/v1/events?after=%7F", std::nullopt},
        {"/v1/events?after=%C3%A9", std::nullopt},  // UTF-8, but not visible ASCII
        {"/v1/events?after=%FF", std::nullopt},
        // 128 escapes decode to 128 bytes, but 384 written bytes is the most.
        {"/v1/events?after=" +
             [] {
                 std::string text;
                 // Each escape is three written bytes for one decoded 'A', so 128 of them make 384
                 // written and 128 decoded, which meets both limits exactly.
                 for (int i = 0; i < 128; ++i) text += "%41";
                 return text;
             }(),
         EventsQuery{std::string(128, 'A'), false, false}},
        {"/v1/events?after=a" +
             [] {
                 std::string text;
                 // With the plain 'a' in front this comes to 385 written bytes and 129 decoded
                 // ones, one past each limit.
                 for (int i = 0; i < 128; ++i) text += "%41";
                 return text;
             }(),
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_events_route(c.path), c.query) << c.path;
}

TEST(HostChannelRoutes, OperationNames) {
    // A name may have 64 characters after the prefix. The list below tries 65.
    const std::string longest = "/v1/op/" + std::string(64, 'a');
    EXPECT_EQ(parse_operation_route("/v1/op/get_session"), "get_session");
    EXPECT_EQ(parse_operation_route("/v1/op/a1_"), "a1_");
    EXPECT_EQ(parse_operation_route(longest), std::string(64, 'a'));
    // Names start with a lower-case letter and go on with lower-case letters, digits or
    // underscores. A query or a further slash is not cut off but refuses the path.
    for (const std::string& path : std::vector<std::string>{"/v1/op/", "/v1/op", "/v1/op/Get_session", "/v1/op/1abc",
                                                            "/v1/op/_a", "/v1/op/get-session", "/v1/op/get_session?x=1",
                                                            "/v1/op/a/b", "/v2/op/a", "/v1/op/" + std::string(65, 'a')})
        EXPECT_EQ(parse_operation_route(path), std::nullopt) << path;
}

TEST(HostChannelRoutes, AHeaderCountsOnlyWhenItIsThereOnce) {
    HostRequest request;
    // The repeated header reads as nullopt, just like the absent one, so a caller cannot tell the
    // two cases apart and neither value wins.
    request.headers = {{"accept", {"application/protobuf"}}, {"idempotency-key", {"a", "b"}}};
    EXPECT_EQ(header_value(request, "accept"), "application/protobuf");
    EXPECT_EQ(header_value(request, "idempotency-key"), std::nullopt);
    EXPECT_EQ(header_value(request, "content-type"), std::nullopt);
}

TEST(HostChannelRoutes, CapabilitiesAreExactStringsInTheList) {
    const json::Value both(
        json::Object{{"capabilities", json::Array{json::Value("player.messaging"), json::Value("player.channels")}}});
    EXPECT_TRUE(has_messaging_capability(both));
    EXPECT_TRUE(has_channels_capability(both));
    // A longer string that merely starts with a capability's name does not grant it, and an entry
    // that is not a string is passed over without an error.
    const json::Value neither(
        json::Object{{"capabilities", json::Array{json::Value("player.messaging.x"), json::Value(true)}}});
    EXPECT_FALSE(has_messaging_capability(neither));
    EXPECT_FALSE(has_channels_capability(neither));
    // The right text in the wrong shape grants nothing: here a bare string stands where the list
    // belongs, and below the list is the document itself.
    EXPECT_FALSE(
        has_messaging_capability(json::Value(json::Object{{"capabilities", json::Value("player.messaging")}})));
    EXPECT_FALSE(has_messaging_capability(json::Value(json::Object{})));
    EXPECT_FALSE(has_messaging_capability(json::Value(json::Array{json::Value("player.messaging")})));
}

}  // namespace
}  // namespace vantor::host::channel
