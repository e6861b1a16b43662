/*
 * Turns the JSON result of a messaging operation, or of the consent request, into protocol-buffer
 * bytes. The public encoder hands the name to encode, which picks a branch by exact match, reads
 * the result into a typed record and copies that record into the message; the three paged
 * operations share one template. Inside the anonymous namespace a failure is an empty optional,
 * and the public function turns it into the single 502 problem. No state is kept between calls.
 */
#include "host/wire/messaging_answers.h"

#include <array>
#include <optional>

#include "host/messaging/records.h"
#include "host/wire/answer_copies.h"
#include "json/codec.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/messaging.pb.h"

namespace vantor::host::wire {

namespace {

HostProblem response_invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }

// The record read from a copy of the result: the result itself is left as
// it is for its owner to release.
template <typename T>
std::optional<T> record(const json::Value& result) {
    // The reader's own error is dropped here; callers learn only that the result did not fit.
    auto read = json::read_borrowed<T>(result, json::kHostWireReading);
    if (!read) return std::nullopt;
    return std::move(*read);
}

// Record is the item type in the JSON page and Message the page to write; both are named at the
// call, while Copy is deduced. Copy takes each item by move, so the record's items are spent once
// the loop ends. A page without items still encodes, as a message with no items.
template <typename Record, typename Message, typename Copy>
std::optional<std::vector<std::uint8_t>> page(const json::Value& result, Copy copy,
                                              std::vector<std::uint8_t> (*encode)(const Message&)) {
    auto read = record<messaging::Page<Record>>(result);
    if (!read) return std::nullopt;
    Message out;
    for (auto& item : read->items) *out.add_items() = copy(std::move(item));
    // Left unset when there is no further cursor, so the field's presence carries the meaning.
    if (read->next_cursor) out.set_next_cursor(std::move(*read->next_cursor));
    return encode(out);
}

// Reads the one member directly instead of going through a record. The kind is tested first
// because find is only used on an object; a missing member, another kind or an unlisted word all
// give nullopt.
std::optional<std::vector<std::uint8_t>> consent(const json::Value& result) {
    static constexpr std::array<std::string_view, 3> kNames = {"presented", "dismissed", "unavailable"};
    const json::Value* presentation = result.kind() == json::Kind::object ? result.find("presentation") : nullptr;
    if (presentation == nullptr || presentation->kind() != json::Kind::string) return std::nullopt;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (presentation->as_string() != kNames[i]) continue;
        platform::v1::ConsentResult out;
        // The enum value is the word's position plus one: "presented" at index 0 becomes 1 and
        // "unavailable" at index 2 becomes 3. Reordering kNames would therefore change what the
        // game receives.
        out.set_presentation(static_cast<platform::v1::ConsentPresentation>(i + 1));
        return proto::encode_consent_result(out);
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encode(std::string_view name, const json::Value& result) {
    namespace v1 = platform::v1;
    if (name == "friends_page")
        return page<messaging::Friend, v1::FriendsPage>(result, friend_to_message, proto::encode_friends_page);
    if (name == "conversations_page")
        return page<messaging::Conversation, v1::ConversationsPage>(result, conversation_to_message,
                                                                    proto::encode_conversations_page);
    if (name == "messages_page")
        return page<messaging::DirectMessage, v1::MessagesPage>(result, direct_message_to_message,
                                                                proto::encode_messages_page);
    if (name == "send_message") {
        auto read = record<messaging::SendReceipt>(result);
        if (!read) return std::nullopt;
        v1::SendReceipt out;
        out.set_id(std::move(read->id));
        out.set_sequence(read->sequence);
        out.set_sender_id(std::move(read->sender_id));
        out.set_created_at(std::move(read->created_at));
        return proto::encode_send_receipt(out);
    }
    if (name == "mark_messages_read") {
        auto read = record<messaging::ReadReceipt>(result);
        if (!read) return std::nullopt;
        v1::ReadReceipt out;
        out.set_player_id(std::move(read->player_id));
        out.set_last_read_sequence(read->last_read_sequence);
        return proto::encode_read_receipt(out);
    }
    if (name == "get_game_permissions") {
        auto read = record<messaging::GamePermissions>(result);
        if (!read) return std::nullopt;
        v1::GamePermissions out;
        out.set_game_id(std::move(read->game_id));
        out.set_build_id(std::move(read->build_id));
        out.set_revision(read->revision);
        for (const auto& status : read->permissions) {
            auto& entry = *out.add_permissions();
            // Both casts shift the record's enum by one, so a record value of 0 is sent as 1. The
            // record and message enums must keep the same order.
            entry.set_permission(static_cast<v1::GamePermission>(static_cast<int>(status.permission) + 1));
            entry.set_state(static_cast<v1::PermissionState>(static_cast<int>(status.state) + 1));
            entry.set_declared(status.declared);
        }
        return proto::encode_game_permissions(out);
    }
    // Reached for every name not matched above, not just "request_game_consent"; callers are
    // expected to ask has_messaging_answer first.
    return consent(result);
}

}  // namespace

// These names must stay in step with the branches of encode, the last one being served by its
// fallback.
bool has_messaging_answer(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "friends_page",       "conversations_page",   "messages_page",       "send_message",
        "mark_messages_read", "get_game_permissions", "request_game_consent"};
    return std::ranges::find(kNames, name) != kNames.end();
}

std::expected<std::vector<std::uint8_t>, HostProblem> encode_messaging_answer(std::string_view name,
                                                                              const json::Value& result) {
    auto encoded = encode(name, result);
    if (!encoded) return std::unexpected(response_invalid());
    return std::move(*encoded);
}

}  // namespace vantor::host::wire
