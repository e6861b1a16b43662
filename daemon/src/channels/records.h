#pragma once

// The world channel records of the Player Host: a game's requests to open,
// write to, page through and close a world channel, and the platform's
// answers. Every record refuses keys it does not know; forms and ranges are
// the host's to check after reading.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "json/codec.h"
#include "json/value.h"

namespace vantor::channels {

struct Open {
    std::string channel_key;
    bool operator==(const Open&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Open>);

struct Handle {
    std::string handle_id;
    bool operator==(const Handle&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Handle>);

struct Send {
    std::string handle_id;
    std::string text;
    bool operator==(const Send&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Send>);

struct PageRequest {
    std::string handle_id;
    std::optional<std::string> cursor;
    std::optional<std::uint64_t> after;
    std::optional<std::uint16_t> limit;
    bool operator==(const PageRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PageRequest>);

struct State {
    std::uint64_t revision = 0;
    std::string cursor;
    bool operator==(const State&) const = default;
};
const json::RecordSpec& json_record(json::Tag<State>);

struct Receipt {
    std::string id;
    std::string conversation_id;
    std::uint64_t sequence = 0;
    std::string author_kind;  // as sent; the host accepts "player" and "creator_system"
    std::optional<std::string> player_id;
    std::string created_at;
    std::string expires_at;
    bool operator==(const Receipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Receipt>);

struct Message {
    std::string id;
    std::string conversation_id;
    std::uint64_t sequence = 0;
    std::string author_kind;
    std::optional<std::string> player_id;
    std::string created_at;
    std::string expires_at;
    std::string text;
    bool operator==(const Message&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Message>);

struct Page {
    std::uint64_t revision = 0;
    std::vector<Message> items;
    std::optional<std::string> next_cursor;
    bool operator==(const Page&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Page>);

// The body of a message posted to a world channel, and the session it is
// sent in; the request check judges the text and the session.
struct Session {
    std::string session_id;
    std::uint64_t generation = 0;
    bool operator==(const Session&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Session>);

struct Body {
    std::string text;
    Session session;
    bool operator==(const Body&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Body>);

// The game's payload, which stays as it was; a payload that does not read
// is the 400 "invalid_request" problem.
std::expected<Open, host::HostProblem> channel_open_from_payload(const json::Value& payload);
std::expected<Send, host::HostProblem> channel_send_from_payload(const json::Value& payload);
std::expected<PageRequest, host::HostProblem> channel_page_request_from_payload(const json::Value& payload);
std::expected<Handle, host::HostProblem> channel_handle_from_payload(const json::Value& payload);

}  // namespace vantor::channels
