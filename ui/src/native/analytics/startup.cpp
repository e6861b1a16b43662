#include "native/analytics/startup.h"

#include <memory>
#include <thread>

#include "desktop_dir/desktop_dir.h"
#include "environment/build.h"
#include "environment/endpoints.h"
#include "framework/application.h"
#include "native/analytics/analytics.h"
#include "native/app_context.h"

namespace vantor::ui::analytics {

namespace {

// Build settings; an empty key or address leaves the uploader off.
constexpr std::string_view kProjectKey = VANTOR_ANALYTICS_PROJECT_KEY;
constexpr std::string_view kServiceOrigin = VANTOR_ANALYTICS_ORIGIN;

struct Service {
    std::string origin;
    std::string ca_bundle;  // empty: the system's trust store
};

// Test builds post to the endpoints file's analytics origin, and to nothing
// without one; other builds to the build's.
std::optional<Service> service() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    auto endpoints = environment::override_endpoints();
    if (!endpoints || !endpoints->analytics_origin || endpoints->analytics_origin->empty()) return std::nullopt;
    return Service{*endpoints->analytics_origin, endpoints->ca_bundle};
#else
    if (kServiceOrigin.empty()) return std::nullopt;
    return Service{std::string(kServiceOrigin), {}};
#endif
}

}  // namespace

void start_analytics(framework::Application& app, const std::vector<std::string>& arguments) {
    std::optional<std::filesystem::path> settings;
    if (auto dir = desktop_dir::default_desktop_dir()) settings = *dir / kSettingsFile;
    auto client = ::vantor::analytics::Analytics::app_opened(
        std::string(kVersion), std::string(kPlatform),
        environment::kBuildEnvironment == environment::Environment::staging, settings, launch_source(arguments));
    auto handle = std::make_shared<AnalyticsHandle>(std::move(client));
    app.manage(handle);
    auto target = service();
    if (kProjectKey.empty() || !target) return;
    // The uploader has no stop of its own: it ends with the program.
    std::thread([handle, post = http_post(target->ca_bundle), url = target->origin + std::string(kBatchPath)] {
        upload_analytics(
            *handle, {url, std::string(kProjectKey)}, post,
            [](std::chrono::seconds delay) { std::this_thread::sleep_for(delay); }, [] { return true; });
    }).detach();
}

}  // namespace vantor::ui::analytics
