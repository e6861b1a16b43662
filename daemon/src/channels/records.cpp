/*
 * Maps the world channel records to their JSON keys and turns a game's payload into a typed
 * request or a problem to answer with. The four channel functions at the end share one template,
 * from_payload, which reads by the table that json_record gives for the wanted type. The tables
 * are built on first use and do not change afterwards.
 */
#include "channels/records.h"

namespace vantor::channels {

using namespace json;

namespace {
// Strict on purpose of the contract: one misspelt or extra key makes the record fail instead of
// passing unnoticed. A new key therefore needs its field here before anyone sends it.
constexpr auto kRefuse = UnknownKeys::refuse;

// The one place that sets the status, code and message of a payload that does not read, so the
// four request kinds fail alike.
template <typename T>
std::expected<T, host::HostProblem> from_payload(const Value& payload) {
    // Value(payload) makes a copy for the reader, which leaves the caller's payload untouched.
    return host::read_or_problem<T>(Value(payload), 400, "invalid_request", "channel request is invalid");
}
}  // namespace

const RecordSpec& json_record(Tag<Open>) {
    static const RecordSpec spec = record<Open>("Open", kRefuse, {field<&Open::channel_key>("channelKey")});
    return spec;
}

const RecordSpec& json_record(Tag<Handle>) {
    static const RecordSpec spec = record<Handle>("Handle", kRefuse, {field<&Handle::handle_id>("handleId")});
    return spec;
}

const RecordSpec& json_record(Tag<Send>) {
    static const RecordSpec spec =
        record<Send>("Send", kRefuse, {field<&Send::handle_id>("handleId"), field<&Send::text>("text")});
    return spec;
}

// The limit is read into sixteen bits, so 65535 is the largest that fits; a smaller bound has to
// be checked after reading.
const RecordSpec& json_record(Tag<PageRequest>) {
    static const RecordSpec spec =
        record<PageRequest>("PageRequest", kRefuse,
                            {field<&PageRequest::handle_id>("handleId"), field<&PageRequest::cursor>("cursor"),
                             field<&PageRequest::after>("after"), field<&PageRequest::limit>("limit")});
    return spec;
}

const RecordSpec& json_record(Tag<State>) {
    static const RecordSpec spec =
        record<State>("State", kRefuse, {field<&State::revision>("revision"), field<&State::cursor>("cursor")});
    return spec;
}

const RecordSpec& json_record(Tag<Receipt>) {
    static const RecordSpec spec =
        record<Receipt>("Receipt", kRefuse,
                        {field<&Receipt::id>("id"), field<&Receipt::conversation_id>("conversationId"),
                         field<&Receipt::sequence>("sequence"), field<&Receipt::author_kind>("authorKind"),
                         field<&Receipt::player_id>("playerId"), field<&Receipt::created_at>("createdAt"),
                         field<&Receipt::expires_at>("expiresAt")});
    return spec;
}

// The first seven fields match Receipt's, in the same order, with the text as the eighth. The two
// still do not interchange: a message read as a receipt fails on its "text" key.
const RecordSpec& json_record(Tag<Message>) {
    static const RecordSpec spec =
        record<Message>("Message", kRefuse,
                        {field<&Message::id>("id"), field<&Message::conversation_id>("conversationId"),
                         field<&Message::sequence>("sequence"), field<&Message::author_kind>("authorKind"),
                         field<&Message::player_id>("playerId"), field<&Message::created_at>("createdAt"),
                         field<&Message::expires_at>("expiresAt"), field<&Message::text>("text")});
    return spec;
}

const RecordSpec& json_record(Tag<Session>) {
    static const RecordSpec spec = record<Session>(
        "Session", kRefuse, {field<&Session::session_id>("sessionId"), field<&Session::generation>("generation")});
    return spec;
}

// The session is a nested record with its own strict table, so an extra key inside it fails the
// body too.
const RecordSpec& json_record(Tag<Body>) {
    static const RecordSpec spec =
        record<Body>("Body", kRefuse, {field<&Body::text>("text"), field<&Body::session>("session")});
    return spec;
}

// Items go by the Message table, so one message with an unknown key fails the whole page.
const RecordSpec& json_record(Tag<Page>) {
    static const RecordSpec spec = record<Page>(
        "Page", kRefuse,
        {field<&Page::revision>("revision"), field<&Page::items>("items"), field<&Page::next_cursor>("nextCursor")});
    return spec;
}

std::expected<Open, host::HostProblem> channel_open_from_payload(const Value& payload) {
    return from_payload<Open>(payload);
}
std::expected<Send, host::HostProblem> channel_send_from_payload(const Value& payload) {
    return from_payload<Send>(payload);
}
std::expected<PageRequest, host::HostProblem> channel_page_request_from_payload(const Value& payload) {
    return from_payload<PageRequest>(payload);
}
std::expected<Handle, host::HostProblem> channel_handle_from_payload(const Value& payload) {
    return from_payload<Handle>(payload);
}

}  // namespace vantor::channels
