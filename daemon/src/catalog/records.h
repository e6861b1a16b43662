/*
 * Holds plain value types and, beside each record, the declaration of the function that describes
 * its JSON form; the definitions live elsewhere. The `json::Tag<T>` argument carries only the
 * type, so an unqualified call finds the right overload through the type's own namespace. Small
 * records nest by value into larger ones: `Price` and `DesktopArt` sit in `Game`, and `Game` sits
 * in both `Page` and `Detail`. Paged types share one shape, a vector of items with an optional
 * `next_cursor`. The command structs declare a field list instead of a record specification.
 */
#pragma once

// The catalogue's records: games and their pages, a game's detail with its
// comments and updates, the item store's pages, and the catalogue reads'
// commands.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/checked_codecs.h"
#include "json/codec.h"

namespace vantor::catalog {

enum class Shelf : std::uint8_t { in_development, discounted, under_ten };
const json::EnumSpec& json_enum(json::Tag<Shelf>);

// The same two names as `IdeaSort`, in the other order.
enum class CommentSort : std::uint8_t { new_, top };
const json::EnumSpec& json_enum(json::Tag<CommentSort>);

// A default query sorts by `new_` and names neither a cursor nor a parent. `GameComments` holds
// one by value, so a command that sets nothing here still has a complete query.
struct CommentsQuery {
    CommentSort sort = CommentSort::new_;
    std::optional<std::string> cursor;
    std::optional<std::string> parent;
    bool operator==(const CommentsQuery&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CommentsQuery>);

}  // namespace vantor::catalog

// The store price of a game.
namespace vantor::store {

// Nothing here enforces the rules on construction. A default `Price` has an empty currency and a
// base of 0, which the rules of `is_valid` exclude, so a hand-built price needs its fields set
// first.
struct Price {
    std::string currency;
    std::uint64_t base_minor = 0;
    // At most `base_minor` by the rule of `is_valid`: with a base of 2000, a final amount of 2000
    // or 1500 is in range, while 2500 or 0 is not.
    std::uint64_t final_minor = 0;
    std::uint8_t discount_percent = 0;  // 0..255: no bound of 100 is applied
    std::optional<std::string> deal_ends_at;
    bool purchasable = false;
    bool operator==(const Price&) const = default;

