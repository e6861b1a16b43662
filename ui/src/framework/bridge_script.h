#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::framework {

// The script message handler's name, and the world of outside pages' bridge.
inline constexpr std::string_view kBridgeHandler = "vantor";
inline constexpr std::string_view kIsolatedWorld = "vantor-isolated";

struct BridgeMetadata {
    std::string window_label;
    std::string web_view_label;
    // The origins whose documents get the bridge; none: any (the isolated world).
    std::optional<std::vector<std::string>> origins;
    std::string key;  // the secret of one load, sent with every message
    std::uint64_t document = 0;
    // The document comes from a load of the view's own, not of its page.
    bool own_load = false;
    // The desktop's double-click time, for the page's one press per double-click.
    int double_click_ms = 400;
};

// The page-side end of the bridge, put into a web view's pages before their
// own scripts: invoke with a reply, and callbacks that the native side runs
// for events and channels. It names the window and web view it runs in.
std::string bridge_script(const BridgeMetadata& meta);

// Script that runs callback id with data (a JSON text) in the page, if the
// page is still the document numbered `document`.
std::string callback_script(std::uint64_t document, std::uint64_t id, std::string_view data_json);

}  // namespace vantor::framework
