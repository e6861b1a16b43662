/*
 * Maps the Sparks types to and from JSON: the command and its action, the catalogue, balance and
 * checkout order, and the published snapshot. Each type has a function, found by its tag argument,
 * that returns one static description built on first use. Descriptions nest through the field
 * types, so a snapshot pulls in those of the balance, catalogue, pack, checkout and problem. The
 * strings here are the wire names; renaming a C++ member leaves them as they are.
 */
#include "sparks/records.h"

namespace vantor::sparks {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    // The "kind" key picks the alternative: {"kind":"buy","packId":"p1"} becomes Buy with pack_id
    // "p1". Buy is the one action with data, and it refuses keys other than its own; the rest are
    // units.
    static const TaggedSpec spec =
        tagged<Action>("Action", "kind",
                       {unit_variant<Action, Read>("read"),
                        struct_variant<Action, Buy>("buy", {field<&Buy::pack_id>("packId")}, kRefuse),
                        unit_variant<Action, Resume>("resume"), unit_variant<Action, Cancel>("cancel"),
                        unit_variant<Action, Finish>("finish")});
    return spec;
}

const RecordSpec& json_record(Tag<Pack>) {
    // Unknown keys are skipped, so a pack that gains a new key can still be read. The same
    // description serves the catalogue, the stored order and the snapshot's pending pack.
    static const RecordSpec spec =
        record<Pack>("Pack", UnknownKeys::skip,
                     {field<&Pack::pack_id>("packId"), field<&Pack::display_name>("displayName"),
                      field<&Pack::sparks_amount>("sparksAmount"), field<&Pack::currency>("currency"),
                      field<&Pack::fiat_minor_amount>("fiatMinorAmount")});
    return spec;
}

const RecordSpec& json_record(Tag<Catalog>) {
    // A missing purchaseBlockReason leaves the member's default, the empty string, which stands
    // for no reason. The other keys have no such fallback.
    static const RecordSpec spec =
        record<Catalog>("Catalog", UnknownKeys::skip,
                        {field<&Catalog::sandbox>("sandbox"), field<&Catalog::packs>("packs"),
                         field<&Catalog::can_purchase_sparks>("canPurchaseSparks"),
                         field<&Catalog::purchase_block_reason>("purchaseBlockReason", Presence::defaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<Balance>) {
    static const RecordSpec spec = record<Balance>(
        "Balance", UnknownKeys::skip, {field<&Balance::amount>("amount"), field<&Balance::revision>("revision")});
    return spec;
}

const EnumSpec& json_enum(Tag<OrderState>) {
    // Reading and writing share this table, so a new state needs its row here before it can
    // travel.
    static const EnumSpec spec =
        enum_spec(enum_names<OrderState>({{OrderState::open, "open"},
                                          {OrderState::paid, "paid"},
                                          {OrderState::expired, "expired"},
                                          {OrderState::recovery_required, "recovery_required"}}));
    return spec;
}

const RecordSpec& json_record(Tag<Receipt>) {
    static const RecordSpec spec =
        record<Receipt>("Receipt", UnknownKeys::skip,
                        {field<&Receipt::receipt_id>("receiptId"), field<&Receipt::command_id>("commandId"),
                         field<&Receipt::sparks_amount>("sparksAmount"), field<&Receipt::credited_at>("creditedAt")});
    return spec;
}

const TaggedSpec& json_tagged(Tag<Fulfillment>) {
    using V = Fulfillment;
    // A credited order must bring its receipt, as in {"state":"credited","receipt":{...}}, while a
    // pending one has an empty field list and refuses extra keys.
    static const TaggedSpec spec =
        tagged<V>("Fulfillment", "state",
                  {struct_variant<V, Pending>("pending", {}, kRefuse),
                   struct_variant<V, Credited>("credited", {field<&Credited::receipt>("receipt")}, kRefuse)});
    return spec;
}

const FlattenedSpec& json_flattened(Tag<Checkout>) {
    // The pack has no key of its own: packId, sparksAmount and the rest lie at the same level as
    // orderId and status. No field added here may therefore reuse a key of Pack. The three
    // optional keys are left out on writing when absent, and a missing complete reads as false.
    static const FlattenedSpec spec = flattened<&Checkout::pack>(
        "Checkout",
        {field<&Checkout::order_id>("orderId"), field<&Checkout::status>("status"),
         field<&Checkout::checkout_session_id>("checkoutSessionId", Presence::optional, Write::omit_when_absent),
         field<&Checkout::expires_at>("expiresAt"),
         field<&Checkout::checkout_url>("checkoutUrl", Presence::optional, Write::omit_when_absent),
         field<&Checkout::fulfillment>("fulfillment", Presence::optional, Write::omit_when_absent),
         field<&Checkout::complete>("complete", Presence::defaulted)});
    return spec;
}

const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_response, "invalid_response"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::forbidden, "forbidden"},
                                                                {Problem::busy, "busy"},
                                                                {Problem::storage_unavailable, "storage_unavailable"},
                                                                {Problem::purchase_pending, "purchase_pending"},
                                                                {Problem::purchase_removed, "purchase_removed"},
                                                                {Problem::refused, "refused"},
                                                                {Problem::not_found, "not_found"}}));
    return spec;
}

const RecordSpec& json_record(Tag<Snapshot>) {
    // Unlike the optional keys of a checkout, these optionals are not marked to be omitted when
    // absent.
    static const RecordSpec spec =
        record<Snapshot>("Snapshot", UnknownKeys::skip,
                         {field<&Snapshot::player_id>("playerId"), field<&Snapshot::balance>("balance"),
                          field<&Snapshot::catalog>("catalog"), field<&Snapshot::pending>("pending"),
                          field<&Snapshot::checkout>("checkout"), field<&Snapshot::problem>("problem")});
    return spec;
}

}  // namespace vantor::sparks

namespace vantor::protocol::command {

using namespace json;

// The command's own keys are in snake case while the action inside uses camel case:
// {"player_id":"u1","action":{"kind":"buy","packId":"p1"}}.
std::vector<FieldSpec> command_fields(Tag<Sparks>) {
    return {field<&Sparks::player_id>("player_id"), field<&Sparks::action>("action")};
}

}  // namespace vantor::protocol::command
