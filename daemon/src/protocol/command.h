#pragma once

// The 54 commands of the desktop protocol as typed values, and the request
// envelope that carries one. The daemon reads them (every record refuses
// unknown keys, tags are names only); the clients write them.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "platform/io_error.h"
#include "protocol/command_enums.h"
#include "protocol/command_fields.h"
#include "protocol/command_table.h"
#include "protocol/command_records.h"
#include "protocol/frame.h"
#include "protocol/feature_actions.h"
#include "protocol/library_actions.h"
#include "protocol/private_version.h"
#include "protocol/social_action.h"
#include "protocol/store_actions.h"

namespace vantor::protocol {

namespace command {
struct Mod {
    mods::Action action{};
};
struct Status {};
struct Watch {};
struct Shutdown {};
struct AccountWatch {};
struct LibraryWatch {};
struct LibraryManage {
    Management action{};
};
struct Install {
    std::string game_id{};
    std::string title{};
    std::optional<std::string> artwork{};
};
struct Download {
    std::string game_id{};
    DownloadAction action{};
};
struct PrivateVersionRedeem {
    std::string player_id{};
    Invitation invitation{};
};
struct PrivateInstall {
    std::string player_id{};
    private_version::Version version{};
};
struct PrivateDownload {
    std::string player_id{};
    std::string game_id{};
    std::string release_id{};
    DownloadAction action{};
};
struct AuthBegin {
    SignInProvider provider{};
};
struct AuthPasswordBegin {};
struct AuthPassword {
    std::string email{};
    json::SecretText password{};
    CaptchaToken captcha_token{};
    Uuid attempt{};
};
struct AuthSignUp {
    std::string email{};
    json::SecretText password{};
    CaptchaToken captcha_token{};
    Uuid attempt{};
};
struct AuthResetPassword {
    std::string email{};
    CaptchaToken captcha_token{};
    Uuid attempt{};
};
struct AuthPasswordCancel {
    Uuid attempt{};
};
struct AuthCancel {
    std::optional<std::uint64_t> attempt{};
};
struct AuthLogout {};
struct AuthLogoutEverywhere {};
struct Onboarding {
    std::string player_id{};
    onboarding::Action action{};
};
struct Sparks {
    std::string player_id{};
    sparks::Action action{};
};
struct GamePurchase {
    std::string player_id{};
    std::string game_id{};
    game_purchase::Action action{};
};
struct ItemPurchase {
    std::string player_id{};
    item_purchase::Action action{};
};
struct BundlePrice {
    std::string player_id{};
    std::string game_id{};
    std::string key{};
};
struct OwnedItems {
    std::string player_id{};
    std::string game_id{};
};
struct Catalog {
    std::optional<std::string> cursor{};
    std::optional<Shelf> shelf{};
};
struct Artwork {
    std::string path{};
};
struct GameDetail {
    std::string game{};
    std::optional<std::string> player_id{};
};
struct Ideas {
    IdeasQuery query{};
};
struct GameComments {
    std::string game{};
    CommentsQuery query{};
    std::optional<std::string> player_id{};
};
struct GameUpdates {
    std::string game{};
    std::optional<std::string> cursor{};
    std::optional<std::string> player_id{};
};
struct StoreItems {
    std::optional<std::string> cursor{};
    std::optional<std::string> game{};
    std::optional<std::string> player_id{};
};
struct Remix {
    std::string player_id{};
    std::string game_id{};
};
struct WebGame {
    std::string player_id{};
    std::string game_id{};
};
struct GamePage {
    std::string player_id{};
    std::string game_id{};
    game_page::Action action{};
};
struct Idea {
    std::string player_id{};
    std::string idea_id{};
    idea::Action action{};
};
struct IdeaBoard {
    std::string player_id{};
    BoardAction action{};
};
struct SavedGames {
    std::string player_id{};
};
struct Settings {
    std::string player_id{};
    settings::Action action{};
};
struct FrontPage {
    std::optional<std::string> player_id{};
};
struct StoreEvents {
    std::optional<std::string> player_id{};
    std::vector<Event> events{};
};
struct Discovery {
    std::string player_id{};
    DiscoveryAction action{};
};
struct Referrals {
    std::string player_id{};
    referrals::Action action{};
};
struct Passport {
    std::string player_id{};
    std::optional<std::string> cursor{};
};
struct Purchases {
    std::string player_id{};
    purchases::Action action{};
};
struct PassportArtwork {
    std::string url{};
    std::string digest{};
};
struct Assistant {
    std::string player_id{};
    assistant::Action action{};
};
struct AssistantTurn {
    std::string player_id{};
    TurnRequest turn{};
};
struct SocialWatch {};
struct Social {
    std::string player_id{};
    social::Action action{};
};
struct GameCheckoutWatch {};
struct GameCheckout {
    std::string player_id{};
    game_checkout::Action action{};
};
}  // namespace command

namespace detail {
template <typename... T>
struct CommandVariant;
template <typename... T>
struct CommandVariant<void, T...> {
    using type = std::variant<T...>;
};
}  // namespace detail

// One alternative per row of the command table, in its order.
#define VANTOR_COMMAND_RECORD(kind, record, limit, deadline, family) , command::record
using Command = detail::CommandVariant<void VANTOR_DESKTOP_COMMANDS(VANTOR_COMMAND_RECORD)>::type;
#undef VANTOR_COMMAND_RECORD
static_assert(std::variant_size_v<Command> == kCommandCount);

namespace command {
// Found through the alternatives' namespace.
const json::TaggedSpec& json_tagged(json::Tag<Command>);
}  // namespace command

inline CommandKind command_kind(const Command& command) { return static_cast<CommandKind>(command.index()); }

namespace detail {
template <typename C, typename V>
struct IndexOf;
template <typename C, typename... T>
struct IndexOf<C, std::variant<T...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<C, T>...};
        for (std::size_t i = 0; i < sizeof...(T); ++i) {
            if (same[i]) return i;
        }
        return sizeof...(T);
    }();
};
}  // namespace detail

// The kind of the command whose record is C.
template <typename C>
inline constexpr CommandKind kind_of = static_cast<CommandKind>(detail::IndexOf<C, Command>::value);

struct Request {
    std::uint32_t version = 0;
    Command command;
};
const json::RecordSpec& json_record(json::Tag<Request>);

// The request limit of the decoded command: an idea-board image upload is
// bounded by the read cap alone.
std::uint32_t command_size_limit(const Command& command) noexcept;

// How the daemon reads a request body: any failure is "invalid desktop message".
platform::IoResult<Request> request_deserialize(std::string_view body);
// How a client writes one: compact, fields in declaration order.
std::string request_serialize(const Request& request);
std::string request_serialize(std::uint32_t version, const Command& command);

}  // namespace vantor::protocol
