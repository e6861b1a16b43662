/*
 * Holds one invitation token with its request number, its start time and the snapshot stored for
 * it, all under one mutex. Storing a new notice replaces the old one, whose number then matches
 * nothing. Expiry has no timer: it is noticed when a request is next checked.
 */
#include "native/links/private_versions.h"

#include <limits>

namespace vantor::ui::private_versions {

Notices::Notices(Clock clock) : clock_(std::move(clock)) {}

std::optional<std::uint64_t> Notices::store_notice(json::SecretText token) {
    std::lock_guard lock(mutex_);
    // Refusing here keeps numbers from wrapping round and being reused; the notice already held
    // stays.
    if (last_request_id_ == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    ++last_request_id_;
    token_ = std::move(token);
    snapshot_.reset();
    stored_at_ = clock_();
    request_id_ = last_request_id_;
    return request_id_;
}

// The caller must hold mutex_, which cannot be locked twice. A notice is gone at exactly 1800
// seconds, whichever number was asked for.
bool Notices::current(std::uint64_t request_id) {
    if (!token_) return false;
    if (clock_() - stored_at_ >= kNoticeLifetime) {
        token_.reset();
        snapshot_.reset();
        return false;
    }
    return request_id_ == request_id;
}

std::optional<json::SecretText> Notices::state_for_join(std::uint64_t request_id) {
    std::lock_guard lock(mutex_);
    if (!current(request_id)) return std::nullopt;
    // After a join, state_for_install answers NoVersionYet until a new snapshot is stored.
    snapshot_.reset();
    return token_->clone();
}

bool Notices::store_snapshot(std::uint64_t request_id, private_version::Snapshot snapshot) {
    std::lock_guard lock(mutex_);
    if (!current(request_id)) return false;
    snapshot_ = std::move(snapshot);
    return true;
}

std::variant<private_version::Snapshot, NoVersionYet, NoMatch> Notices::state_for_install(std::uint64_t request_id) {
    std::lock_guard lock(mutex_);
    if (!current(request_id)) return NoMatch{};
    if (!snapshot_) return NoVersionYet{};
    return *snapshot_;
}

void Notices::close_request(std::uint64_t request_id) {
    std::lock_guard lock(mutex_);
    // A late close for an older number leaves the newer notice alone.
    if (token_ && request_id_ == request_id) {
        token_.reset();
        snapshot_.reset();
    }
}

void Notices::set_clock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

// After a value of 41, the next notice gets 42.
void Notices::set_last_request_id(std::uint64_t value) {
    std::lock_guard lock(mutex_);
    last_request_id_ = value;
}

}  // namespace vantor::ui::private_versions