    // Three capitals, base 1 to 2^53-1, final 1 to base, discount at most
    // 99, and a deal end that is RFC 3339 when there is one.
    static bool is_valid(const Price& price);
};
const json::RecordSpec& json_record(json::Tag<Price>);

}  // namespace vantor::store

namespace vantor::catalog {

// One image with its focal point, in percent of its size.
struct Art {
    std::string path;
    // The defaults of 50 and 50 put the focal point in the centre. The type itself would hold up
    // to 255, so it does not keep the value within 100 percent.
    std::uint8_t focus_x = 50;
    std::uint8_t focus_y = 50;
    bool operator==(const Art&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Art>);

// Each picture can be missing without the others. `Game` holds this struct by value, so a game
// without pictures has four empty fields rather than no `art`.
struct DesktopArt {
    std::optional<Art> key_art;
    std::optional<Art> capsule_tall;
    std::optional<Art> capsule_wide;
    std::optional<Art> icon;
    bool operator==(const DesktopArt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<DesktopArt>);

// One game of the catalogue: written with all 22 keys every time.
struct Game {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string description;
    std::vector<std::string> tags;
    std::vector<std::string> platforms;
    std::string access_model;
    std::optional<std::string> artwork;
    // Unset means that no price is known, which is not the same as a `Price` whose amounts are 0.
    std::optional<store::Price> price;
    std::optional<std::string> slug;
    std::optional<std::string> published_at;
    std::vector<std::string> languages;
    // Unset and 0 are different values, and the equality of `Game` tells them apart.
    std::optional<std::uint8_t> minimum_age;
    std::vector<std::string> screenshots;
    std::vector<std::string> full_screenshots;
    DesktopArt art;
    bool upcoming = false;
    bool spinnable = false;
    bool in_development = false;
    bool home_eligible = true;  // the one flag that is true when left out
    bool early_access = false;
    std::optional<std::string> release_date;  // "2025", "2025-04", "2025-Q2" or "2025-04-30"
    bool operator==(const Game&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Game>);

struct Page {
    std::vector<Game> items;
    std::optional<std::string> next_cursor;
    bool operator==(const Page&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Page>);

// ---- Comments and update history ----

struct GameComment {
    std::string id;
    // Author and body are optional separately, so code that shows a comment must cope with either
    // one missing; the identifier and creation time are plain strings.
    std::optional<std::string> author;
    std::optional<std::string> body;
    // Signed, unlike the counts beside it, so a score can fall below zero.
    std::int64_t score = 0;
    std::uint64_t reply_count = 0;
    std::string created_at;
    bool edited = false;
    bool operator==(const GameComment&) const = default;
};
const json::RecordSpec& json_record(json::Tag<GameComment>);

// One page of a game's comments, or of one comment's replies.
struct Comments {
    // Held apart from `items`, which is one page: a total of 120 can stand beside 20 items, so
    // don't use either as the size of the other.
    std::uint64_t total = 0;
    std::vector<GameComment> items;
    std::optional<std::string> next_cursor;
    bool operator==(const Comments&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Comments>);

// Shared by `UpdateHistory` and by `Detail::updates`, so a change to its fields alters both JSON
// forms.
struct Update {
    std::string id;
    std::string reason;
    std::string activated_at;
    std::optional<std::string> title;
    std::optional<std::string> markdown;
    bool operator==(const Update&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Update>);

struct UpdateHistory {
    std::vector<Update> items;
    std::optional<std::string> next_cursor;
    bool operator==(const UpdateHistory&) const = default;
};
const json::RecordSpec& json_record(json::Tag<UpdateHistory>);

// ---- A game's detail ----

struct Rating {
    // An average of 8.5 is held as 85, so the scale runs from 10 to 100. Whole tenths also keep
    // the defaulted equality exact, which a floating-point value would not promise.
    std::uint16_t average_tenths = 0;  // the 1..10 scale in tenths
    std::uint64_t votes = 0;
    std::optional<std::string> observed_at;
    bool operator==(const Rating&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Rating>);

struct Plays {
    std::uint64_t total = 0;
    std::optional<std::string> since;
    bool operator==(const Plays&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Plays>);

struct Credits {
    std::string developer;
    std::optional<std::string> publisher;
    std::optional<std::string> franchise;
    bool operator==(const Credits&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Credits>);

struct Trailer {
    std::string url;
    std::optional<std::string> poster;
    bool operator==(const Trailer&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Trailer>);

// Other games of the developer, by identifier.
struct MoreFrom {
    std::string name;
    std::vector<std::string> games;
    bool operator==(const MoreFrom&) const = default;
};
const json::RecordSpec& json_record(json::Tag<MoreFrom>);

// Embeds the whole `Game` and adds parts that can be missing one by one. An unset `comments`
// differs from a `Comments` with a total of 0, whereas the two vectors have only the empty state
// to show that there is nothing. The defaulted equality compares every member, so a new field
// joins it without further work.
struct Detail {
    Game game;
    bool web_playable = false;
    std::optional<Credits> credits;
    std::vector<Trailer> trailers;
    std::optional<std::uint64_t> likes;
    std::vector<Update> updates;
    std::optional<Comments> comments;
    std::optional<Rating> rating;
    std::optional<Plays> plays;
    std::optional<MoreFrom> more_from;
    bool operator==(const Detail&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Detail>);

// ---- The item store ----

struct StoreItem {
    std::string item_id;
    std::string game_id;
    std::optional<std::string> game_title;
    std::string name;
    std::string description;
    std::uint64_t sparks = 0;
    std::optional<std::string> image;
    std::optional<std::string> offer_id;
    // On a page that passed `check_store_page` this is set together with `sale_ends_at` or not at
    // all, and is then greater than `sparks`: for example 100 against 80. Items converted by
    // `item_from_raw` leave both unset.
    std::optional<std::uint64_t> list_sparks;
    std::optional<std::string> sale_ends_at;
    bool operator==(const StoreItem&) const = default;
};
const json::RecordSpec& json_record(json::Tag<StoreItem>);

struct BundleContent {
    std::string item_id;
    std::string name;
    // The default of 0 lies outside the range that `check_store_page` accepts, which is 1 to 64
    // for one entry and at most 64 over the bundle.
    std::uint64_t quantity = 0;
    std::optional<std::string> image;
    bool operator==(const BundleContent&) const = default;
};
const json::RecordSpec& json_record(json::Tag<BundleContent>);

// Filled by `store_bundle_from_message`. Unlike a `StoreItem` it has no offer identifier and no
// game identifier, so the caller must remember which game's page it came from.
struct StoreBundle {
    std::string key;
    std::string version;
    std::string name;
    std::string description;
    std::vector<BundleContent> contents;
    std::uint64_t sparks = 0;
    // Not optional as in `StoreItem`: when the message has no list price the converter copies
    // `sparks` here, so equal amounts mean there is no reduction to show.
    std::uint64_t list_sparks = 0;
    std::optional<std::string> sale_ends_at;
    std::optional<std::string> available_until;
    bool operator==(const StoreBundle&) const = default;
};
const json::RecordSpec& json_record(json::Tag<StoreBundle>);

// `bundles` is filled only by the reader of one game's page; the list across games leaves it
// empty. The page's sections are checked but have no field here. An empty cursor text is turned
// into an unset `next_cursor`, so testing the optional is enough to know whether to go on.
struct ItemPage {
    std::vector<StoreItem> items;
    std::optional<std::string> next_cursor;
    std::vector<StoreBundle> bundles;
    bool operator==(const ItemPage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ItemPage>);

}  // namespace vantor::catalog

// Read straight from the request text: only null may stand under the name.
namespace vantor::json {

// An explicit specialisation must be declared before the first use that would instantiate the
// general template, so both stand in this header, where whoever sees the enum sees its codec too.
template <>
struct CodecFor<catalog::Shelf> {
    static const Codec& get() { return direct_enum_codec<catalog::Shelf>(); }
};
template <>
struct CodecFor<catalog::CommentSort> {
    static const Codec& get() { return direct_enum_codec<catalog::CommentSort>(); }
};

}  // namespace vantor::json

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

// The commands are aggregates whose members all have initialisers, so one can be built by naming
// just the fields that matter. They declare no equality, unlike the records above.
struct Catalog {
    std::optional<std::string> cursor{};
    std::optional<catalog::Shelf> shelf{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Catalog>);
struct Artwork {
    std::string path{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Artwork>);
struct GameDetail {
    std::string game{};
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GameDetail>);
struct GameComments {
    std::string game{};
    catalog::CommentsQuery query{};
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GameComments>);
struct GameUpdates {
    std::string game{};
    std::optional<std::string> cursor{};
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GameUpdates>);
struct StoreItems {
    std::optional<std::string> cursor{};
    std::optional<std::string> game{};
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<StoreItems>);
struct PassportArtwork {
    std::string url{};
    std::string digest{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<PassportArtwork>);

}  // namespace vantor::protocol::command
