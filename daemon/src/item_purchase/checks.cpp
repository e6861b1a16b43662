#include "item_purchase/checks.h"

#include <unordered_set>

#include "text/identifiers.h"

namespace vantor::items {

bool validate_bundle_key(std::string_view key) {
    if (key.empty() || key.size() > 32 || key.front() == '-') return false;
    for (const char c : key) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

bool distinct_id_tokens(std::span<const std::string> ids, std::size_t limit) {
    if (ids.size() > limit) return false;
    std::unordered_set<std::string_view> seen;
    for (const auto& id : ids) {
        if (!text::is_id_token(id) || !seen.insert(id).second) return false;
    }
    return true;
}

bool validate_item_ids(std::span<const std::string> ids) { return distinct_id_tokens(ids, kMaxBundleOwnedItems); }

bool saved_is_valid(const item_purchase::Saved& review) {
    if (!text::is_id_token(review.game_id) || !text::is_id_token(review.request_id)) return false;
    if (review.offer_id.has_value() == review.bundle.has_value()) return false;
    if (review.offer_id) return text::is_id_token(*review.offer_id);
    return validate_bundle_key(review.bundle->key) && text::is_id_token(review.bundle->version) &&
           review.expected_sparks.has_value();
}

bool decision_is_consistent(const item_purchase::Record& record) {
    if (!record.decision) return true;
    const auto& decision = *record.decision;
    return record.saved.has_value() && (decision.action == "accept" || decision.action == "decline") &&
           decision.version >= 1 && decision.version <= kMaxExactNumber;
}

bool record_is_sound(const item_purchase::Record& record, std::string_view player) {
    if (record.version != 1 || record.player != player) return false;
    if (record.saved && !saved_is_valid(*record.saved)) return false;
    return decision_is_consistent(record);
}

}  // namespace vantor::items

namespace vantor::items {

std::optional<sparks::Balance> merge_balance(std::optional<sparks::Balance>& cached, const sparks::Balance& read) {
    if (cached && cached->revision == read.revision && cached->amount != read.amount) return std::nullopt;
    if (cached && read.revision < cached->revision) return *cached;
    cached = read;
    return read;
}

}  // namespace vantor::items
