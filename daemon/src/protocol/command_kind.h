#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantor::protocol {

// The desktop protocol's commands, in their declaration order: a command's
// position selects its request-size limit and its client deadline.
enum class CommandKind : std::uint8_t {
    mod,
    status,
    watch,
    shutdown,
    account_watch,
    library_watch,
    library_manage,
    install,
    download,
    private_version_redeem,
    private_install,
    private_download,
    auth_begin,
    auth_password_begin,
    auth_password,
    auth_sign_up,
    auth_reset_password,
    auth_password_cancel,
    auth_cancel,
    auth_logout,
    auth_logout_everywhere,
    onboarding,
    sparks,
    game_purchase,
    item_purchase,
    bundle_price,
    owned_items,
    catalog,
    artwork,
    game_detail,
    ideas,
    game_comments,
    game_updates,
    store_items,
    remix,
    web_game,
    game_page,
    idea,
    idea_board,
    saved_games,
    settings,
    front_page,
    store_events,
    discovery,
    referrals,
    passport,
    purchases,
    passport_artwork,
    assistant,
    assistant_turn,
    social_watch,
    social,
    game_checkout_watch,
    game_checkout,
};

inline constexpr std::size_t kCommandCount = 54;

constexpr std::size_t command_index(CommandKind kind) noexcept { return static_cast<std::size_t>(kind); }

// The command's name on the wire, e.g. "account_watch".
std::string_view command_name(CommandKind kind) noexcept;
std::optional<CommandKind> command_kind_from_name(std::string_view name) noexcept;

}  // namespace vantor::protocol
