/*
 * Describes the checkout records to the JSON codec, checks and orders a game's request, and writes
 * it back as JSON values. The json_record overloads tell the codec which keys map to which
 * members. CheckoutRequest::is_valid also sorts, so it has to run before a request is compared or
 * written in its settled order. The read functions at the end differ only in the record they read
 * and the problem they answer with.
 */
#include "economy/checkout.h"

#include <algorithm>
#include <set>

#include "text/identifiers.h"

namespace vantor::economy {

using namespace json;

// The spec is built on the first call and lives until the program ends, so the returned reference
// stays good.
const RecordSpec& json_record(Tag<CheckoutLine>) {
    static const RecordSpec spec =
        record<CheckoutLine>("CheckoutLine", UnknownKeys::refuse,
                             {field<&CheckoutLine::offer_id>("offerId"), field<&CheckoutLine::quantity>("quantity")});
    return spec;
}

const RecordSpec& json_record(Tag<CheckoutRequest>) {
    static const RecordSpec spec = record<CheckoutRequest>(
        "CheckoutRequest", UnknownKeys::refuse,
        {field<&CheckoutRequest::request_id>("requestId"), field<&CheckoutRequest::lines>("lines")});
    return spec;
}

const RecordSpec& json_record(Tag<CheckoutAcknowledgement>) {
    static const RecordSpec spec =
        record<CheckoutAcknowledgement>("CheckoutAcknowledgement", UnknownKeys::refuse,
                                        {field<&CheckoutAcknowledgement::request_id>("requestId"),
                                         field<&CheckoutAcknowledgement::version>("version")});
    return spec;
}

bool CheckoutRequest::is_valid(CheckoutRequest& request) {
    if (!text::is_id_token(request.request_id)) return false;
    // Bounding the line count before the loop is what keeps the sum below small.
    if (request.lines.empty() || request.lines.size() > 16) return false;
    // The set holds views into the lines' own strings, so the lines must not move while it is
    // searched; the sort comes after the last insert.
    std::set<std::string_view> offers;
    std::uint64_t total = 0;
    for (const auto& line : request.lines) {
        if (!text::is_id_token(line.offer_id) || line.quantity < 1 || line.quantity > 64) return false;
        // A repeated offer refuses the request; its quantities are not merged.
        if (!offers.insert(line.offer_id).second) return false;
        total += line.quantity;  // at most 16 lines of at most 64: no overflow
    }
    // Lines that pass one by one can still fail together: 40 and 30 make 70, which is refused.
    if (total > 64) return false;
    std::ranges::sort(request.lines, {}, &CheckoutLine::offer_id);
    return true;
}

Value to_value(const std::vector<CheckoutLine>& lines) {
    Array out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        Object members;
        members.push_back({"offerId", Value(line.offer_id)});
        members.push_back({"quantity", Value::from_u64(line.quantity)});
        out.emplace_back(std::move(members));
    }
    return Value(std::move(out));
}

// "lines" sorts before "requestId"; a new member has to be pushed at its place in key order, since
// nothing here sorts afterwards.
Value to_value(const CheckoutRequest& request) {
    Object members;
    members.push_back({"lines", to_value(request.lines)});
    members.push_back({"requestId", Value(request.request_id)});
    return Value(std::move(members));  // already in key order
}

std::expected<CheckoutRequest, host::HostProblem> read_checkout_request(Value&& payload) {
    return host::read_or_problem<CheckoutRequest>(std::move(payload), 400, "invalid_checkout",
                                                  "checkout request is invalid");
}

std::expected<CheckoutAcknowledgement, host::HostProblem> read_checkout_acknowledgement(Value&& payload) {
    return host::read_or_problem<CheckoutAcknowledgement>(std::move(payload), 400, "invalid_checkout",
                                                          "checkout acknowledgement is invalid");
}

// An unreadable quote is the platform's failure, hence 502, where the two readers above blame the
// game's payload with 400.
std::expected<item_purchase::CheckoutQuote, host::HostProblem> read_checkout_quote(Value&& answer) {
    return host::read_or_problem<item_purchase::CheckoutQuote>(std::move(answer), 502, "upstream_invalid",
                                                               "checkout quote is invalid");
}

}  // namespace vantor::economy
