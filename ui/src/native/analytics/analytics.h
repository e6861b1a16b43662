#pragma once

// The program's glue around the analytics client: the shared handle that
// commands, the connection loop and the uploader reach it through, the
// launch source, and the uploader that posts batches to the service.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analytics/analytics.h"

namespace vantor::ui::analytics {

inline constexpr std::string_view kLogTarget = "vantor_desktop_ui::native::analytics";
inline constexpr std::string_view kSettingsFile = "product-analytics.json";
// The platform the program reports itself as.
inline constexpr std::string_view kPlatform = "windows";
inline constexpr std::string_view kBatchPath = "/batch/";

// One per run; its condition variable is the uploader's wake-up.
using AnalyticsHandle = ::vantor::analytics::SharedAnalytics;

// "autostart" for "--background", else "link" when an argument after the
// program's path is one of our links, else "icon".
std::string_view launch_source(std::span<const std::string> arguments);

// ---- glue: each locks the client, calls its builder and wakes the uploader
// when a batch is queued ----
std::optional<::vantor::analytics::AnalyticsBatch> analytics_take_batch(AnalyticsHandle& handle);
bool analytics_batch_sendable(AnalyticsHandle& handle, const ::vantor::analytics::AnalyticsBatch& batch);
// The refusal's reason when the event is refused.
std::optional<std::string> analytics_capture_frontend_event(AnalyticsHandle& handle, std::string_view event,
                                                            ::vantor::analytics::Properties properties);
// Reads the choice, or sets it first when `share` holds a value.
::vantor::analytics::Preference analytics_preference(AnalyticsHandle& handle, std::optional<bool> share);
void analytics_note_library(AnalyticsHandle& handle, const library::Snapshot& snapshot);
void analytics_note_account(AnalyticsHandle& handle, const auth::Account& account);
// At connect: the account first, then the library, under one lock, so that
// the library is judged as the connected account's.
void analytics_note_connected(AnalyticsHandle& handle, const auth::Account& account, const library::Snapshot& library);
// The onboarding answer's player and age band.
void analytics_note_onboarding(AnalyticsHandle& handle, std::string_view user_id,
                               std::optional<onboarding::AgeBand> band);
// After a social action the daemon replied to.
void analytics_note_social_action(AnalyticsHandle& handle, const social::Action& action);
void analytics_note_install_request(AnalyticsHandle& handle, std::string_view game_id);
// Before a download action: retry, repair and update remember the game, cancel notes it.
void analytics_note_download_request(AnalyticsHandle& handle, std::string_view game_id, std::string_view action);
// After a download action that succeeded: play.
void analytics_note_download_action(AnalyticsHandle& handle, std::string_view game_id, std::string_view action);
void analytics_note_update_ready(AnalyticsHandle& handle);
// The checkout view: opened (no reason) or closed with its reason.
void analytics_note_checkout(AnalyticsHandle& handle, std::optional<std::string_view> game_id,
                             std::optional<std::string_view> reason);
// After a game-page action that succeeded: a save or a like.
void analytics_note_game_page_action(AnalyticsHandle& handle, std::string_view game_id,
                                     const game_page::Action& action);
// The pending sign-in's method: the provider's name, or "password" (and, for
// a sign-up, that it is one).
void analytics_note_provider_sign_in(AnalyticsHandle& handle, std::string_view provider);
void analytics_note_password_sign_in(AnalyticsHandle& handle);
void analytics_note_sign_up(AnalyticsHandle& handle);
// The frontend's event command: a refused event is only logged.
void log_analytics_rejected(AnalyticsHandle& handle, std::string_view event,
                            ::vantor::analytics::Properties properties);

// {"api_key","batch"}, in that order.
std::string batch_body(std::string_view api_key, const ::vantor::analytics::AnalyticsBatch& batch);

// One POST of a JSON body: the status, or nothing on a transport failure.
using Post = std::function<std::optional<long>(const std::string& url, const std::string& body)>;
using Sleep = std::function<void(std::chrono::seconds)>;

struct UploadSettings {
    std::string url;  // the service's base address + "/batch/"
    std::string api_key;
    std::chrono::milliseconds idle_wait{30'000};
};

// The uploader: waits for a wake-up or the idle wait, sends each batch up to
// three times with the retry delays between, until `running` turns false
// (read after each wait).
void upload_analytics(AnalyticsHandle& handle, const UploadSettings& settings, const Post& post, const Sleep& sleep,
                      const std::function<bool()>& running);

// libcurl, loaded by the first upload, with a 10-second limit that follows no
// redirects; a post answers nothing while libcurl cannot be set up.
// `ca_bundle` replaces the system store (test builds).
Post http_post(std::string ca_bundle = {});

}  // namespace vantor::ui::analytics
