// The wire rules, one table of bytes per rule and per edge case: what a
// decode refuses (with its kind) and what it reads (as text format).

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform_protocol/bodies.h"
#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/bootstrap.pb.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/entries.pb.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/launch.pb.h"
#include "platform_protocol/maps.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/measurement.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/party.pb.h"
#include "platform_protocol/platform_calls.pb.h"
#include "platform_protocol/player_event.pb.h"
#include "platform_protocol/problem.pb.h"
#include "platform_protocol/purchase_status.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/rating.pb.h"
#include "platform_protocol/realtime.pb.h"
#include "platform_protocol/requests.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/snapshot.pb.h"
#include "platform_protocol/sparks.pb.h"
#include "platform_protocol/store.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::proto {
namespace {

namespace pb = google::protobuf;
namespace v1 = platform::v1;

// Naming one message of each family links the family in, so that the pool
// finds every message by name.
const pb::Descriptor* const kFamilies[] = {
    v1::InventoryPage::descriptor(),        v1::HostBootstrapResponse::descriptor(),
    v1::CheckoutRequest::descriptor(),      v1::HostContractResponse::descriptor(),
    v1::SignedLaunchEnvelope::descriptor(), v1::TicketResponse::descriptor(),
    v1::QosCatalogResponse::descriptor(),   v1::FriendsPage::descriptor(),
    v1::GamePartySnapshot::descriptor(),    v1::ChannelMessageBody::descriptor(),
    v1::PlayerEvent::descriptor(),          v1::RankingResponse::descriptor(),
    v1::JoinWorldRequest::descriptor(),     v1::RouterImage::descriptor(),
    v1::SparksPurchaseQuote::descriptor(),  v1::StringEntry::descriptor()};

// Turns a row's hex digits into bytes. Spaces are dropped first, so rows may group bytes freely
// and join repeated pieces without a gap. Digits are taken in pairs, and an odd digit at the end
// is ignored.
std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    // Written as i + 1 < size so that an empty text gives no rounds; size() - 1 would wrap around
    // at 0.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The inverse of hex in one fixed spelling, lower case with single spaces. Comparing two such
// texts makes a failure print readable bytes.
std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Room for a space, two digits and the closing NUL.
    char pair[4];
    for (auto b : bytes) {
        // The output is empty before the first byte alone, so the space stands between bytes and
        // not in front.
        std::snprintf(pair, sizeof pair, "%s%02x", out.empty() ? "" : " ", b);
        out += pair;
    }
    return out;
}

