#include "provider/release.h"

#include "auth/sign_in_config.h"
#include "provider/field_checks.h"
#include "provider/provider.h"
#include "runtime/either.h"
#include "text/identifiers.h"
#include "text/url.h"

namespace vantor::provider {

namespace asio = boost::asio;
using library::Problem;

std::pair<std::string_view, std::string_view> platform_query(library::Platform platform) {
    switch (platform) {
    case library::Platform::macos_arm64: return {"macos", "arm64"};
    case library::Platform::macos_amd64: return {"macos", "amd64"};
    case library::Platform::windows_amd64: break;
    }
    return {"windows", "amd64"};
}

Problem release_problem(std::uint16_t status, std::string_view body, library::Platform platform) {
    const auto code = provider::error_text(body, "code");
    if (code == "app_update_required") return Problem::app_update_required;
    switch (status) {
    case 400: return Problem::invalid_release;
    case 401: return Problem::sign_in_required;
    case 403: return code == "not_entitled" ? Problem::not_owned : Problem::account_restricted;
    case 404:
        if (code == "platform_unavailable") return Problem::platform_unavailable;
        if (code == "architecture_unavailable")
            return platform == library::Platform::macos_amd64 ? Problem::intel_mac_unavailable
                                                              : Problem::architecture_unavailable;
        return Problem::release_unavailable;
    case 409:
        return code == "desktop_access_review_pending" ? Problem::desktop_access_review_pending
                                                       : Problem::release_changed;
    default: return Problem::delivery_unavailable;
    }
}

namespace {

asio::awaitable<ReleaseAnswer> ask_release(const auth::SignInConfig& config, std::string_view game_id,
                                           std::string_view access_token, library::Platform platform,
                                           std::optional<std::string_view> release_id) {
    auto url = text::parse_url(config.api_origin);
    if (!url || url->opaque_path) co_return Problem::invalid_release;
    url->path = "/v1/store/games/" + std::string(game_id) + "/release";
    const auto [os, architecture] = platform_query(platform);
    std::vector<std::pair<std::string, std::string>> query{
        {"platform", std::string(os)}, {"architecture", std::string(architecture)}, {"includeArtifact", "true"}};
    if (release_id) query.emplace_back("releaseId", std::string(*release_id));
    url->query = text::serialize_urlencoded(query);
    url->fragment.reset();

    std::string bearer = "Bearer ";
    bearer.append(access_token);
    auto request = http::RequestBuilder("GET", url->href())
                       .header("Authorization", bearer)
                       .header("Accept", "application/json")
                       .header("Cache-Control", "no-store")
                       .build();
    std::fill(bearer.begin(), bearer.end(), '\0');
    if (!request || !config.client) co_return Problem::invalid_release;

    auto answer = co_await send_json(*request, *config.client);
    if (!answer) co_return Problem::delivery_unavailable;
    const std::string_view body(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    if (answer->status != 200) co_return release_problem(answer->status, body, platform);
    auto offer = library::read_offer(body);
    if (!offer) co_return offer.error();
    co_return std::move(*offer);
}

// Held apart from the variant: racing a variant would flatten its
// alternatives into the race's own.
struct Asked {
    ReleaseAnswer answer;
};

asio::awaitable<Asked> ask(const auth::SignInConfig& config, std::string_view game_id, std::string_view access_token,
                           library::Platform platform, std::optional<std::string_view> release_id) {
    // Awaited apart: g++ 12 destroys a co_await result inside a braced
    // initializer twice.
    auto answer = co_await ask_release(config, game_id, access_token, platform, release_id);
    co_return Asked{std::move(answer)};
}

}  // namespace

asio::awaitable<ReleaseAnswer> check_desktop_release(const auth::SignInConfig& config, std::string_view game_id,
                                                     std::string_view access_token, library::Platform platform,
                                                     std::optional<std::string_view> release_id, auth::Clock& clock,
                                                     auth::Instant deadline) {
    // The id goes into the path as it is: only a simple id may.
    if (!text::is_simple_id(game_id)) co_return Problem::invalid_release;
    if (clock.now() >= deadline) co_return ReleaseTimedOut{};
    auto outcome = co_await runtime::either(ask(config, game_id, access_token, platform, release_id),
                                            auth::sleep_until_deadline(clock, deadline));
    if (outcome.index() == 1) co_return ReleaseTimedOut{};
    co_return std::get<0>(std::move(outcome)).answer;
}

}  // namespace vantor::provider
