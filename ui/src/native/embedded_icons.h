#pragma once

#include "framework/asset_table.h"

namespace vantor::ui {

// The program's icon as an install lays it out below share/icons/hicolor
// ("/48x48/apps/games.vantor.desktop.png"), embedded at build time so that
// the windows and the tray carry it wherever the program runs from.
framework::AssetTable embedded_icons();

}  // namespace vantor::ui
