#pragma once

// The update checker in the program: the feed over HTTPS, the periodic
// checks, the checks on focus and the page's "desktop-update" events.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "native/update/updates.h"

namespace vantor::framework {
class Application;
}

namespace vantor::ui::update {

// "https://host": the build's feed host, or in test builds the endpoints
// file's; nothing in a test build without one, so no check leaves it.
std::optional<std::string> feed_origin();

// The trust store of the feed's (and analytics') host: empty for the
// system's, in test builds the endpoints file's.
std::optional<std::string> ca_bundle();

// The feed at `origin` + the fixed path, packages over https only, no
// redirects; `ca_bundle` replaces the system store (test builds). The key,
// the events and the analytics note are the caller's.
Feed http_feed(const std::string& origin, const std::string& ca_bundle);

// Why the running program does not update itself (the system's package
// manager does), or nothing.
std::optional<std::string_view> self_update_unavailable_here();

// Started once at start-up when the running version should check: an
// attempt at once, then one a minute, as the schedule allows.
void start_update_checks(framework::Application& app);
// A check on demand, outside the schedule; a failure is logged and returned.
std::expected<void, std::string> check_now(framework::Application& app);
// The main window gained the focus: one forced attempt.
void check_on_focus(framework::Application& app);

}  // namespace vantor::ui::update
