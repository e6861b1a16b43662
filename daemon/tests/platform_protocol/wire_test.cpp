// The wire rules, one table of bytes per rule and per edge case: what a
// decode refuses (with its kind) and what it reads (as text format).

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/problem.pb.h"
#include "platform_protocol/purchase_status.pb.h"
#include "platform_protocol/rating.pb.h"
#include "platform_protocol/realtime.pb.h"
#include "platform_protocol/snapshot.pb.h"
#include "platform_protocol/store.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::proto {
namespace {

namespace pb = google::protobuf;

std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char pair[4];
    for (auto b : bytes) {
        std::snprintf(pair, sizeof pair, "%s%02x", out.empty() ? "" : " ", b);
        out += pair;
    }
    return out;
}

std::unique_ptr<pb::Message> fresh(const std::string& name) {
    const auto* type = pb::DescriptorPool::generated_pool()->FindMessageTypeByName("vantor.platform.v1." + name);
    if (type == nullptr) return nullptr;
    return std::unique_ptr<pb::Message>(pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

std::unique_ptr<pb::Message> from_text(const std::string& name, const std::string& text) {
    auto message = fresh(name);
    if (message == nullptr || !pb::TextFormat::ParseFromString(text, message.get())) return nullptr;
    return message;
}

// Bytes repeated `n` times, for deep nesting.
std::string times(int n, std::string_view piece) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

struct DecodeCase {
    const char* what;
    std::string message;
    std::string bytes;
    std::variant<DecodeError, std::string> expected;  // a refusal, or the message as text
};

void run(const std::vector<DecodeCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = fresh(c.message);
        ASSERT_NE(message, nullptr) << c.message;
        auto read = decode_into(hex(c.bytes), table_of(*message->GetDescriptor()), *message);
        if (const auto* error = std::get_if<DecodeError>(&c.expected)) {
            ASSERT_FALSE(read.has_value()) << message->ShortDebugString();
            EXPECT_EQ(describe(read.error()), describe(*error));
        } else {
            ASSERT_TRUE(read.has_value()) << describe(read.error());
            auto expected = from_text(c.message, std::get<std::string>(c.expected));
            ASSERT_NE(expected, nullptr) << "fixture text does not parse";
            EXPECT_EQ(message->ShortDebugString(), expected->ShortDebugString());
            // Dropped unknown fields leave nothing to write back.
            EXPECT_EQ(to_hex(encode(*message)), to_hex(encode(*expected)));
        }
    }
}

const std::string kFrame = "RealtimeServerFrame";

TEST(PlatformWire, RefusesWhatTheRulesRefuse) {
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

TEST(PlatformWire, ReadsWhatTheRulesAccept) {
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

TEST(PlatformWire, TheEdgesOfEachFamily) {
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

struct EncodeCase {
    const char* what;
    std::string message;
    std::string text;
    std::string expected_hex;
};

TEST(PlatformWire, WritesByTheRules) {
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
        ASSERT_NE(message, nullptr);
        auto bytes = encode(*message);
        EXPECT_EQ(to_hex(bytes), to_hex(hex(c.expected_hex)));
        EXPECT_EQ(bytes.capacity(), bytes.size());
    }
}

TEST(PlatformWire, AppendingReservesExactlyTheMessage) {
    platform::v1::StoreOwnedItems items;
    items.add_item_ids("sword");
    std::vector<std::uint8_t> out = {0xAA};
    out.shrink_to_fit();
    encode_append(items, out);
    EXPECT_EQ(to_hex(out), "aa 0a 05 73 77 6f 72 64");
    EXPECT_EQ(out.capacity(), out.size());
}

TEST(PlatformWire, ScanFieldsWalksWithoutATable) {
    EXPECT_TRUE(scan_fields(hex("")).has_value());
    EXPECT_TRUE(scan_fields(hex("08 01 12 02 ff ff 1b 08 01 1c 25 00 00 00 00 29 00 00 00 00 00 00 00 00")));
    EXPECT_TRUE(scan_fields(hex(times(100, "0b") + times(100, "0c"))).has_value());
    const std::vector<std::pair<std::string, DecodeError>> refused = {
        {"00", DecodeError::invalid_tag},          {"0e", DecodeError::invalid_wire_type},
        {"08", DecodeError::invalid_varint},       {"12 03 00", DecodeError::buffer_underflow},
        {"0c", DecodeError::unexpected_end_group}, {times(101, "0b") + times(101, "0c"), DecodeError::recursion_limit},
    };
    for (const auto& [bytes, error] : refused) {
        auto scanned = scan_fields(hex(bytes));
        ASSERT_FALSE(scanned.has_value()) << bytes;
        EXPECT_EQ(scanned.error(), error) << bytes;
    }
}

TEST(PlatformWire, TheNamedDecodersReadTheirMessages) {
    auto page = decode_store_page(hex("0a 06 42 04 08 32 20 00 12 01 6e"));
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->items_size(), 1);
    EXPECT_TRUE(page->items(0).price().has_list_sparks_amount());
    EXPECT_EQ(page->items(0).price().sparks_amount(), 50u);
    EXPECT_EQ(page->next_cursor(), "n");

    auto frame = decode_realtime_server_frame(hex("0a 0d 63 6f 6e 74 72 6f 6c 2e 72 65 61 64 79"));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->type(), "control.ready");
    EXPECT_FALSE(frame->has_more());

    // The limit of 500 events belongs to a reader of frames, not to decoding.
    auto crowded = decode_realtime_server_frame(hex(times(501, "12 00")));
    ASSERT_TRUE(crowded.has_value());
    EXPECT_EQ(crowded->events_size(), 501);

    auto snapshot = decode_player_snapshot_response(hex("22 00"));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_TRUE(snapshot->has_snapshot());

    auto quote = decode_checkout_quote(hex("28 03"));
    ASSERT_TRUE(quote.has_value());
    EXPECT_EQ(quote->state(), platform::v1::CHECKOUT_STATE_PURCHASED);

    EXPECT_FALSE(decode_problem_envelope(hex("0a 01")).has_value());
    EXPECT_TRUE(decode_presence_problem_envelope(hex("")).has_value());
    EXPECT_EQ(decode_analytics_problem_envelope(hex("0a 02 20 ff")).error(), DecodeError::invalid_varint);
}

// Why the walk comes first: libprotobuf 3.21 on its own reads each of these
// bodies, which the rules refuse.
TEST(PlatformWire, TheGeneratedParserAloneWouldAccept) {
    for (const std::string& bytes : std::vector<std::string>{"8a 80 80 80 10 00", "08 01", "13 14", "25 01 00 00 00",
                                                             times(100, "7b") + "78 01" + times(100, "7c")}) {
        auto body = hex(bytes);
        platform::v1::RealtimeServerFrame frame;
        EXPECT_TRUE(frame.ParseFromArray(body.data(), static_cast<int>(body.size()))) << bytes;
        EXPECT_FALSE(decode_realtime_server_frame(body).has_value()) << bytes;
    }
}

// libprotobuf logs a string that is not UTF-8, with the field's name; a
// decode error must reach no log.
TEST(PlatformWire, AnInvalidStringLeavesNoLine) {
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    const int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    auto frame = decode_realtime_server_frame(hex("0a 01 ff"));
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_FALSE(frame.has_value());
    EXPECT_EQ(std::ftell(capture), 0L);
    std::fclose(capture);
}

}  // namespace
}  // namespace vantor::proto
