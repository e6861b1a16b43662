// The checkout view's commands: the page follows the open checkout, shows
// it over its payment dialog, closes it or hands it to the browser.

#include "native/checkout/checkout.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"

namespace vantor::ui::commands::bodies {

namespace {

checkout::Checkout* state(const Call& call) { return call.context.app->state<checkout::Checkout>(); }

}  // namespace

void checkout_state(Call& call) {
    auto* checkout = state(call);
    if (!checkout) return call.resolve(nullptr);
    std::lock_guard lock(checkout->mutex);
    call.resolve(checkout::event_of(checkout->current));
}

void checkout_mount(Call& call) {
    std::uint64_t id = 0;
    if (!read(call, "id", id)) return;
    auto* checkout = state(call);
    if (!checkout) return call.fail(checkout::kPaymentClosed);
    auto& app = *call.context.app;
    // The view and its window live on the main thread.
    auto mounted = on_main<std::expected<void, std::string_view>>(
        call, [&app, checkout, id] { return checkout::mount(app, *checkout, id); });
    mounted ? call.resolve(nullptr) : call.fail(mounted.error());
}

void checkout_close(Call& call) {
    std::uint64_t id = 0;
    if (!read(call, "id", id)) return;
    if (auto* checkout = state(call)) checkout::close(*call.context.app, *checkout, id, "cancelled");
    call.resolve(nullptr);
}

void checkout_browser(Call& call) {
    std::uint64_t id = 0;
    if (!read(call, "id", id)) return;
    auto* checkout = state(call);
    if (!checkout) return call.fail(checkout::kPaymentClosed);
    auto handed = checkout::hand_to_browser(*call.context.app, *checkout, id, call.context.open_url);
    handed ? call.resolve(nullptr) : call.fail(handed.error());
}

}  // namespace vantor::ui::commands::bodies
