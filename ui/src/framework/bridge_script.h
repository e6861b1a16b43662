#pragma once

#include <string>
#include <string_view>

namespace vantor::framework {

// The script message handler's name, and the world of outside pages' bridge.
inline constexpr std::string_view kBridgeHandler = "vantor";
inline constexpr std::string_view kIsolatedWorld = "vantor-isolated";

// The page-side end of the bridge, put into a web view's pages before their
// own scripts: invoke with a reply, and callbacks that the native side runs
// for events and channels. It names the window and web view it runs in.
std::string bridge_script(std::string_view window_label, std::string_view web_view_label);

// Script that runs callback id with data (a JSON text) in the page.
std::string callback_script(std::uint64_t id, std::string_view data_json);

}  // namespace vantor::framework
