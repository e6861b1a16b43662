#pragma once

// The inbox actions of the `social` command: the player's notifications,
// page by page, marking one read or dismissing it, and reports of users and
// content to the platform's moderation.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "social/records.h"

namespace vantor::social {
struct SocialHandle;
}

namespace vantor::social::inbox {

template <typename T>
using Outcome = std::expected<T, Problem>;

// One page of 50; notices the platform names no person for keep none here.
boost::asio::awaitable<Outcome<reply::Notifications>> list_notifications(const SocialHandle& handle,
                                                                         std::optional<std::string> cursor);
// Read, or dismissed; a success waits for the refresh it asks for.
boost::asio::awaitable<Outcome<void>> update_notification(const SocialHandle& handle, std::string id, bool dismiss);
boost::asio::awaitable<Outcome<reply::Reported>> report(const SocialHandle& handle, const action::Report& report);

// Notices without a person get the one the snapshot knows by the notice's
// player id.
void complete_notices(std::vector<Notice>& notices, const Snapshot& snapshot);

// The report's pure checks: the trimmed reason and details (none when
// blank), or invalid_request.
struct ReportText {
    std::string reason;
    std::optional<std::string> details;
};
Outcome<ReportText> check_report(const action::Report& report);

std::string_view kind_name(ReportTargetKind kind);

boost::asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                              const Action& action);

}  // namespace vantor::social::inbox
