/*
 * Maps the Sparks purchase enums and records to their JSON names and converts values in both
 * directions. On the way in, a read function passes the parsed value to host::read_or_problem,
 * with the problem to answer if it does not read as that record. On the way out, to_value builds
 * the creation body by hand, taking the surface's name from the same enum table that describes it
 * to the codec. Each spec is a function-local static, built on first use and returned by
 * reference, so callers share one copy for the life of the program.
 */
#include "economy/sparks_purchase.h"

namespace vantor::economy {

using namespace json;

namespace {
// Marks the fields whose members have a natural empty value: the optionals and the quote's list of
// packs. Fields without it are the ones a record has no meaningful default for.
constexpr Presence kDefaulted = Presence::defaulted;
// Every record here uses this, so a key added on the other side makes the whole record unreadable
// until it is listed in the spec.
constexpr auto kRefuse = UnknownKeys::refuse;
}  // namespace

// These strings are the wire form, so renaming an enumerator must leave them alone. A new provider
// needs its enumerator in the header and its name here.
const EnumSpec& json_enum(Tag<SparksPurchaseProvider>) {
    static const EnumSpec spec = enum_spec(enum_names<SparksPurchaseProvider>({
        {SparksPurchaseProvider::stripe, "stripe"},
        {SparksPurchaseProvider::apple, "apple"},
        {SparksPurchaseProvider::google_play, "google_play"},
    }));
    return spec;
}

// The state of a SparksPurchaseQuote is read through these names. The list covers all eight
// enumerators and has to grow together with the enum.
const EnumSpec& json_enum(Tag<SparksPurchaseState>) {
    static const EnumSpec spec = enum_spec(enum_names<SparksPurchaseState>({
        {SparksPurchaseState::awaiting_approval, "awaiting_approval"},
        {SparksPurchaseState::pending, "pending"},
        {SparksPurchaseState::purchased, "purchased"},
        {SparksPurchaseState::rejected, "rejected"},
        {SparksPurchaseState::declined, "declined"},
        {SparksPurchaseState::expired, "expired"},
        {SparksPurchaseState::manual_review, "manual_review"},
        {SparksPurchaseState::refunded, "refunded"},
    }));
    return spec;
}

// to_value looks a surface up by its numeric value, so the names must stand in the enum's order:
// ios 0, desktop 1, web 2, android 3.
const EnumSpec& json_enum(Tag<SparksPurchaseSurface>) {
    static const EnumSpec spec = enum_spec(enum_names<SparksPurchaseSurface>({
        {SparksPurchaseSurface::ios, "ios"},
        {SparksPurchaseSurface::desktop, "desktop"},
        {SparksPurchaseSurface::web, "web"},
        {SparksPurchaseSurface::android, "android"},
    }));
    return spec;
}

const RecordSpec& json_record(Tag<SparksPurchaseRequest>) {
    static const RecordSpec spec =
        record<SparksPurchaseRequest>("SparksPurchaseRequest", kRefuse,
                                      {field<&SparksPurchaseRequest::request_id>("requestId"),
                                       field<&SparksPurchaseRequest::minimum_sparks>("minimumSparks")});
    return spec;
}

// Currency, fiat amount and store product id are optional members, so a caller has to test each
// one before using it; the other four are plain values.
const RecordSpec& json_record(Tag<SparksPurchasePack>) {
    static const RecordSpec spec = record<SparksPurchasePack>(
        "SparksPurchasePack", kRefuse,
        {field<&SparksPurchasePack::pack_id>("packId"), field<&SparksPurchasePack::display_name>("displayName"),
         field<&SparksPurchasePack::sparks_amount>("sparksAmount"), field<&SparksPurchasePack::provider>("provider"),
         field<&SparksPurchasePack::currency>("currency", kDefaulted),
         field<&SparksPurchasePack::fiat_minor_amount>("fiatMinorAmount", kDefaulted),
         field<&SparksPurchasePack::store_product_id>("storeProductId", kDefaulted)});
    return spec;
}

// No field is defaulted: the payment as a whole may be missing from a quote, but one that is there
// names its provider, pack and amount.
const RecordSpec& json_record(Tag<SparksPurchasePayment>) {
    static const RecordSpec spec = record<SparksPurchasePayment>(
        "SparksPurchasePayment", kRefuse,
        {field<&SparksPurchasePayment::provider>("provider"), field<&SparksPurchasePayment::pack_id>("packId"),
         field<&SparksPurchasePayment::sparks_amount>("sparksAmount")});
    return spec;
}

// completedAt is kept as text, so reading a receipt does not show that its time parses.
const RecordSpec& json_record(Tag<SparksPurchaseHttpReceipt>) {
    static const RecordSpec spec =
        record<SparksPurchaseHttpReceipt>("SparksPurchaseHttpReceipt", kRefuse,
                                          {field<&SparksPurchaseHttpReceipt::receipt_id>("receiptId"),
                                           field<&SparksPurchaseHttpReceipt::completed_at>("completedAt"),
                                           field<&SparksPurchaseHttpReceipt::sparks_credited>("sparksCredited"),
                                           field<&SparksPurchaseHttpReceipt::provider>("provider")});
    return spec;
}

// Its state, packs, payment and receipt are types with specs of their own above, so a change to
// one of those specs changes which quotes can be read. Having a payment or receipt is not tied to
// the state here; code that needs such a rule has to check it.
const RecordSpec& json_record(Tag<SparksPurchaseQuote>) {
    static const RecordSpec spec = record<SparksPurchaseQuote>(
        "SparksPurchaseQuote", kRefuse,
        {field<&SparksPurchaseQuote::request_id>("requestId"), field<&SparksPurchaseQuote::game_id>("gameId"),
         field<&SparksPurchaseQuote::game_name>("gameName"), field<&SparksPurchaseQuote::version>("version"),
         field<&SparksPurchaseQuote::state>("state"), field<&SparksPurchaseQuote::expires_at>("expiresAt"),
         field<&SparksPurchaseQuote::minimum_sparks>("minimumSparks"),
         field<&SparksPurchaseQuote::packs>("packs", kDefaulted),
         field<&SparksPurchaseQuote::payment>("payment", kDefaulted),
         field<&SparksPurchaseQuote::receipt>("receipt", kDefaulted),
         field<&SparksPurchaseQuote::error_code>("errorCode", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<SparksPurchaseAcknowledgement>) {
    static const RecordSpec spec =
        record<SparksPurchaseAcknowledgement>("SparksPurchaseAcknowledgement", kRefuse,
                                              {field<&SparksPurchaseAcknowledgement::request_id>("requestId"),
                                               field<&SparksPurchaseAcknowledgement::version>("version")});
    return spec;
}

// Describes the record for the codec only. to_value below names the same three keys itself, so a
// new field has to be added in both places.
const RecordSpec& json_record(Tag<SparksPurchaseCreate>) {
    static const RecordSpec spec =
        record<SparksPurchaseCreate>("SparksPurchaseCreate", kRefuse,
                                     {field<&SparksPurchaseCreate::request_id>("requestId"),
                                      field<&SparksPurchaseCreate::minimum_sparks>("minimumSparks"),
                                      field<&SparksPurchaseCreate::surface>("surface")});
    return spec;
}

// The provider uses the same names as in the quote's packs, so a pack's provider and packId can be
// carried over as they are.
const RecordSpec& json_record(Tag<SparksPurchaseApproval>) {
    static const RecordSpec spec = record<SparksPurchaseApproval>(
        "SparksPurchaseApproval", kRefuse,
        {field<&SparksPurchaseApproval::version>("version"), field<&SparksPurchaseApproval::provider>("provider"),
         field<&SparksPurchaseApproval::pack_id>("packId")});
    return spec;
}

const RecordSpec& json_record(Tag<SparksPurchaseAppleTransaction>) {
    static const RecordSpec spec = record<SparksPurchaseAppleTransaction>(
        "SparksPurchaseAppleTransaction", kRefuse,
        {field<&SparksPurchaseAppleTransaction::version>("version"),
         field<&SparksPurchaseAppleTransaction::signed_transaction>("signedTransaction")});
    return spec;
}

Value to_value(SparksPurchaseSurface surface) {
    // The enumerator's number is the index: desktop is 1 and gives "desktop". at() throws for a
    // number outside the table, where plain indexing would read past it.
    return Value(std::string(json_enum(Tag<SparksPurchaseSurface>{}).names.at(static_cast<std::size_t>(surface))));
}

Value to_value(const SparksPurchaseCreate& create) {
    Object members;
    members.push_back({"requestId", Value(create.request_id)});
    members.push_back({"minimumSparks", Value::from_u64(create.minimum_sparks)});
    members.push_back({"surface", to_value(create.surface)});
    Value out(std::move(members));
    // The members were pushed with requestId ahead of minimumSparks, which is not key order, so
    // this step must come before the value is handed on. The checkout request skips it because its
    // members are pushed in order.
    make_tree(out);
    return out;
}

// The payload is moved from, so a caller must not count on its contents afterwards, even when the
// answer is a problem.
std::expected<SparksPurchaseRequest, host::HostProblem> read_sparks_purchase_request(Value&& payload) {
    return host::read_or_problem<SparksPurchaseRequest>(std::move(payload), 400, "invalid_sparks_purchase",
                                                        "Sparks purchase request is invalid");
}

// Shares its status and code with the request reader; only the message tells the game which of its
// two payloads was wrong.
std::expected<SparksPurchaseAcknowledgement, host::HostProblem> read_sparks_purchase_acknowledgement(Value&& payload) {
    return host::read_or_problem<SparksPurchaseAcknowledgement>(std::move(payload), 400, "invalid_sparks_purchase",
                                                                "Sparks purchase acknowledgement is invalid");
}

// This value comes from the platform and not from the game, so the failure is a 502 with the code
// for a bad upstream answer.
std::expected<SparksPurchaseQuote, host::HostProblem> read_sparks_purchase_quote(Value&& answer) {
    return host::read_or_problem<SparksPurchaseQuote>(std::move(answer), 502, "upstream_invalid",
                                                      "Sparks purchase quote is invalid");
}

}  // namespace vantor::economy
