#include "native/links/private_versions.h"

#include <sodium.h>

#include <limits>

namespace vantor::ui::private_versions {

namespace {

// The token is an invitation: its bytes do not outlive the notice.
void wipe(std::optional<std::string>& token) {
    if (token) sodium_memzero(token->data(), token->size());
    token.reset();
}

}  // namespace

Notices::Notices(Clock clock) : clock_(std::move(clock)) {}

std::optional<std::uint64_t> Notices::store_notice(std::string token) {
    std::lock_guard lock(mutex_);
    if (last_request_id_ == std::numeric_limits<std::uint64_t>::max()) {
        sodium_memzero(token.data(), token.size());
        return std::nullopt;
    }
    ++last_request_id_;
    wipe(token_);
    token_ = std::move(token);
    version_.reset();
    stored_at_ = clock_();
    request_id_ = last_request_id_;
    return request_id_;
}

bool Notices::current(std::uint64_t request_id) {
    if (!token_) return false;
    if (clock_() - stored_at_ >= kNoticeLifetime) {
        wipe(token_);
        version_.reset();
        return false;
    }
    return request_id_ == request_id;
}

std::optional<std::string> Notices::state_for_join(std::uint64_t request_id) {
    std::lock_guard lock(mutex_);
    if (!current(request_id)) return std::nullopt;
    version_.reset();
    return token_;
}

bool Notices::store_version(std::uint64_t request_id, private_version::Version version) {
    std::lock_guard lock(mutex_);
    if (!current(request_id)) return false;
    version_ = std::move(version);
    return true;
}

std::variant<private_version::Version, NoVersionYet, NoMatch> Notices::state_for_install(std::uint64_t request_id) {
    std::lock_guard lock(mutex_);
    if (!current(request_id)) return NoMatch{};
    if (!version_) return NoVersionYet{};
    return *version_;
}

void Notices::close_request(std::uint64_t request_id) {
    std::lock_guard lock(mutex_);
    if (token_ && request_id_ == request_id) {
        wipe(token_);
        version_.reset();
    }
}

void Notices::set_last_request_id(std::uint64_t value) {
    std::lock_guard lock(mutex_);
    last_request_id_ = value;
}

}  // namespace vantor::ui::private_versions
