#pragma once

// Object members copied into maps the caller made: answer data objects into
// text maps, and the status record's per-operation counters. Members are
// visited in byte order of their names; the first value that does not fit
// stops the fill, and the caller drops the map with what was put in.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::response {

// Every member a string: 502 "response_invalid" otherwise.
std::expected<void, HostProblem> fill_string_map(const json::Value& object,
                                                 std::unordered_map<std::string, std::string>& map);
// Every member an object with unsigned "calls" and then "errors" (other
// members ignored): (calls, errors); 502 "response_invalid" otherwise.
std::expected<void, HostProblem> fill_operation_counters(
    const json::Value& object, std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>>& map);

}  // namespace vantor::host::response

namespace vantor::host::channels {

// The largest of `floor` and the revisions of the open handles.
std::uint64_t largest_open_revision(std::span<const std::uint64_t> revisions, std::uint64_t floor);

}  // namespace vantor::host::channels
