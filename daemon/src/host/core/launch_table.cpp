/*
 * Keeps delivered launches in a list ordered by first insertion and matches on the whole
 * LaunchKey, so a launch with a new generation or grant revision reads as not delivered even when
 * the ticket is the same.
 */
#include "host/core/launch_table.h"

#include <algorithm>

namespace vantor::host::core {

LaunchDeliveryTable::Lookup LaunchDeliveryTable::lookup(const LaunchKey& key, std::string_view idempotency_key,
                                                        const DeliveredLaunch** stored) const {
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    if (found == entries_.end()) return Lookup::not_delivered;
    if (found->idempotency_key.view() != idempotency_key) return Lookup::delivered_other_key;
    // Points into the list node, so it holds only until that entry is replaced, evicted or
    // removed.
    if (stored != nullptr) *stored = &found->launch;
    return Lookup::delivered_same_key;
}

void LaunchDeliveryTable::record(const LaunchKey& key, std::string_view idempotency_key, DeliveredLaunch launch) {
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    if (found != entries_.end()) {
        found->idempotency_key = json::SecretText(idempotency_key);
        found->launch = std::move(launch);
    } else {
        // New entries join at the back, which leaves the oldest at the front for eviction.
        entries_.push_back(Entry{key, json::SecretText(idempotency_key), std::move(launch)});
    }
    while (entries_.size() > capacity_) entries_.pop_front();
}

void LaunchDeliveryTable::remove_entries_named(std::string_view ticket_id) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.key.ticket_id == ticket_id; });
}

}  // namespace vantor::host::core
