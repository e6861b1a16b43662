#include "platform_protocol/maps.h"

#include "platform_protocol/entries.pb.h"
#include "platform_protocol/host.pb.h"

namespace vantor::proto {

StringMap read_string_map(const StringEntries& entries) {
    StringMap map;
    for (const auto& entry : entries) map.insert_or_assign(entry.key(), entry.value());
    return map;
}

void write_string_map(const StringMap& map, StringEntries& entries) {
    entries.Reserve(entries.size() + static_cast<int>(map.size()));
    for (const auto& [key, value] : map) {
        auto& entry = *entries.Add();
        // Plain proto3 texts: an empty one is not written.
        entry.set_key(key);
        entry.set_value(value);
    }
}

void add_operation_counters(platform::v1::HostStatusResponse& status, std::string_view operation, std::uint64_t calls,
                            std::uint64_t errors) {
    auto& entry = *status.add_operations();
    entry.set_key(std::string(operation));
    // A message field is written whenever present, so both 0 leaves it unset.
    if (calls == 0 && errors == 0) return;
    entry.mutable_value()->set_calls(calls);
    entry.mutable_value()->set_errors(errors);
}

}  // namespace vantor::proto
