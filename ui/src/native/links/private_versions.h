#pragma once

// The one pending private-version invitation of a run: its token stays here,
// and the page names it by its request number. A notice lasts 30 minutes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "json/secret_text.h"
#include "private_version/records.h"

namespace vantor::ui::private_versions {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::seconds kNoticeLifetime{1800};

struct NoMatch {};
struct NoVersionYet {};

class Notices {
public:
    explicit Notices(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // The new request number, or none once the counter is spent (the link is
    // then refused).
    std::optional<std::uint64_t> store_notice(json::SecretText token);
    // A copy of the invitation, the joined version dropped; none when the
    // request is not this one (or has lived its 30 minutes).
    std::optional<json::SecretText> state_for_join(std::uint64_t request_id);
    bool store_snapshot(std::uint64_t request_id, private_version::Snapshot snapshot);
    std::variant<private_version::Snapshot, NoVersionYet, NoMatch> state_for_install(std::uint64_t request_id);
    void close_request(std::uint64_t request_id);

    // For tests: the clock that ages the notice.
    void set_clock(Clock clock);
    // For tests: the next number to hand out follows this one.
    void set_last_request_id(std::uint64_t value);

private:
    bool current(std::uint64_t request_id);  // under the lock

    Clock clock_;
    std::mutex mutex_;
    std::optional<json::SecretText> token_;  // wiped when dropped
    std::optional<private_version::Snapshot> snapshot_;
    std::chrono::steady_clock::time_point stored_at_{};
    std::uint64_t request_id_ = 0;
    std::uint64_t last_request_id_ = 0;
};

}  // namespace vantor::ui::private_versions
