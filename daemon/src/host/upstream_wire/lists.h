#pragma once

// Converting a repeated field element by element, shared by the answer
// decoder and the element conversions. Private to this module.

#include <cstddef>
#include <expected>
#include <utility>

#include "host/upstream_wire/upstream_wire.h"
#include "json/value.h"

namespace vantor::upstream_wire {

// Every element converted in order; the first refusal refuses the list and
// wipes what was already converted.
template <typename Field, typename Convert>
WireResult<json::Value> list_to_json(Field& field, Convert convert) {
    json::Array out;
    out.reserve(static_cast<std::size_t>(field.size()));
    for (auto& element : field) {
        auto converted = convert(element);
        if (!converted) {
            for (auto& done : out) json::wipe_json_value(done);
            return std::unexpected(UpstreamWireError::invalid);
        }
        out.push_back(std::move(*converted));
    }
    return json::Value(std::move(out));
}

// The same for conversions that cannot refuse.
template <typename Field, typename Convert>
json::Value plain_list_to_json(Field& field, Convert convert) {
    json::Array out;
    out.reserve(static_cast<std::size_t>(field.size()));
    for (auto& element : field) out.push_back(convert(element));
    return json::Value(std::move(out));
}

}  // namespace vantor::upstream_wire
