/*
 * Sends the catalogue's GET requests and turns the answers into size-checked bodies and store
 * pages. `create` settles the base addresses and attaches the HTTP client that the reads need. A
 * page read then runs from `catalog` through `catalog_url` for the address and `fetch_resource`
 * for the accepted types and token to `fetch`, which sends the request and checks the answer
 * before `read_store_page` converts the body. `read_ahead_home` sends some of these requests
 * early, built by the same helpers. A 400 keeps an error of its own through this path, because
 * `catalog` treats it differently for one shelf.
 */
#include "catalog/catalog.h"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "catalog/checks.h"
#include "catalog/game_model.h"
#include "environment/build.h"
#include "environment/endpoints.h"
#include "environment/environment.h"
#include "http/http_client.h"
#include "json/value.h"

namespace vantor::catalog {

namespace asio = boost::asio;
using platform::ErrorKind;
using platform::IoError;

namespace {

// The catalogue has no staging variant: these are production's.
constexpr std::string_view kCdnBase = "https://cdn.vantor.games/";
constexpr std::string_view kCreatorMediaBase = "https://vantor-creator-media.s3.amazonaws.com/";

// Both limits are handed to the client in `make_client`, so they hold for each request sent
// through it.
constexpr std::chrono::seconds kConnectLimit{4};
constexpr std::chrono::seconds kRequestLimit{10};

// One GET of the catalogue, the same whether it is read now or ahead.
std::optional<http::Request> get_request(std::string_view url, std::optional<std::string_view> accept,
                                         const json::SecretText* token) {
    http::RequestBuilder builder("GET", std::string(url));
    builder.header("Accept", accept.value_or("*/*"));
    if (token) {
        json::SecretText bearer;
        // The 7 is the length of "Bearer ", so the size asked for covers the whole header value.
        // The joined text is built inside a `SecretText` rather than in a plain string.
        std::string& value = bearer.buffer_for_writing(7 + token->size());
        value.append("Bearer ").append(token->view());
        builder.header("Authorization", bearer.view());
    }
    return builder.build();
}

IoError client_unavailable() { return IoError::custom(ErrorKind::Other, "public catalog client unavailable"); }

// The media type before the first ';', without the white space around it;
// empty when absent or holding a byte outside visible ASCII and tab.
std::string_view media_type(const http::HeaderList& headers) {
    auto value = http::first_header(headers, "content-type");
    if (!value) return {};
    // Bytes from 0x80 up fail this test whether `char` is signed or not: they are either negative
    // or above 0x7E.
    if (!std::ranges::all_of(*value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); })) return {};
    // Without a ';' `find` gives npos and the whole value is kept. "application/json;
    // charset=utf-8" becomes "application/json".
    std::string_view type = value->substr(0, value->find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return type;
}

#if defined(VANTOR_PLATFORM_OVERRIDE)
// One more origin of the stand-in's endpoints file (test builds only).
std::optional<std::string> override_origin(std::string_view key) {
    const char* path = std::getenv("VANTOR_PLATFORM_ENDPOINTS");
    // An unset variable and an empty one are treated alike: there is no override.
    if (!path || !*path) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened leaves the text empty, which is not a JSON document, so the
    // result is none rather than an error.
    text << in.rdbuf();
    auto value = json::parse_tree(text.str());
    if (!value || value->kind() != json::Kind::object) return std::nullopt;
    const json::Value* member = value->find(key);
    if (!member || member->kind() != json::Kind::string) return std::nullopt;
    return member->as_string();
}
#endif

}  // namespace

std::shared_ptr<http::Client> PublicCatalog::make_client(std::string ca_bundle) {
    http::ClientSettings settings;
    settings.user_agent = fmt::format("VantorDesktop/{}", environment::kReleaseVersion);
    settings.connect_timeout = kConnectLimit;
    settings.request_timeout = kRequestLimit;
    settings.ca_bundle = std::move(ca_bundle);
    return http::Client::create(std::move(settings));
}

