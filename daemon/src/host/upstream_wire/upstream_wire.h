#pragma once

// The upstream codec: a request's JSON body into the protocol-buffer body the
// platform takes, and every answer, whatever its status, back into the JSON
// value the operations check. The route is chosen from the method and the
// path alone. Pure; names no protobuf header.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "host/model/upstream_request.h"
#include "json/value.h"

namespace vantor::platform::v1 {
class CheckoutQuote;
}

namespace vantor::upstream_wire {

// The codec's one failure; it carries no text on purpose.
enum class UpstreamWireError : std::uint8_t { invalid };

struct EncodedBody {
    enum class Kind : std::uint8_t { no_body, protobuf };
    Kind kind = Kind::no_body;
    std::vector<std::uint8_t> bytes;  // protobuf only; may be empty

    static EncodedBody no_body() { return {}; }
    static EncodedBody protobuf(std::vector<std::uint8_t> bytes) { return {Kind::protobuf, std::move(bytes)}; }
    bool operator==(const EncodedBody&) const = default;
};

template <typename T>
using WireResult = std::expected<T, UpstreamWireError>;

using Bytes = std::span<const std::uint8_t>;

WireResult<EncodedBody> encode_request_body(const model::UpstreamRequest& request);

// A 2xx answer as its route's JSON value; any other status as the platform's
// problem {"error": {...}}. The caller keeps the status beside the value and
// wipes `body` afterwards.
WireResult<json::Value> decode_response(const model::UpstreamRequest& request, std::uint16_t status, Bytes body);

// The general problem envelope as {"error": {...}}.
WireResult<json::Value> problem_to_json(Bytes body);

// A checkout quote decoded elsewhere (the daemon's store purchases), raw
// states refused. The quote's texts are moved out.
WireResult<json::Value> decode_purchase_request_response(platform::v1::CheckoutQuote& quote);

}  // namespace vantor::upstream_wire
