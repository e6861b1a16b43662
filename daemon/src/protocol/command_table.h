#pragma once

// The desktop protocol's commands, one row each. A command's kind, wire name
// (the kind's own spelling), request-size limit, client deadline and the way
// the daemon handles it are all read from its row; its record lives with its
// feature and its handler in the feature's handlers.cpp.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/frame.h"

namespace vantor::protocol {

// How the daemon handles a command.
enum class Family : std::uint8_t {
    daemon,   // answered by the serve loop itself: status, shutdown, watch
    stream,   // keeps its connection and answers again on every change
    request,  // one answer from its feature's handler, raced against shutdown
};

inline constexpr std::uint32_t kSmallRequest = 4096;
inline constexpr std::uint32_t kSecretRequest = 8192;
inline constexpr std::uint32_t kLargeRequest = 32768;

// X(kind, record in namespace command, request-size limit, client deadline in
// seconds, family). The order is the protocol's: a command's position is its
// kind's value and its alternative in `Command`.
#define VANTOR_DESKTOP_COMMANDS(X)                                              \
    X(mod, Mod, kSmallRequest, 2, request)                                      \
    X(status, Status, kSmallRequest, 2, daemon)                                 \
    X(watch, Watch, kSmallRequest, 2, daemon)                                   \
    X(shutdown, Shutdown, kSmallRequest, 2, daemon)                             \
    X(account_watch, AccountWatch, kSmallRequest, 2, stream)                    \
    X(library_watch, LibraryWatch, kSmallRequest, 2, stream)                    \
    X(library_manage, LibraryManage, kSmallRequest, 60, request)                \
    X(install, Install, kSmallRequest, 60, request)                             \
    X(download, Download, kSmallRequest, 60, request)                           \
    X(private_version_redeem, PrivateVersionRedeem, kSmallRequest, 60, request) \
    X(private_install, PrivateInstall, kSmallRequest, 60, request)              \
    X(private_download, PrivateDownload, kSmallRequest, 60, request)            \
    X(auth_begin, AuthBegin, kSmallRequest, 60, request)                        \
    X(auth_password_begin, AuthPasswordBegin, kSmallRequest, 60, request)       \
    X(auth_password, AuthPassword, kSecretRequest, 60, request)                 \
    X(auth_sign_up, AuthSignUp, kSecretRequest, 60, request)                    \
    X(auth_reset_password, AuthResetPassword, kSecretRequest, 60, request)      \
    X(auth_password_cancel, AuthPasswordCancel, kSmallRequest, 60, request)     \
    X(auth_cancel, AuthCancel, kSmallRequest, 60, request)                      \
    X(auth_logout, AuthLogout, kSmallRequest, 60, request)                      \
    X(auth_logout_everywhere, AuthLogoutEverywhere, kSmallRequest, 60, request) \
    X(onboarding, Onboarding, kSmallRequest, 60, request)                       \
    X(sparks, Sparks, kSmallRequest, 60, request)                               \
    X(game_purchase, GamePurchase, kSmallRequest, 60, request)                  \
    X(item_purchase, ItemPurchase, kSmallRequest, 60, request)                  \
    X(bundle_price, BundlePrice, kSmallRequest, 60, request)                    \
    X(owned_items, OwnedItems, kSmallRequest, 60, request)                      \
    X(catalog, Catalog, kSmallRequest, 12, request)                             \
    X(artwork, Artwork, kSmallRequest, 12, request)                             \
    X(game_detail, GameDetail, kSmallRequest, 22, request)                      \
    X(ideas, Ideas, kSmallRequest, 22, request)                                 \
    X(game_comments, GameComments, kSmallRequest, 12, request)                  \
    X(game_updates, GameUpdates, kSmallRequest, 22, request)                    \
    X(store_items, StoreItems, kSmallRequest, 12, request)                      \
    X(remix, Remix, kSmallRequest, 77, request)                                 \
    X(web_game, WebGame, kSmallRequest, 60, request)                            \
    X(game_page, GamePage, kSmallRequest, 60, request)                          \
    X(idea, Idea, kLargeRequest, 60, request)                                   \
    X(idea_board, IdeaBoard, kLargeRequest, 60, request)                        \
    X(saved_games, SavedGames, kSmallRequest, 60, request)                      \
    X(settings, Settings, kSmallRequest, 60, request)                           \
    X(front_page, FrontPage, kSmallRequest, 60, request)                        \
    X(store_events, StoreEvents, kLargeRequest, 60, request)                    \
    X(discovery, Discovery, kSmallRequest, 60, request)                         \
    X(referrals, Referrals, kSmallRequest, 60, request)                         \
    X(passport, Passport, kSmallRequest, 60, request)                           \
    X(purchases, Purchases, kSmallRequest, 60, request)                         \
    X(passport_artwork, PassportArtwork, kSmallRequest, 12, request)            \
    X(assistant, Assistant, kLargeRequest, 60, request)                         \
    X(assistant_turn, AssistantTurn, kLargeRequest, 2, request)                 \
    X(social_watch, SocialWatch, kSmallRequest, 2, stream)                      \
    X(social, Social, kLargeRequest, 60, request)                               \
    X(game_checkout_watch, GameCheckoutWatch, kSmallRequest, 2, stream)         \
    X(game_checkout, GameCheckout, kSmallRequest, 60, request)

#define VANTOR_COMMAND_KIND(kind, record, limit, deadline, family) kind,
enum class CommandKind : std::uint8_t { VANTOR_DESKTOP_COMMANDS(VANTOR_COMMAND_KIND) };
#undef VANTOR_COMMAND_KIND

struct CommandRow {
    CommandKind kind;
    std::string_view name;
    std::uint32_t size_limit;
    std::chrono::seconds deadline;
    Family family;
};

#define VANTOR_COMMAND_ROW(kind, record, limit, deadline, family) \
    CommandRow{CommandKind::kind, #kind, limit, std::chrono::seconds(deadline), Family::family},
inline constexpr std::array kCommandTable{VANTOR_DESKTOP_COMMANDS(VANTOR_COMMAND_ROW)};
#undef VANTOR_COMMAND_ROW

inline constexpr std::size_t kCommandCount = kCommandTable.size();
static_assert(kCommandCount == 54);

constexpr std::size_t command_index(CommandKind kind) noexcept { return static_cast<std::size_t>(kind); }

constexpr bool table_in_kind_order() {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        if (command_index(kCommandTable[i].kind) != i) return false;
    }
    return true;
}
static_assert(table_in_kind_order());

constexpr const CommandRow& command_row(CommandKind kind) noexcept { return kCommandTable[command_index(kind)]; }

// The command's name on the wire, e.g. "account_watch".
constexpr std::string_view command_name(CommandKind kind) noexcept {
    return command_index(kind) < kCommandCount ? command_row(kind).name : std::string_view{};
}

constexpr std::optional<CommandKind> command_kind_from_name(std::string_view name) noexcept {
    for (const auto& row : kCommandTable) {
        if (row.name == name) return row.kind;
    }
    return std::nullopt;
}

// The largest request body a command may have. An idea-board image upload is
// bounded by the read cap alone.
constexpr std::uint32_t command_size_limit(CommandKind kind, bool board_image_upload = false) noexcept {
    if (kind == CommandKind::idea_board && board_image_upload) return kRequestReadCap;
    return command_row(kind).size_limit;
}

}  // namespace vantor::protocol
