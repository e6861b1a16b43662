/*
 * Gives the daemon and its clients one set of answer types and the calls that move them to and
 * from text. The sender fills a record from the `response` namespace and puts it in a `Response`,
 * and `response_serialize` turns that into the body. The receiver hands the body to
 * `response_deserialize` and, on success, must look at `response_version` itself before trusting
 * the payload's meaning. Both directions rest on the table behind `json_tagged`, so a new state
 * needs its record, its place in the variant, the new count in the assertion and an entry in that
 * table.
 */
#pragma once

// The desktop protocol's answers: one typed `Response` with one alternative
// per state, in the protocol's declared order, tagged by "state" (a name,
// never a position) with "version" right after it. The daemon writes them and
// the clients read them with the same tables: every state refuses a key
// outside its own list, while the payload records inside follow their own
// rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "assistant/records.h"
#include "auth/records.h"
#include "catalog/records.h"
#include "front_page/records.h"
#include "game_checkout/records.h"
#include "game_page/records.h"
#include "game_purchase/records.h"
#include "idea/records.h"
#include "ideas/records.h"
#include "item_purchase/records.h"
#include "json/codec.h"
#include "json/kept_values.h"
#include "json/large_variant.h"
#include "library/records.h"
#include "mods/records.h"
#include "onboarding/records.h"
#include "passport/records.h"
#include "private_version/records.h"
#include "protocol/frame.h"
#include "purchases/records.h"
#include "referrals/records.h"
#include "settings/records.h"
#include "social/records.h"
#include "sparks/records.h"
#include "web_game/records.h"

