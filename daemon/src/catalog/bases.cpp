// The catalogue client's values and addresses: what the pure conversions
// and the fuzzers need without the HTTP client.

#include "catalog/catalog.h"
#include "catalog/checks.h"

namespace vantor::catalog {

using platform::ErrorKind;
using platform::IoError;

namespace {

// The list decides the whole query: an empty one removes a query the address already had, a filled
// one replaces it. Any fragment is dropped, so two calls with the same path and pairs give the
// same text.
std::string with_query(text::Url url, const std::vector<std::pair<std::string, std::string>>& query) {
    if (query.empty())
        url.query.reset();
    else
        url.query = text::serialize_urlencoded(query);
    url.fragment.reset();
    return url.href();
}

}  // namespace

IoError refused_request() { return IoError::custom(ErrorKind::Unsupported, "public catalog refused the request"); }
IoError unavailable() { return IoError::custom(ErrorKind::Other, "public catalog unavailable"); }
// Compares both kind and message, so another unsupported error is not taken for the service's 400.
// The text must stay equal to the one in `refused_request`.
bool is_refused_request(const IoError& error) {
    return error.kind() == ErrorKind::Unsupported && error.message() == "public catalog refused the request";
}

// One address that does not parse fails the whole call, so a catalogue made here has all three
// bases. The client is stored as given, null included; `create` relies on this and sets its own
// afterwards.
platform::IoResult<PublicCatalog> PublicCatalog::for_bases(std::string_view api, std::string_view cdn,
                                                           std::string_view creator_media,
                                                           std::shared_ptr<http::Client> client) {
    auto api_url = text::parse_url(api);
    auto cdn_url = text::parse_url(cdn);
    auto creator_url = text::parse_url(creator_media);
    if (!api_url || !cdn_url || !creator_url) return std::unexpected(invalid_response());
    PublicCatalog catalog;
    catalog.api_base_ = std::move(*api_url);
    catalog.cdn_base_ = std::move(*cdn_url);
    catalog.creator_media_base_ = std::move(*creator_url);
    catalog.client_ = std::move(client);
    return catalog;
}

// The copy shares the HTTP client with this object through the shared pointer. The token sits
// behind a pointer to const, so further copies share one stored secret.
PublicCatalog PublicCatalog::with_access_token(std::string_view token) const {
    PublicCatalog copy = *this;
    copy.access_token_ = std::make_shared<const json::SecretText>(token);
    return copy;
}

std::optional<std::string> PublicCatalog::api_path_url(
    std::string_view path, const std::vector<std::pair<std::string, std::string>>& query) const {
    // Resolved against the API base: "/v1/store/games" keeps the base's scheme and host and
    // replaces its path.
    auto url = text::parse_url(path, &api_base_);
    if (!url) return std::nullopt;
    return with_query(std::move(*url), query);
}

std::optional<std::string> PublicCatalog::api_segments_url(
    std::initializer_list<std::string_view> segments,
    const std::vector<std::pair<std::string, std::string>>& query) const {
    // An opaque path has no segments, so there is nothing to append to.
    if (api_base_.opaque_path) return std::nullopt;
    text::Url url = api_base_;
    // The base's path ends with "/" (its empty last segment takes the first).
    if (url.path.empty() || url.path.back() != '/') url.path += '/';
    bool first = true;
    for (std::string_view segment : segments) {
        if (!first) url.path += '/';
        // Each segment is encoded by itself, before the joining slashes are added around it. On a
        // base path of "/", the segments "v1" and "games" give "/v1/games": the first takes no
        // slash of its own because the base already ends with one.
        url.path += text::percent_encode_component(segment);
        first = false;
    }
    // Encoded whole: the parser must read back what was built.
    auto reparsed = text::parse_url(with_query(std::move(url), query));
    if (!reparsed) return std::nullopt;
    return reparsed->href();
}

}  // namespace vantor::catalog
