/*
 * Tells the JSON codec how the purchase records, the action, the reply and the problem codes are
 * spelled. The record, tagged and enum functions each build their spec once, in a local static,
 * and return a reference to it on every call. The reply's two variants take their fields from the
 * Page and RefundStatus specs, so a change to those records reaches the reply as well.
 */
#include "purchases/records.h"

namespace vantor::purchases {

using namespace json;

// Declared in namespace action because Action is a std::variant of types from there, and
// argument-dependent lookup on Tag<Action> searches the namespaces of those types. Reply's
// alternatives live in purchases, so its json_tagged stands there.
const TaggedSpec& action::json_tagged(Tag<Action>) {
    using namespace action;
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {struct_variant<Action, action::Page>("page", {field<&action::Page::cursor>("cursor")}, kRefuse),
         struct_variant<Action, action::Refund>("refund", {field<&action::Refund::command_id>("commandId")}, kRefuse)});
    return spec;
}

// These keys match the ones read_purchase looks up by hand in the economy's JSON. That reader does
// not use this spec, so renaming a key here leaves the reading of the economy's answers unchanged.
const RecordSpec& json_record(Tag<PurchaseItem>) {
    static const RecordSpec spec =
        record<PurchaseItem>("PurchaseItem", UnknownKeys::skip,
                             {field<&PurchaseItem::name>("name"), field<&PurchaseItem::quantity>("quantity"),
                              field<&PurchaseItem::sparks>("sparks")});
    return spec;
}

const RecordSpec& json_record(Tag<PurchaseBundle>) {
    static const RecordSpec spec = record<PurchaseBundle>(
        "PurchaseBundle", UnknownKeys::skip,
        {field<&PurchaseBundle::name>("name"), field<&PurchaseBundle::items_sparks>("itemsSparks")});
    return spec;
}

const RecordSpec& json_record(Tag<Purchase>) {
    static const RecordSpec spec =
        record<Purchase>("Purchase", UnknownKeys::skip,
                         {field<&Purchase::game_name>("gameName"), field<&Purchase::total_sparks>("totalSparks"),
                          field<&Purchase::items>("items"),
                          field<&Purchase::bundle>("bundle", Presence::optional, Write::omit_when_absent)});
    return spec;
}

const RecordSpec& json_record(Tag<Receipt>) {
    static const RecordSpec spec =
        record<Receipt>("Receipt", UnknownKeys::skip,
                        {field<&Receipt::receipt_id>("receiptId"), field<&Receipt::command_id>("commandId"),
                         field<&Receipt::operation>("operation"), field<&Receipt::status>("status"),
                         field<&Receipt::created_at>("createdAt"),
                         field<&Receipt::purchase>("purchase", Presence::optional, Write::omit_when_absent)});
    return spec;
}

const RecordSpec& json_record(Tag<Page>) {
    static const RecordSpec spec =
        record<Page>("Page", UnknownKeys::skip,
                     {field<&Page::player_id>("playerId"), field<&Page::receipts>("receipts"),
                      field<&Page::next_cursor>("nextCursor")});
    return spec;
}

const RecordSpec& json_record(Tag<Refund>) {
    static const RecordSpec spec = record<Refund>(
        "Refund", UnknownKeys::skip,
        {field<&Refund::kind>("kind"), field<&Refund::status>("status"), field<&Refund::created_at>("createdAt")});
    return spec;
}

const RecordSpec& json_record(Tag<RefundStatus>) {
    static const RecordSpec spec =
        record<RefundStatus>("RefundStatus", UnknownKeys::skip,
                             {field<&RefundStatus::player_id>("playerId"),
                              field<&RefundStatus::command_id>("commandId"), field<&RefundStatus::refunds>("refunds")});
    return spec;
}

const TaggedSpec& json_tagged(Tag<Reply>) {
    // Built in a lambda that runs once, because the variants are still adjusted after tagged
    // returns and the static itself is const.
    static const TaggedSpec spec = [] {
        // Each variant is its record, read and named as that record.
        auto built =
            tagged<Reply>("Reply", "kind",
                          {struct_variant<Reply, Page>("page", json_record(Tag<Page>{}).fields),
                           struct_variant<Reply, RefundStatus>("refund", json_record(Tag<RefundStatus>{}).fields)});
        // The indexes follow the order of the list above, 0 for "page" and 1 for "refund";
        // reordering the variants means reordering these two lines as well.
        built.variants[0].record.expecting = json_record(Tag<Page>{}).expecting;
        built.variants[1].record.expecting = json_record(Tag<RefundStatus>{}).expecting;
        return built;
    }();
    return spec;
}

const EnumSpec& json_enum(Tag<Problem>) {
    // The strings are the codes a rejected command carries, so a new Problem value needs its row
    // here.
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_response, "invalid_response"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::forbidden, "forbidden"},
                                                                {Problem::not_found, "not_found"}}));
    return spec;
}

}  // namespace vantor::purchases

namespace vantor::protocol::command {

using namespace json;

// The command spells its key player_id, while the records above use playerId. The list is built
// anew on each call, not kept in a static.
std::vector<FieldSpec> command_fields(Tag<Purchases>) {
    return {field<&Purchases::player_id>("player_id"), field<&Purchases::action>("action")};
}

}  // namespace vantor::protocol::command
