#pragma once

// The maps of the package whose entries leave out an empty key or value:
// router variables, analytics groups, party data and the host's operation
// counters. They are declared as repeated entry messages (the map's wire
// form); these read and write them. Included by .cpp files that already
// include the generated header of the message holding the map.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace google::protobuf {
template <typename Element>
class RepeatedPtrField;
}  // namespace google::protobuf

namespace vantor::platform::v1 {
class StringEntry;
class HostStatusResponse;
}  // namespace vantor::platform::v1

namespace vantor::proto {

using StringMap = std::map<std::string, std::string, std::less<>>;
using StringEntries = google::protobuf::RepeatedPtrField<platform::v1::StringEntry>;

// A later entry of a key wins over an earlier one; an entry without a value
// maps its key to the empty text.
StringMap read_string_map(const StringEntries& entries);

// One entry per pair, after what `entries` held; an empty key or value is
// left out of its entry.
void write_string_map(const StringMap& map, StringEntries& entries);

// Adds the counters of one operation; counters that are both 0 leave the
// entry with its name only, an empty name leaves it with its counters only.
void add_operation_counters(platform::v1::HostStatusResponse& status, std::string_view operation, std::uint64_t calls,
                            std::uint64_t errors);

}  // namespace vantor::proto
