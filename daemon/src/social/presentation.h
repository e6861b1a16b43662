#pragma once

// Readers of the social service's list entries, rebuilt member by member
// from parsed values. None of them fails loudly: an entry either reads or
// does not, and the list that holds it decides what that means.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "social/records.h"

namespace vantor::social::wire {

// The member's text when it is an id of the social service (the rule of
// is_social_id); other kinds are never turned into ids.
std::optional<std::string> json_id_field(const json::Value& object, std::string_view name);
// A string trimmed of white space, not empty and without control
// characters, cut to its first 64 characters; the whole text is refused
// rather than cleaned.
std::optional<std::string> display_text(const json::Value* value);
// The member's text, unchanged, when it parses as an RFC 3339 date-time.
std::optional<std::string> json_timestamp_field(const json::Value& object, std::string_view name);

}  // namespace vantor::social::wire

namespace vantor::social::presentation {

// The person of an entry: the id from `id_name`, "handle" when it is a
// valid handle, "displayName" as display text, else the handle, else the
// fallback; without any of them the person does not read.
std::optional<Player> read_person(const json::Value& object, std::string_view id_name,
                                  std::optional<std::string_view> fallback);
std::optional<Friend> read_friend(const json::Value& element);
// The direction comes from the entry's own "direction" member.
std::optional<Invitation> read_party_invitation(const json::Value& element);
std::optional<InvitedGame> read_game_ref(const json::Value& object);
// An active party with its members in joining order (a member without a
// usable order first); the id "current" is the platform's alias, never a
// party.
std::optional<Party> read_party(const json::Value& object);
// The answer's "party" when that reads, else the answer itself.
std::optional<Party> read_party_answer(const json::Value& answer);
std::optional<PartyMember> read_party_member(const json::Value& element);
std::optional<Activity> read_party_activity(const json::Value& object);

}  // namespace vantor::social::presentation

namespace vantor::social::messages {

std::optional<DirectMessage> read_direct_message(const json::Value& object);
// The last message's text is cut to a 280-character preview.
std::optional<Conversation> read_conversation(const json::Value& element);

}  // namespace vantor::social::messages
