// The web games' address rules on any two addresses (split at the first
// newline): a launch address and a target. Never a crash, and what they let
// through keeps their promises: an admitted launch is https with a host and
// without credentials and admits itself; an admitted target is of the
// launch's origin, without credentials, under the launch's path.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/web_game/navigation.h"
#include "text/url.h"
#include "web_game/records.h"

namespace {

void fail(const char* what, std::string_view launch, std::string_view target) {
    std::fprintf(stderr, "web_game_navigation_fuzz: %s\nlaunch: %.*s\ntarget: %.*s\n", what,
                 static_cast<int>(launch.size()), launch.data(), static_cast<int>(target.size()), target.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cut = text.find('\n');
    const auto launch_url = text.substr(0, cut);
    const auto target = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);

    const web_game::Launch launch{"p", "g", "t", std::string(launch_url)};
    if (!ui::web_game::launch_problem(launch, "p", "g")) {
        auto url = text::parse_url(launch_url);
        if (!url || url->scheme != "https" || !url->host || !url->username.empty() || !url->password.empty())
            fail("an unsound launch was admitted", launch_url, target);
        if (!ui::web_game::on_navigation(launch_url, url->href()))
            fail("an admitted launch does not admit itself", launch_url, target);
    }
    if (ui::web_game::on_navigation(launch_url, target)) {
        auto from = text::parse_url(launch_url);
        auto to = text::parse_url(target);
        if (!from || !to || !to->same_origin(*from) || !to->username.empty() || !to->password.empty() ||
            !to->path.starts_with(from->path))
            fail("a target outside the launch was admitted", launch_url, target);
    }
    return 0;
}
