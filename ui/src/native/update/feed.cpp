/*
 * Checks for program updates and supplies the Feed through which check_update fetches the
 * manifest, downloads packages and reports to the page. A background thread and the main window's
 * focus both go through attempt, where check_if_due decides whether a check runs; check_now calls
 * check_update directly and returns its error. program_feed adds the key, page events and
 * analytics to http_feed, whose two transfers share get and its write callback on_data. The checks
 * block on the network, so they must stay off the main thread.
 */
#include "native/update/feed.h"

#include <chrono>
#include <thread>

#include "diagnostics/log.h"
#include "environment/endpoints.h"
#include "environment/environment.h"
#include "framework/application.h"
#include "http/curl_library.h"
#include "native/analytics/analytics.h"
#include "native/app_context.h"
#include "native/runtime/runtime.h"
#include "native/update/install.h"

namespace vantor::ui::update {

// The program's feed: the production key, events to the main page.
Feed program_feed(framework::Application& app, const std::string& origin, const std::string& ca);

namespace {

constexpr std::string_view kFeedHost = VANTOR_UPDATE_FEED_HOST;

// The state of one get call, reached by on_data through curl's user pointer. The manifest sets
// body and a download sets chunk; both point at the caller's objects, which outlive the call
// because get returns only when the transfer is over. A status of 0 means that none has been read
// yet.
struct Transfer {
    const Feed::Chunk* chunk = nullptr;
    std::string* body = nullptr;
    const http::CurlLibrary* library = nullptr;
    CURL* curl = nullptr;
    long status = 0;
};

// Called by libcurl for each block of the body. Returning anything but the block's size makes
// libcurl stop the transfer, so the 0 for a status outside 200 to 299 keeps an error page out of
// the manifest or package.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.status == 0) transfer.library->easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    if (transfer.status < 200 || transfer.status > 299) return 0;
    const std::size_t n = size * count;
    if (transfer.body != nullptr) transfer.body->append(data, n);
    if (transfer.chunk != nullptr) {
        // libcurl leaves -1 here when the server names no length, and the chunk's receiver then
        // gets nullopt for the total.
        curl_off_t length = -1;
        transfer.library->easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        (*transfer.chunk)(
            {reinterpret_cast<const std::uint8_t*>(data), n},
            length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
    }
    return n;
}

// One GET over https, no redirects; the body through `transfer`.
std::expected<void, std::string> get(const std::string& url, const std::string& ca_bundle, std::string_view accept,
                                     Transfer& transfer) {
    // Loaded by the first check, not at the program's start.
    const http::CurlLibrary* library = http::curl_library();
    CURL* curl = library ? library->easy_init() : nullptr;
    if (curl == nullptr) return std::unexpected("the HTTP client could not be set up");
    transfer.library = library;
    transfer.curl = curl;
    const std::string accept_header = "Accept: " + std::string(accept);
    // libcurl does not copy this list, so it is freed only after easy_perform has returned.
    curl_slist* headers = library->slist_append(nullptr, accept_header.c_str());
    library->easy_setopt(curl, CURLOPT_URL, url.c_str());
    library->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    library->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    library->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals, which do not suit a program with several threads.
    library->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    library->easy_setopt(curl, CURLOPT_USERAGENT, "vantor-desktop-ui-updater");
    library->easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    library->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (!ca_bundle.empty()) library->easy_setopt(curl, CURLOPT_CAINFO, ca_bundle.c_str());
    auto code = library->easy_perform(curl);
    // A response without a body never reaches on_data, so its status is read here. It stays 0 when
    // no response came at all, as when the connection is refused.
    if (transfer.status == 0) library->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    library->slist_free_all(headers);
    library->easy_cleanup(curl);
    // Tested before curl's own code: on a 404 with a body, on_data stops the transfer and
    // easy_perform returns a write error, but the caller should hear of status 404. With no
    // status, curl's text is the message.
    if (transfer.status != 0 && (transfer.status < 200 || transfer.status > 299))
        return std::unexpected("Download request failed with status: " + std::to_string(transfer.status));
    if (code != CURLE_OK) return std::unexpected(std::string(library->easy_strerror(code)));
    return {};
}

// One background check, run only if check_if_due calls the function it is given; forced is passed
// on to that decision. Without the update state or an origin it does nothing. The result is
// dropped, unlike in check_now, which logs a failure.
void attempt(framework::Application& app, bool forced) {
    auto* updates = app.state<Updates>();
    auto origin = feed_origin();
    if (updates == nullptr || !origin) return;
    auto feed = program_feed(app, *origin, ca_bundle().value_or(""));
    (void)updates->check_if_due(std::chrono::system_clock::now(), forced,
                                [&] { return check_update(*updates, kVersion, feed); });
}

}  // namespace

// In a build with VANTOR_PLATFORM_OVERRIDE, no endpoints file means no origin, and then no check
// is made; other builds use the compiled-in host.
std::optional<std::string> feed_origin() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    auto endpoints = environment::override_endpoints();
    if (!endpoints) return std::nullopt;
    return endpoints->update_feed_origin;
#else
    return "https://" + std::string(kFeedHost);
#endif
}

