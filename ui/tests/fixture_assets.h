#pragma once

#include "framework/asset_table.h"

namespace vantor::ui::test {

// The window tests' own small pages (fixture-dist), embedded.
framework::AssetTable fixture_assets();

}  // namespace vantor::ui::test