// Makes an empty message from its short name, owned by the caller. An unknown name gives null, so
// callers must check before they use it.
std::unique_ptr<pb::Message> fresh(const std::string& name) {
    (void)kFamilies;
    const auto* type = pb::DescriptorPool::generated_pool()->FindMessageTypeByName("vantor.platform.v1." + name);
    if (type == nullptr) return nullptr;
    return std::unique_ptr<pb::Message>(pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// Gives null both for an unknown message name and for text that does not parse, so a mistake in a
// table row shows up as a null result and not as a message with fields missing.
std::unique_ptr<pb::Message> from_text(const std::string& name, const std::string& text) {
    auto message = fresh(name);
    if (message == nullptr || !pb::TextFormat::ParseFromString(text, message.get())) return nullptr;
    return message;
}

// Bytes repeated `n` times, for deep nesting.
std::string times(int n, std::string_view piece) {
    // With a count of 0 the result is empty. times(2, "7b") gives 7b7b, which hex reads as two
    // bytes.
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// One row of a decode table. The type held by expected decides which way the row is judged: an
// error kind means the body must be refused, a text means it must be read.
struct DecodeCase {
    const char* what;
    std::string message;
    // Written in hex, with spaces where they help the reader.
    std::string bytes;
    std::variant<DecodeError, std::string> expected;  // a refusal, or the message as text
};

// Runs a decode table. An ASSERT in here returns from this function and not from the test that
// called it, so a failed one ends its table early and the later rows are not tried.
void run(const std::vector<DecodeCase>& cases) {
    for (const auto& c : cases) {
        // Puts the row's description on any failure below, as the rows share the same lines of
        // code.
        SCOPED_TRACE(c.what);
        auto message = fresh(c.message);
        ASSERT_NE(message, nullptr) << c.message;
        // The table of rules is looked up from the message's own descriptor, so the two cannot be
        // of different types.
        auto read = decode_into(hex(c.bytes), table_of(*message->GetDescriptor()), *message);
        if (const auto* error = std::get_if<DecodeError>(&c.expected)) {
            ASSERT_FALSE(read.has_value()) << message->ShortDebugString();
            // The kinds are compared by their description, which makes a mismatch readable.
            EXPECT_EQ(describe(read.error()), describe(*error));
        } else {
            ASSERT_TRUE(read.has_value()) << describe(read.error());
            // The expected text goes through libprotobuf's own parser, so the comparison does not
            // lean on the decoder under test.
            auto expected = from_text(c.message, std::get<std::string>(c.expected));
            ASSERT_NE(expected, nullptr) << "fixture text does not parse";
            // The text shows presence as well as values: a field that was sent as 0 prints, and
            // one that was absent does not. A row such as "more: false" therefore fails if
            // presence is lost.
            EXPECT_EQ(message->ShortDebugString(), expected->ShortDebugString());
            // Dropped unknown fields leave nothing to write back.
            EXPECT_EQ(to_hex(encode(*message)), to_hex(encode(*expected)));
        }
    }
}

// The message most rows of the general rules use. Its key bytes there are 0a for type, 12 for
// events, 1a for cursor, 20 for more and 2a for resources. Keys 78 to 7d belong to field 15, which
// it does not know.
const std::string kFrame = "RealtimeServerFrame";

// The kind matters as much as the refusal. A length that runs past the whole body is a
// buffer_underflow, while one that stays inside the body but passes the end of its message is a
// delimited_length_exceeded: in 12 02 0a 03 61 62 63 the event holds 2 bytes and its text asks for
// 3 more. A group left open ends as invalid_varint, because the reader looks for another key and
// finds no byte.
TEST(PlatformWire, RefusesWhatTheRulesRefuse) {
    // The key 8a 80 80 80 10 is 2^32 + 10; cut to 32 bits it would pass for 0a, field 1. In 7b 84
    // 01 the group of field 15 meets the end mark of field 16. The depth budget is 100: an unknown
    // field inside 100 open groups is already too much, although the same groups with nothing
    // inside are read in the next test.
    run({
        {"tag 0", kFrame, "00", DecodeError::invalid_tag},
        {"field number 0 with a value", kFrame, "02 00", DecodeError::invalid_tag},
        {"wire type 6", kFrame, "0e", DecodeError::invalid_wire_type},
        {"wire type 7", kFrame, "0f 00", DecodeError::invalid_wire_type},
        {"an 11-byte varint", kFrame, "20 ff ff ff ff ff ff ff ff ff ff 01", DecodeError::invalid_varint},
        {"a varint cut off", kFrame, "20 80", DecodeError::invalid_varint},
        {"a key cut off", kFrame, "80", DecodeError::invalid_varint},
        {"a key above 32 bits", kFrame, "8a 80 80 80 10 00", DecodeError::invalid_key},
        // The rules read a key or a length padded up to 10 bytes; libprotobuf
        // stops at 5, and a decode refuses what its parser would.
        {"a key padded to 6 bytes", kFrame, "8a 80 80 80 80 00 01 61", DecodeError::invalid_key},
        {"a length padded to 6 bytes", kFrame, "0a 81 80 80 80 80 00 61", DecodeError::invalid_varint},
        {"a short length", kFrame, "0a 05 61 62", DecodeError::buffer_underflow},
        {"a short fixed64", kFrame, "79 01 02 03", DecodeError::buffer_underflow},
        {"a nested overrun", kFrame, "12 02 0a 03 61 62 63", DecodeError::delimited_length_exceeded},
        {"a stray end group", kFrame, "0c", DecodeError::unexpected_end_group},
        {"an end group of another number", kFrame, "7b 84 01", DecodeError::unexpected_end_group},
        {"a group never ended", kFrame, "7b 78 01", DecodeError::invalid_varint},
        {"a string field as a varint", kFrame, "08 01", DecodeError::wrong_wire_type},
        {"a message field as a group", kFrame, "13 14", DecodeError::wrong_wire_type},
        {"a bool as fixed32", kFrame, "25 01 00 00 00", DecodeError::wrong_wire_type},
        {"a payload member as a varint", kFrame, "12 02 60 01", DecodeError::wrong_wire_type},
        {"101 levels of groups", kFrame, times(101, "7b") + times(101, "7c"), DecodeError::recursion_limit},
        {"an unknown field where the budget is spent", kFrame, times(100, "7b") + "78 01" + times(100, "7c"),
         DecodeError::recursion_limit},
        {"invalid UTF-8 in a string", kFrame, "0a 01 ff", DecodeError::invalid_string},
        {"invalid UTF-8 deep in a payload", kFrame, "12 05 42 03 0a 01 c0", DecodeError::invalid_string},
        {"a UTF-16 surrogate in a string", kFrame, "1a 03 ed a0 80", DecodeError::invalid_string},
    });
}

// Each row that is read must also write back the same bytes as its expected text, so skipped
// fields have to vanish and not merely stay out of the comparison.
TEST(PlatformWire, ReadsWhatTheRulesAccept) {
    // A repeated plain field keeps its last value, but a repeated message field merges its parts.
    // For a oneof that holds as long as the same member comes again; 42 followed by 52 drops the
    // join status and keeps the purchase status. The 10-byte varint is 2^63 + 1, and a bool is
    // true for any value but 0. Bytes that are not UTF-8 pass in opaque, which is a bytes field.
    run({
        {"an empty body", kFrame, "", ""},
        {"unknown fields of every wire type", kFrame,
         "78 96 01  79 01 02 03 04 05 06 07 08  7a 02 61 62  7b 78 01 7a 00 7c  7d 01 02 03 04  1a 01 63",
         R"(cursor: "c")"},
        {"an unknown field inside a nested message", kFrame, "2a 04 0a 00 78 01", R"(resources { type: "" })"},
        {"invalid UTF-8 in opaque", kFrame, "12 04 32 02 ff fe", R"(events { opaque: "\377\376" })"},
        {"the last scalar wins", kFrame, "0a 01 61 0a 01 62 20 01 20 00", R"(type: "b" more: false)"},
        {"aggregate twice merges", kFrame, "12 0a 1a 03 0a 01 61 1a 03 12 01 62",
         R"(events { aggregate { type: "a" id: "b" } })"},
        {"a oneof member twice merges", kFrame, "12 0a 42 03 0a 01 61 42 03 1a 01 73",
         R"(events { join_status { join_operation_id: "a" stage: "s" } })"},
        {"a oneof member replaced by another", kFrame, "12 0a 42 03 0a 01 61 52 03 0a 01 72",
         R"(events { purchase_status { request_id: "r" } })"},
        {"opaque twice keeps the second", kFrame, "12 06 32 01 61 32 01 62", R"(events { opaque: "b" })"},
        {"more absent", kFrame, "0a 01 61", R"(type: "a")"},
        {"more false", kFrame, "20 00", "more: false"},
        {"100 levels of groups", kFrame, times(100, "7b") + times(100, "7c"), ""},
        {"a key padded to 5 bytes", kFrame, "8a 80 80 80 00 01 61", R"(type: "a")"},
        {"a length padded to 5 bytes", kFrame, "0a 81 80 80 80 00 61", R"(type: "a")"},
        {"a 10-byte varint", kFrame, "20 81 80 80 80 80 80 80 80 80 01", "more: true"},
        {"a valid multi-byte string", kFrame, "0a 04 f0 9f 8e ae", "type: \"\\360\\237\\216\\256\""},
    });
}

// Much of this table separates fields that know whether they were sent from plain ones. An
// optional text, number or message sent empty or as 0 is present in the result, while a plain
// field sent as 0, such as the quote's state, looks the same as one left out.
TEST(PlatformWire, TheEdgesOfEachFamily) {
    // Varints for 32-bit fields keep their low 32 bits: 85 80 80 80 10 is 2^32 + 5 and reads as 5,
    // and ff ff ff ff 0f reads as -1. Negative numbers are plain two's complement, so e7 followed
    // by ff bytes is -25, and the ten bytes that give -1 in a signed field give 2^64 - 1 in an
    // unsigned one. An enum number without a name, such as 9, is kept.
    run({
        // conventions
        {"only unknown fields", "StorePage", "28 01 32 00", ""},
        {"an optional text present and empty", "StoreItem", "2a 00", R"(background_color: "")"},
        // store pages
        {"a page without items, sections or bundles", "StorePage", "12 01 6e", R"(next_cursor: "n")"},
        {"an item without a price", "StoreItem", "0a 01 69", R"(item_id: "i")"},
        {"a list price present and 0", "StorePrice", "08 05 20 00", "sparks_amount: 5 list_sparks_amount: 0"},
        {"variants present and empty", "StoreMedia", "2a 00", R"(variants: "")"},
        {"a bundle's version is text", "StoreBundle", "12 03 32 2e 31", R"(version: "2.1")"},
        // checkout and ownership
        {"a quote state of 0", "CheckoutQuote", "28 00", ""},
        {"a quote state above 7", "CheckoutQuote", "28 09", "state: 9"},
        {"an error code present and empty", "CheckoutQuote", "52 00", R"(error_code: "")"},
        {"an empty owned-items body", "StoreOwnedItems", "", ""},
        // problems
        {"an envelope without error", "ProblemEnvelope", "", ""},
        {"a problem with only its code", "ProblemEnvelope", "0a 03 0a 01 78", R"(error { code: "x" })"},
        {"a reset time of 0", "Problem", "48 00", "resets_at_unix_ms: 0"},
        {"a negative reset time", "Problem", "48 ff ff ff ff ff ff ff ff ff 01", "resets_at_unix_ms: -1"},
        {"a fix present and empty", "Problem", "32 00", R"(fix: "")"},
        {"an envelope's error as a varint", "ProblemEnvelope", "08 01", DecodeError::wrong_wire_type},
        {"a problem's field 10", "Problem", "52 01 7a 0a 01 63", R"(code: "c")"},
        {"an event index of all ones", "AnalyticsProblem", "20 ff ff ff ff 0f", "event_index: -1"},
        {"error sent twice merges", "PresenceProblemEnvelope", "0a 02 28 01 0a 02 30 07",
         "error { retryable: true current_lease_generation: 7 }"},
        // realtime frames
        {"field 7 is not a payload member", "RealtimeEnvelope", "32 01 61 38 05", R"(opaque: "a" lease_generation: 5)"},
        {"a field above 18 of an envelope", "RealtimeEnvelope", "98 01 01 a2 01 00 12 01 74", R"(type: "t")"},
        {"party changed without fields", "RealtimeEnvelope", "8a 01 00", "party_changed { }"},
        {"party changed with fields", "RealtimeEnvelope", "8a 01 04 08 01 12 00", "party_changed { }"},
        {"friends changed", "RealtimeEnvelope", "92 01 00", "friends_changed { }"},
        {"events and resources keep wire order", kFrame, "12 02 0a 00 2a 02 12 00 12 03 0a 01 62",
         R"(events { } resources { id: "" } events { event_id: "b" })"},
        // join and leave
        {"a status without parts", "PlayerJoinStatus", "0a 01 6a 20 03", R"(join_operation_id: "j" version: 3)"},
        {"an empty failure is present", "PlayerJoinStatus", "42 00", "failure { }"},
        {"a queue present and empty", "PlayerJoinStatus", "2a 00", R"(queue: "")"},
        {"a match id present and empty", "PlayerJoinReservation", "1a 00", R"(match_id: "")"},
        {"an attempt above 32 bits", "PlayerJoinStart", "08 85 80 80 80 10", "attempt: 5"},
        {"a negative deadline", "PlayerJoinAcceptance", "18 ff ff ff ff ff ff ff ff ff 01", "accept_by_unix_msec: -1"},
        {"failure and start both", "PlayerJoinStatus", "42 02 10 01 4a 02 08 02",
         "failure { retryable: true } start { attempt: 2 }"},
        // purchase statuses
        {"an empty receipt is present", "PlayerPurchaseStatus", "2a 00", "receipt { }"},
        {"owned items keep order and repeats", "PlayerPurchaseReceiptItem", "12 01 61 12 01 62 12 01 61",
         R"(owned_item_ids: "a" owned_item_ids: "b" owned_item_ids: "a")"},
        {"a negative total", "PlayerPurchaseReceipt", "18 ff ff ff ff ff ff ff ff ff 01", "total_sparks: -1"},
        {"the same bytes unsigned", "PlayerSparksPurchaseReceipt", "18 ff ff ff ff ff ff ff ff ff 01",
         "sparks_credited: 18446744073709551615"},
        // ratings, revisions and snapshots
        {"an empty before is present", "AccountRatingCommitted", "32 00", "before { }"},
        {"a negative delta", "AccountRatingCommitted", "40 e7 ff ff ff ff ff ff ff ff 01", "delta: -25"},
        {"the largest revision", "PlayerMessagingRevision", "08 ff ff ff ff ff ff ff ff ff 01",
         "revision: 18446744073709551615"},
        {"an empty snapshot is present", "PlayerSnapshotResponse", "22 00", "snapshot { }"},
        {"interleaved lists keep wire order", "PlayerSnapshot", "1a 03 0a 01 61 0a 00 1a 03 0a 01 62",
         R"(joins { } inventories { inventory_id: "a" } inventories { inventory_id: "b" })"},
        {"current twice merges", "PlayerRatingProjection", "1a 04 08 05 18 02 1a 02 10 09",
         "current { value: 5 games: 9 version: 2 }"},
    });
}

// One row of an encode table: the message is built from text and its bytes are compared with the
// hex.
struct EncodeCase {
    const char* what;
    std::string message;
    std::string text;
    // The grouping of the digits does not matter, because the loop passes this text through hex
    // and to_hex before comparing.
    std::string expected_hex;
};

// An empty expected text means the message writes no bytes at all, which is right for plain fields
// at their default. Optional fields and submessages are written as soon as they are present, even
// when empty.
TEST(PlatformWire, WritesByTheRules) {
    // Fields go out by number, whatever order the text sets them in. The receipt and the envelope
    // show that a nested message is written by the same rules. A negative int32 is widened to 64
    // bits and takes ten bytes, though the five-byte form is also read.
    const std::vector<EncodeCase> cases = {
        {"a plain empty text is not written", "StoreItem", R"(item_id: "")", ""},
        {"an optional empty text is written", "StoreItem", R"(background_color: "")", "2a 00"},
        {"a list price of 0 is written", "StorePrice", "list_sparks_amount: 0", "20 00"},
        {"an empty message field is written", "StoreItem", "price { }", "42 00"},
        {"fields in number order", "StorePrice", R"(sale_ends_at: "s" sparks_amount: 1)", "08 01 2a 01 73"},
        {"a host problem with code and message only", "HostProblem",
         R"(code: "response_invalid" message: "operation response was invalid")",
         "0a 10 72 65 73 70 6f 6e 73 65 5f 69 6e 76 61 6c 69 64 12 1e 6f 70 65 72 61 74 69 6f 6e 20 72 65 73 70 "
         "6f 6e 73 65 20 77 61 73 20 69 6e 76 61 6c 69 64"},
        {"a host problem's optionals when present", "HostProblem",
         R"(code: "c" retryable: true fix: "" resets_at_unix_ms: 0)", "0a 01 63 18 01 22 00 38 00"},
        {"a leave completion with nothing set", "PlayerLeaveCompletion", "", ""},
        {"a leave completion inside its envelope", "RealtimeEnvelope", "leave_completion { }", "7a 00"},
        {"a receipt holding only its generation", "PlayerLeaveCompletion",
         R"(receipt { connection_generation: 7 } completed_at: "t" proof: "p")", "0a 02 18 07 12 01 74 1a 01 70"},
        {"more false is written", kFrame, "more: false", "20 00"},
        {"a negative int32 takes ten bytes", "AnalyticsProblem", "event_index: -1", "20 ff ff ff ff ff ff ff ff ff 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = from_text(c.message, c.text);
        // A row whose text does not parse would give null, and the dereference below needs a
        // message.
        ASSERT_NE(message, nullptr);
        auto bytes = encode(*message);
        EXPECT_EQ(to_hex(bytes), to_hex(hex(c.expected_hex)));
        // Equal capacity and size show that the room was measured beforehand and the buffer did
        // not grow in steps. An empty result has 0 for both.
        EXPECT_EQ(bytes.capacity(), bytes.size());
    }
}

// Appending must keep the bytes already there and grow the vector once, to exactly the total
// length.
TEST(PlatformWire, AppendingReservesExactlyTheMessage) {
    platform::v1::StoreOwnedItems items;
    items.add_item_ids("sword");
    std::vector<std::uint8_t> out = {0xAA};
    // Removes spare room, so that the capacity checked below comes from the append and not from
    // the start.
    out.shrink_to_fit();
    encode_append(items, out);
    // The old byte aa stays in front, followed by key 0a, length 5 and the five letters, 8 bytes
    // in all.
    EXPECT_EQ(to_hex(out), "aa 0a 05 73 77 6f 72 64");
    EXPECT_EQ(out.capacity(), out.size());
}

// Without a table the walk knows no field types, so it checks the framing alone: keys, lengths,
// groups and depth.
TEST(PlatformWire, ScanFieldsWalksWithoutATable) {
    EXPECT_TRUE(scan_fields(hex("")).has_value());
    // One field of every wire type: a varint, two bytes that are not UTF-8, a group holding a
    // varint, a fixed32 and a fixed64. The bad UTF-8 passes because nothing says field 2 is text.
    EXPECT_TRUE(scan_fields(hex("08 01 12 02 ff ff 1b 08 01 1c 25 00 00 00 00 29 00 00 00 00 00 00 00 00")));
    // 100 nested groups are the deepest that pass; the refused list has 101.
    EXPECT_TRUE(scan_fields(hex(times(100, "0b") + times(100, "0c"))).has_value());
    const std::vector<std::pair<std::string, DecodeError>> refused = {
        {"00", DecodeError::invalid_tag},          {"0e", DecodeError::invalid_wire_type},
        {"08", DecodeError::invalid_varint},       {"12 03 00", DecodeError::buffer_underflow},
        {"0c", DecodeError::unexpected_end_group}, {times(101, "0b") + times(101, "0c"), DecodeError::recursion_limit},
    };
    for (const auto& [bytes, error] : refused) {
        auto scanned = scan_fields(hex(bytes));
        // error() may be read only when there is no value, so this check has to stop the test
        // first.
        ASSERT_FALSE(scanned.has_value()) << bytes;
        EXPECT_EQ(scanned.error(), error) << bytes;
    }
}

// The typed decoders follow the same rules as the table-driven runs. Some of these bodies differ
// from a plain reading just in presence, so has_ accessors are checked beside the values.
TEST(PlatformWire, TheNamedDecodersReadTheirMessages) {
    // One item of 6 bytes whose price holds 32, which is 50, and a list price of 0, followed by
    // the cursor n.
    auto page = decode_store_page(hex("0a 06 42 04 08 32 20 00 12 01 6e"));
    ASSERT_TRUE(page.has_value());
    // The number of items is settled first, because items(0) on an empty list is out of range.
    ASSERT_EQ(page->items_size(), 1);
    // The list price was sent as 0, which must stay apart from no list price.
    EXPECT_TRUE(page->items(0).price().has_list_sparks_amount());
    EXPECT_EQ(page->items(0).price().sparks_amount(), 50u);
    EXPECT_EQ(page->next_cursor(), "n");

    auto frame = decode_realtime_server_frame(hex("0a 0d 63 6f 6e 74 72 6f 6c 2e 72 65 61 64 79"));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->type(), "control.ready");
    // more was not sent; has_more tells that apart from a frame that sent false.
    EXPECT_FALSE(frame->has_more());

    // The limit of 500 events belongs to a reader of frames, not to decoding.
    auto crowded = decode_realtime_server_frame(hex(times(501, "12 00")));
    ASSERT_TRUE(crowded.has_value());
    // Each event here is the two bytes 12 00, an empty message that still counts.
    EXPECT_EQ(crowded->events_size(), 501);

    auto snapshot = decode_player_snapshot_response(hex("22 00"));
    ASSERT_TRUE(snapshot.has_value());
    // An empty snapshot is sent as a length of 0 and must not read as a missing one.
    EXPECT_TRUE(snapshot->has_snapshot());

    auto quote = decode_checkout_quote(hex("28 03"));
    ASSERT_TRUE(quote.has_value());
    EXPECT_EQ(quote->state(), platform::v1::CHECKOUT_STATE_PURCHASED);

    // The length promises one byte and the body ends, so an envelope is refused even though an
    // empty one is read.
    EXPECT_FALSE(decode_problem_envelope(hex("0a 01")).has_value());
    EXPECT_TRUE(decode_presence_problem_envelope(hex("")).has_value());
    // The varint is cut off inside the nested error, and its kind comes out through the envelope
    // unchanged.
    EXPECT_EQ(decode_analytics_problem_envelope(hex("0a 02 20 ff")).error(), DecodeError::invalid_varint);
}

// Why the walk comes first: libprotobuf 3.21 on its own reads each of these
// bodies, which the rules refuse.
TEST(PlatformWire, TheGeneratedParserAloneWouldAccept) {
    // In order: a key above 32 bits, a text sent as a varint, a message sent as a group, a bool
    // sent as a fixed32, and an unknown field inside 100 open groups. A field of the wrong wire
    // type counts for libprotobuf as an unknown field, so it would be dropped without an error.
    for (const std::string& bytes : std::vector<std::string>{"8a 80 80 80 10 00", "08 01", "13 14", "25 01 00 00 00",
                                                             times(100, "7b") + "78 01" + times(100, "7c")}) {
        auto body = hex(bytes);
        platform::v1::RealtimeServerFrame frame;
        // This half speaks of the library and the next of our decoder. If this one fails after the
        // library changes, the rules themselves still hold.
        EXPECT_TRUE(frame.ParseFromArray(body.data(), static_cast<int>(body.size()))) << bytes;
        EXPECT_FALSE(decode_realtime_server_frame(body).has_value()) << bytes;
    }
}

// libprotobuf logs a string that is not UTF-8, with the field's name; a
// decode error must reach no log.
TEST(PlatformWire, AnInvalidStringLeavesNoLine) {
    // Pushes out text that is still waiting, so that it reaches the real standard error and not
    // the capture.
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // Keeps a second descriptor for the real standard error, without which it could not be put
    // back after the decode.
    const int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    // Runs while descriptor 2 points at the temporary file, so a line the library writes there is
    // caught as well.
    auto frame = decode_realtime_server_frame(hex("0a 01 ff"));
    // Anything buffered must land in the capture before descriptor 2 is restored.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_FALSE(frame.has_value());
    // The duplicated descriptor shares its file offset with the capture, so a single byte written
    // to standard error would have moved it from 0.
    EXPECT_EQ(std::ftell(capture), 0L);
    std::fclose(capture);
}

// The same checks as the loop of WritesByTheRules, for the tables below. From here on two
// overloads of run exist and a row of four texts fits either, so callers spell out the vector's
// type; a bare list in braces would be ambiguous.
void run(const std::vector<EncodeCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = from_text(c.message, c.text);
        ASSERT_NE(message, nullptr) << c.message;
        auto bytes = encode(*message);
        EXPECT_EQ(to_hex(bytes), to_hex(hex(c.expected_hex)));
        EXPECT_EQ(bytes.capacity(), bytes.size());
    }
}

// The bytes are written out by hand, so a changed field number, type or presence rule shows here
// even when encoder and decoder still agree with each other. The rows mostly come in pairs of
// mind: a value at its default that vanishes, and an optional one at its default that is written.
TEST(PlatformWire, TheHostsMessagesWriteTheBytesTheyAreKnownBy) {
    // The leaderboard row shows both rules at once: rank 0 and 0 games vanish, while you set to
    // false is written as 28 00. Field numbers from 16 on need a two-byte key, as 82 01 for field
    // 16. Port 65536 is 80 80 04, since 4 times 2^14 is 65536. The largest unsigned 32-bit wait
    // takes five bytes, unlike a negative number with its ten. A percentile is a double, eight
    // bytes with the lowest first, so 12 ends in 28 40.
    run(std::vector<EncodeCase>{
        {"a bootstrap of one capability", "HostBootstrapResponse",
         R"(interface_version: 6 game_id: "g" build_id: "b" guest: false capabilities: "player.data")",
         "08 06 12 01 67 1a 01 62 58 00 82 01 0b 70 6c 61 79 65 72 2e 64 61 74 61"},
        {"a bootstrap's optional texts present and empty", "HostBootstrapResponse",
         R"(game_id: "" release_id: "" capabilities: "")", "7a 00 82 01 00"},
        {"a Sparks payment", "SparksPurchasePayment",
         R"(provider: PAYMENT_PROVIDER_STRIPE pack_id: "k" sparks_amount: 100)", "08 01 12 01 6b 18 64"},
        {"a quote's empty error code", "SparksPurchaseQuote", R"(state: SPARKS_PURCHASE_STATE_REFUNDED error_code: "")",
         "28 08 5a 00"},
        {"a leaderboard row", "RankingEntry", R"(rank: 1 display_name: "a" value: -1 games: 2 you: true)",
         "08 01 12 01 61 18 ff ff ff ff ff ff ff ff ff 01 20 02 28 01"},
        {"a row of rank 0 and 0 games, you false", "RankingEntry", "rank: 0 games: 0 you: false", "28 00"},
        {"a rating of 0 is written", "GetRatingResponse", "value: 0 games: 0 version: 0", "08 00 10 00 18 00"},
        {"a friend without handle", "Friend", R"(player_id: "p" display_name: "n" status: FRIEND_STATUS_ONLINE)",
         "0a 01 70 12 01 6e 20 02"},
        {"a permission's three optionals", "PermissionStatus",
         "permission: GAME_PERMISSION_DEVICE_MICROPHONE state: PERMISSION_STATE_UNDECLARED declared: false",
         "08 06 10 05 18 00"},
        {"a conversation without messages or counts", "Conversation", R"(player_id: "p" unread: 0)", "0a 01 70"},
        {"a page without items or cursor", "MessagesPage", "", ""},
        {"a page's empty cursor", "FriendsPage", R"(next_cursor: "")", "12 00"},
        {"a replayed contract row", "OperationContractMessage", R"(name: "n" replay: true)", "0a 01 6e 30 01"},
        {"a row that is not replayed", "OperationContractMessage", R"(name: "n" replay: false class: 0)", "0a 01 6e"},
        {"an allocation generation of 0", "HostStatusResponse", "allocation_generation: 0", "28 00"},
        {"a status of zero counts", "HostStatusResponse", "interface_version: 0 quote_contexts: 0 replay_entries: 0",
         ""},
        {"an empty party data write", "PartyDataWrite", R"(value: "" expected_version: 0)", ""},
        {"a leave body", "LeaveBody", R"(game_id: "g" connection_generation: 3)", "0a 01 67 10 03"},
        {"a rank of 0", "RankingStandingResponse", "rank: 0 players: 0", "18 00"},
        {"an empty rating is written", "RankingResponse", "rating { }", "1a 00"},
        {"an expected unit price of 0", "CheckoutLine", "expected_unit_sparks: 0 quantity: 0", "18 00"},
        {"a checkout request to the platform", "CheckoutRequest",
         R"(request_id: "r" lines { offer_id: "o" quantity: 2 })", "0a 01 72 12 05 0a 01 6f 10 02"},
        {"an image with usage of zero counts", "RouterImage", R"(request_id: "r" usage { })", "0a 01 72 22 00"},
        {"a status with an empty reason", "RouterStatus", R"(available: false reason: "")", "1a 00"},
        {"a dismissed consent", "ConsentResult", "presentation: CONSENT_PRESENTATION_DISMISSED", "08 02"},
        {"a channel not closed", "WorldChannelClosed", "closed: false", ""},
        {"a channel closed", "WorldChannelClosed", "closed: true", "08 01"},
        {"a party view presented", "PartyUiResult", "presented: true", "08 01"},
        {"an empty capture status", "AnalyticsCaptureResult", R"(status: "")", ""},
        {"an opened channel without snapshot", "WorldChannelOpened", R"(handle_id: "h")", "0a 01 68"},
        {"an opened channel with an empty snapshot", "WorldChannelOpened", R"(snapshot { revision: 0 cursor: "" })",
         "22 00"},
        {"a principal without user", "LaunchPayload", "principal { }", "2a 00"},
        {"times of 0 are not written", "LaunchPayload", "issued_at: 0 expires_at: 0", ""},
        {"an issue time of -1", "LaunchPayload", "issued_at: -1", "50 ff ff ff ff ff ff ff ff ff 01"},
        {"an endpoint without web address", "LaunchEndpoint", R"(host: "h" port: 65536)", "0a 01 68 10 80 80 04"},
        {"a ticket with an empty region", "MatchmakingTicket", R"(ticket_id: "t" region: "" proposal_version: 0)",
         "0a 01 74 1a 00 28 00"},
        {"the largest wait", "MatchmakingTicket", "estimated_wait_seconds: 4294967295", "58 ff ff ff ff 0f"},
        {"an allocation without match", "TicketAllocation", R"(build_id: "b" world_id: "w")", "0a 01 62 22 01 77"},
        {"no measured regions", "MatchmakingPreparation", R"(queue: "q")", "0a 01 71"},
        {"a proposal decision", "ProposalDecisionBody", R"(proposal_id: "p1")", "0a 02 70 31"},
        {"a read marker at 0", "ReadSequenceBody", "sequence: 0", ""},
        {"the web surface", "SparksPurchaseCreate", "surface: SPARKS_PURCHASE_SURFACE_WEB", "18 03"},
        {"the Google Play provider", "SparksPurchaseApproval", "provider: PAYMENT_PROVIDER_GOOGLE_PLAY", "10 03"},
        {"an empty channel session", "ChannelMessageBody", R"(session { session_id: "" generation: 0 })", "12 00"},
        {"a party changed", "PlayerEvent", "party { }", "92 01 00"},
        {"friends changed", "PlayerEvent", "friends { }", "9a 01 00"},
        {"a leave completion", "PlayerEvent", "leave_completion { }", "82 01 00"},
        {"a resync with an empty reason", "PlayerEvent", R"(resync { reason: "" })", "4a 00"},
        {"a snapshot of empty lists", "PlayerEvent", "snapshot { }", "42 00"},
        {"a channel hint of revision 0", "PlayerEvent", R"(channel { handle_id: "" revision: 0 })", "7a 02 10 00"},
        {"a purchase in manual review", "CheckoutStatus", "state: CHECKOUT_STATE_MANUAL_REVIEW", "20 07"},
        {"a refunded Sparks purchase", "SparksPurchaseStatus", "state: SPARKS_PURCHASE_STATE_REFUNDED", "20 08"},
        {"a ticket source", "TicketSource", R"(kind: "account_party")", "0a 0d 61 63 63 6f 75 6e 74 5f 70 61 72 74 79"},
        {"a percentile of 12", "StandingResponse", "percentile: 12", "31 00 00 00 00 00 00 28 40"},
        {"a context of generation 0 alone", "AnalyticsEventContext", "connection_generation: 0", "10 00"},
        {"the context inside its event", "AnalyticsIngestEvent", "context { connection_generation: 0 }", "4a 02 10 00"},
        {"a probe of zero loss", "QosProbeResult", R"(region: "r" loss: 0 jitter_ms: 0)", "0a 01 72"},
        {"a member in game, not leader", "GamePartyMember", "is_leader: false in_game: true", "20 01"},
        // inventory items
        {"an item without its nested messages", "InventoryItem", R"(owned_item_id: "o")", "0a 01 6f"},
        {"an empty passport is written", "InventoryItem", "passport { }", "6a 00"},
        {"an empty slug is written", "InventoryItem", R"(definition_slug: "")", "9a 01 00"},
        {"flags of false are not written", "InventoryItem", "visibility_mutable: false passport { legacy: false }",
         "6a 00"},
        {"an empty rights message", "InventoryItem", "rights { consumable: false }", "4a 00"},
        {"an edition", "PassportInventoryFacet", "edition { number: 3 size: 100 }", "32 04 08 03 10 64"},
    });
}

// Looks at the two ends of the encoded answer, where the place of the fields can be pinned without
// spelling out the whole body.
TEST(PlatformWire, TheContractAnswerBeginsWithItsVersionAndPrincipal) {
    v1::HostContractResponse contract;
    contract.set_interface_version(6);
    contract.set_principal("authenticated_player");
    contract.set_credentials("none");
    contract.set_transport("http1_over_private_uds");
    contract.set_host_flag(true);
    // The names are added in this order and a repeated field keeps it; repeated elements are not
    // sorted on the way out.
    for (const char* name : {"conflict", "fenced", "schema", "quota", "unavailable", "timeout"})
        contract.add_error_classes(name);
    // One row, with just its name and its schema set, so that the schema comes last in the row.
    auto& row = *contract.add_operations();
    row.set_name("owner_inventory_page");
    row.set_schema("vantor.items.inventory.v1");
    const auto bytes = encode_host_contract_response(contract);
    // The slice of four bytes below needs at least that many to exist.
    ASSERT_GE(bytes.size(), 4u);
    // Version 6 in field 1, then field 2 with length 14 in hex, the 20 letters of the principal.
    EXPECT_EQ(to_hex({bytes.begin(), bytes.begin() + 4}), "08 06 12 14");
    // Encoding the same message twice must give the same bytes.
    EXPECT_EQ(bytes, encode_host_contract_response(contract));
    // The row ends with its schema, field 13.
    const std::string schema = "vantor.items.inventory.v1";
    // The operations close the body, so the end of the one row is the end of the answer.
    EXPECT_EQ(std::string(bytes.end() - static_cast<long>(schema.size()), bytes.end()), schema);
    // The two bytes before the text are its key and length: 13 times 8 plus 2 is 6a, and 19 is 25
    // letters. The cast is needed because iterators are moved by signed distances.
    EXPECT_EQ(
        to_hex({bytes.end() - static_cast<long>(schema.size()) - 2, bytes.end() - static_cast<long>(schema.size())}),
        "6a 19");
}

// Goes through the decoder for the messages the host receives, with the same judging as the
// general rules: error kind, text with presence, and the bytes written back.
TEST(PlatformWire, TheHostsMessagesReadByTheRules) {
    // A repeated enum may come packed in one length, as single fields, or mixed, and all parts
    // append in wire order; a packed length of 0 adds nothing. A bad length or varint inside the
    // packed form is refused with its usual kind. A double takes just wire type 1, so a percentile
    // sent as a varint or a fixed32 is refused. The endpoint sent twice merges three messages
    // down, giving host h and port 5, and bad UTF-8 at that depth refuses the whole envelope.
    run(std::vector<DecodeCase>{
        // inventory pages and player data
        {"an item without its nested messages", "InventoryItem", "0a 01 6f", R"(owned_item_id: "o")"},
        {"a page without items or cursor", "InventoryPage", "28 07", "as_of_event_sequence: 7"},
        {"a page's cursor present and empty", "InventoryPage", "22 00", R"(next_cursor: "")"},
        {"an item's field 20 is skipped", "InventoryItem", "a2 01 01 61 0a 01 6f", R"(owned_item_id: "o")"},
        {"data that is not UTF-8", "PlayerDataRecord", "1a 02 ff fe", R"(data_json: "\377\376")"},
        {"a revision sent as a varint", "PlayerDataRecord", "10 01", DecodeError::wrong_wire_type},
        {"a record without data", "PlayerDataRecord", "08 01 20 00", "exists: true"},
        // requests
        {"consent packed", "ConsentRequest", "0a 03 01 05 06",
         "permissions: [GAME_PERMISSION_SOCIAL_FRIENDS_READ, GAME_PERMISSION_GAME_CHAT_SEND, "
         "GAME_PERMISSION_DEVICE_MICROPHONE]"},
        {"consent unpacked", "ConsentRequest", "08 01 08 05 08 06",
         "permissions: [GAME_PERMISSION_SOCIAL_FRIENDS_READ, GAME_PERMISSION_GAME_CHAT_SEND, "
         "GAME_PERMISSION_DEVICE_MICROPHONE]"},
        {"consent in both forms appends", "ConsentRequest", "0a 01 01 08 05 0a 01 06",
         "permissions: [GAME_PERMISSION_SOCIAL_FRIENDS_READ, GAME_PERMISSION_GAME_CHAT_SEND, "
         "GAME_PERMISSION_DEVICE_MICROPHONE]"},
        {"consent of no permissions", "ConsentRequest", "0a 00", ""},
        {"a packed length past the end", "ConsentRequest", "0a 05 01 05", DecodeError::buffer_underflow},
        {"a packed varint cut off", "ConsentRequest", "0a 01 80", DecodeError::invalid_varint},
        {"a join without generation", "JoinWorldRequest", "0a 01 77", R"(world_id: "w")"},
        {"a join at generation 0", "JoinWorldRequest", "10 00", "connection_generation: 0"},
        {"three region preferences", "FindSessionRequest", "12 01 61 12 01 62 12 01 63",
         R"(region_preferences: ["a", "b", "c"])"},
        {"a timeout sent as text", "FindSessionRequest", "1a 00", DecodeError::wrong_wire_type},
        {"a channel page of its handle only", "ChannelPageRequest", "0a 01 68", R"(handle_id: "h")"},
        {"a limit of 0", "ChannelPageRequest", "20 00", "limit: 0"},
        {"an inventory request of its limit only", "InventoryPageRequest", "08 32", "limit: 50"},
        {"two lines and no bundle", "CheckoutRequest", "12 00 12 02 10 01", "lines { } lines { quantity: 1 }"},
        {"an empty bundle is present", "CheckoutRequest", "1a 00", "bundle { }"},
        {"a unit price of 0", "CheckoutLine", "18 00", "expected_unit_sparks: 0"},
        {"a speech request of its id only", "RouterSpeechRequest", "0a 01 72", R"(request_id: "r")"},
        {"an empty audio", "RouterTranscribeRequest", "12 00", ""},
        {"a ranking id that is not UTF-8", "RankingRequest", "0a 01 ff", DecodeError::invalid_string},
        {"properties are bytes", "CaptureAnalyticsRequest", "12 01 ff", R"(properties: "\377")"},
        // platform answers
        {"a rank of 0", "RankingStandingResponse", "18 00", "rank: 0"},
        {"a rating twice merges", "RankingResponse", "1a 02 08 05 1a 02 10 03", "rating { value: 5 games: 3 }"},
        {"a leaderboard without entries", "RankingLeaderboardResponse", "0a 01 6c", R"(ranking_id: "l")"},
        {"a recovery page without cursor", "CheckoutRecoveryPage", "0a 00", "items { }"},
        {"an approval without its request", "SparksPurchaseApproved", "12 01 6f", R"(order_ref: "o")"},
        {"a channel page's field 4 is skipped", "ChannelPage", "22 01 61 08 01", "revision: 1"},
        {"an image without usage", "RouterImage", "0a 01 72", R"(request_id: "r")"},
        {"a ticket of its first six fields", "TicketResponse", "0a 01 74 12 01 67 1a 01 71 22 01 73 2a 01 72 30 01",
         R"(ticket_id: "t" game_id: "g" queue: "q" status: "s" selected_region: "r" version: 1)"},
        {"max players of -1", "TicketResponse", "98 01 ff ff ff ff ff ff ff ff ff 01", "max_players: -1"},
        {"a ticket's optional text present and empty", "TicketResponse", "52 00", R"(match_id: "")"},
        {"a ticket failure of retryable 2", "TicketResponse", "ea 01 02 10 02", "error { retryable: true }"},
        {"a failure's code as a varint", "TicketFailure", "08 01", DecodeError::wrong_wire_type},
        {"a percentile as a varint", "StandingResponse", "30 01", DecodeError::wrong_wire_type},
        {"a percentile as fixed32", "StandingResponse", "35 00 00 00 00", DecodeError::wrong_wire_type},
        {"a standing's rank of 0", "StandingResponse", "38 00", "rank: 0"},
        {"a leaderboard's entries keep wire order", "LeaderboardResponse", "1a 02 08 02 1a 02 08 01",
         "entries { rank: 2 } entries { rank: 1 }"},
        {"an entry's you false", "LeaderboardEntry", "28 00", "you: false"},
        {"a catalogue without challenge", "QosCatalogResponse", "1a 03 0a 01 61 1a 03 0a 01 62",
         R"(regions { name: "a" } regions { name: "b" })"},
        {"a challenge's id as a varint", "QosCatalogResponse", "22 02 08 01", DecodeError::wrong_wire_type},
        {"a median as a varint", "QosProfileResponse", "12 02 18 01", DecodeError::wrong_wire_type},
        {"a batch id present and empty", "AnalyticsIngestResponse", "0a 00", R"(batch_id: "")"},
        {"accepted of -1", "AnalyticsIngestResponse", "10 ff ff ff ff ff ff ff ff ff 01", "accepted: -1"},
        {"a lease replayed", "PresenceLeaseReceipt", "08 02 28 01", "lease_generation: 2 replayed: true"},
        {"a party of nothing", "GamePartySnapshot", "08 00", ""},
        {"a member limit above 32 bits", "GamePartySnapshot", "18 85 80 80 80 10", "member_limit: 5"},
        {"a proof present and empty", "SessionLeaveStatus", "1a 00", R"(proof: "")"},
        {"a leave status's receipt", "SessionLeaveStatus", "0a 02 18 07 22 01 77",
         R"(receipt { connection_generation: 7 } world_id: "w")"},
        // launches
        {"an envelope without payload", "SignedLaunchEnvelope", "0a 01 61 22 01 70", R"(alg: "a" payload_b64: "p")"},
        {"an endpoint twice merges", "SignedLaunchEnvelope", "2a 0b 3a 09 32 03 0a 01 68 32 02 10 05",
         R"(payload { allocation { endpoint { host: "h" port: 5 } } })"},
        {"a web address that is not UTF-8", "SignedLaunchEnvelope", "2a 07 3a 05 32 03 1a 01 ff",
         DecodeError::invalid_string},
        {"a game twice merges", "LaunchPayload", "32 03 0a 01 61 32 03 12 01 62",
         R"(game { game_id: "a" game_slug: "b" })"},
        {"a version as text", "LaunchPayload", "0a 00", DecodeError::wrong_wire_type},
        {"a field 12 is skipped", "LaunchPayload", "60 01 08 01", "v: 1"},
        {"a port above 32 bits", "LaunchEndpoint", "10 85 80 80 80 10", "port: 5"},
        {"the largest generation", "LaunchAllocation", "28 ff ff ff ff ff ff ff ff ff 01",
         "connection_generation: 18446744073709551615"},
    });
}

// A full item survives the page's way through the host: decoded from the
// platform and written again for the game.
TEST(PlatformWire, AnInventoryPageKeepsEveryFieldOfItsItems) {
    // The first item sets every nested message, and several values are chosen for presence: an
    // empty cursor, an empty source_game_id and a trait with an empty value. The second item is
    // empty, so it shows that nothing carries over from the first.
    auto page = from_text("InventoryPage", R"(
        schema: "vantor.items.inventory.v1" game_id: "g" next_cursor: "" as_of_event_sequence: 9
        items {
          owned_item_id: "o" definition_id: "d" definition_revision_id: "dr" item_class: "c" ownership_mode: "m"
          quantity: 2 state: "s" visibility: "v" visibility_mutable: true as_of_event_sequence: 9 revision: 4
          obtained_at: "t1" updated_at: "t2" definition_slug: "slug"
          presentation { name: "n" media { asset_id: "a" content_type: "image/png" url: "u" digest_sha256: "h" } }
          rights { policy: "p" consumable: true direct_transfer_allowed: true gifting_after_ownership_allowed: true
                   public_resale_policy_eligible: true }
          cosmetic { family_id: "f" variant_key: "k" }
          passport { instance_id: "i" issuer { kind: "k" id: "id" verified_name: "vn" } source_game_id: ""
                     acquisition_story { kind: "k" public_text: "pt" } traits { trait_id: "t" value: "v" }
                     traits { trait_id: "u" value: "" } edition { number: 1 size: 10 } minted_at: "m" legacy: true
                     tombstone { state: "s" taken_down_at: "t" } manifestation { manifestation_id: "m" revision_id: "r" } }
          unavailable { reason_code: "r" removed_at: "t" }
        }
        items { })");
    // A misspelled field in the text would make this null, which keeps the test from comparing
    // less than it seems to.
    ASSERT_NE(page, nullptr);
    const auto bytes = encode(*page);
    auto read = decode_inventory_page(bytes);
    ASSERT_TRUE(read.has_value());
    // Compares the contents by text first, since a difference in bytes alone would not say which
    // field was lost.
    EXPECT_EQ(read->ShortDebugString(), page->ShortDebugString());
    // Writing what was read must give the same bytes, so the passage through the host changes
    // nothing in the page.
    EXPECT_EQ(encode_inventory_page(*read), bytes);
    // Set to an empty text above; it must still be present and not turn into a missing cursor.
    EXPECT_TRUE(read->has_next_cursor());
    // The accessor of a missing submessage returns an empty default, so presence has to be asked
    // for explicitly.
    EXPECT_FALSE(read->items(1).has_passport());
    // The same presence rule two messages deep.
    EXPECT_TRUE(read->items(0).passport().has_source_game_id());
}

// Enum fields keep whatever number arrives. Judging whether a number is meaningful is left to the
// code that uses the message, which must be ready for values without a name.
TEST(PlatformWire, OutOfTableNumbersStayNumbers) {
    auto consent = decode_consent_request(hex("08 07 08 00"));
    ASSERT_TRUE(consent.has_value());
    // Neither number is dropped or moved aside, so both are still in the list and in their order.
    ASSERT_EQ(consent->permissions_size(), 2);
    EXPECT_EQ(consent->permissions(0), 7);
    EXPECT_EQ(consent->permissions(1), 0);
    // The body with the ten-byte varint gives -1: an enum is a signed 32-bit number, and the low
    // 32 bits are kept.
    for (const auto& [bytes, kind] : std::vector<std::pair<std::string, int>>{
             {"08 00", 0}, {"08 06", 6}, {"08 ff ff ff ff ff ff ff ff ff 01", -1}, {"08 03", 3}}) {
        auto request = decode_party_ui_request(hex(bytes));
        ASSERT_TRUE(request.has_value()) << bytes;
        EXPECT_EQ(request->kind(), kind);
        // The request carried its kind alone, and the optional player id must not appear from
        // nowhere.
        EXPECT_FALSE(request->has_player_id());
    }
    // Field 8 holds one pack of 2 bytes whose field 4 is 9, so the rule is shown to reach nested
    // messages too.
    auto pack = decode_sparks_purchase_quote(hex("42 02 20 09"));
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->packs(0).provider(), 9);
}

// An operation whose request has no fields takes any well-formed body.
TEST(PlatformWire, ABodyWithoutFieldsIsOnlyWalked) {
    // An empty body is the usual one for such an operation and has to pass.
    EXPECT_TRUE(scan_fields(hex("")).has_value());
    // Made-up fields of each wire type pass, since there is no table to hold them against. The
    // bytes ff fe are accepted because text is not checked here.
    EXPECT_TRUE(scan_fields(hex("08 96 01 11 01 02 03 04 05 06 07 08 1a 02 ff fe 23 08 01 24 2d 01 02 03 04")));
    // Well-formed still has a meaning without fields. The row 02 00 has a proper wire type but
    // field number 0, and 23 08 01 opens a group that is not closed before the body ends.
    const std::vector<std::pair<std::string, DecodeError>> refused = {
        {"00", DecodeError::invalid_tag},
        {"02 00", DecodeError::invalid_tag},
        {"08 80", DecodeError::invalid_varint},
        {"08 ff ff ff ff ff ff ff ff ff ff 01", DecodeError::invalid_varint},
        {"1a 05 61", DecodeError::buffer_underflow},
        {"0f", DecodeError::invalid_wire_type},
        {"23 08 01", DecodeError::invalid_varint},
        {"24", DecodeError::unexpected_end_group},
    };
    for (const auto& [bytes, error] : refused) {
        auto scanned = scan_fields(hex(bytes));
        // Guards the error() call below, which needs a refused body.
        ASSERT_FALSE(scanned.has_value()) << bytes;
        EXPECT_EQ(scanned.error(), error) << bytes;
    }
}

// Maps travel as repeated entries of key and value in either presence. The helpers turn them into
// a StringMap and back, and a missing half stands for an empty text.
TEST(PlatformWire, MapEntriesReadLaterOverEarlierAndWriteOnlyWhatTheyHold) {
    // Key k twice, then key m without a value, then a value without a key.
    auto reply = decode_router_character_reply_request(
        hex("2a 06 0a 01 6b 12 01 61  2a 06 0a 01 6b 12 01 62  2a 03 0a 01 6d  2a 03 12 01 76"));
    ASSERT_TRUE(reply.has_value());
    // The later k wins over the earlier one, m gets an empty value, and the entry without a key
    // lands under the empty key.
    EXPECT_EQ(read_string_map(reply->variables()), (StringMap{{"", "v"}, {"k", "b"}, {"m", ""}}));

    // The member's own map arrives between two entries of the party's map and uses the same field
    // number 5, so this shows that the two are kept apart by nesting.
    auto party =
        decode_game_party_snapshot(hex("2a 06 0a 01 6b 12 01 61  22 05 2a 03 0a 01 6b  2a 06 0a 01 6b 12 01 62"));
    ASSERT_TRUE(party.has_value());
    EXPECT_EQ(read_string_map(party->data()), (StringMap{{"k", "b"}}));
    // The member's entry has a key and no value, and the party's value b must not leak into it.
    EXPECT_EQ(read_string_map(party->members(0).data()), (StringMap{{"k", ""}}));

    v1::GamePartyMember member;
    // Writing leaves out the empty half: the first entry has just its value, the second just its
    // key.
    write_string_map({{"", "v"}, {"k", ""}}, *member.mutable_data());
    EXPECT_EQ(to_hex(encode(member)), "2a 03 12 01 76 2a 03 0a 01 6b");

    v1::HostStatusResponse status;
    // Both counts are 0, so the entry below holds the name alone and no counters message.
    add_operation_counters(status, "a", 0, 0);
    add_operation_counters(status, "", 1, 0);
    add_operation_counters(status, "b", 0, 2);
    // The entries come out in the order they were added. The empty name is left out of the second
    // one, which keeps just its first counter, and the last one skips its first counter and writes
    // the second as 10 02.
    EXPECT_EQ(to_hex(encode_host_status_response(status)),
              to_hex(hex("42 03 0a 01 61  42 04 12 02 08 01  42 07 0a 01 62 12 02 10 02")));
    // A status with nothing set writes no bytes, not even for its maps.
    EXPECT_TRUE(encode_host_status_response(v1::HostStatusResponse()).empty());
}

// For a game, an optional text of a join that is empty is treated as not there. The encoder for
// player events drops such texts, while the general encode keeps them.
TEST(PlatformWire, AGamesJoinTextsArePlain) {
    v1::PlayerEvent event;
    auto& join = *event.mutable_join();
    join.set_join_operation_id("j");
    join.set_queue("");
    // Creates the reservation and sets its only text to empty, so the message is present while its
    // content is to vanish.
    join.mutable_reservation()->set_match_id("");
    // The queue is gone and the reservation is written as 3a 00: the empty text inside is dropped,
    // not the message around it.
    EXPECT_EQ(to_hex(encode_player_event(event)), "52 05 0a 01 6a 3a 00");
    // The caller's event is left as it was; protoc's code alone writes both.
    EXPECT_TRUE(event.join().has_queue());
    // The general encoder writes both empty texts, the queue as 2a 00 and the match id as 1a 00,
    // which makes the join 9 bytes long and not 5.
    EXPECT_EQ(to_hex(encode(event)), "52 09 0a 01 6a 2a 00 3a 02 1a 00");

    join.set_queue("q");
    // A queue with a letter is kept, so the dropping depends on the text being empty and not on
    // the field.
    EXPECT_EQ(to_hex(encode_player_event(event)), "52 08 0a 01 6a 2a 01 71 3a 00");

    v1::PlayerEvent snapshot;
    snapshot.mutable_snapshot()->add_joins()->set_queue("");
    snapshot.mutable_snapshot()->add_joins()->set_queue("q");
    // The rule also reaches the joins of a snapshot. The first join becomes 0a 00 but keeps its
    // place, so the number and the order of the joins stay the same.
    EXPECT_EQ(to_hex(encode_player_event(snapshot)), "42 07 0a 00 0a 03 2a 01 71");
    // Changes the event it is given, unlike encode_player_event, which left the caller's event
    // alone.
    clear_empty_join_texts(snapshot);
    EXPECT_FALSE(snapshot.snapshot().joins(0).has_queue());
    EXPECT_TRUE(snapshot.snapshot().joins(1).has_queue());
}

// Negative zero equals zero in a comparison but has its sign bit set, so it needs a step of its
// own to be left out like any other 0.
TEST(PlatformWire, AProbeWritesNegativeZeroAsZero) {
    v1::QosProbeResult probe;
    probe.set_median_rtt_ms(1.5);
    probe.set_jitter_ms(-0.0);
    probe.set_loss(-0.0);
    // Just the median is written: key 19 for field 3, then 1.5 as a double with its lowest byte
    // first.
    EXPECT_EQ(to_hex(encode_qos_probe_result(probe)), "19 00 00 00 00 00 00 f8 3f");
    // protoc's code writes -0.0 (its sign bit makes it non-zero there).
    EXPECT_EQ(to_hex(encode(probe)),
              "19 00 00 00 00 00 00 f8 3f 21 00 00 00 00 00 00 00 80 29 00 00 00 00 00 00 00 80");
    // The encoder worked without changing the caller's probe, so the sign is still there.
    EXPECT_TRUE(std::signbit(probe.loss()));
    // The in-place form, which does change the probe. After it, jitter and loss are both plain 0.
    clear_negative_zeros(probe);
    EXPECT_FALSE(std::signbit(probe.loss()));
    probe.set_loss(std::nan(""));
    // Not a number must not be mistaken for zero. Median and loss each take a key byte and 8
    // bytes, which makes 18, and the cleared jitter takes none.
    EXPECT_EQ(encode_qos_probe_result(probe).size(), 18u);
}

// The named encoders of these calls send the message itself as the body, with no envelope around
// it.
TEST(PlatformWire, TheBodiesOfPlatformCallsAreTheirMessages) {
    v1::SparksPurchaseAppleTransaction apple;
    apple.set_version(2);
    apple.set_signed_transaction("s");
    // Version 2 in field 1, then the one letter of the signed transaction in field 2.
    EXPECT_EQ(to_hex(encode_sparks_purchase_apple_transaction(apple)), "08 02 12 01 73");
    v1::MessageTextBody text;
    text.set_text("hi");
    EXPECT_EQ(to_hex(encode_message_text_body(text)), "0a 02 68 69");
    v1::PartyDataWrite write;
    write.set_value("v");
    write.set_expected_version(1);
    // The expected version is a plain number, so it is written because it is 1; with 0 the body
    // would end after the value.
    EXPECT_EQ(to_hex(encode_party_data_write(write)), "0a 01 76 10 01");
}

}  // namespace
}  // namespace vantor::proto
