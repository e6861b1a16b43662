#include "native/analytics/startup.h"

#include <memory>
#include <thread>

#include "desktop_dir/desktop_dir.h"
#include "environment/build.h"
#include "framework/application.h"
#include "native/analytics/analytics.h"
#include "native/app_context.h"
#include "native/update/feed.h"

namespace vantor::ui::analytics {

namespace {

// Build settings; an empty key leaves the uploader off.
constexpr std::string_view kProjectKey = VANTOR_ANALYTICS_PROJECT_KEY;

}  // namespace

void start_analytics(framework::Application& app, const std::vector<std::string>& arguments) {
    std::optional<std::filesystem::path> settings;
    if (auto dir = desktop_dir::default_desktop_dir()) settings = *dir / kSettingsFile;
    auto client = ::vantor::analytics::Analytics::app_opened(
        std::string(kVersion), std::string(kPlatform),
        environment::kBuildEnvironment == environment::Environment::staging, settings, launch_source(arguments));
    auto handle = std::make_shared<AnalyticsHandle>(std::move(client));
    app.manage(handle);
    // The analytics service sits on the update feed's host.
    auto origin = update::feed_origin();
    if (kProjectKey.empty() || !origin) return;
    auto post = http_post(update::ca_bundle().value_or(""));
    if (!post) return;
    // The uploader has no stop of its own: it ends with the program.
    std::thread([handle, post = std::move(*post), url = *origin + std::string(kBatchPath)] {
        upload_analytics(
            *handle, {url, std::string(kProjectKey)}, post,
            [](std::chrono::seconds delay) { std::this_thread::sleep_for(delay); }, [] { return true; });
    }).detach();
}

}  // namespace vantor::ui::analytics
