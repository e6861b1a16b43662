#pragma once

#include "framework/asset_table.h"

namespace vantor::ui {

// The page files embedded in this program at build time.
framework::AssetTable embedded_assets();

}  // namespace vantor::ui
