#pragma once

// The open checkout view and its epoch.

namespace vantor::ui::checkout {

// Registered at start-up; empty until its feature comes.
struct Checkout {};

}  // namespace vantor::ui::checkout
