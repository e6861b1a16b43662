#pragma once

// The records of a running game's checkout through its Player Host: the
// game's request and acknowledgement, and the platform's quote, read from
// parsed values with the problem the game is answered when one does not
// read.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "host/records.h"
#include "item_purchase/records.h"
#include "json/codec.h"
#include "json/value.h"

namespace vantor::economy {

struct CheckoutLine {
    std::string offer_id;
    std::uint64_t quantity = 0;
    bool operator==(const CheckoutLine&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CheckoutLine>);

struct CheckoutRequest {
    std::string request_id;
    std::vector<CheckoutLine> lines;  // in the game's order until is_valid sorts them
    bool operator==(const CheckoutRequest&) const = default;

    // An id-token request id; 1 to 16 lines of distinct id-token offers,
    // each of 1 to 64, together at most 64. A valid request's lines are then
    // sorted by offer, the order it carries upstream and into every comparison.
    static bool is_valid(CheckoutRequest& request);
};
const json::RecordSpec& json_record(json::Tag<CheckoutRequest>);

// The values handed to the upstream encoder: the lines as an array in their
// order, the request as an object whose members are sorted by key.
json::Value to_value(const std::vector<CheckoutLine>& lines);
json::Value to_value(const CheckoutRequest& request);

struct CheckoutAcknowledgement {
    std::string request_id;
    std::uint64_t version = 0;
    bool operator==(const CheckoutAcknowledgement&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CheckoutAcknowledgement>);

std::expected<CheckoutRequest, host::HostProblem> read_checkout_request(json::Value&& payload);
std::expected<CheckoutAcknowledgement, host::HostProblem> read_checkout_acknowledgement(json::Value&& payload);
std::expected<item_purchase::CheckoutQuote, host::HostProblem> read_checkout_quote(json::Value&& answer);

}  // namespace vantor::economy
