#include "native/web_game/games.h"

namespace vantor::ui::web_game {

// No web-game window opens yet: nothing to forget, attach or close.
void reset(framework::Application&) {}
void attach(framework::Application&, framework::Channel) {}
void on_account(framework::Application&, const auth::Account&) {}
bool on_window_event(framework::Application&, framework::Window&, framework::WindowEvent) { return false; }

}  // namespace vantor::ui::web_game
