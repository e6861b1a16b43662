/*
 * Describes to the JSON codec the stored order and the body that opens a checkout session; each
 * description is built once, on first use.
 */
#include "sparks/purchase_file.h"

namespace vantor::sparks {

using namespace json;

const RecordSpec& json_record(Tag<Intent>) {
    static const RecordSpec spec = record<Intent>("Intent", UnknownKeys::skip,
                                                  {field<&Intent::player_id>("playerId"), field<&Intent::key>("key"),
                                                   field<&Intent::pack>("pack"), field<&Intent::order_id>("orderId")});
    return spec;
}

const RecordSpec& json_record(Tag<Record>) {
    // Strict outside, lenient inside: an unknown key beside version and intent is refused, while
    // one within the intent is skipped.
    static const RecordSpec spec =
        record<Record>("Record", kRefuse, {field<&Record::version>("version"), field<&Record::intent>("intent")});
    return spec;
}

const EnumSpec& json_enum(Tag<ReturnClient>) {
    static const EnumSpec spec = enum_spec(enum_names<ReturnClient>({{ReturnClient::web, "vantor-games-web"}}));
    return spec;
}

const RecordSpec& json_record(Tag<StripeRequest>) {
    // Without a return client the key is left out altogether, so the body is just
    // {"packId":"..."}.
    static const RecordSpec spec = record<StripeRequest>(
        "StripeRequest", kRefuse,
        {field<&StripeRequest::pack_id>("packId"),
         field<&StripeRequest::return_client>("returnClient", Presence::optional, Write::omit_when_absent)});
    return spec;
}

}  // namespace vantor::sparks
