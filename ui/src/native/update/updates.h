#pragma once

// The update checker's findings.

namespace vantor::ui::update {

// Registered at start-up; empty until its feature comes.
struct Updates {};

}  // namespace vantor::ui::update
