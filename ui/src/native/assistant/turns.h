#pragma once

// The assistant's turn streams of the main page.

namespace vantor::ui::assistant {

// Registered at start-up; empty until its feature comes.
struct Turns {};

}  // namespace vantor::ui::assistant
