#pragma once

// The purchase confirmation window and its record.

namespace vantor::ui::purchase {

// Registered at start-up; empty until its feature comes.
struct Purchases {};

}  // namespace vantor::ui::purchase
