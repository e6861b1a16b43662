#pragma once

// The framework's own operations that pages may call, and the manifests that
// put them under the access check. An operation's full name is its module's
// key, ":" and its name ("window:close"); a capability grants it as
// "window:allow-close".

#include <string_view>

#include "framework/acl.h"

namespace vantor::framework::ops {

inline constexpr std::string_view kAppName = "app:name";
inline constexpr std::string_view kAppVersion = "app:version";
inline constexpr std::string_view kAppIdentifier = "app:identifier";
inline constexpr std::string_view kEventListen = "event:listen";
inline constexpr std::string_view kEventUnlisten = "event:unlisten";
inline constexpr std::string_view kWindowStartDragging = "window:start_dragging";
inline constexpr std::string_view kWindowDragToggleMaximize = "window:drag_toggle_maximize";
inline constexpr std::string_view kWindowIsFullscreen = "window:is_fullscreen";
inline constexpr std::string_view kWindowIsMaximized = "window:is_maximized";
inline constexpr std::string_view kWindowMinimize = "window:minimize";
inline constexpr std::string_view kWindowToggleMaximize = "window:toggle_maximize";
inline constexpr std::string_view kWindowClose = "window:close";

// The event that tells a window's pages its new inner size.
inline constexpr std::string_view kResizedEvent = "window:resized";

}  // namespace vantor::framework::ops

namespace vantor::framework {

// One manifest per core module, the aggregate "core" (its default set only)
// and one per plugin.
Manifests framework_manifests();

}  // namespace vantor::framework