platform::IoResult<PublicCatalog> PublicCatalog::create() {
    // The slash makes each origin a base whose path is "/", which `api_segments_url` can append to
    // directly.
    std::string api = std::string(environment::api_origin(environment::Environment::production)) + "/";
    std::string cdn(kCdnBase);
    std::string creator(kCreatorMediaBase);
    std::string ca_bundle;
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (auto endpoints = environment::override_endpoints()) {
        api = endpoints->api_origin + "/";
        ca_bundle = endpoints->ca_bundle;
        // Each of these two origins is optional by itself: one that the endpoints file does not
        // name keeps its production address.
        if (auto origin = override_origin("cdn_origin")) cdn = *origin + "/";
        if (auto origin = override_origin("creator_media_origin")) creator = *origin + "/";
    }
#endif
    // The addresses are parsed with a null client first, so a bad address is reported before any
    // client is made.
    auto catalog = for_bases(api, cdn, creator, nullptr);
    if (!catalog) return catalog;
    catalog->client_ = make_client(std::move(ca_bundle));
    if (!catalog->client_) return std::unexpected(client_unavailable());
    return catalog;
}

asio::awaitable<Read<Fetched>> PublicCatalog::fetch(std::string_view url, std::span<const std::string_view> accepted,
                                                    std::optional<std::string_view> accept,
                                                    const json::SecretText* token, std::size_t limit) const {
    // Checked before the request is built, so a token meant for the API is never attached to an
    // address on another origin. An address that does not parse is refused here too. Without a
    // token any origin may be read.
    if (token) {
        auto target = text::parse_url(url);
        if (!target || !target->same_origin(api_base_)) co_return std::unexpected(invalid_response());
    }
    // A default-made catalogue, or one from `for_bases` with a null client, ends here.
    if (!client_) co_return std::unexpected(unavailable());
    auto request = get_request(url, accept, token);
    if (!request) co_return std::unexpected(invalid_response());

    auto answer = co_await client_->send(*request);
    // No answer at all is "unavailable"; an answer that arrives but breaks a rule below is
    // "invalid response", apart from a 400.
    if (!answer) co_return std::unexpected(unavailable());
    const std::uint16_t status = answer->status();
    // Must come before the general status test, which would otherwise turn a 400 into the invalid
    // answer and hide it from `is_refused_request`.
    if (status == 400) co_return std::unexpected(refused_request());
    if (status < 200 || status > 299) co_return std::unexpected(invalid_response());
    bool malformed = false;
    auto declared = http::declared_length(answer->headers(), malformed);
    // A declared length above the limit is refused before any of the body is read. An absent
    // length is allowed, since the loop below counts the bytes itself.
    if (malformed || (declared && *declared > limit)) co_return std::unexpected(invalid_response());
    const std::string_view type = media_type(answer->headers());
    // The comparison is exact, letter case included. An absent or malformed type is the empty
    // string, which neither list in `fetch_resource` holds.
    if (std::ranges::find(accepted, type) == accepted.end()) co_return std::unexpected(invalid_response());

    Fetched fetched{std::string(type), {}};
    // With no declared length nothing is reserved and the body grows as chunks arrive.
    fetched.body.reserve(std::min<std::size_t>(declared.value_or(0), limit));
    while (true) {
        auto chunk = co_await answer->next_chunk();
        if (!chunk) co_return std::unexpected(invalid_response());
        // An empty optional marks the end of the body; a failed chunk was handled just above, so a
        // partly read body is never returned.
        if (!*chunk) break;
        // The body never exceeds the limit, so the subtraction cannot wrap, and no sum can
        // overflow. With a limit of 1,048,576 and 1,000,000 bytes held, a chunk of 48,576 still
        // fits and one of 48,577 is refused.
        if ((*chunk)->size() > limit - fetched.body.size()) co_return std::unexpected(invalid_response());
        fetched.body.append(reinterpret_cast<const char*>((*chunk)->data()), (*chunk)->size());
    }
    co_return std::move(fetched);
}

