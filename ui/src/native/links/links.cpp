/*
 * Finds a link among command-line arguments and hands it to the page through a single slot in
 * Desktop, guarded by link_mutex. Private-test tokens are moved into the notices first, so the
 * link itself carries just a request number.
 */
#include "native/links/links.h"

#include <sodium.h>

#include "environment/build.h"
#include "environment/deep_link.h"
#include "framework/application.h"
#include "native/shell/desktop.h"
#include "private_version/private_versions.h"

namespace vantor::ui {

std::optional<environment::Link> link_in_arguments(Desktop& desktop, const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (auto token = private_version::parse_test_link(environment::kBuildEnvironment, args[i])) {
            json::SecretText invitation(*token);
            // Must follow the construction of the invitation, which reads these bytes. Unlike a
            // plain memset, this call is not optimised away.
            sodium_memzero(token->data(), token->size());
            auto request = desktop.notices.store_notice(std::move(invitation));
            if (!request) return std::nullopt;  // the counter is spent: no link
            return environment::Link(environment::link::PrivateTest{*request});
        }
        if (auto link = environment::parse_deep_link(environment::kBuildEnvironment, args[i])) return link;
    }
    return std::nullopt;
}

void emit_link(framework::Application& app, Desktop& desktop, environment::Link link) {
    {
        // The slot is filled before the event goes out, so a page that reacts at once finds the
        // link. A newer link replaces one not yet taken.
        std::lock_guard lock(desktop.link_mutex);
        desktop.pending_link = std::move(link);
    }
    show_main_window(app);
    app.emit_to("main", "desktop-link", json::Value(nullptr));
}

void handle_link_args(framework::Application& app, Desktop& desktop, const std::vector<std::string>& args) {
    if (auto link = link_in_arguments(desktop, args)) emit_link(app, desktop, std::move(*link));
}

std::optional<environment::Link> take_pending_link(Desktop& desktop) {
    std::lock_guard lock(desktop.link_mutex);
    // Emptying the slot in the same step gives each link to one caller.
    return std::exchange(desktop.pending_link, std::nullopt);
}

}  // namespace vantor::ui