std::optional<std::string> ca_bundle() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (auto endpoints = environment::override_endpoints()) return endpoints->ca_bundle;
#endif
    return std::string();
}

Feed http_feed(const std::string& origin, const std::string& ca) {
    Feed feed;
    // The address and ca are copied into the functions, as the Feed outlives this call's
    // parameters.
    feed.fetch_manifest = [url = origin + std::string(kFeedPath), ca]() -> std::expected<std::string, std::string> {
        std::string body;
        Transfer transfer;
        transfer.body = &body;
        if (auto got = get(url, ca, "application/json", transfer); !got) return std::unexpected(got.error());
        return body;
    };
    feed.download = [ca](const std::string& url, const Feed::Chunk& chunk) {
        Transfer transfer;
        transfer.chunk = &chunk;
        return get(url, ca, "application/octet-stream", transfer);
    };
    return feed;
}

Feed program_feed(framework::Application& app, const std::string& origin, const std::string& ca) {
    auto feed = http_feed(origin, ca);
    std::string key_text(environment::updater_public_key(environment::Environment::production));
#if defined(VANTOR_PLATFORM_OVERRIDE)
    // The stand-in signs its packages with a key made at test time.
    if (auto endpoints = environment::override_endpoints(); endpoints && endpoints->updater_public_key)
        key_text = *endpoints->updater_public_key;
#endif
    if (auto key = parse_public_key(key_text)) feed.key = *key;
    // The feed holds app by reference, so it must not outlive the application.
    feed.emit = [&app](const json::Value& payload) { app.emit_to("main", "desktop-update", payload); };
    feed.note_update_ready = [&app] {
        if (auto* handle = app.state<analytics::AnalyticsHandle>()) analytics::analytics_note_update_ready(*handle);
    };
    return feed;
}

// A program that cannot replace itself checks for nothing it could not
// install.
std::optional<std::string_view> self_update_unavailable_here() {
    // With an error_code, read_symlink gives an empty path on failure instead of throwing.
    std::error_code error;
    return self_update_unavailable(std::filesystem::read_symlink("/proc/self/exe", error));
}

void start_update_checks(framework::Application& app) {
    if (!should_check(kVersion)) return;
    if (auto why = self_update_unavailable_here()) {
        diagnostics::info("vantor_desktop_ui::native::update", "update_unavailable",
                          {diagnostics::field("reason", *why)});
        return;
    }
    // A thread of its own, since the loop never ends and would hold a pool worker for good. The
    // first attempt comes at once, and the 60 seconds count from the end of each: after one that
    // took 5 seconds, the next starts 65 seconds after it began. Being detached, it relies on run
    // ending the process with _Exit while app still exists.
    std::thread([&app] {
        while (true) {
            attempt(app, false);
            std::this_thread::sleep_for(std::chrono::seconds(60));
        }
    }).detach();
}

std::expected<void, std::string> check_now(framework::Application& app) {
    // The system's package manager updates a system install, not the program.
    if (auto why = self_update_unavailable_here()) return std::unexpected(std::string(*why));
    auto* updates = app.state<Updates>();
    auto origin = feed_origin();
    std::expected<void, std::string> checked;
    // Each missing piece gets its own message, as the caller receives the text; only with both
    // present is a check made.
    if (updates == nullptr)
        checked = std::unexpected("the update state is not registered");
    else if (!origin)
        checked = std::unexpected("this build names no update feed");
    else
        checked = check_update(*updates, kVersion, program_feed(app, *origin, ca_bundle().value_or("")));
    if (!checked)
        diagnostics::warn("vantor_desktop_ui::native::update", "update_check_failed",
                          {diagnostics::field("error", std::string_view(checked.error()))});
    return checked;
}

void check_on_focus(framework::Application& app) {
    if (!should_check(kVersion) || self_update_unavailable_here()) return;
    // The focus event arrives in the window-event handler, so the transfer is moved to the pool to
    // keep the window responsive.
    runtime::spawn_blocking([&app] { attempt(app, true); });
}

}  // namespace vantor::ui::update
