#pragma once

// The public catalogue client: the API, CDN and creator-media base
// addresses, one shared HTTPS client and, in a copy made for a signed-in
// read, the player's access token. Every catalogue read goes through
// `fetch`. The client is never changed after it is made.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/records.h"
#include "ideas/records.h"
#include "json/secret_text.h"
#include "platform/io_error.h"
#include "text/url.h"

namespace vantor::http {
class Client;
}

namespace vantor::catalog {

struct RawUpdate;
struct RawNote;

// Body limit of every JSON read of the catalogue.
inline constexpr std::size_t kJsonBodyLimit = 1'048'576;
// Longest cursor taken from the client or the service.
inline constexpr std::size_t kMaxCursorBytes = 2048;

// A successful fetch: the matched media type and the whole body.
struct Fetched {
    std::string content_type;
    std::string body;
};

template <typename T>
using Read = std::expected<T, platform::IoError>;

// Kind unsupported, "public catalog refused the request": the service said 400.
platform::IoError refused_request();
// Kind other, "public catalog unavailable": no answer arrived.
platform::IoError unavailable();
bool is_refused_request(const platform::IoError& error);

class PublicCatalog {
public:
    // No addresses and no client: every read fails. Replaced at start-up.
    PublicCatalog() = default;
    // The production addresses (in test builds, the stand-in's when its
    // endpoints file is named) and a client with the catalogue's settings.
    static platform::IoResult<PublicCatalog> create();
    // The given base addresses; `client` may be null for the pure
    // conversions, which read only the bases.
    static platform::IoResult<PublicCatalog> for_bases(std::string_view api, std::string_view cdn,
                                                       std::string_view creator_media,
                                                       std::shared_ptr<http::Client> client);
    // The HTTP client with the catalogue's fixed settings (CA bundle for
    // test builds only; empty for the system's store).
    static std::shared_ptr<http::Client> make_client(std::string ca_bundle);

    // A copy that carries the token; this client is unchanged.
    PublicCatalog with_access_token(std::string_view token) const;

    const text::Url& api_base() const { return api_base_; }
    const text::Url& cdn_base() const { return cdn_base_; }
    const text::Url& creator_media_base() const { return creator_media_base_; }
    bool has_access_token() const { return access_token_ != nullptr; }

    // One GET. A token only ever goes to the API origin; status, declared
    // length, media type and body size are checked.
    boost::asio::awaitable<Read<Fetched>> fetch(std::string_view url, std::span<const std::string_view> accepted,
                                                std::optional<std::string_view> accept, const json::SecretText* token,
                                                std::size_t limit) const;
    // JSON with this client's token, or an image (JPEG, PNG, WebP) never
    // with a token.
    boost::asio::awaitable<Read<Fetched>> fetch_resource(std::string_view url, std::size_t limit, bool image) const;

    // The address of `path` on the API (its own path replaced), or of the
    // API base with `segments` appended one by one; then the pairs,
    // form-encoded in order.
    std::optional<std::string> api_path_url(std::string_view path,
                                            const std::vector<std::pair<std::string, std::string>>& query) const;
    std::optional<std::string> api_segments_url(std::initializer_list<std::string_view> segments,
                                                const std::vector<std::pair<std::string, std::string>>& query) const;

    // ---- Reads ----

    // One page of the store's games, narrowed to a shelf when one is given.
    boost::asio::awaitable<Read<Page>> catalog(std::optional<std::string> cursor, std::optional<Shelf> shelf) const;
    // Sends the store home's first reads now (the catalogue's first page and
    // the two price shelves), each kept `keep` for its `catalog` call.
    void read_ahead_home(const boost::asio::any_io_executor& executor, std::chrono::milliseconds keep) const;
    // A game's page: its store record and five further parts.
    boost::asio::awaitable<Read<Detail>> game_detail(std::string_view game) const;
    boost::asio::awaitable<Read<std::uint64_t>> game_likes(std::string_view game_id) const;
    boost::asio::awaitable<Read<std::optional<Plays>>> play_total(std::string_view game_id) const;
    // Whether the game plays on the web, and the developer's other games.
    boost::asio::awaitable<Read<std::pair<bool, std::optional<MoreFrom>>>> game_listing(std::string_view game_id) const;

    // A page of a game's comments, or of one comment's replies (10 at most).
    boost::asio::awaitable<Read<Comments>> game_comments(std::string_view game_id, const CommentsQuery& query) const;
    // The `game_comments` command: its arguments checked before any request.
    boost::asio::awaitable<Read<Comments>> game_comments_page(std::string_view game, const CommentsQuery& query) const;
    // A page of a game's updates, the first `limit` of them each completed
    // with its full release note; the notes are asked for all at once.
    boost::asio::awaitable<Read<UpdateHistory>> game_updates(std::string_view game_id,
                                                             std::optional<std::string> cursor,
                                                             std::size_t limit) const;
    // The `game_updates` command: arguments checked, then 20 updates.
    boost::asio::awaitable<Read<UpdateHistory>> game_update_history(std::string_view game,
                                                                    std::optional<std::string> cursor) const;
    // The full note of an update that has one; none on any failure.
    boost::asio::awaitable<std::optional<RawNote>> release_note(std::string_view game_id,
                                                                const RawUpdate& update) const;
    // A game's store items and bundles, answered in protocol buffers.
    boost::asio::awaitable<Read<ItemPage>> game_store_items(std::string_view game,
                                                            std::optional<std::string> cursor) const;
    // The store's item list across games; bundles always empty.
    boost::asio::awaitable<Read<ItemPage>> store_items(std::optional<std::string> cursor) const;
    // A page of ideas, or one idea with its comments, claims and made games.
    boost::asio::awaitable<Read<ideas::IdeasReply>> ideas(const ideas::IdeasQuery& query) const;
    // A picture by its image reference, as a data URL.
    boost::asio::awaitable<Read<std::string>> artwork(std::string_view path) const;
    // A passport picture by its URL, as a data URL when its SHA-256 is
    // `digest`; the URL and digest are checked before any request.
    boost::asio::awaitable<Read<std::string>> passport_artwork(std::string_view url, std::string_view digest) const;

private:
    std::optional<std::string> catalog_url(std::optional<std::string> cursor, std::optional<Shelf> shelf) const;

    text::Url api_base_;
    text::Url cdn_base_;
    text::Url creator_media_base_;
    std::shared_ptr<http::Client> client_;
    std::shared_ptr<const json::SecretText> access_token_;
};

}  // namespace vantor::catalog
