#pragma once

// The game checkout: the purchase prompt a running game's quote raises, the
// published state and the problem codes; the commands and the player's
// action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "item_purchase/records.h"
#include "json/codec.h"

namespace vantor::game_checkout {

struct Confirm {
    std::string prompt_id;
    std::uint64_t version = 0;
    bool operator==(const Confirm&) const = default;
};
struct Cancel {
    std::string prompt_id;
    bool operator==(const Cancel&) const = default;
};
struct Check {
    std::string prompt_id;
    bool operator==(const Check&) const = default;
};
struct Dismiss {
    std::string prompt_id;
    bool operator==(const Dismiss&) const = default;
};
using Action = std::variant<Confirm, Cancel, Check, Dismiss>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_request,
    storage_unavailable,
    forbidden,
    expired,
    changed,
    rate_limited,
    busy,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

// One item line of a prompt: a quote's line without its offer and item.
struct Line {
    std::string name;
    std::uint64_t quantity = 0;
    std::uint64_t unit_sparks = 0;
    std::uint64_t line_sparks = 0;
    bool operator==(const Line&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Line>);

struct Prompt {
    std::string id;
    std::string player_id;
    std::string game_id;
    std::string game_name;
    std::optional<std::uint32_t> game_pid;
    std::string request_id;
    std::uint64_t version = 0;
    item_purchase::CheckoutState state = item_purchase::CheckoutState::awaiting_approval;
    std::string expires_at;  // kept as the quote gives it
    std::vector<Line> lines;
    std::uint64_t total_sparks = 0;
    std::optional<std::uint64_t> balance;
    std::optional<std::string> error_code;
    bool decided = false;
    std::optional<Problem> problem;
    bool operator==(const Prompt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Prompt>);

struct Snapshot {
    std::uint64_t revision = 0;
    std::optional<Prompt> prompt;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

}  // namespace vantor::game_checkout

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct GameCheckoutWatch {};
struct GameCheckout {
    std::string player_id{};
    game_checkout::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GameCheckout>);

}  // namespace vantor::protocol::command
