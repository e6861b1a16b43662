// The realtime session's pure rules: its address, back-off, authorisation
// answers and the handling each server frame asks for.

#include "social/realtime_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform_protocol/realtime.pb.h"

namespace vantor::social::realtime {
namespace {

using namespace std::chrono_literals;

TEST(RealtimeRules, WebSocketBaseUrl) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://api.vantor.test", "wss://api.vantor.test/v1/realtime"},
        {"https://api.vantor.test/", "wss://api.vantor.test/v1/realtime"},
        {"https://api.vantor.test///", "wss://api.vantor.test/v1/realtime"},
        {"https://api.vantor.test/base", "wss://api.vantor.test/base/v1/realtime"},
        {"https://api.vantor.test/base/", "wss://api.vantor.test/base/v1/realtime"},
        {"https://127.0.0.1:8443", "wss://127.0.0.1:8443/v1/realtime"},
        {"http://api.vantor.test", std::nullopt},
        {"HTTPS://api.vantor.test", std::nullopt},
        {"wss://api.vantor.test", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [base, url] : cases) EXPECT_EQ(websocket_base_url(base), url) << base;
}

TEST(RealtimeRules, ReconnectDelays) {
    // '0' is 48: 48 mod 21 = 6, a factor of 1.06; 'f' is 102: 18, 1.18.
    const std::vector<std::pair<std::uint32_t, double>> seconds = {
        {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 32}, {7, 60}, {8, 60}, {UINT32_MAX, 60}};
    // Attempts 0 and 1 both wait one second, then the wait doubles: attempt 6 gives 32 s, and
    // attempt 7 would give 64 s but is held at 60 s. UINT32_MAX checks that a huge count stays at
    // that ceiling instead of overflowing the doubling.
    for (const auto& [attempt, base] : seconds) {
        // The jitter comes from the key's first byte, so "0d1e" behaves like "0". It is applied
        // after the ceiling, so the longest wait for this key is 63.6 s, not 60 s. Rounding on
        // both sides to whole nanoseconds makes an exact comparison possible.
        EXPECT_EQ(reconnect_delay(attempt, "0d1e"), std::chrono::nanoseconds(std::llround(base * 1.06e9))) << attempt;
        EXPECT_EQ(reconnect_delay(attempt, "f"), std::chrono::nanoseconds(std::llround(base * 1.18e9))) << attempt;
    }
    EXPECT_EQ(reconnect_delay(1, "9"), 1150ms);  // 57 mod 21 = 15
    EXPECT_EQ(reconnect_delay(1, "a"), 1130ms);  // 97 mod 21 = 13
}

// The defaulted subprotocol is the accepted one, so a test passes another just to see it refused.
json::Value answer(const std::string& capability, const std::string& expires,
                   const std::string& subprotocol = "vantor.realtime.v2") {
    json::Object object;
    object.push_back({"capability", json::Value(capability)});
    object.push_back({"expiresAt", json::Value(expires)});
    object.push_back({"subprotocol", json::Value(subprotocol)});
    // An extra member that the reader must pass over without refusing the answer.
    object.push_back({"other", json::Value(true)});
    return json::Value(std::move(object));
}

TEST(RealtimeRules, AuthorizationAnswers) {
    // The same instant as 2027-01-15T08:00:00Z, which the assertion below confirms, so the expiry
    // times in the table can be read as offsets from 08:00:00.
    const json::DateTime now(1'800'000'000, 0);
    const auto cap = std::chrono::nanoseconds(45s);
    struct Case {
        std::string expires;
        std::optional<std::chrono::nanoseconds> renew_in;
    };
    // Renewal comes after half the remaining life, but no later than the cap: 60 s ahead gives 30
    // s, and 600 s ahead gives 45 s instead of 300 s. Less than 2 s of life is refused. The year
    // 9999 is further off than a 64-bit count of nanoseconds can hold, about 292 years, so the cap
    // must take effect without that overflow.
    const std::vector<Case> cases = {
        {"2027-01-15T08:00:02.500Z", 1250ms},  // 2.5 s ahead: renewed after 1.25 s
        {"2027-01-15T08:00:02Z", 1s},          // exactly 2 s still counts
        {"2027-01-15T08:00:01.900Z", std::nullopt},
        {"2027-01-15T08:00:00Z", std::nullopt},
        {"2027-01-15T07:59:59Z", std::nullopt},  // already expired
        {"2027-01-15T08:01:00Z", 30s},
        {"2027-01-15T08:10:00Z", 45s},
        {"2027-01-15T09:00:02+01:00", 1s},  // offsets are converted
        {"9999-12-31T23:59:59Z", 45s},
        {"2027-01-15 08:10:00Z", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    ASSERT_EQ(json::DateTime::parse_rfc3339("2027-01-15T08:00:00Z"), now);
    for (const auto& c : cases) {
        auto read = read_authorization(answer("cap", c.expires), now, cap);
        // Asserted, not just expected, because the lines below dereference both optionals.
        ASSERT_EQ(read.has_value(), c.renew_in.has_value()) << c.expires;
        if (!read) continue;
        EXPECT_EQ(read->renew_in, *c.renew_in) << c.expires;
        EXPECT_EQ(read->capability.view(), "cap");
    }
    const std::string later = "2027-01-15T08:10:00Z";
    // 8192 bytes is the longest capability accepted; one more, or none at all, refuses the answer.
    EXPECT_TRUE(read_authorization(answer(std::string(8192, 'c'), later), now, cap));
    EXPECT_FALSE(read_authorization(answer(std::string(8193, 'c'), later), now, cap));
    EXPECT_FALSE(read_authorization(answer("", later), now, cap));
    EXPECT_FALSE(read_authorization(answer("cap", later, "vantor.realtime.v3"), now, cap));
    // The trailing space shows that the name is compared whole, without trimming.
    EXPECT_FALSE(read_authorization(answer("cap", later, "vantor.realtime.v2 "), now, cap));
    EXPECT_FALSE(read_authorization(json::Value(json::Array{}), now, cap));
    // Everything but the capability's type is right here, so the refusal shows that a number is
    // not converted to text.
    json::Object numbered;
    numbered.push_back({"capability", json::Value::number("5")});
    numbered.push_back({"expiresAt", json::Value(later)});
    numbered.push_back({"subprotocol", json::Value("vantor.realtime.v2")});
    EXPECT_FALSE(read_authorization(json::Value(std::move(numbered)), now, cap));
}

TEST(RealtimeRules, SubprotocolHeader) {
    EXPECT_TRUE(accepts_subprotocol("vantor.realtime.v2"));
    // A longer version list, another case or a shortened name must not pass, so neither a prefix
    // match nor a case-insensitive one would do.
    for (const char* value :
         {"vantor.realtime.v3", "vantor.realtime.v", "Vantor.realtime.v2", "", "vantor.realtime.v2,x"})
        EXPECT_FALSE(accepts_subprotocol(value)) << value;
}

using platform::v1::RealtimeServerFrame;

// Adds an event with a type and no payload, enough for the kinds that are recognised by name
// alone.
void add(RealtimeServerFrame& frame, const std::string& type) { frame.add_events()->set_type(type); }

// Goes through the real wire encoding, so read_frame is tested on bytes and not on the message
// object.
std::vector<std::uint8_t> bytes_of(const RealtimeServerFrame& frame) {
    const std::string text = frame.SerializeAsString();
    return {text.begin(), text.end()};
}

TEST(RealtimeRules, FrameTypesAndTheirEvents) {
    RealtimeServerFrame frame;
    frame.set_type("control.events");
    auto* navigation = frame.add_events();
    navigation->set_type("app.navigation_requested");
    navigation->set_opaque("{}");
    frame.add_events()->set_type("app.navigation_requested");  // no raw payload: skipped
    frame.add_events()->set_type("party.channel_changed");
    auto* dm = frame.add_events();
    dm->set_type("dm.changed");
    // The largest value shows that the revision is carried in full 64 bits and not narrowed on the
    // way.
    dm->mutable_messaging_revision()->set_revision(UINT64_MAX);
    auto* dm_opaque = frame.add_events();
    dm_opaque->set_type("dm.changed");
    dm_opaque->set_opaque("7");  // not the revision message: skipped
    // Any "social." type asks for a refresh that also raises the inbox. Among the "party." ones,
    // member_joined, disbanded and invitation_sent do so, while updated, invitation and the bare
    // prefix refresh without it. The last four match no prefix, given the missing dot and the
    // capital S, and yield nothing.
    for (const char* type :
         {"party.member_joined", "party.disbanded", "party.invitation_sent", "party.updated", "party.invitation",
          "social.friend_added", "social.", "party.", "other.event", "", "Social.x", "party"})
        add(frame, type);
    // "social." is 7 bytes, so 121 more reach the longest type accepted.
    add(frame, "social." + std::string(121, 'x'));  // 128 bytes
    add(frame, "social." + std::string(122, 'x'));  // 129 bytes: skipped
    // Of the 19 events added, 7 are skipped and the other 12 keep their order. One skipped event
    // does not spoil its frame.
    const std::vector<Event> expected = {
        event::Navigation{"{}"}, event::PartyChannel{}, event::Messaging{UINT64_MAX}, event::Refresh{true},
        event::Refresh{true},    event::Refresh{true},  event::Refresh{false},        event::Refresh{false},
        event::Refresh{true},    event::Refresh{true},  event::Refresh{false},        event::Refresh{true},
    };
    const Frame read = read_frame(bytes_of(frame));
    EXPECT_EQ(read.type, FrameType::events);
    EXPECT_EQ(read.events, expected);

    // A ready frame can carry events too, and they are read just as in an events frame.
    frame.set_type("control.ready");
    EXPECT_EQ(read_frame(bytes_of(frame)).events, expected);
    for (const char* type : {"control.resync_required"}) {
        frame.set_type(type);
        // The frame still holds all its events, but a resync drops them.
        EXPECT_EQ(read_frame(bytes_of(frame)).type, FrameType::resync);
        EXPECT_TRUE(read_frame(bytes_of(frame)).events.empty());
    }
    // These decode without trouble, so an unknown type is told apart from bytes that cannot be
    // read.
    for (const char* type : {"control.other", "", "control.Ready"}) {
        frame.set_type(type);
        EXPECT_EQ(read_frame(bytes_of(frame)).type, FrameType::other) << type;
    }
    // 0xff announces a further byte of the field tag, and none follows.
    EXPECT_EQ(read_frame(std::vector<std::uint8_t>{0xff}).type, FrameType::undecodable);
    // 0x0a opens field 1 as length-delimited and 0x05 promises five bytes, but just one is there.
    EXPECT_EQ(read_frame(std::vector<std::uint8_t>{0x0a, 0x05, 'a'}).type, FrameType::undecodable);
    EXPECT_EQ(read_frame({}).type, FrameType::other);  // an empty frame has the empty type
}

}  // namespace
}  // namespace vantor::social::realtime
