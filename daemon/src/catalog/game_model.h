#pragma once

// The store's game record turned into the desktop `Game`: the members a game
// cannot be shown without are checked, every optional member that breaks its
// rule is dropped, and every image URL becomes an image reference (the path
// of a variant of this game's own images on the catalogue's origins). Also
// the small readers that belong to a store game. Pure: they read only the
// catalogue's base addresses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/records.h"
#include "catalog/web_records.h"
#include "json/value.h"

namespace vantor::catalog {

// Pages of games hold at most this many.
inline constexpr std::size_t kMaxPageGames = 50;

// The game, and the raw record with what did not go into it (`gameId`,
// `media`, `credits`, `mediaSlots`, `communityRating` and the flags intact).
struct ConvertedGame {
    Game game;
    store::StoreGame rest;
};
Read<ConvertedGame> game_from_raw(const PublicCatalog& catalog, store::StoreGame raw);
// From a JSON value; nothing when reading or converting fails.
std::optional<Game> read_store_game(const PublicCatalog& catalog, json::Value value);
std::optional<Game> read_store_game_value(const PublicCatalog& catalog, json::Value value);
// A whole body: at most 50 games, a cursor of at most 2048 bytes (an empty
// one becomes none), every game converted.
Read<Page> read_store_page(const PublicCatalog& catalog, std::string_view body);

// The URL's path, and the path to fetch (the public form of a "/v1/me/"
// path), when the URL is absolute, carries no user, password, query or
// fragment, and lives on the API origin ("/v1/me/" paths) or the API or CDN
// origin (all others).
struct ScreenedImage {
    std::string path;
    std::string fetch_path;
};
std::optional<ScreenedImage> screen_image_url(const PublicCatalog& catalog, std::string_view url);
// The reference of a variant of one of this game's images of that size.
std::optional<std::string> game_image_ref(const PublicCatalog& catalog, std::string_view url, std::string_view game_id,
                                          std::uint32_t size);

struct ArtContext {
    const PublicCatalog& catalog;
    std::string_view game_id;
    const std::vector<store::Media>& media;
};
std::optional<Art> resolve_art_slot(const ArtContext& ctx, const std::optional<store::RawArt>& slot,
                                    std::initializer_list<std::uint32_t> sizes);

std::optional<Rating> read_rating(const json::Value& value);

struct NamedPerson {
    std::string name;
    std::optional<std::string> handle;
    bool operator==(const NamedPerson&) const = default;
};
std::optional<NamedPerson> read_named_person(const json::Value& value);

// At most four, from the trailer slots or, when there are none, from the
// game's videos.
std::vector<Trailer> trailers_from_slots(const PublicCatalog& catalog, std::string_view game_id,
                                         const std::vector<store::Media>& media, std::vector<store::TrailerSlot> slots);

// The items of a finished fetch of the listing page, or none (the error and
// a body that does not read are dropped).
std::optional<std::vector<StoreListing>> read_listing_page(const Read<Fetched>& fetched);

}  // namespace vantor::catalog
