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
    request,  // one answer from its feature's handler
};

// Whether a command's work races the daemon's shutdown: a raced one (the
// catalogue's reads, the assistant's turn, the streams) is dropped where it
// stands when the daemon begins to stop, and a request is then answered
// `stopping`; any other is awaited to its own answer, within the bounds of
// the shutdown sequence. A fixed answer races nothing.
inline constexpr bool kRaced = true;
inline constexpr bool kAwaited = false;

inline constexpr std::uint32_t kSmallRequest = 4096;
inline constexpr std::uint32_t kSecretRequest = 8192;
inline constexpr std::uint32_t kLargeRequest = 32768;

// X(kind, record in namespace command, request-size limit, client deadline in
// seconds, family, raced or awaited at shutdown). The order is the
// protocol's: a command's position is its kind's value and its alternative
// in `Command`.
#define VANTOR_DESKTOP_COMMANDS(X)                                                        \
    X(mod, Mod, kSmallRequest, 2, request, kAwaited)                                      \
    X(status, Status, kSmallRequest, 2, daemon, kAwaited)                                 \
    X(watch, Watch, kSmallRequest, 2, daemon, kRaced)                                     \
    X(shutdown, Shutdown, kSmallRequest, 2, daemon, kAwaited)                             \
    X(account_watch, AccountWatch, kSmallRequest, 2, stream, kRaced)                      \
    X(library_watch, LibraryWatch, kSmallRequest, 2, stream, kRaced)                      \
    X(library_manage, LibraryManage, kSmallRequest, 60, request, kAwaited)                \
    X(install, Install, kSmallRequest, 60, request, kAwaited)                             \
    X(download, Download, kSmallRequest, 60, request, kAwaited)                           \
    X(private_version_redeem, PrivateVersionRedeem, kSmallRequest, 60, request, kAwaited) \
    X(private_install, PrivateInstall, kSmallRequest, 60, request, kAwaited)              \
    X(private_download, PrivateDownload, kSmallRequest, 60, request, kAwaited)            \
    X(auth_begin, AuthBegin, kSmallRequest, 60, request, kAwaited)                        \
    X(auth_password_begin, AuthPasswordBegin, kSmallRequest, 60, request, kAwaited)       \
    X(auth_password, AuthPassword, kSecretRequest, 60, request, kAwaited)                 \
    X(auth_sign_up, AuthSignUp, kSecretRequest, 60, request, kAwaited)                    \
    X(auth_reset_password, AuthResetPassword, kSecretRequest, 60, request, kAwaited)      \
    X(auth_password_cancel, AuthPasswordCancel, kSmallRequest, 60, request, kAwaited)     \
    X(auth_cancel, AuthCancel, kSmallRequest, 60, request, kAwaited)                      \
    X(auth_logout, AuthLogout, kSmallRequest, 60, request, kAwaited)                      \
    X(auth_logout_everywhere, AuthLogoutEverywhere, kSmallRequest, 60, request, kAwaited) \
    X(onboarding, Onboarding, kSmallRequest, 60, request, kAwaited)                       \
    X(sparks, Sparks, kSmallRequest, 60, request, kAwaited)                               \
    X(game_purchase, GamePurchase, kSmallRequest, 60, request, kAwaited)                  \
    X(item_purchase, ItemPurchase, kSmallRequest, 60, request, kAwaited)                  \
    X(bundle_price, BundlePrice, kSmallRequest, 60, request, kAwaited)                    \
    X(owned_items, OwnedItems, kSmallRequest, 60, request, kAwaited)                      \
    X(catalog, Catalog, kSmallRequest, 12, request, kRaced)                               \
    X(artwork, Artwork, kSmallRequest, 12, request, kRaced)                               \
    X(game_detail, GameDetail, kSmallRequest, 22, request, kRaced)                        \
    X(ideas, Ideas, kSmallRequest, 22, request, kRaced)                                   \
    X(game_comments, GameComments, kSmallRequest, 12, request, kRaced)                    \
    X(game_updates, GameUpdates, kSmallRequest, 22, request, kRaced)                      \
    X(store_items, StoreItems, kSmallRequest, 12, request, kRaced)                        \
    X(remix, Remix, kSmallRequest, 77, request, kAwaited)                                 \
    X(web_game, WebGame, kSmallRequest, 60, request, kAwaited)                            \
    X(game_page, GamePage, kSmallRequest, 60, request, kAwaited)                          \
    X(idea, Idea, kLargeRequest, 60, request, kAwaited)                                   \
    X(idea_board, IdeaBoard, kLargeRequest, 60, request, kAwaited)                        \
    X(saved_games, SavedGames, kSmallRequest, 60, request, kAwaited)                      \
    X(settings, Settings, kSmallRequest, 60, request, kAwaited)                           \
    X(front_page, FrontPage, kSmallRequest, 60, request, kAwaited)                        \
    X(store_events, StoreEvents, kLargeRequest, 60, request, kAwaited)                    \
    X(discovery, Discovery, kSmallRequest, 60, request, kAwaited)                         \
    X(referrals, Referrals, kSmallRequest, 60, request, kAwaited)                         \
    X(passport, Passport, kSmallRequest, 60, request, kAwaited)                           \
    X(purchases, Purchases, kSmallRequest, 60, request, kAwaited)                         \
    X(passport_artwork, PassportArtwork, kSmallRequest, 12, request, kRaced)              \
    X(assistant, Assistant, kLargeRequest, 60, request, kAwaited)                         \
    X(assistant_turn, AssistantTurn, kLargeRequest, 2, request, kRaced)                   \
    X(social_watch, SocialWatch, kSmallRequest, 2, stream, kRaced)                        \
    X(social, Social, kLargeRequest, 60, request, kAwaited)                               \
    X(game_checkout_watch, GameCheckoutWatch, kSmallRequest, 2, stream, kRaced)           \
    X(game_checkout, GameCheckout, kSmallRequest, 60, request, kAwaited)

#define VANTOR_COMMAND_KIND(kind, record, limit, deadline, family, raced) kind,
enum class CommandKind : std::uint8_t { VANTOR_DESKTOP_COMMANDS(VANTOR_COMMAND_KIND) };
#undef VANTOR_COMMAND_KIND

struct CommandRow {
    CommandKind kind;
    std::string_view name;
    std::uint32_t size_limit;
    std::chrono::seconds deadline;
    Family family;
    bool raced;
};

#define VANTOR_COMMAND_ROW(kind, record, limit, deadline, family, raced) \
    CommandRow{CommandKind::kind, #kind, limit, std::chrono::seconds(deadline), Family::family, raced},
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
