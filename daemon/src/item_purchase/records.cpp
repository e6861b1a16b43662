/*
 * Describes how the item purchase records, enums and commands map to JSON: the key of each member,
 * whether it may be missing, and whether a record refuses or skips keys it does not know. Each
 * spec sits in a function-local static, so it is built once, on first use and with thread-safe
 * initialisation, and callers share the returned reference. The command_fields functions instead
 * return a new list on each call. The key strings are the format itself, so changing one changes
 * what readers and writers must agree on.
 */
#include "item_purchase/records.h"

namespace vantor::item_purchase {

using namespace json;

// The "kind" value picks the alternative, so each type in the variant needs an entry here with a
// name of its own. Read has no fields. A review may leave out expectedSparks, which then stays
// none, while review_bundle has to give its price.
const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, Review>("review",
                                        {field<&Review::game_id>("gameId"), field<&Review::offer_id>("offerId"),
                                         field<&Review::expected_sparks>("expectedSparks", Presence::defaulted)},
                                        kRefuse),
         struct_variant<Action, ReviewBundle>(
             "review_bundle",
             {field<&ReviewBundle::game_id>("gameId"), field<&ReviewBundle::key>("key"),
              field<&ReviewBundle::version>("version"), field<&ReviewBundle::expected_sparks>("expectedSparks")},
             kRefuse),
         struct_variant<Action, Accept>(
             "accept", {field<&Accept::request_id>("requestId"), field<&Accept::version>("version")}, kRefuse),
         struct_variant<Action, Decline>("decline", {field<&Decline::request_id>("requestId")}, kRefuse),
         struct_variant<Action, Finish>("finish", {field<&Finish::request_id>("requestId")}, kRefuse)});
    return spec;
}

// All six keys are required, so a unit price of 0 has to be written out; leaving it away is not
// the same.
const RecordSpec& json_record(Tag<QuotedCheckoutLine>) {
    static const RecordSpec spec = record<QuotedCheckoutLine>(
        "QuotedCheckoutLine", kRefuse,
        {field<&QuotedCheckoutLine::offer_id>("offerId"), field<&QuotedCheckoutLine::item_id>("itemId"),
         field<&QuotedCheckoutLine::name>("name"), field<&QuotedCheckoutLine::quantity>("quantity"),
         field<&QuotedCheckoutLine::unit_sparks>("unitSparks"), field<&QuotedCheckoutLine::line_sparks>("lineSparks")});
    return spec;
}

// The names are the format, not the enumerators' numbers, so the order in the enum is free. A new
// state needs a name here and, to be reached from a platform answer, a case in state_of in
// quotes.cpp.
const EnumSpec& json_enum(Tag<CheckoutState>) {
    static const EnumSpec spec =
        enum_spec(enum_names<CheckoutState>({{CheckoutState::awaiting_approval, "awaiting_approval"},
                                             {CheckoutState::pending, "pending"},
                                             {CheckoutState::purchased, "purchased"},
                                             {CheckoutState::rejected, "rejected"},
                                             {CheckoutState::declined, "declined"},
                                             {CheckoutState::expired, "expired"},
                                             {CheckoutState::manual_review, "manual_review"}}));
    return spec;
}

// ownedItemIds is a list because one offer can cover several units: quantity 2 gives two ids under
// one offerId.
const RecordSpec& json_record(Tag<CheckoutReceiptItem>) {
    static const RecordSpec spec =
        record<CheckoutReceiptItem>("CheckoutReceiptItem", kRefuse,
                                    {field<&CheckoutReceiptItem::offer_id>("offerId"),
                                     field<&CheckoutReceiptItem::owned_item_ids>("ownedItemIds")});
    return spec;
}

const RecordSpec& json_record(Tag<CheckoutHttpReceipt>) {
    static const RecordSpec spec = record<CheckoutHttpReceipt>(
        "CheckoutHttpReceipt", kRefuse,
        {field<&CheckoutHttpReceipt::receipt_id>("receiptId"), field<&CheckoutHttpReceipt::completed_at>("completedAt"),
         field<&CheckoutHttpReceipt::total_sparks>("totalSparks"), field<&CheckoutHttpReceipt::items>("items")});
    return spec;
}

