#pragma once

// The passport: pages of the player's owned items with their artwork, the
// problem codes, and the command.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::passport {

struct Artwork {
    std::string url;
    std::string digest;  // SHA-256, lower-case hex
    bool operator==(const Artwork&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Artwork>);

struct Item {
    std::string owned_item_id;
    std::string definition_id;
    std::string name;
    std::string obtained_at;  // as the platform wrote it
    std::optional<Artwork> artwork;
    bool removed = false;
    bool operator==(const Item&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Item>);

struct Page {
    std::string player_id;
    std::vector<Item> items;
    std::optional<std::string> next_cursor;
    bool operator==(const Page&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Page>);

enum class Problem : std::uint8_t { sign_in_required, unavailable, invalid_response, invalid_request, forbidden };
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace vantor::passport

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Passport {
    std::string player_id{};
    std::optional<std::string> cursor{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Passport>);

}  // namespace vantor::protocol::command
