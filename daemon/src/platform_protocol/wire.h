#pragma once

// Reading and writing the messages of `vantor.platform.v1` under one set of
// wire rules. This header names no protobuf header: a caller includes the
// generated header of the family it reads (`platform_protocol/store.pb.h`)
// in its .cpp file only.
//
//   auto page = proto::decode<v1::StorePage>(body);   // or decode_store_page
//   if (!page) return failure_of_the_caller();        // never shown or logged
//   std::vector<std::uint8_t> bytes = proto::encode(*page);
//
// A decode first walks the bytes against a table of the message's fields
// (built once from its descriptor) and refuses what the generated parser
// would let through: keys above 32 bits, a known field in another wire type,
// nesting beyond the budget, a stray end-group key. Only then does the
// generated parser read them. Unknown fields are dropped.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Descriptor;
class Message;
}  // namespace google::protobuf

namespace vantor::proto {

// Why a body could not be read. Callers treat every kind alike (an unreadable
// body) and show none of them; the kind is there for tests and fuzzing.
enum class DecodeError : std::uint8_t {
    invalid_tag,                // field number 0
    invalid_key,                // a key that does not fit 32 bits
    invalid_wire_type,          // wire type 6 or 7
    wrong_wire_type,            // a known field in another wire type
    invalid_varint,             // more than 10 bytes, or cut off
    buffer_underflow,           // a value longer than what is left
    delimited_length_exceeded,  // a nested message running past its length
    unexpected_end_group,       // an end-group key without its group
    recursion_limit,            // nested deeper than the budget
    invalid_string,             // a string field that is not UTF-8
    unreadable,                 // refused by the generated parser for another reason
};

std::string_view describe(DecodeError error);

using Bytes = std::span<const std::uint8_t>;
using DecodeResult = std::expected<void, DecodeError>;

inline Bytes as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The nesting budget of a whole body: entering a nested message or a group
// costs one level.
inline constexpr int kRecursionBudget = 100;

// The pre-scan's view of one message type, built once from its descriptor.
class MessageTable;
const MessageTable& table_of(const google::protobuf::Descriptor& message);

// Reads `body` into `out` (a fresh message of the table's type). On failure
// `out` holds nothing to use.
DecodeResult decode_into(Bytes body, const MessageTable& table, google::protobuf::Message& out);

template <typename M>
std::expected<M, DecodeError> decode(Bytes body) {
    static const MessageTable& table = table_of(*M::descriptor());
    M message;
    if (auto read = decode_into(body, table, message); !read) return std::unexpected(read.error());
    return message;
}

// Walks `body` as a sequence of fields without keeping any: the same walk as
// a decode with every field unknown.
DecodeResult scan_fields(Bytes body);

// The message's bytes, in a buffer of exactly their length; appending
// reserves exactly what the message adds.
std::vector<std::uint8_t> encode(const google::protobuf::Message& message);
void encode_append(const google::protobuf::Message& message, std::vector<std::uint8_t>& out);

// Zeroes every text and byte field of the message, known and unknown, nested
// ones included, each over its whole allocation, then clears it: for a
// message that held private content, before it is released or reused.
void wipe_message(google::protobuf::Message& message);

// Wipes the message when the scope ends, on every way out, refusals included.
class WipedOnExit {
public:
    explicit WipedOnExit(google::protobuf::Message& message) : message_(message) {}
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;
    ~WipedOnExit() { wipe_message(message_); }

private:
    google::protobuf::Message& message_;
};

}  // namespace vantor::proto
