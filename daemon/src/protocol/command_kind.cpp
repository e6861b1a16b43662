/*
 * Translates between a command's kind and its wire name through one array, where the enumerator's
 * value is the index. Going from kind to name is a lookup, going back is a linear search.
 */
#include "protocol/command_kind.h"

#include <array>

namespace vantor::protocol {

namespace {
// Must keep the order of CommandKind: an entry out of place would give two commands each other's
// names in both directions.
constexpr std::array<std::string_view, kCommandCount> kNames{
    "mod",
    "status",
    "watch",
    "shutdown",
    "account_watch",
    "library_watch",
    "library_manage",
    "install",
    "download",
    "private_version_redeem",
    "private_install",
    "private_download",
    "auth_begin",
    "auth_password_begin",
    "auth_password",
    "auth_sign_up",
    "auth_reset_password",
    "auth_password_cancel",
    "auth_cancel",
    "auth_logout",
    "auth_logout_everywhere",
    "onboarding",
    "sparks",
    "game_purchase",
    "item_purchase",
    "bundle_price",
    "owned_items",
    "catalog",
    "artwork",
    "game_detail",
    "ideas",
    "game_comments",
    "game_updates",
    "store_items",
    "remix",
    "web_game",
    "game_page",
    "idea",
    "idea_board",
    "saved_games",
    "settings",
    "front_page",
    "store_events",
    "discovery",
    "referrals",
    "passport",
    "purchases",
    "passport_artwork",
    "assistant",
    "assistant_turn",
    "social_watch",
    "social",
    "game_checkout_watch",
    "game_checkout",
};
// Ties the count to the last enumerator, so a command appended to the enum without raising
// kCommandCount stops the build here.
static_assert(static_cast<std::size_t>(CommandKind::game_checkout) + 1 == kCommandCount);
}  // namespace

// A value cast from outside the enum's range gives an empty view instead of reading past the
// array.
std::string_view command_name(CommandKind kind) noexcept {
    auto index = command_index(kind);
    return index < kNames.size() ? kNames[index] : std::string_view{};
}

// The match is exact and case-sensitive: "watch" is found at index 2, "Watch" gives nullopt.
std::optional<CommandKind> command_kind_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<CommandKind>(i);
    }
    return std::nullopt;
}

}  // namespace vantor::protocol
