#include "native/startup/states.h"

#include "framework/application.h"
#include "native/assistant/turns.h"
#include "native/challenge/challenge.h"
#include "native/checkout/checkout.h"
#include "native/integration/integration.h"
#include "native/main_page/not_responding.h"
#include "native/purchase/messages.h"
#include "native/purchase/purchases.h"
#include "native/shell/desktop.h"
#include "native/update/feed.h"
#include "native/update/updates.h"
#include "native/web_game/games.h"

namespace vantor::ui {

std::shared_ptr<Desktop> register_states(framework::Application& app) {
    app.manage(std::make_shared<integration::Integration>());
    auto desktop = std::make_shared<Desktop>();
    app.manage(desktop);
    app.manage(std::make_shared<assistant::Turns>());
    app.manage(std::make_shared<checkout::Checkout>());
    app.manage(std::make_shared<purchase::Purchases>());
    app.manage(std::make_shared<challenge::Challenge>());
    app.manage(std::make_shared<update::Updates>());
    app.manage(std::make_shared<web_game::Games>());
    return desktop;
}

bool window_event(framework::Application& app, Desktop& desktop, framework::Window& window,
                  framework::WindowEvent event) {
    // The feature windows' handlers never keep a window.
    if (web_game::on_window_event(app, window, event)) return false;
    if (challenge::on_window_event(app, window, event)) return false;
    // A purchase window goes only when its prompt does: its close request
    // is the player's dismissal, never a close.
    if (purchase::on_window_event(app, window, event)) return event == framework::WindowEvent::close_requested;
    if (window.label() == "main" && event == framework::WindowEvent::resized) checkout::refit_view(app);
    if (window.label() == "main" && event == framework::WindowEvent::focus_changed && window.has_focus()) {
        window.clear_attention();
        update::check_on_focus(app);
    }
    if (window.label() == "main" && event == framework::WindowEvent::close_requested) {
        (void)challenge::cancel_pending(app);
        // A window whose page cannot come back is left through its dialog:
        // hidden or minimised it would be out of reach with nothing to end it.
        if (desktop.main_page.phase() == PagePhase::lost) {
            if (desktop.main_pinned.exchange(false)) window.set_always_on_top(false);
            bring_not_responding_forward(app);
            return true;
        }
    }
    return main_window_event(desktop, window, event);
}

}  // namespace vantor::ui
