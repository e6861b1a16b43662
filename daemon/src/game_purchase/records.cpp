/*
 * Gives the JSON names of the game purchase: its actions, the purchase and its states, the
 * problems and the snapshot that joins them. The tables are built once on first use and shared by
 * reference afterwards. Purchase and Snapshot skip keys they do not know.
 */
#include "game_purchase/records.h"

namespace vantor::game_purchase {

using namespace json;

// None of the three actions carries members, so {"kind":"buy"} is complete; player and game stand
// beside the action in the command.
const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"), unit_variant<Action, Buy>("buy"), unit_variant<Action, Resume>("resume")});
    return spec;
}

// "pending" is a state of the purchase itself, separate from the "pending" member of Snapshot and
// from the problem "payment_pending".
const EnumSpec& json_enum(Tag<PurchaseState>) {
    static const EnumSpec spec = enum_spec(enum_names<PurchaseState>(
        {{PurchaseState::pending, "pending"}, {PurchaseState::paid, "paid"}, {PurchaseState::expired, "expired"}}));
    return spec;
}

// The two checkout members may be missing and are then left out when written, so a purchase
// without a checkout has five keys and no nulls for these two.
const RecordSpec& json_record(Tag<Purchase>) {
    static const RecordSpec spec = record<Purchase>(
        "Purchase", UnknownKeys::skip,
        {field<&Purchase::purchase_id>("purchaseId"), field<&Purchase::game_id>("gameId"),
         field<&Purchase::state>("state"), field<&Purchase::currency>("currency"),
         field<&Purchase::amount_minor>("amountMinor"),
         field<&Purchase::checkout_url>("checkoutUrl", Presence::optional, Write::omit_when_absent),
         field<&Purchase::checkout_expires_at>("checkoutExpiresAt", Presence::optional, Write::omit_when_absent)});
    return spec;
}

// Separate from the game page's Problem, with which it shares only five names; "busy" or
// "already_owned" has no counterpart there.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                       {Problem::unavailable, "unavailable"},
                                       {Problem::invalid_response, "invalid_response"},
                                       {Problem::invalid_request, "invalid_request"},
                                       {Problem::busy, "busy"},
                                       {Problem::storage_unavailable, "storage_unavailable"},
                                       {Problem::age_required, "age_required"},
                                       {Problem::adult_required, "adult_required"},
                                       {Problem::content_restricted, "content_restricted"},
                                       {Problem::not_for_sale, "not_for_sale"},
                                       {Problem::not_purchasable, "not_purchasable"},
                                       {Problem::not_found, "not_found"},
                                       {Problem::already_owned, "already_owned"},
                                       {Problem::coming_soon, "coming_soon"},
                                       {Problem::payment_pending, "payment_pending"},
                                       {Problem::payment_provider_rejected, "payment_provider_rejected"}}));
    return spec;
}

// Names all six members explicitly; "problem" goes out in the same object as the purchase, so a
// reader finds both in one answer.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec =
        record<Snapshot>("Snapshot", UnknownKeys::skip,
                         {field<&Snapshot::player_id>("playerId"), field<&Snapshot::game_id>("gameId"),
                          field<&Snapshot::purchase>("purchase"), field<&Snapshot::pending>("pending"),
                          field<&Snapshot::owned>("owned"), field<&Snapshot::problem>("problem")});
    return spec;
}

}  // namespace vantor::game_purchase

namespace vantor::protocol::command {

using namespace json;

// The command's own keys are snake_case although Snapshot spells the same two ids "playerId" and
// "gameId"; the action is a nested object with its "kind".
std::vector<FieldSpec> command_fields(Tag<GamePurchase>) {
    return {field<&GamePurchase::player_id>("player_id"), field<&GamePurchase::game_id>("game_id"),
            field<&GamePurchase::action>("action")};
}

}  // namespace vantor::protocol::command
