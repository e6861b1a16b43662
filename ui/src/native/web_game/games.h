#pragma once

// The open web-game windows and their player.

namespace vantor::ui::web_game {

// Registered at start-up; empty until its feature comes.
struct Games {};

}  // namespace vantor::ui::web_game
