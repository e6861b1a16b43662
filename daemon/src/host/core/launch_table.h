#pragma once

// The launches a host has delivered: one entry per allocation of a ticket,
// with the idempotency key it went out under and the accepted payload as
// the JSON text the game was given. The text holds a credential and is
// wiped with its entry.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include "json/secret_text.h"

namespace vantor::host::core {

// An accepted launch payload, written, with its validity window in
// milliseconds since the Unix epoch.
struct DeliveredLaunch {
    json::SecretText text;
    std::int64_t issued_at = 0;
    std::int64_t expires_at = 0;
};

struct LaunchKey {
    std::string ticket_id;
    std::uint64_t effective_generation = 0;
    std::uint64_t grant_revision = 0;
    bool operator==(const LaunchKey&) const = default;
};

class LaunchDeliveryTable {
public:
    enum class Lookup : std::uint8_t { not_delivered, delivered_same_key, delivered_other_key };

    explicit LaunchDeliveryTable(std::size_t capacity) : capacity_(capacity) {}

    // The stored launch comes with delivered_same_key.
    Lookup lookup(const LaunchKey& key, std::string_view idempotency_key, const DeliveredLaunch** stored) const;
    // An existing key keeps its place; the oldest go past the capacity.
    void record(const LaunchKey& key, std::string_view idempotency_key, DeliveredLaunch launch);
    // Every entry of the ticket; the others keep their order.
    void remove_entries_named(std::string_view ticket_id);
    void clear() { entries_.clear(); }
    std::size_t len() const { return entries_.size(); }

private:
    struct Entry {
        LaunchKey key;
        json::SecretText idempotency_key;
        DeliveredLaunch launch;
    };
    std::size_t capacity_;
    std::list<Entry> entries_;
};

}  // namespace vantor::host::core