asio::awaitable<Read<Fetched>> PublicCatalog::fetch_resource(std::string_view url, std::size_t limit,
                                                             bool image) const {
    static constexpr std::string_view kImages[] = {"image/jpeg", "image/png", "image/webp"};
    static constexpr std::string_view kJson[] = {"application/json"};
    // The null token keeps pictures free of the player's token even when this client carries one.
    if (image) co_return co_await fetch(url, kImages, std::nullopt, nullptr, limit);
    co_return co_await fetch(url, kJson, std::nullopt, access_token_.get(), limit);
}

std::optional<std::string> PublicCatalog::catalog_url(std::optional<std::string> cursor,
                                                      std::optional<Shelf> shelf) const {
    std::vector<std::pair<std::string, std::string>> query{{"limit", "50"}, {"includeImageVariants", "true"}};
    // An empty cursor means the first page, the same as no cursor.
    if (cursor && !cursor->empty()) query.emplace_back("cursor", std::move(*cursor));
    if (shelf == Shelf::in_development) query.emplace_back("shelf", "in_development");
    // The platform value of the target this client is built for.
    if (shelf == Shelf::discounted) query.insert(query.end(), {{"platform", "windows"}, {"price", "discounted"}});
    // An absent shelf equals none of the values tested here, so it leaves the query unnarrowed.
    // For this shelf the query is
    // "limit=50&includeImageVariants=true&platform=windows&priceBelow=1000".
    if (shelf == Shelf::under_ten) query.insert(query.end(), {{"platform", "windows"}, {"priceBelow", "1000"}});
    return api_path_url("/v1/store/games", query);
}

// Starts the requests and returns without waiting for them. Call it on the copy that will later do
// the reads: the token is part of each request.
void PublicCatalog::read_ahead_home(const asio::any_io_executor& executor, std::chrono::milliseconds keep) const {
    if (!client_) return;
    for (auto shelf : {std::optional<Shelf>(), std::optional(Shelf::discounted), std::optional(Shelf::under_ten)}) {
        auto url = catalog_url(std::nullopt, shelf);
        // Address, Accept and token are those that `catalog` ends up using for a first page, so
        // both build the same request.
        auto request = url ? get_request(*url, std::nullopt, access_token_.get()) : std::nullopt;
        if (!request) continue;
        // The coroutine outlives this call and the loop's variables. The lambda therefore captures
        // nothing and takes its values as parameters, which are kept in the coroutine's frame; the
        // shared pointer keeps the client alive even if this catalogue is gone.
        asio::co_spawn(
            executor,
            [](std::shared_ptr<http::Client> client, http::Request asked,
               std::chrono::milliseconds held) -> asio::awaitable<void> {
                co_await client->read_ahead(std::move(asked), kJsonBodyLimit, held);
            }(client_, std::move(*request), keep),
            asio::detached);
    }
}

asio::awaitable<Read<Page>> PublicCatalog::catalog(std::optional<std::string> cursor,
                                                   std::optional<Shelf> shelf) const {
    // Refused before any request is sent; exactly 2048 bytes still passes.
    if (cursor && cursor->size() > kMaxCursorBytes) co_return std::unexpected(invalid_response());
    auto url = catalog_url(std::move(cursor), shelf);
    if (!url) co_return std::unexpected(invalid_response());

    auto fetched = co_await fetch_resource(*url, kJsonBodyLimit, false);
    const bool in_development = shelf == Shelf::in_development;
    if (!fetched) {
        // A service that does not know the shelf yet shows it empty.
        if (in_development && is_refused_request(fetched.error())) co_return Page{};
        co_return std::unexpected(fetched.error());
    }
    auto page = read_store_page(*this, fetched->body);
    if (!page) co_return std::unexpected(page.error());
    // One game that is not in development shows that the answer was not narrowed to the shelf. The
    // whole page is then dropped, rather than showing ordinary store games there.
    if (in_development && std::ranges::any_of(page->items, [](const Game& g) { return !g.in_development; }))
        co_return Page{};
    co_return std::move(*page);
}

}  // namespace vantor::catalog