namespace vantor::protocol {

// Why the daemon refused a request it does not serve.
enum class RejectedCode : std::uint8_t { incompatible_version, invalid_request, catalog_unavailable };
// The tag argument only selects the overload. Names in an `EnumSpec` are found by the enumerator's
// value, here 0 for `incompatible_version` up to 2 for `catalog_unavailable`, so an enumerator put
// in the middle needs its name at the same position.
const json::EnumSpec& json_enum(json::Tag<RejectedCode>);

// The Player Host interface that this daemon serves to its games.
inline constexpr std::uint32_t kHostInterfaceVersion = 6;

// One record per state, "version" first, each holding its payload by value.
namespace response {

// The pattern for the records below: the version fills itself in, the payload starts
// value-initialised, and the defaulted equality compares the version along with the payload. Two
// answers with the same snapshot but different versions are therefore unequal.
struct Mod {
    std::uint32_t version = kProtocolVersion;
    mods::Snapshot snapshot{};
    bool operator==(const Mod&) const = default;
};
// The one refusal here that carries free text. The other `...Rejected` records hold a typed
// `Problem`, or a code in `Rejected`, so code that handles refusals in general needs a separate
// branch for this one.
struct ModRejected {
    std::uint32_t version = kProtocolVersion;
    std::string message{};  // a sentence for the player, not a code
    bool operator==(const ModRejected&) const = default;
};
struct PrivateVersion {
    std::uint32_t version = kProtocolVersion;
    private_version::Snapshot snapshot{};
    bool operator==(const PrivateVersion&) const = default;
};
struct PrivateVersionRejected {
    std::uint32_t version = kProtocolVersion;
    private_version::Problem problem{};
    bool operator==(const PrivateVersionRejected&) const = default;
};
// Equality takes in all four fields, so the same snapshot under a new `account_revision` is a
// different answer, and so is an absent `checkout_url` against an empty one.
struct GamePurchase {
    std::uint32_t version = kProtocolVersion;
    game_purchase::Snapshot snapshot{};
    // None when no checkout page goes with the answer (written as null); an
    // empty text is an empty address, not none.
    std::optional<std::string> checkout_url{};
    // A plain number with no "unset" form: a record whose maker forgets this field goes out with
    // 0, not null.
    std::uint64_t account_revision = 0;
    bool operator==(const GamePurchase&) const = default;
};
struct GamePurchaseRejected {
    std::uint32_t version = kProtocolVersion;
    game_purchase::Problem problem{};
    bool operator==(const GamePurchaseRejected&) const = default;
};
// Unlike `GamePurchase` and `Sparks`, this answer has no checkout address and no account revision
// beside its snapshot.
struct ItemPurchase {
    std::uint32_t version = kProtocolVersion;
    item_purchase::Snapshot snapshot{};
    bool operator==(const ItemPurchase&) const = default;
};
struct ItemPurchaseRejected {
    std::uint32_t version = kProtocolVersion;
    item_purchase::Problem problem{};
    bool operator==(const ItemPurchaseRejected&) const = default;
};
// The payload type has the same name as this record. Inside the struct a bare `BundlePrice` would
// mean the record itself, which is still incomplete there, so the `item_purchase::` prefix has to
// stay.
struct BundlePrice {
    std::uint32_t version = kProtocolVersion;
    item_purchase::BundlePrice price{};
    bool operator==(const BundlePrice&) const = default;
};
// Shares its payload namespace with `ItemPurchase` and `BundlePrice` but is a state of its own;
// the reader picks the record by the state name, not by the shape of the payload.
struct OwnedItems {
    std::uint32_t version = kProtocolVersion;
    item_purchase::OwnedItems owned{};
    bool operator==(const OwnedItems&) const = default;
};
struct Sparks {
    std::uint32_t version = kProtocolVersion;
    sparks::Snapshot snapshot{};
    // Follows the same rule as in `GamePurchase`: none is written as null, and an empty text stays
    // an empty text.
    std::optional<std::string> checkout_url{};
    std::uint64_t account_revision = 0;
    bool operator==(const Sparks&) const = default;
};
struct SparksRejected {
    std::uint32_t version = kProtocolVersion;
    sparks::Problem problem{};
    bool operator==(const SparksRejected&) const = default;
};
struct Onboarding {
    std::uint32_t version = kProtocolVersion;
    // The member has the name of its type's namespace. That compiles because the lookup of a name
    // before `::` passes over data members; `library`, `social` and others below rely on the same
    // rule.
    onboarding::Snapshot onboarding{};
    bool operator==(const Onboarding&) const = default;
};
struct OnboardingRejected {
    std::uint32_t version = kProtocolVersion;
    onboarding::Problem problem{};
    bool operator==(const OnboardingRejected&) const = default;
};
struct Library {
    std::uint32_t version = kProtocolVersion;
    library::Snapshot library{};
    bool operator==(const Library&) const = default;
};
// The refusal that goes with the `library` payloads, although it is named after the install; there
// is no separate refusal named after `Library`.
struct InstallRejected {
    std::uint32_t version = kProtocolVersion;
    library::Problem problem{};
    bool operator==(const InstallRejected&) const = default;
};
struct Account {
    std::uint32_t version = kProtocolVersion;
    auth::Account account{};
    bool operator==(const Account&) const = default;
};
// Positional braces must begin with the version. `AuthUrl{7}` compiles, but sets `version` to 7
// and leaves `attempt` at 0; designated initialisers such as `{.attempt = 7}` keep the default
// version.
struct AuthUrl {
    std::uint32_t version = kProtocolVersion;
    // A number here, while `AuthPasswordReady` identifies its attempt by a UUID, so the two cannot
    // be compared or swapped.
    std::uint64_t attempt = 0;
    std::string url{};
    bool operator==(const AuthUrl&) const = default;
};
struct AuthPasswordReady {
    std::uint32_t version = kProtocolVersion;
    auth::Uuid attempt{};  // read in any of its text forms, written hyphenated
    bool operator==(const AuthPasswordReady&) const = default;
};
struct AuthRejected {
    std::uint32_t version = kProtocolVersion;
    // `auth::account` is a namespace and `auth::Account` a type; only the case of one letter
    // separates them.
    auth::account::Problem problem{};
    bool operator==(const AuthRejected&) const = default;
};
struct AuthSignUp {
    std::uint32_t version = kProtocolVersion;
    auth::SignUpOutcome outcome{};
    bool operator==(const AuthSignUp&) const = default;
};
// The state name is the whole message. With no payload, any two of these with the same version are
// equal, and a body with a further key is refused.
struct AuthResetSent {
    std::uint32_t version = kProtocolVersion;
    bool operator==(const AuthResetSent&) const = default;
};
struct Catalog {
    std::uint32_t version = kProtocolVersion;
    catalog::Page page{};
    bool operator==(const Catalog&) const = default;
};
struct Artwork {
    std::uint32_t version = kProtocolVersion;
    std::string data{};
    bool operator==(const Artwork&) const = default;
};
struct GameDetail {
    std::uint32_t version = kProtocolVersion;
    catalog::Detail detail{};
    bool operator==(const GameDetail&) const = default;
};
// Takes its payload from the namespace `ideas`, whereas `Idea`, `IdeaRejected` and `IdeaBoard`
// take theirs from `idea`.
struct Ideas {
    std::uint32_t version = kProtocolVersion;
    ideas::IdeasReply reply{};
    bool operator==(const Ideas&) const = default;
};
struct GameComments {
    std::uint32_t version = kProtocolVersion;
    catalog::Comments comments{};
    bool operator==(const GameComments&) const = default;
};
struct GameUpdates {
    std::uint32_t version = kProtocolVersion;
    catalog::UpdateHistory updates{};
    bool operator==(const GameUpdates&) const = default;
};
// Its page is a `catalog::ItemPage`, not the `catalog::Page` that `Catalog` carries, although both
// members are called `page`.
struct StoreItems {
    std::uint32_t version = kProtocolVersion;
    catalog::ItemPage page{};
    bool operator==(const StoreItems&) const = default;
};
// Reading and writing again may change the text of the grant. For example `{"b":1.0,"a":null}`
// comes back as `{"a":null,"b":1.0}`: the keys move, while the number keeps its spelling. Nothing
// should expect the same bytes.
struct Remix {
    std::uint32_t version = kProtocolVersion;
    // Any JSON value, null included, handed on unread: objects in key order,
    // numbers as they came.
    json::TreeValue grant{};
    bool operator==(const Remix&) const = default;
};
struct WebGame {
    std::uint32_t version = kProtocolVersion;
    web_game::Launch launch{};
    bool operator==(const WebGame&) const = default;
};
struct GamePage {
    std::uint32_t version = kProtocolVersion;
    game_page::Snapshot page{};
    bool operator==(const GamePage&) const = default;
};
struct GamePageRejected {
    std::uint32_t version = kProtocolVersion;
    game_page::Problem problem{};
    bool operator==(const GamePageRejected&) const = default;
};
struct Idea {
    std::uint32_t version = kProtocolVersion;
    idea::Snapshot idea{};
    bool operator==(const Idea&) const = default;
};
struct IdeaRejected {
    std::uint32_t version = kProtocolVersion;
    idea::Problem problem{};
    bool operator==(const IdeaRejected&) const = default;
};
struct IdeaBoard {
    std::uint32_t version = kProtocolVersion;
    idea::BoardReply reply{};
    bool operator==(const IdeaBoard&) const = default;
};
// Built on the `game_page` records, as `Discovery` is, but without a refusal record named after
// it.
struct SavedGames {
    std::uint32_t version = kProtocolVersion;
    game_page::SavedGames saved{};
    bool operator==(const SavedGames&) const = default;
};
struct Settings {
    std::uint32_t version = kProtocolVersion;
    settings::Reply reply{};
    bool operator==(const Settings&) const = default;
};
struct SettingsRejected {
    std::uint32_t version = kProtocolVersion;
    settings::Problem problem{};
    bool operator==(const SettingsRejected&) const = default;
};
struct FrontPage {
    std::uint32_t version = kProtocolVersion;
    front_page::FrontPage page{};
    bool operator==(const FrontPage&) const = default;
};
// Has the same single field as `AuthResetSent` but is a distinct type, so the variant tells the
// two apart by alternative and never by content.
struct StoreEvents {
    std::uint32_t version = kProtocolVersion;
    bool operator==(const StoreEvents&) const = default;
};
struct Discovery {
    std::uint32_t version = kProtocolVersion;
    // Comes from the `game_page` records; the `discovery` namespace in the store actions holds
    // only what clients send.
    game_page::Discovery discovery{};
    bool operator==(const Discovery&) const = default;
};
struct Referrals {
    std::uint32_t version = kProtocolVersion;
    referrals::Snapshot referrals{};
    bool operator==(const Referrals&) const = default;
};
struct ReferralsRejected {
    std::uint32_t version = kProtocolVersion;
    referrals::Problem problem{};
    bool operator==(const ReferralsRejected&) const = default;
};
struct Passport {
    std::uint32_t version = kProtocolVersion;
    passport::Page passport{};
    bool operator==(const Passport&) const = default;
};
struct PassportRejected {
    std::uint32_t version = kProtocolVersion;
    passport::Problem problem{};
    bool operator==(const PassportRejected&) const = default;
};
struct Purchases {
    std::uint32_t version = kProtocolVersion;
    purchases::Reply purchases{};
    bool operator==(const Purchases&) const = default;
};
struct PurchasesRejected {
    std::uint32_t version = kProtocolVersion;
    purchases::Problem problem{};
    bool operator==(const PurchasesRejected&) const = default;
};
struct Assistant {
    std::uint32_t version = kProtocolVersion;
    assistant::Reply reply{};
    bool operator==(const Assistant&) const = default;
};
// A state separate from `Assistant`, so a receiver can tell a turn's event from a reply before it
// looks at the payload.
struct AssistantEvent {
    std::uint32_t version = kProtocolVersion;
    assistant::TurnEvent event{};
    bool operator==(const AssistantEvent&) const = default;
};
struct AssistantRejected {
    std::uint32_t version = kProtocolVersion;
    assistant::Problem problem{};
    bool operator==(const AssistantRejected&) const = default;
};
struct Ready {
    std::uint32_t version = kProtocolVersion;
    // For example `4312-1700000000000000000`. Systems reuse process ids, so the time part is what
    // keeps two runs with the same pid apart; compare the whole string.
    std::string instance{};  // "<pid>-<nanoseconds since the epoch>", one per run
    std::uint32_t pid = 0;
    // Starts at 0 and not at `kHostInterfaceVersion`, so a record built by hand announces 0 unless
    // this is set. `ready_answer` has no parameter for it.
    std::uint32_t host_interface_version = 0;
    bool operator==(const Ready&) const = default;
};
struct Stopping {
    std::uint32_t version = kProtocolVersion;
    std::string instance{};
    bool operator==(const Stopping&) const = default;
};
struct Rejected {
    std::uint32_t version = kProtocolVersion;
    // Empty braces give the enumerator with value 0, so a `Rejected` whose code was never set
    // reads as `incompatible_version`. Set it explicitly.
    RejectedCode code{};
    bool operator==(const Rejected&) const = default;
};
struct Social {
    std::uint32_t version = kProtocolVersion;
    social::Snapshot social{};
    bool operator==(const Social&) const = default;
};
struct SocialReply {
    std::uint32_t version = kProtocolVersion;
    social::Reply reply{};
    bool operator==(const SocialReply&) const = default;
};
struct SocialRejected {
    std::uint32_t version = kProtocolVersion;
    social::Problem problem{};
    bool operator==(const SocialRejected&) const = default;
};
// Separate from `GamePurchase`, with its own snapshot and problem types; the address and revision
// fields of that record are not repeated here.
struct GameCheckout {
    std::uint32_t version = kProtocolVersion;
    game_checkout::Snapshot checkout{};
    bool operator==(const GameCheckout&) const = default;
};
struct GameCheckoutRejected {
    std::uint32_t version = kProtocolVersion;
    game_checkout::Problem problem{};
    bool operator==(const GameCheckoutRejected&) const = default;
};

}  // namespace response

// Each record appears once, which lookup by type (`std::get<T>`, `std::holds_alternative<T>`)
// requires. Reordering does not alter the text on the wire, since states go by name, but it shifts
// every later index. Payloads are held by value, so a variant of these is at least as large as its
// largest record.
VANTOR_LARGE_VARIANT(
    Response,
    std::variant<response::Mod, response::ModRejected, response::PrivateVersion, response::PrivateVersionRejected,
                 response::GamePurchase, response::GamePurchaseRejected, response::ItemPurchase,
                 response::ItemPurchaseRejected, response::BundlePrice, response::OwnedItems, response::Sparks,
                 response::SparksRejected, response::Onboarding, response::OnboardingRejected, response::Library,
                 response::InstallRejected, response::Account, response::AuthUrl, response::AuthPasswordReady,
                 response::AuthRejected, response::AuthSignUp, response::AuthResetSent, response::Catalog,
                 response::Artwork, response::GameDetail, response::Ideas, response::GameComments,
                 response::GameUpdates, response::StoreItems, response::Remix, response::WebGame, response::GamePage,
                 response::GamePageRejected, response::Idea, response::IdeaRejected, response::IdeaBoard,
                 response::SavedGames, response::Settings, response::SettingsRejected, response::FrontPage,
                 response::StoreEvents, response::Discovery, response::Referrals, response::ReferralsRejected,
                 response::Passport, response::PassportRejected, response::Purchases, response::PurchasesRejected,
                 response::Assistant, response::AssistantEvent, response::AssistantRejected, response::Ready,
                 response::Stopping, response::Rejected, response::Social, response::SocialReply,
                 response::SocialRejected, response::GameCheckout, response::GameCheckoutRejected>);
// Stops the build when a state is added or removed without a change here, a reminder to bring the
// table behind `json_tagged` into line as well.
static_assert(std::variant_size_v<Response> == 59);

// The table that pairs each state name with its record and fields, used for writing and reading
// alike.
const json::TaggedSpec& json_tagged(json::Tag<Response>);

// The wire name of the response's state ("ready", "install_rejected").
std::string_view response_state(const Response& response);
// The protocol version that the response carries.
std::uint32_t response_version(const Response& response);

// Appends the compact text of one response: "state", "version", then the
// state's fields in their order, an absent optional one as null.
void response_serialize(const Response& response, std::string& out);
// Returns the text in a string of its own. The overload above appends instead, so a caller that
// reuses its buffer must clear it first, or the new body follows the old one.
std::string response_serialize(const Response& response);

// Reads the whole body of one answer frame. The version is not compared
// here: that is the client's check. The error's wording is for tests and
// fuzzers only; clients report every refusal alike.
json::Result<Response> response_deserialize(std::string_view body);

// The daemon's own answers.
response::Ready ready_answer(std::string instance, std::uint32_t pid);
// Pass the same instance text that `ready_answer` was given, so that a client can match the two
// answers to one run.
response::Stopping stopping_answer(std::string instance);
response::Rejected rejected_answer(RejectedCode code);

}  // namespace vantor::protocol
