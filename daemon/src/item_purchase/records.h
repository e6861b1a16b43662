#pragma once

// The item-purchase commands and their action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::item_purchase {

struct Read {
    bool operator==(const Read&) const = default;
};
struct Review {
    std::string game_id;
    std::string offer_id;
    std::optional<std::uint64_t> expected_sparks;  // none is not 0
    bool operator==(const Review&) const = default;
};
struct ReviewBundle {
    std::string game_id;
    std::string key;
    std::string version;
    std::uint64_t expected_sparks = 0;
    bool operator==(const ReviewBundle&) const = default;
};
struct Accept {
    std::string request_id;
    std::uint64_t version = 0;
    bool operator==(const Accept&) const = default;
};
struct Decline {
    std::string request_id;
    bool operator==(const Decline&) const = default;
};
struct Finish {
    std::string request_id;
    bool operator==(const Finish&) const = default;
};
using Action = std::variant<Read, Review, ReviewBundle, Accept, Decline, Finish>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

}  // namespace vantor::item_purchase

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct ItemPurchase {
    std::string player_id{};
    item_purchase::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<ItemPurchase>);
struct BundlePrice {
    std::string player_id{};
    std::string game_id{};
    std::string key{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<BundlePrice>);
struct OwnedItems {
    std::string player_id{};
    std::string game_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<OwnedItems>);

}  // namespace vantor::protocol::command
