#pragma once

// The security-check window under way.

namespace vantor::ui::challenge {

// Registered at start-up; empty until its feature comes.
struct Challenge {};

}  // namespace vantor::ui::challenge
