#pragma once

// One platform call, moved from the operation that builds it to the game
// client: a host path under "/v1/" (never a query string), the method, the
// query pairs (unencoded, ordered by key), an optional JSON body, headers and
// the idempotency key.

#include <map>
#include <optional>
#include <string>

#include "json/value.h"

namespace vantor::model {

struct UpstreamRequest {
    std::string path;
    std::string method = "GET";  // "GET", "POST", "PUT" or "DELETE"
    std::map<std::string, std::string> query;
    std::optional<json::Value> body;  // camelCase keys
    std::map<std::string, std::string> headers;
    std::optional<std::string> idempotency_key;
    bool operator==(const UpstreamRequest&) const = default;
};

}  // namespace vantor::model
