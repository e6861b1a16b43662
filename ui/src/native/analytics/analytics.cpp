/*
 * Hands what the program observes to one shared analytics client, and posts the batches that
 * client queues to the service. The recording functions go through `locked`, so a calling thread
 * and the uploader do not touch the client at the same moment, and a full batch wakes the uploader
 * once it is queued. `upload_analytics` is the other half: it waits on the handle, takes batches,
 * turns each into one JSON body and gives it to a `Post`, which `http_post` builds on libcurl. The
 * mutex is free during posts and sleeps, so a slow network does not hold up the threads that
 * record events.
 */
#include "native/analytics/analytics.h"

#include <mutex>

#include "diagnostics/log.h"
#include "environment/build.h"
#include "environment/deep_link.h"
#include "http/curl_library.h"
#include "json/value.h"

namespace vantor::ui::analytics {

namespace va = ::vantor::analytics;

namespace {

// Runs `work` on the client under its lock, then wakes the uploader when a
// whole batch is queued.
template <typename Work>
auto locked(AnalyticsHandle& handle, Work&& work) {
    std::lock_guard lock(handle.mutex);
    // A void result cannot be kept in a variable, so it needs its own branch. Both branches run
    // the work first, because the wake-up has to see what the work queued.
    if constexpr (std::is_void_v<decltype(work(handle.analytics))>) {
        work(handle.analytics);
        handle.wake_if_due();
    } else {
        // Kept by value, so the caller gets its own object and not a reference into the client
        // once the mutex is free.
        auto result = work(handle.analytics);
        handle.wake_if_due();
        return result;
    }
}

}  // namespace

std::string_view launch_source(std::span<const std::string> arguments) {
    // The whole list is searched for the flag before any link is tried, so {path, link,
    // "--background"} gives "autostart".
    for (const auto& argument : arguments)
        if (argument == "--background") return "autostart";
    // Starting at 1 skips the program's path; an empty list also falls through to "icon".
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (environment::parse_deep_link(environment::kBuildEnvironment, arguments[i])) return "link";
    return "icon";
}

std::optional<va::AnalyticsBatch> analytics_take_batch(AnalyticsHandle& handle) {
    return locked(handle, [](va::Analytics& client) { return client.take_batch(); });
}

// The uploader keeps its batch outside the lock, so the client may have changed since the batch
// was taken. The client itself decides whether the batch still counts.
bool analytics_batch_sendable(AnalyticsHandle& handle, const va::AnalyticsBatch& batch) {
    return locked(handle, [&](va::Analytics& client) { return client.batch_is_current(batch); });
}

std::optional<std::string> analytics_capture_frontend_event(AnalyticsHandle& handle, std::string_view event,
                                                            va::Properties properties) {
    auto result =
        locked(handle, [&](va::Analytics& client) { return client.window_event(event, std::move(properties)); });
    // An empty answer means "not rejected", whatever other kind the client returned.
    if (result.kind == va::TrackResult::Kind::rejected) return result.failure;
    return std::nullopt;
}

va::Preference analytics_preference(AnalyticsHandle& handle, std::optional<bool> share) {
    // `share` is tested for holding a value, not for being true: a held `false` still sets the
    // choice.
    return locked(handle,
                  [&](va::Analytics& client) { return share ? client.set_sharing(*share) : client.preference(); });
}

void analytics_note_library(AnalyticsHandle& handle, const library::Snapshot& snapshot) {
    locked(handle, [&](va::Analytics& client) { client.library_events(snapshot); });
}

void analytics_note_account(AnalyticsHandle& handle, const auth::Account& account) {
    locked(handle, [&](va::Analytics& client) { client.set_account(account); });
}

void analytics_note_connected(AnalyticsHandle& handle, const auth::Account& account, const library::Snapshot& library) {
    // Calling the two functions above in turn would free the mutex between them, and another
    // thread could reach the client with the account set but the library not yet seen.
    locked(handle, [&](va::Analytics& client) {
        client.set_account(account);
        client.library_events(library);
    });
}

void analytics_note_onboarding(AnalyticsHandle& handle, std::string_view user_id,
                               std::optional<onboarding::AgeBand> band) {
    locked(handle, [&](va::Analytics& client) { client.set_age_band(user_id, band); });
}

void analytics_note_social_action(AnalyticsHandle& handle, const social::Action& action) {
    locked(handle, [&](va::Analytics& client) { client.social_event(action); });
}

void analytics_note_install_request(AnalyticsHandle& handle, std::string_view game_id) {
    locked(handle, [&](va::Analytics& client) { client.remember_requested_game(game_id); });
}

void analytics_note_download_request(AnalyticsHandle& handle, std::string_view game_id, std::string_view action) {
    locked(handle, [&](va::Analytics& client) {
        // An action outside these four leaves the client unchanged.
        if (action == "retry" || action == "repair" || action == "update") client.remember_requested_game(game_id);
        if (action == "cancel") client.remember_cancelled_game(game_id);
    });
}

void analytics_note_download_action(AnalyticsHandle& handle, std::string_view game_id, std::string_view action) {
    // Any other action returns before the lock is taken.
    if (action != "play") return;
    locked(handle, [&](va::Analytics& client) { client.play_clicked(game_id); });
}

void analytics_note_update_ready(AnalyticsHandle& handle) {
    locked(handle, [](va::Analytics& client) { client.app_update_ready(); });
}

void analytics_note_checkout(AnalyticsHandle& handle, std::optional<std::string_view> game_id,
                             std::optional<std::string_view> reason) {
    locked(handle, [&](va::Analytics& client) { client.checkout_event(game_id, reason); });
}

void analytics_note_game_page_action(AnalyticsHandle& handle, std::string_view game_id,
                                     const game_page::Action& action) {
    locked(handle, [&](va::Analytics& client) { client.game_saved_or_liked(game_id, action); });
}

void analytics_note_provider_sign_in(AnalyticsHandle& handle, std::string_view provider) {
    locked(handle, [&](va::Analytics& client) { client.note_sign_in_method(provider); });
}

void analytics_note_password_sign_in(AnalyticsHandle& handle) {
    locked(handle, [](va::Analytics& client) { client.note_sign_in_method("password"); });
}

void analytics_note_sign_up(AnalyticsHandle& handle) {
    locked(handle, [](va::Analytics& client) { client.note_sign_up(); });
}

void log_analytics_rejected(AnalyticsHandle& handle, std::string_view event, va::Properties properties) {
    if (auto reason = analytics_capture_frontend_event(handle, event, std::move(properties)))
        diagnostics::warn(kLogTarget, "analytics_rejected", {diagnostics::field("reason", std::string_view(*reason))});
}

// With the key "k" and two events this gives {"api_key":"k","batch":[e1,e2]}; a batch without
// events gives an empty array.
std::string batch_body(std::string_view api_key, const va::AnalyticsBatch& batch) {
    std::string out = R"({"api_key":)";
    json::write_value(out, json::Value(std::string(api_key)));
    out += R"(,"batch":[)";
    for (std::size_t i = 0; i < batch.events.size(); ++i) {
        if (i != 0) out += ',';
        out += va::to_json(batch.events[i]);
    }
    out += "]}";
    return out;
}

void upload_analytics(AnalyticsHandle& handle, const UploadSettings& settings, const Post& post, const Sleep& sleep,
                      const std::function<bool()>& running) {
    // Counts failed attempts in a row across batches, not per batch: after three failures on one
    // batch, the next batch's first failure asks for the delay of a fourth. A 2xx answer sets it
    // back to zero.
    std::uint64_t failures = 0;
    while (true) {
        {
            // The inner scope gives the mutex back before any batch is taken or posted.
            std::unique_lock lock(handle.mutex);
            // The condition is tested before sleeping too, so a batch that filled up during the
            // last upload is not left until the next wake-up. When the idle wait runs out, the
            // loop goes on whatever the queue's size.
            handle.wake.wait_for(lock, settings.idle_wait, [&] {
                return handle.analytics.queue().size() >= va::Analytics::kBatchSize || !running();
            });
        }
        if (!running()) return;
        while (auto batch = analytics_take_batch(handle)) {
            // Built once, so each retry sends the same bytes.
            const std::string body = batch_body(settings.api_key, *batch);
            for (int attempt = 0; attempt < 3; ++attempt) {
                // Checked before every attempt, since the client can change during a post or a
                // sleep; a batch that no longer counts is dropped without using up its attempts.
                if (!analytics_batch_sendable(handle, *batch)) break;
                auto status = post(settings.url, body);
                // No status (a transport failure) and a status outside 200 to 299, redirects
                // included, are handled alike: both count as a failure.
                if (status && *status >= 200 && *status <= 299) {
                    failures = 0;
                    break;
                }
                ++failures;
                // The delay also follows the third failure, which spaces out the next batch; the
                // failed one is not tried again.
                sleep(std::chrono::seconds(va::retry_delay_seconds(failures)));
            }
        }
    }
}

// The returned function makes a new curl handle for each call and frees it before returning, so
// calls share no connection state. It keeps its own copy of the bundle path.
Post http_post(std::string ca_bundle) {
    return Post(
        [ca_bundle = std::move(ca_bundle)](const std::string& url, const std::string& body) -> std::optional<long> {
            const http::CurlLibrary* library = http::curl_library();
            if (library == nullptr) return std::nullopt;
            CURL* curl = library->easy_init();
            if (curl == nullptr) return std::nullopt;
            curl_slist* headers = library->slist_append(nullptr, "Content-Type: application/json");
            library->easy_setopt(curl, CURLOPT_URL, url.c_str());
            library->easy_setopt(curl, CURLOPT_POST, 1L);
            // libcurl does not copy these bytes, so `body` has to stay alive until the transfer
            // ends. The size is given next, so libcurl need not look for a terminating zero.
            library->easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            library->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            library->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            library->easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10'000L);
            library->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
            // Keeps libcurl from using signals for its timeouts, which does not work well in a
            // program with several threads.
            library->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            library->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            // The answer's body is not read.
            library->easy_setopt(
                curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
            if (!ca_bundle.empty()) library->easy_setopt(curl, CURLOPT_CAINFO, ca_bundle.c_str());
            std::optional<long> status;
            // An HTTP error such as 500 is still CURLE_OK here, so its code is returned; `status`
            // stays empty when the transfer itself fails or times out.
            if (library->easy_perform(curl) == CURLE_OK) {
                long code = 0;
                library->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
                status = code;
            }
            // libcurl reads the header list during the transfer without copying it, so it is freed
            // after the perform call.
            library->slist_free_all(headers);
            library->easy_cleanup(curl);
            return status;
        });
}

}  // namespace vantor::ui::analytics
