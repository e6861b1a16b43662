/*
 * Chooses a builder by operation name, and the builder reads the core's JSON into a message and
 * encodes it. A value that does not fit is reported by throwing Refused, which
 * encode_channel_answer catches and turns into one 502 problem, so the builders must run inside
 * its try. The open and close answers read their members directly, while receipts and pages are
 * first read into channel records.
 */
#include "host/wire/channel_answers.h"

#include <algorithm>

#include "channels/records.h"
#include "host/response/answer_reads.h"
#include "json/codec.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/messaging.pb.h"

namespace vantor::host::wire {

namespace {

namespace v1 = platform::v1;

using namespace response::reads;

// Finds the member first, then calls the shared reader of a single value; the qualified name makes
// plain that this is not a call back into this overload.
std::uint64_t unsigned_number(const json::Value& object, std::string_view key) {
    return response::reads::unsigned_number(required(object, key));
}

// Takes the JSON by value because the read consumes it: receipt passes a copy of its const result,
// page moves its own. A failed read of any sort becomes Refused, so its details are dropped.
template <typename T>
T record_of(json::Value copy) {
    auto read = json::read_value<T>(std::move(copy), json::kHostWireReading);
    if (!read) throw Refused{};
    return std::move(*read);
}

std::vector<std::uint8_t> opened(const json::Value& result) {
    v1::WorldChannelOpened out;
    out.set_handle_id(text(result, "handleId"));
    out.set_world_id(text(result, "worldId"));
    out.set_channel_key(text(result, "channelKey"));
    const json::Value& snapshot = required(result, "snapshot");
    out.mutable_snapshot()->set_revision(unsigned_number(snapshot, "revision"));
    out.mutable_snapshot()->set_cursor(text(snapshot, "cursor"));
    return proto::encode_world_channel_opened(out);
}

std::vector<std::uint8_t> closed(const json::Value& result) {
    const json::Value& value = required(result, "closed");
    // Only the kind is checked; a result of false is a valid answer and is passed on.
    if (value.kind() != json::Kind::boolean) throw Refused{};
    v1::WorldChannelClosed out;
    out.set_closed(value.as_bool());
    return proto::encode_world_channel_closed(out);
}

// A receipt's members, which a page's message has too.
template <typename Record, typename Message>
void copy_message(const Record& read, Message& out) {
    out.set_id(read.id);
    out.set_conversation_id(read.conversation_id);
    out.set_sequence(read.sequence);
    out.set_author_kind(read.author_kind);
    // Left unset when the record names no player.
    if (read.player_id) out.set_player_id(*read.player_id);
    out.set_created_at(read.created_at);
    out.set_expires_at(read.expires_at);
}

std::vector<std::uint8_t> receipt(const json::Value& result) {
    v1::ChannelReceipt out;
    copy_message(record_of<channels::Receipt>(result), out);
    return proto::encode_channel_receipt(out);
}

// The handle is taken out first: the page's record knows no such member.
std::vector<std::uint8_t> page(const json::Value& result) {
    // Must come before as_object below, which relies on the value being an object.
    if (result.kind() != json::Kind::object) throw Refused{};
    // The result is const and a member has to be removed, so the work is done on a copy.
    json::Value rest = result;
    auto& members = rest.as_object();
    const auto handle = std::ranges::find(members, std::string_view("handleId"), &json::Member::key);
    if (handle == members.end() || handle->value.kind() != json::Kind::string) throw Refused{};
    v1::ChannelMessagesPage out;
    // Copied out before the erase, which destroys the member and makes the iterator invalid.
    out.set_handle_id(handle->value.as_string());
    members.erase(handle);
    const auto read = record_of<channels::Page>(std::move(rest));
    out.set_revision(read.revision);
    for (const auto& item : read.items) {
        auto& m = *out.add_items();
        copy_message(item, m);
        // The text is set here because copy_message covers just the members that a receipt shares,
        // and a receipt has no text.
        m.set_text(item.text);
    }
    if (read.next_cursor) out.set_next_cursor(*read.next_cursor);
    return proto::encode_channel_messages_page(out);
}

}  // namespace

// These names must match the ones encode_channel_answer tests; a name added here alone would be
// answered with the 502.
bool has_channel_answer(std::string_view name) {
    return name == "open_world_channel" || name == "close_world_channel" || name == "send_channel_message" ||
           name == "channel_messages_page";
}

std::expected<std::vector<std::uint8_t>, HostProblem> encode_channel_answer(std::string_view name,
                                                                            const json::Value& result) {
    try {
        if (name == "open_world_channel") return opened(result);
        if (name == "close_world_channel") return closed(result);
        if (name == "send_channel_message") return receipt(result);
        if (name == "channel_messages_page") return page(result);
    } catch (const Refused&) {
    }
    // Reached in two ways: after a refused result, and for a name that none of the tests above
    // matched.
    return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
}

}  // namespace vantor::host::wire
