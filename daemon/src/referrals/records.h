#pragma once

// Referrals: the command and its action, tagged by "kind", the player's
// referral state with its stamp and invitation, and the problem codes.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::referrals {

struct Read {
    bool operator==(const Read&) const = default;
};
struct Invite {
    std::string email;
    bool operator==(const Invite&) const = default;
};
using Action = std::variant<Read, Invite>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

enum class StampState : std::uint8_t { locked, pending, earned };
const json::EnumSpec& json_enum(json::Tag<StampState>);

struct Stamp {
    StampState state = StampState::locked;
    std::optional<std::string> item_id;
    bool operator==(const Stamp&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Stamp>);

// The platform's answer to one e-mail invitation.
struct Invitation {
    std::string email;
    bool already_invited = false;
    bool operator==(const Invitation&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Invitation>);

struct Snapshot {
    std::string player_id;
    std::optional<std::string> handle;
    std::optional<std::string> invite_url;
    std::uint64_t referred_count = 0;
    std::uint64_t goal = 0;
    std::uint64_t invitations_remaining_today = 0;
    std::optional<std::string> referrer_handle;
    Stamp stamp;
    std::optional<Invitation> invitation;  // only after an "invite" action
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    invalid_email,
    social_age_restricted,
    profile_setup_required,
    invitation_limit,
    rate_limited,
    forbidden,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace vantor::referrals

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Referrals {
    std::string player_id{};
    referrals::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Referrals>);

}  // namespace vantor::protocol::command
