/*
 * Gives each kind of messaging value a plain struct that owns its texts, and next to it declares
 * the function through which the codec finds its field table. A std::optional member stands for
 * something the sender may leave out, which is not the same as an empty or zero value. Reading
 * fills a struct without judging it, so code that uses one has to run the checks of operations.cpp
 * first. The tables are defined in records.cpp, and a member added here needs an entry there to be
 * read.
 */
#pragma once

// The Player Host's messaging traffic read from parsed values: the game's
// requests of the messaging operations, the platform's friends,
// conversations, direct messages and receipts, and a game's permissions
// and consent request. Shape only; the operations check after reading.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "json/codec.h"

namespace vantor::messaging {

// A new enumerator also needs its wire text in records.cpp.
enum class FriendStatus : std::uint8_t { offline, online, in_this_game, in_other_game };
const json::EnumSpec& json_enum(json::Tag<FriendStatus>);

struct Friend {
    std::string player_id;
    std::string display_name;
    // Absent and empty differ: no handle passes the checks, an empty one fails is_handle.
    std::optional<std::string> handle;
    std::optional<FriendStatus> status;
    bool operator==(const Friend&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Friend>);

// A direct message as the player services send it; not the desktop
// protocol's message, whose sequence is signed.
struct DirectMessage {
    std::string id;
    // 0 only marks an unfilled message; the checks demand at least 1.
    std::uint64_t sequence = 0;
    std::string sender_id;
    std::string text;
    // Kept as the text received. It is tested to be an RFC 3339 time but not converted.
    std::string created_at;
    bool operator==(const DirectMessage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<DirectMessage>);

struct Conversation {
    std::string player_id;
    std::string display_name;
    // Held by value and so part of every conversation; it has to pass the same checks as a message
    // on a messages page.
    DirectMessage last_message;
    std::uint64_t last_read_sequence = 0;
    std::uint64_t unread = 0;
    bool operator==(const Conversation&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Conversation>);

// One page of friends, conversations or direct messages.
template <typename T>
struct Page {
    std::vector<T> items;
    // Passed on as it is; only its length and characters can matter here, through
    // model::is_visible_cursor.
    std::optional<std::string> next_cursor;
    bool operator==(const Page&) const = default;
};
template <typename T>
const json::RecordSpec& json_record(json::Tag<Page<T>>);
// These keep other source files from instantiating the function themselves; the single definitions
// are in records.cpp.
extern template const json::RecordSpec& json_record(json::Tag<Page<Friend>>);
extern template const json::RecordSpec& json_record(json::Tag<Page<Conversation>>);
extern template const json::RecordSpec& json_record(json::Tag<Page<DirectMessage>>);

// Confirms a sent message. The text is not repeated, so is_message_text has no part in checking
// it.
struct SendReceipt {
    std::string id;
    std::uint64_t sequence = 0;
    std::string sender_id;
    std::string created_at;
    bool operator==(const SendReceipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SendReceipt>);

struct ReadReceipt {
    std::string player_id;
    std::uint64_t last_read_sequence = 0;
    bool operator==(const ReadReceipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ReadReceipt>);

// ---- The game's requests ----

struct PageRequest {
    std::optional<std::string> cursor;
    // Absent asks for the default size, while 0 is a given value and is refused. The upper limit
    // depends on the operation and is tested in apply_page_query.
    std::optional<std::uint16_t> limit;
    bool operator==(const PageRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PageRequest>);

struct HistoryRequest {
    std::string player_id;  // names the conversation
    std::optional<std::string> cursor;
    // May not be combined with `cursor`; build_upstream_request refuses a request that has both.
    std::optional<std::uint64_t> after;
    std::optional<std::uint16_t> limit;
    bool operator==(const HistoryRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<HistoryRequest>);

struct SendRequest {
    std::string player_id;
    // Checked by is_message_text before it is sent.
    std::string text;
    bool operator==(const SendRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SendRequest>);

struct ReadRequest {
    std::string player_id;
    std::uint64_t sequence = 0;
    bool operator==(const ReadRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ReadRequest>);

// ---- Game permissions ----

enum class PermissionState : std::uint8_t { missing, granted, denied, revoked, undeclared };
const json::EnumSpec& json_enum(json::Tag<PermissionState>);

struct PermissionStatus {
    // This and the state below are mere starting values that reading replaces; they say nothing
    // about a real permission.
    host::Permission permission = host::Permission::social_friends_read;
    PermissionState state = PermissionState::missing;
    bool declared = false;
    bool operator==(const PermissionStatus&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PermissionStatus>);

struct GamePermissions {
    std::string game_id;
    std::string build_id;
    std::uint64_t revision = 0;
    std::vector<PermissionStatus> permissions;  // in the order sent
    bool operator==(const GamePermissions&) const = default;
};
const json::RecordSpec& json_record(json::Tag<GamePermissions>);

struct ConsentRequest {
    // May hold anything the reader accepts. The limits on size, repeats and the microphone are
    // applied by build_consent_request, which hands the list on in the same order.
    std::vector<host::Permission> permissions;
    bool operator==(const ConsentRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ConsentRequest>);

}  // namespace vantor::messaging
