/*
 * Turns the daemon's typed responses into JSON text and back, and builds a few answers that need
 * no feature. The table from json_tagged pairs each state name with an alternative of Response and
 * with its keys. An answer starts as a struct such as Ready, is held in a Response and goes out
 * through response_serialize; the receiving side hands the text to response_deserialize and can
 * then ask response_state and response_version about the result. The tables are built on first use
 * and only read after that.
 */
#include "protocol/response.h"

namespace vantor::protocol {

VANTOR_LARGE_VARIANT_MEMBERS(Response);

using namespace json;
using namespace response;

// These codes belong to the general rejected state. The refusals of single features carry a
// "problem" instead, except mod_rejected, which carries a "message". A new enumerator needs a name
// in this list as well.
const EnumSpec& json_enum(Tag<RejectedCode>) {
    // Computed by the compiler, so every pair has to be a constant expression. The spec below is
    // built from it on the first call.
    static constexpr auto names =
        enum_names<RejectedCode>({{RejectedCode::incompatible_version, "incompatible_version"},
                                  {RejectedCode::invalid_request, "invalid_request"},
                                  {RejectedCode::catalog_unavailable, "catalog_unavailable"}});
    static const EnumSpec spec = enum_spec(names);
    return spec;
}

namespace {

// A state is a record that knows every key it may hold.
template <typename T>
VariantSpec state(std::string_view name, std::vector<FieldSpec> fields) {
    // Fixes what all states have in common: the variant is Response, so T must be one of its
    // alternatives, and unknown keys are refused. Refusing has a price when a state grows: if
    // ready gained a key, a reader whose table lacks that key would refuse the whole answer. The
    // field list is taken by value and moved on, which spares a second copy of it.
    return struct_variant<Response, T>(name, std::move(fields), UnknownKeys::refuse);
}

}  // namespace

// Each state lists "version" first, and for auth_reset_sent and store_events it is the only field.
// A body such as {"state":"stopping","version":16,"instance":"a"} stands for Stopping{16, "a"}.
// Keys of more than one word are snake_case here, as in checkout_url, unlike the camelCase keys of
// the feature actions. A new state needs its struct among the alternatives of Response and an
// entry here in the matching place, because response_state finds the name by the variant's index.
const TaggedSpec& json_tagged(Tag<Response>) {
    // The state is a name only: a position in its place is refused.
    static const TaggedSpec spec = tagged<Response>(
        "Response", "state",
        {
            state<Mod>("mod", {field<&Mod::version>("version"), field<&Mod::snapshot>("snapshot")}),
            state<ModRejected>("mod_rejected",
                               {field<&ModRejected::version>("version"), field<&ModRejected::message>("message")}),
            state<PrivateVersion>("private_version", {field<&PrivateVersion::version>("version"),
                                                      field<&PrivateVersion::snapshot>("snapshot")}),
            state<PrivateVersionRejected>("private_version_rejected",
                                          {field<&PrivateVersionRejected::version>("version"),
                                           field<&PrivateVersionRejected::problem>("problem")}),
            state<GamePurchase>("game_purchase",
                                {field<&GamePurchase::version>("version"), field<&GamePurchase::snapshot>("snapshot"),
                                 field<&GamePurchase::checkout_url>("checkout_url"),
                                 field<&GamePurchase::account_revision>("account_revision")}),
            state<GamePurchaseRejected>("game_purchase_rejected", {field<&GamePurchaseRejected::version>("version"),
                                                                   field<&GamePurchaseRejected::problem>("problem")}),
            state<ItemPurchase>("item_purchase",
                                {field<&ItemPurchase::version>("version"), field<&ItemPurchase::snapshot>("snapshot")}),
            state<ItemPurchaseRejected>("item_purchase_rejected", {field<&ItemPurchaseRejected::version>("version"),
                                                                   field<&ItemPurchaseRejected::problem>("problem")}),
            state<BundlePrice>("bundle_price",
                               {field<&BundlePrice::version>("version"), field<&BundlePrice::price>("price")}),
            state<OwnedItems>("owned_items",
                              {field<&OwnedItems::version>("version"), field<&OwnedItems::owned>("owned")}),
            state<Sparks>("sparks", {field<&Sparks::version>("version"), field<&Sparks::snapshot>("snapshot"),
                                     field<&Sparks::checkout_url>("checkout_url"),
                                     field<&Sparks::account_revision>("account_revision")}),
            state<SparksRejected>("sparks_rejected", {field<&SparksRejected::version>("version"),
                                                      field<&SparksRejected::problem>("problem")}),
            state<Onboarding>("onboarding",
                              {field<&Onboarding::version>("version"), field<&Onboarding::onboarding>("onboarding")}),
            state<OnboardingRejected>("onboarding_rejected", {field<&OnboardingRejected::version>("version"),
                                                              field<&OnboardingRejected::problem>("problem")}),
            state<Library>("library", {field<&Library::version>("version"), field<&Library::library>("library")}),
            state<InstallRejected>("install_rejected", {field<&InstallRejected::version>("version"),
                                                        field<&InstallRejected::problem>("problem")}),
            state<Account>("account", {field<&Account::version>("version"), field<&Account::account>("account")}),
            state<AuthUrl>("auth_url", {field<&AuthUrl::version>("version"), field<&AuthUrl::attempt>("attempt"),
                                        field<&AuthUrl::url>("url")}),
            state<AuthPasswordReady>("auth_password_ready", {field<&AuthPasswordReady::version>("version"),
                                                             field<&AuthPasswordReady::attempt>("attempt")}),
            state<AuthRejected>("auth_rejected",
                                {field<&AuthRejected::version>("version"), field<&AuthRejected::problem>("problem")}),
            state<AuthSignUp>("auth_sign_up",
                              {field<&AuthSignUp::version>("version"), field<&AuthSignUp::outcome>("outcome")}),
            state<AuthResetSent>("auth_reset_sent", {field<&AuthResetSent::version>("version")}),
            state<Catalog>("catalog", {field<&Catalog::version>("version"), field<&Catalog::page>("page")}),
            state<Artwork>("artwork", {field<&Artwork::version>("version"), field<&Artwork::data>("data")}),
            state<GameDetail>("game_detail",
                              {field<&GameDetail::version>("version"), field<&GameDetail::detail>("detail")}),
            state<Ideas>("ideas", {field<&Ideas::version>("version"), field<&Ideas::reply>("reply")}),
            state<GameComments>("game_comments",
                                {field<&GameComments::version>("version"), field<&GameComments::comments>("comments")}),
            state<GameUpdates>("game_updates",
                               {field<&GameUpdates::version>("version"), field<&GameUpdates::updates>("updates")}),
            state<StoreItems>("store_items",
                              {field<&StoreItems::version>("version"), field<&StoreItems::page>("page")}),
            state<Remix>("remix", {field<&Remix::version>("version"), field<&Remix::grant>("grant")}),
            state<WebGame>("web_game", {field<&WebGame::version>("version"), field<&WebGame::launch>("launch")}),
            state<GamePage>("game_page", {field<&GamePage::version>("version"), field<&GamePage::page>("page")}),
            state<GamePageRejected>("game_page_rejected", {field<&GamePageRejected::version>("version"),
                                                           field<&GamePageRejected::problem>("problem")}),
            state<Idea>("idea", {field<&Idea::version>("version"), field<&Idea::idea>("idea")}),
            state<IdeaRejected>("idea_rejected",
                                {field<&IdeaRejected::version>("version"), field<&IdeaRejected::problem>("problem")}),
            state<IdeaBoard>("idea_board", {field<&IdeaBoard::version>("version"), field<&IdeaBoard::reply>("reply")}),
            state<SavedGames>("saved_games",
                              {field<&SavedGames::version>("version"), field<&SavedGames::saved>("saved")}),
            state<Settings>("settings", {field<&Settings::version>("version"), field<&Settings::reply>("reply")}),
            state<SettingsRejected>("settings_rejected", {field<&SettingsRejected::version>("version"),
                                                          field<&SettingsRejected::problem>("problem")}),
            state<FrontPage>("front_page", {field<&FrontPage::version>("version"), field<&FrontPage::page>("page")}),
            state<StoreEvents>("store_events", {field<&StoreEvents::version>("version")}),
            state<Discovery>("discovery",
                             {field<&Discovery::version>("version"), field<&Discovery::discovery>("discovery")}),
            state<Referrals>("referrals",
                             {field<&Referrals::version>("version"), field<&Referrals::referrals>("referrals")}),
            state<ReferralsRejected>("referrals_rejected", {field<&ReferralsRejected::version>("version"),
                                                            field<&ReferralsRejected::problem>("problem")}),
            state<Passport>("passport", {field<&Passport::version>("version"), field<&Passport::passport>("passport")}),
            state<PassportRejected>("passport_rejected", {field<&PassportRejected::version>("version"),
                                                          field<&PassportRejected::problem>("problem")}),
            state<Purchases>("purchases",
                             {field<&Purchases::version>("version"), field<&Purchases::purchases>("purchases")}),
            state<PurchasesRejected>("purchases_rejected", {field<&PurchasesRejected::version>("version"),
                                                            field<&PurchasesRejected::problem>("problem")}),
            state<Assistant>("assistant", {field<&Assistant::version>("version"), field<&Assistant::reply>("reply")}),
            state<AssistantEvent>("assistant_event",
                                  {field<&AssistantEvent::version>("version"), field<&AssistantEvent::event>("event")}),
            state<AssistantRejected>("assistant_rejected", {field<&AssistantRejected::version>("version"),
                                                            field<&AssistantRejected::problem>("problem")}),
            state<Ready>("ready",
                         {field<&Ready::version>("version"), field<&Ready::instance>("instance"),
                          field<&Ready::pid>("pid"), field<&Ready::host_interface_version>("host_interface_version")}),
            state<Stopping>("stopping", {field<&Stopping::version>("version"), field<&Stopping::instance>("instance")}),
            state<Rejected>("rejected", {field<&Rejected::version>("version"), field<&Rejected::code>("code")}),
            state<Social>("social", {field<&Social::version>("version"), field<&Social::social>("social")}),
            state<SocialReply>("social_reply",
                               {field<&SocialReply::version>("version"), field<&SocialReply::reply>("reply")}),
            state<SocialRejected>("social_rejected", {field<&SocialRejected::version>("version"),
                                                      field<&SocialRejected::problem>("problem")}),
            state<GameCheckout>("game_checkout",
                                {field<&GameCheckout::version>("version"), field<&GameCheckout::checkout>("checkout")}),
            state<GameCheckoutRejected>("game_checkout_rejected", {field<&GameCheckoutRejected::version>("version"),
                                                                   field<&GameCheckoutRejected::problem>("problem")}),
        },
        true);
    // Every call returns this same object, so callers may keep the reference; since it is shared
    // between threads, it must stay const.
    return spec;
}

// Gives the name that "state" has in the JSON, without serializing anything. The view does not
// point into the response, so it stays usable after the response is gone.
std::string_view response_state(const Response& response) {
    // The index is the position of the held alternative in Response, and names must follow that
    // order: for the third alternative index() is 2 and names[2] is its state. The response has to
    // hold a value, since a variant left valueless by an exception has no valid index.
    return json_tagged(Tag<Response>{}).names[response.index()];
}

// Reads the version that the response carries, which after decoding is the sender's and need not
// equal kProtocolVersion.
std::uint32_t response_version(const Response& response) {
    // The lambda is compiled for each alternative, so a state struct without a version member does
    // not build. std::visit also wants one return type for all of them, so the version members
    // must share the same type.
    return std::visit([](const auto& state) { return state.version; }, response);
}

// Writes into a string that the caller owns, which lets one buffer serve for several responses.
void response_serialize(const Response& response, std::string& out) { write(out, response); }

// For callers without a buffer of their own: the text comes back as a new string.
std::string response_serialize(const Response& response) { return to_json(response); }

// The typed counterpart of decode_response, which keeps only the state, the version and the text.
// Here the state selects the struct to fill, and a state or key that the table does not know is
// refused. Failure is reported through the Result, so check it before using the response. The
// version is not compared here; a caller that depends on it reads it with response_version.
Result<Response> response_deserialize(std::string_view body) {
    // Only the dialect is named, so any other option keeps its default. It is passed by address,
    // and the constant outlives the call.
    return read_text<Response>(body, {.dialect = &kContentDialect});
}

// Takes the instance by value and moves it into the answer, so a caller that passes a temporary
// pays for no copy. ready_answer("a", 42) gives Ready{16, "a", 42, kHostInterfaceVersion}.
Ready ready_answer(std::string instance, std::uint32_t pid) {
    // The braces fill the members by position, so reordering the members of Ready would require
    // the same change here.
    return Ready{kProtocolVersion, std::move(instance), pid, kHostInterfaceVersion};
}

// Carries the same instance field as Ready, so a client can match the daemon that is stopping with
// the one that reported ready.
Stopping stopping_answer(std::string instance) { return Stopping{kProtocolVersion, std::move(instance)}; }

// Even a refusal carries the daemon's own protocol version. A client turned away for its version
// receives {"state":"rejected","version":16,"code":"incompatible_version"} and can read from it
// which version the daemon speaks.
Rejected rejected_answer(RejectedCode code) { return Rejected{kProtocolVersion, code}; }

}  // namespace vantor::protocol
