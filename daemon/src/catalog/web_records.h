#pragma once

// The platform store's web answers as the daemon reads them: a store game
// with its media, price, release, art, credits and trailers; a game's likes,
// play total, listings, updates and comments; the item store's pages. The
// readers check JSON kinds and widths only: the catalogue's own checks come
// after reading.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"
#include "json/codec.h"
#include "json/value.h"

namespace vantor::store {

struct Variant {
    std::uint32_t size = 0;
    std::string url;
    bool operator==(const Variant&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Variant>);

struct Media {
    std::string asset_id;
    std::string kind;  // "IMAGE", "VIDEO", or any other word the store sends
    std::string url;
    std::vector<Variant> variants;
    bool operator==(const Media&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Media>);

struct RawRelease {
    std::optional<std::string> stage;
    bool coming_soon = false;
    std::optional<std::string> date;  // as the store wrote it
    bool operator==(const RawRelease&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawRelease>);

struct RawCredits {
    std::string developer;
    std::optional<std::string> publisher;
    std::optional<std::string> franchise;
    bool operator==(const RawCredits&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawCredits>);

// A focal point as fractions of the picture's size, not range-checked here.
struct RawFocus {
    double x = 0;
    double y = 0;
    bool operator==(const RawFocus&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawFocus>);

// A picture names one of the game's media items by its asset identifier.
struct RawArt {
    std::string asset_id;
    std::optional<RawFocus> focal_point;
    bool operator==(const RawArt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawArt>);

struct RawDesktopArt {
    std::optional<RawArt> key_art;
    std::optional<RawArt> capsule_tall;
    std::optional<RawArt> capsule_wide;
    std::optional<RawArt> icon;
    bool operator==(const RawDesktopArt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawDesktopArt>);

struct StoreArt {
    RawDesktopArt desktop;
    bool operator==(const StoreArt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<StoreArt>);

struct TrailerSlot {
    std::string asset_id;
    std::optional<std::string> poster_asset_id;
    bool operator==(const TrailerSlot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TrailerSlot>);

struct MediaSlots {
    std::vector<TrailerSlot> trailers;
    bool operator==(const MediaSlots&) const = default;
};
const json::RecordSpec& json_record(json::Tag<MediaSlots>);

// One game as the store describes it. In the array form `price`, the
// thirteenth element, is the last that must be there.
struct StoreGame {
    bool spinnable = false;
    std::optional<RawCredits> credits;
    std::optional<MediaSlots> media_slots;
    std::optional<StoreArt> store_art;
    std::string game_id;
    std::string name;
    std::string subtitle;
    std::string description;
    std::vector<std::string> tags;
    std::vector<std::string> supported_platforms;
    std::string access_model;
    std::vector<Media> media;
    std::optional<Price> price;
    std::optional<std::string> slug;
    std::optional<std::string> published_at;
    std::vector<std::string> languages;
    std::optional<std::uint8_t> minimum_age;
    std::optional<RawRelease> release;
    bool in_development = false;
    bool home_eligible = true;                    // the one flag that is true when left out
    std::optional<json::Value> community_rating;  // as sent; its user reads it
    bool operator==(const StoreGame&) const = default;
};
const json::RecordSpec& json_record(json::Tag<StoreGame>);

// One answer of the store's game list; `next_cursor` asks for the next page.
struct StorePage {
    std::vector<StoreGame> items;
    std::optional<std::string> next_cursor;
    bool operator==(const StorePage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<StorePage>);

// Reads a whole answer body: a repeated key, or anything but white space
// after the page, fails it.
json::Result<StorePage> parse_store_page(std::string_view body);

// ---- The item store ----

struct RawItemPrice {
    std::uint64_t sparks_amount = 0;
    std::optional<std::string> offer_id;
    bool operator==(const RawItemPrice&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawItemPrice>);

struct RawItem {
    std::string item_id;
    std::string game_id;
    std::string name;
    std::string description;
    std::vector<Media> media;
    RawItemPrice price;
    bool operator==(const RawItem&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawItem>);

struct RawItemEntry {
    RawItem item;
    std::string game_title;
    bool operator==(const RawItemEntry&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawItemEntry>);

struct RawItemPage {
    std::vector<RawItemEntry> items;
    std::optional<std::string> next_cursor;
    bool operator==(const RawItemPage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawItemPage>);

// A text that holds only a list of variants, surrounded by white space at
// most.
json::Result<std::vector<Variant>> read_variant_list(std::string_view text);

}  // namespace vantor::store

namespace vantor::catalog {

// A game's likes. Not `game_page::LikeState`, which also says whether the
// player likes it.
struct LikeState {
    std::uint64_t total = 0;
    bool operator==(const LikeState&) const = default;
};
const json::RecordSpec& json_record(json::Tag<LikeState>);

struct PlayTotal {
    std::string status;  // "available" or "unavailable", judged by its user
    std::optional<std::uint64_t> total;
    std::optional<std::string> collection_start;
    bool operator==(const PlayTotal&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PlayTotal>);

struct ListedGame {
    std::string game_id;
    bool operator==(const ListedGame&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ListedGame>);

struct StoreListing {
    ListedGame game;
    std::optional<json::Value> developer;  // as sent; its user reads it
    bool operator==(const StoreListing&) const = default;
};
const json::RecordSpec& json_record(json::Tag<StoreListing>);

// No cursor: the catalogue asks for one page only.
struct ListingPage {
    std::vector<StoreListing> items;
    bool operator==(const ListingPage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ListingPage>);

struct RawNote {
    std::string title;
    std::optional<std::string> markdown;
    bool operator==(const RawNote&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawNote>);

struct RawUpdate {
    std::string activation_id;
    std::string reason;
    std::string activated_at;  // as sent
    std::optional<RawNote> release_note;
    bool operator==(const RawUpdate&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawUpdate>);

struct UpdatePage {
    std::vector<RawUpdate> items;
    std::optional<std::string> next_cursor;
    bool operator==(const UpdatePage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<UpdatePage>);

struct UpdateDetail {
    std::optional<RawNote> release_note;
    bool operator==(const UpdateDetail&) const = default;
};
const json::RecordSpec& json_record(json::Tag<UpdateDetail>);

struct RawGameComment {
    std::string id;
    std::string game_id;
    std::string state;  // only "visible" shows its body
    std::optional<std::string> author_display_name;
    std::optional<std::string> body_markdown;
    std::int64_t score = 0;
    std::uint64_t reply_count = 0;
    std::string created_at;  // as sent
    std::optional<std::string> updated_at;
    std::uint64_t revision = 0;
    bool operator==(const RawGameComment&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawGameComment>);

struct CommentPage {
    std::vector<RawGameComment> items;
    std::uint64_t total = 0;
    std::optional<std::string> next_cursor;
    bool operator==(const CommentPage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CommentPage>);

}  // namespace vantor::catalog
