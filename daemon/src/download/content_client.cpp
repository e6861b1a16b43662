#include "download/content_client.h"

#include <fmt/format.h>

#include "environment/build.h"
#include "environment/endpoints.h"
#include "http/http_client.h"

namespace vantor::download {

std::shared_ptr<http::Client> content_client(std::string ca_bundle) {
    http::ClientSettings settings;
    settings.user_agent = fmt::format("VantorDesktop/{}", environment::kReleaseVersion);
    settings.connect_timeout = std::chrono::seconds(10);
    // Large files take as long as they need; a stall is caught between reads.
    settings.request_timeout = std::chrono::milliseconds(0);
    settings.ca_bundle = std::move(ca_bundle);
    // Large reads take a fast body in fewer wake-ups; the body loop cuts
    // what arrives into pieces of its own size.
    settings.receive_buffer = 1'048'576;
    return http::Client::create(std::move(settings));
}

std::string override_ca_bundle() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (auto endpoints = environment::override_endpoints()) return endpoints->ca_bundle;
#endif
    return {};
}

}  // namespace vantor::download