// Only receipt and errorCode may be missing, and both are left out on writing when they are none.
// A quote with neither is written with eight keys, and those eight must be there when it is read.
const RecordSpec& json_record(Tag<CheckoutQuote>) {
    static const RecordSpec spec = record<CheckoutQuote>(
        "CheckoutQuote", kRefuse,
        {field<&CheckoutQuote::request_id>("requestId"), field<&CheckoutQuote::game_id>("gameId"),
         field<&CheckoutQuote::game_name>("gameName"), field<&CheckoutQuote::version>("version"),
         field<&CheckoutQuote::state>("state"), field<&CheckoutQuote::expires_at>("expiresAt"),
         field<&CheckoutQuote::lines>("lines"), field<&CheckoutQuote::total_sparks>("totalSparks"),
         field<&CheckoutQuote::receipt>("receipt", Presence::defaulted, Write::omit_when_absent),
         field<&CheckoutQuote::error_code>("errorCode", Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

const RecordSpec& json_record(Tag<BundleSelection>) {
    static const RecordSpec spec = record<BundleSelection>(
        "BundleSelection", kRefuse, {field<&BundleSelection::key>("key"), field<&BundleSelection::version>("version")});
    return spec;
}

// Skips unknown keys, unlike CheckoutQuote, so a bundle that has gained a key can still be read.
const RecordSpec& json_record(Tag<QuotedBundle>) {
    static const RecordSpec spec = record<QuotedBundle>(
        "QuotedBundle", UnknownKeys::skip,
        {field<&QuotedBundle::key>("key"), field<&QuotedBundle::version>("version"), field<&QuotedBundle::name>("name"),
         field<&QuotedBundle::items_sparks>("itemsSparks"), field<&QuotedBundle::save_percent>("savePercent"),
         field<&QuotedBundle::owned_item_ids>("ownedItemIds")});
    return spec;
}

// purchase_file.cpp copies this spec and changes only the rule for unknown keys, so a key added or
// renamed here changes the player's file too. A new key has to be one that may be missing, as
// files written earlier do not have it. The spec demands neither an offer nor a bundle: a record
// with just gameId and requestId can be read, and answer_matches_review then rejects its answers.
const RecordSpec& json_record(Tag<Saved>) {
    static const RecordSpec spec =
        record<Saved>("Saved", kRefuse,
                      {field<&Saved::game_id>("gameId"),
                       field<&Saved::offer_id>("offerId", Presence::defaulted, Write::omit_when_absent),
                       field<&Saved::expected_sparks>("expectedSparks", Presence::defaulted, Write::omit_when_absent),
                       field<&Saved::bundle>("bundle", Presence::defaulted, Write::omit_when_absent),
                       field<&Saved::request_id>("requestId")});
    return spec;
}

// These names are the codes a Snapshot publishes, so a new problem needs an entry here as well as
// in the enum.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_response, "invalid_response"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::busy, "busy"},
                                                                {Problem::storage_unavailable, "storage_unavailable"},
                                                                {Problem::rate_limited, "rate_limited"},
                                                                {Problem::forbidden, "forbidden"},
                                                                {Problem::item_changed, "item_changed"},
                                                                {Problem::price_changed, "price_changed"},
                                                                {Problem::already_owned, "already_owned"},
                                                                {Problem::purchase_pending, "purchase_pending"}}));
    return spec;
}

// None of the optional members is marked to be left out, unlike the receipt of CheckoutQuote.
// Unknown keys are skipped at this level only: the specs of saved and purchase still refuse them.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec =
        record<Snapshot>("Snapshot", UnknownKeys::skip,
                         {field<&Snapshot::player_id>("playerId"), field<&Snapshot::balance>("balance"),
                          field<&Snapshot::saved>("saved"), field<&Snapshot::purchase>("purchase"),
                          field<&Snapshot::bundle>("bundle"), field<&Snapshot::problem>("problem")});
    return spec;
}

// savePercent is carried as given, not worked out from priceSparks and itemsSparks.
const RecordSpec& json_record(Tag<BundlePrice>) {
    static const RecordSpec spec = record<BundlePrice>(
        "BundlePrice", UnknownKeys::skip,
        {field<&BundlePrice::player_id>("playerId"), field<&BundlePrice::game_id>("gameId"),
         field<&BundlePrice::key>("key"), field<&BundlePrice::version>("version"),
         field<&BundlePrice::price_sparks>("priceSparks"), field<&BundlePrice::items_sparks>("itemsSparks"),
         field<&BundlePrice::save_percent>("savePercent"), field<&BundlePrice::owned_item_ids>("ownedItemIds"),
         field<&BundlePrice::purchasable>("purchasable")});
    return spec;
}

const RecordSpec& json_record(Tag<OwnedItems>) {
    static const RecordSpec spec =
        record<OwnedItems>("OwnedItems", UnknownKeys::skip,
                           {field<&OwnedItems::player_id>("playerId"), field<&OwnedItems::game_id>("gameId"),
                            field<&OwnedItems::item_ids>("itemIds")});
    return spec;
}

}  // namespace vantor::item_purchase

namespace vantor::protocol::command {

using namespace json;

// The command's own keys are in snake_case while the action inside uses camelCase such as gameId,
// so the two styles must not be evened out. The action itself is read through json_tagged above.
std::vector<FieldSpec> command_fields(Tag<ItemPurchase>) {
    return {field<&ItemPurchase::player_id>("player_id"), field<&ItemPurchase::action>("action")};
}

// Names only the player, the game and the bundle key; version and prices belong to the answer, the
// record of the same name in item_purchase.
std::vector<FieldSpec> command_fields(Tag<BundlePrice>) {
    return {field<&BundlePrice::player_id>("player_id"), field<&BundlePrice::game_id>("game_id"),
            field<&BundlePrice::key>("key")};
}

std::vector<FieldSpec> command_fields(Tag<OwnedItems>) {
    return {field<&OwnedItems::player_id>("player_id"), field<&OwnedItems::game_id>("game_id")};
}

}  // namespace vantor::protocol::command
