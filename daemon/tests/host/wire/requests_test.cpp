// A game's operation bodies read into typed requests: a table over the
// operations' messages and their edges, and a body written by protoc.

#include "host/wire/requests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/contract/table.h"
#include "tests/support/temp_dir.h"

namespace vantor::host::wire {
namespace {

// Protocol-buffer fields written by hand.
class Body {
public:
    // Writes a tag with wire type 0, then the value. Calls append in order, so repeating a field
    // number produces a repeated field on the wire.
    Body& varint(std::uint32_t field, std::uint64_t value) {
        put(std::uint64_t{field} << 3);
        put(value);
        return *this;
    }
    // Wire type 2: tag, byte count, then the bytes as given. Nothing checks them, which lets the
    // tests send invalid UTF-8 or packed enum values through the same method.
    Body& text(std::uint32_t field, std::string_view value) {
        put(std::uint64_t{field} << 3 | 2);
        put(value.size());
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // A nested message has the same wire form as a string. The view points into inner, whose bytes
    // are copied before the call returns, so a temporary Body is fine as the argument.
    Body& message(std::uint32_t field, const Body& inner) {
        return text(field, std::string_view(reinterpret_cast<const char*>(inner.bytes.data()), inner.bytes.size()));
    }
    // Appends bytes with no tag or length added, for bodies that are cut short or malformed.
    Body& raw(std::initializer_list<std::uint8_t> more) {
        bytes.insert(bytes.end(), more);
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    // Base-128 varint, low seven bits first, with the high bit set on each byte that has another
    // after it. For example, 300 becomes 0xAC 0x02, and 0 is still written as one zero byte.
    void put(std::uint64_t value) {
        while (value >= 0x80) {
            bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
};

struct Case {
    std::string name;
    Body body;
    std::string expected;  // the typed request's text, or the problem's code
};

// The expected texts have sorted keys, and key spelling varies by operation. Absent fields vary
// too: join_world leaves out connection_generation unless it was sent, even as 0, while
// store_items_page fills in a limit of 0. For a repeated single field the last value wins, so t1
// then t2 gives t2, whereas region_preferences collects its values in order. Fields 9 and 12 are
// unknown to party_snapshot and are skipped.
TEST(OperationRequests, TypedRequestsAndRefusals) {
    // Permissions may arrive one by one or packed, as in the two-byte "\x02\x05"; order and
    // duplicates are kept, and one value outside the known range, such as 0 or 7, refuses the
    // request. Analytics properties are text that must hold exactly one JSON value: outer blanks
    // vanish, 2.50 keeps its digits, and missing text is refused. A checkout's bundle and expected
    // price are accepted on the wire but do not appear in the typed request.
    const std::vector<Case> cases = {
        {"join_world", Body(), R"({"world_id":""})"},
        {"join_world", Body().text(1, "w").varint(2, 0), R"({"connection_generation":0,"world_id":"w"})"},
        {"join_world", Body().varint(2, 18446744073709551615u),
         R"({"connection_generation":18446744073709551615,"world_id":""})"},
        {"friends_page", Body(), "{}"},
        {"friends_page", Body().text(1, "c").varint(2, 5), R"({"cursor":"c","limit":5})"},
        {"store_items_page", Body(), R"({"limit":0})"},
        {"owner_inventory_page", Body().varint(1, 3).varint(3, 9), R"({"floorEventSequence":9,"limit":3})"},
        {"find_session", Body().text(1, "q").text(2, "eu").text(2, "us").varint(3, 30),
         R"({"queue":"q","region_preferences":["eu","us"],"timeout_seconds":30})"},
        {"find_party_session", Body(), R"({"queue":"","region_preferences":[],"timeout_seconds":0})"},
        {"cancel_search", Body().text(1, "t1").text(1, "t2"), R"({"ticket_id":"t2"})"},
        {"accept_proposal", Body().text(1, "t").text(2, "p").varint(3, 2),
         R"({"proposal_id":"p","proposal_version":2,"ticket_id":"t"})"},
        {"get_leave_status", Body().text(1, "s"), R"({"connection_generation":0,"session_id":"s"})"},
        {"get_ranking_standing", Body().text(1, "r"), R"({"ranking_id":"r"})"},
        {"get_leaderboard", Body().text(1, "q"), R"({"queue":"q"})"},
        {"open_world_channel", Body().text(1, "k"), R"({"channelKey":"k"})"},
        {"channel_messages_page", Body().text(1, "h").varint(3, 0), R"({"after":0,"handleId":"h"})"},
        {"messages_page", Body().text(1, "p").text(2, "c").varint(4, 7), R"({"cursor":"c","limit":7,"playerId":"p"})"},
        {"send_message", Body().text(1, "p").text(2, "hi"), R"({"playerId":"p","text":"hi"})"},
        {"mark_messages_read", Body().text(1, "p").varint(2, 4), R"({"playerId":"p","sequence":4})"},
        {"party_snapshot", Body().varint(9, 1).text(12, "x"), "{}"},
        {"party_set_member_data", Body().text(1, "k").text(2, "v").varint(3, 1),
         R"({"expected_version":1,"key":"k","value":"v"})"},
        {"present_party_ui", Body().varint(1, 3), R"({"kind":"friends"})"},
        {"present_party_ui", Body().varint(1, 5).text(2, "p"), R"({"kind":"chat","player_id":"p"})"},
        {"present_party_ui", Body(), "invalid_request"},
        {"present_party_ui", Body().varint(1, 6), "invalid_request"},
        {"request_game_consent", Body().varint(1, 6).varint(1, 1).varint(1, 6),
         R"({"permissions":["device.microphone","social.friends.read","device.microphone"]})"},
        {"request_game_consent", Body().text(1, "\x02\x05"),
         R"({"permissions":["social.messages.read","game.chat.send"]})"},
        {"request_game_consent", Body(), R"({"permissions":[]})"},
        {"request_game_consent", Body().varint(1, 1).varint(1, 7), "invalid_request"},
        {"request_game_consent", Body().varint(1, 0), "invalid_request"},
        {"capture_analytics", Body().text(1, "n").text(2, " [1, 2.50] ").text(3, "t"),
         R"({"name":"n","occurredAt":"t","properties":[1,2.50]})"},
        {"capture_analytics", Body().text(1, "n").text(2, "{"), "invalid_request"},
        {"capture_analytics", Body().text(1, "n"), "invalid_request"},
        {"capture_analytics", Body().text(2, "1 2"), "invalid_request"},
        {"request_checkout",
         Body()
             .text(1, "r")
             .message(2, Body().text(1, "b").varint(2, 2).varint(3, 100))
             .message(2, Body().text(1, "a").varint(2, 1))
             .message(3, Body().text(1, "bundle").text(2, "v1").varint(3, 5)),
         R"({"lines":[{"offerId":"b","quantity":2},{"offerId":"a","quantity":1}],"requestId":"r"})"},
        {"ack_checkout_outcome", Body().text(1, "r").varint(2, 3), R"({"requestId":"r","version":3})"},
        {"request_sparks_purchase", Body().text(1, "r").varint(2, 500), R"({"minimumSparks":500,"requestId":"r"})"},
        {"ack_sparks_purchase_outcome", Body().text(1, "r"), R"({"requestId":"r","version":0})"},
        {"get_router_status", Body().varint(3, 1), "{}"},
        {"request_router_reply", Body().raw({0x0a, 0x05, 'a'}), "invalid_request"},
        // Broken bodies: tag 0, a wire type the field does not have, a cut varint, bad UTF-8.
        {"join_world", Body().raw({0x00, 0x01}), "invalid_request"},
        {"join_world", Body().varint(1, 5), "invalid_request"},
        {"join_world", Body().raw({0x10, 0xff}), "invalid_request"},
        {"join_world", Body().text(1, "\xff"), "invalid_request"},
        {"get_game_permissions", Body().raw({0x0a, 0x05}), "invalid_request"},
        {"no_such_operation", Body(), "unsupported_operation"},
        {"get_ratinh", Body(), "unsupported_operation"},
    };
    for (const auto& c : cases) {
        const auto typed = handle_operation_request(c.name, c.body.bytes);
        // Folds success and refusal into one string, so a row expecting a problem code also fails
        // if the body is accepted.
        const std::string got = typed ? json::to_text(*typed) : typed.error().code;
        EXPECT_EQ(got, c.expected) << c.name;
        if (!typed) {
            EXPECT_FALSE(typed.error().retryable);
            // An unknown operation name is a 404; the other refusals in this table concern the
            // body and are 400. None invites a retry.
            EXPECT_EQ(typed.error().status, c.expected == "unsupported_operation" ? 404 : 400);
        }
    }
}

TEST(OperationRequests, TheSizeBoundComesFirst) {
    // The bound comes from each operation's own row in the contract table, so the padding below is
    // computed per operation.
    for (std::string_view name : {"join_world", "player_data_read", "request_router_image", "send_message"}) {
        const auto* row = contract::find(name);
        ASSERT_NE(row, nullptr);
        // Exactly the bound passes the size check (a field 15 of padding, skipped).
        Body exact;
        // The length prefix grows with the padding, so the loop tries prefix sizes until the total
        // fits. With a bound of 1000, a one-byte guess gives 998 bytes of padding, whose prefix
        // really takes two, for 1001 in total; the next guess gives 997 + 2 + 1 = 1000. The 1 is
        // the tag, since 15 is the highest field number with a one-byte tag.
        for (std::size_t length_bytes = 1; exact.bytes.size() != row->max_request_bytes && length_bytes <= 4;
             ++length_bytes) {
            exact = Body();
            exact.text(15, std::string(row->max_request_bytes - 1 - length_bytes, 'x'));
        }
        ASSERT_EQ(exact.bytes.size(), row->max_request_bytes) << name;
        const auto at_bound = handle_operation_request(name, exact.bytes);
        // A body of nothing but padding may still be refused for another reason, so only the size
        // refusal is ruled out here.
        EXPECT_TRUE(at_bound || at_bound.error().code != "request_too_large") << name;
        // One byte more is too large even though it would not decode either.
        std::vector<std::uint8_t> over(row->max_request_bytes + 1, 0xff);
        EXPECT_EQ(handle_operation_request(name, over).error(),
                  HostProblem::make(400, "request_too_large", "operation request is too large"))
            << name;
    }
}

// The other tests encode with Body, so a misreading of the wire format could hide in both the
// encoder and the expectations. Here protoc writes the body from the schema instead; it has to be
// on the path when the test runs.
TEST(OperationRequests, ReadsWhatProtocWrites) {
    testing::TempDir dir;
    const auto file = dir.path() / "checkout.bin";
    // The message is in protobuf text format. Single quotes keep the shell away from its double
    // quotes, and printf with %s passes it on unchanged.
    const std::string command =
        "printf '%s' 'request_id: \"req-1\" lines { offer_id: \"z\" quantity: 64 expected_unit_sparks: 9 } "
        "bundle { key: \"k\" version: \"1\" }' | protoc --encode=vantor.platform.v1.CheckoutRequest --proto_path=" +
        std::string(VANTOR_PROTO_DIR) + " commerce.proto > " + file.string();
    // A pipeline's status is that of its last command, so a missing protoc or a schema mismatch
    // stops the test here, before the file is read.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators keep whitespace bytes, which formatted reading would skip. The extra
    // parentheses stop the line from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto typed = handle_operation_request("request_checkout", bytes);
    ASSERT_TRUE(typed);
    EXPECT_EQ(json::to_text(*typed), R"({"lines":[{"offerId":"z","quantity":64}],"requestId":"req-1"})");
}

}  // namespace
}  // namespace vantor::host::wire
