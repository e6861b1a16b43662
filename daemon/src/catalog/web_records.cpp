/*
 * Ties the structs that hold the store's web answers to the JSON keys they are read from. Each
 * json_record overload returns one table of members and their keys, and its Tag argument picks the
 * table for a type. The records nest: a StorePage holds StoreGames, these hold Media, and these
 * hold Variants, so parse_store_page needs the tables of the inner types as much as its own. Keys
 * that a table does not name are skipped, so the store can add keys without breaking the daemon's
 * reading. The tables are the only state here, and they are constant once built.
 */
#include "catalog/web_records.h"

namespace vantor::store {

using namespace json;

namespace {
// A field with this mark may be missing from the answer and then keeps the value its struct starts
// with, such as false, zero, an empty list or an empty optional. A plain field without it has to
// be there, so dropping the mark makes shorter answers fail to read.
constexpr Presence kDefaulted = Presence::defaulted;
}  // namespace

const RecordSpec& json_record(Tag<Variant>) {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. Threads that arrive during that first call wait until the table is complete. The
    // other overloads work the same way.
    static const RecordSpec spec =
        record<Variant>("Variant", UnknownKeys::skip, {field<&Variant::size>("size"), field<&Variant::url>("url")});
    return spec;
}

// Only the kind is required. An item sent without assetId or url reads with empty strings, which
// look the same as empty strings that were sent.
const RecordSpec& json_record(Tag<Media>) {
    static const RecordSpec spec =
        record<Media>("Media", UnknownKeys::skip,
                      {field<&Media::asset_id>("assetId", kDefaulted), field<&Media::kind>("kind"),
                       field<&Media::url>("url", kDefaulted), field<&Media::variants>("variants", kDefaulted)});
    return spec;
}

// Every field may be missing, so an empty object reads as a release with no stage, not coming soon
// and without a date.
const RecordSpec& json_record(Tag<RawRelease>) {
    static const RecordSpec spec = record<RawRelease>(
        "RawRelease", UnknownKeys::skip,
        {field<&RawRelease::stage>("stage", kDefaulted), field<&RawRelease::coming_soon>("comingSoon", kDefaulted),
         field<&RawRelease::date>("date", kDefaulted)});
    return spec;
}

// A game may leave out its credits altogether, but credits that are there must name a developer.
const RecordSpec& json_record(Tag<RawCredits>) {
    static const RecordSpec spec = record<RawCredits>(
        "RawCredits", UnknownKeys::skip,
        {field<&RawCredits::developer>("developer"), field<&RawCredits::publisher>("publisher", kDefaulted),
         field<&RawCredits::franchise>("franchise", kDefaulted)});
    return spec;
}

// Both coordinates are required: a point that has x alone does not read, rather than landing at y
// = 0.
const RecordSpec& json_record(Tag<RawFocus>) {
    static const RecordSpec spec =
        record<RawFocus>("RawFocus", UnknownKeys::skip, {field<&RawFocus::x>("x"), field<&RawFocus::y>("y")});
    return spec;
}

const RecordSpec& json_record(Tag<RawArt>) {
    static const RecordSpec spec =
        record<RawArt>("RawArt", UnknownKeys::skip,
                       {field<&RawArt::asset_id>("assetId"), field<&RawArt::focal_point>("focalPoint", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<RawDesktopArt>) {
    static const RecordSpec spec =
        record<RawDesktopArt>("RawDesktopArt", UnknownKeys::skip,
                              {field<&RawDesktopArt::key_art>("keyArt", kDefaulted),
                               field<&RawDesktopArt::capsule_tall>("capsuleTall", kDefaulted),
                               field<&RawDesktopArt::capsule_wide>("capsuleWide", kDefaulted),
                               field<&RawDesktopArt::icon>("icon", kDefaulted)});
    return spec;
}

// StoreArt::desktop is a plain struct and not an optional, so a missing "desktop" and an empty one
// both end as four empty pictures.
const RecordSpec& json_record(Tag<StoreArt>) {
    static const RecordSpec spec =
        record<StoreArt>("StoreArt", UnknownKeys::skip, {field<&StoreArt::desktop>("desktop", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<TrailerSlot>) {
    static const RecordSpec spec = record<TrailerSlot>(
        "TrailerSlot", UnknownKeys::skip,
        {field<&TrailerSlot::asset_id>("assetId"), field<&TrailerSlot::poster_asset_id>("posterAssetId", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<MediaSlots>) {
    static const RecordSpec spec =
        record<MediaSlots>("MediaSlots", UnknownKeys::skip, {field<&MediaSlots::trailers>("trailers", kDefaulted)});
    return spec;
}

// The order of the fields matters as well as their keys, because the array form goes by position:
// spinnable is element 1, gameId 5, media 12 and price 13, with eight defaulted fields after it. A
// new field belongs at the end and needs the defaulted mark, or shorter arrays would be misread or
// refused.
const RecordSpec& json_record(Tag<StoreGame>) {
    // minimumAge is read into eight bits, so 18 fits and 300 does not. communityRating is kept as
    // a raw JSON value, so a rating of an unexpected kind does not stop the game from being read.
    static const RecordSpec spec =
        record<StoreGame>("StoreGame", UnknownKeys::skip,
                          {field<&StoreGame::spinnable>("spinnable", kDefaulted),
                           field<&StoreGame::credits>("credits", kDefaulted),
                           field<&StoreGame::media_slots>("mediaSlots", kDefaulted),
                           field<&StoreGame::store_art>("storeArt", kDefaulted),
                           field<&StoreGame::game_id>("gameId"),
                           field<&StoreGame::name>("name"),
                           field<&StoreGame::subtitle>("subtitle", kDefaulted),
                           field<&StoreGame::description>("description"),
                           field<&StoreGame::tags>("tags"),
                           field<&StoreGame::supported_platforms>("supportedPlatforms"),
                           field<&StoreGame::access_model>("accessModel"),
                           field<&StoreGame::media>("media"),
                           field<&StoreGame::price>("price"),
                           field<&StoreGame::slug>("slug", kDefaulted),
                           field<&StoreGame::published_at>("publishedAt", kDefaulted),
                           field<&StoreGame::languages>("languages", kDefaulted),
                           field<&StoreGame::minimum_age>("minimumAge", kDefaulted),
                           field<&StoreGame::release>("release", kDefaulted),
                           field<&StoreGame::in_development>("inDevelopment", kDefaulted),
                           field<&StoreGame::home_eligible>("homeEligible", kDefaulted),
                           field<&StoreGame::community_rating>("communityRating", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<StorePage>) {
    static const RecordSpec spec = record<StorePage>(
        "StorePage", UnknownKeys::skip,
        {field<&StorePage::items>("items"), field<&StorePage::next_cursor>("nextCursor", kDefaulted)});
    return spec;
}

// StorePage's table leads to those of the games and their parts. The result is a page or an error,
// so a caller never gets the first few games of a body that broke off halfway.
Result<StorePage> parse_store_page(std::string_view body) { return read_text<StorePage>(body); }

// The amount is unsigned and required: a free item has to say 0, and a negative amount does not
// read.
const RecordSpec& json_record(Tag<RawItemPrice>) {
    static const RecordSpec spec = record<RawItemPrice>(
        "RawItemPrice", UnknownKeys::skip,
        {field<&RawItemPrice::sparks_amount>("sparksAmount"), field<&RawItemPrice::offer_id>("offerId", kDefaulted)});
    return spec;
}

// The media list uses the same Media table as store games, so a change to that table affects items
// too.
const RecordSpec& json_record(Tag<RawItem>) {
    static const RecordSpec spec =
        record<RawItem>("RawItem", UnknownKeys::skip,
                        {field<&RawItem::item_id>("itemId"), field<&RawItem::game_id>("gameId"),
                         field<&RawItem::name>("name"), field<&RawItem::description>("description", kDefaulted),
                         field<&RawItem::media>("media", kDefaulted), field<&RawItem::price>("price")});
    return spec;
}

const RecordSpec& json_record(Tag<RawItemEntry>) {
    static const RecordSpec spec =
        record<RawItemEntry>("RawItemEntry", UnknownKeys::skip,
                             {field<&RawItemEntry::item>("item"), field<&RawItemEntry::game_title>("gameTitle")});
    return spec;
}

const RecordSpec& json_record(Tag<RawItemPage>) {
    static const RecordSpec spec = record<RawItemPage>(
        "RawItemPage", UnknownKeys::skip,
        {field<&RawItemPage::items>("items"), field<&RawItemPage::next_cursor>("nextCursor", kDefaulted)});
    return spec;
}

// Here the outermost JSON value is the array itself, with no record around it; each element goes
// by the Variant table, and an empty array gives an empty list.
Result<std::vector<Variant>> read_variant_list(std::string_view text) { return read_text<std::vector<Variant>>(text); }

}  // namespace vantor::store

namespace vantor::catalog {

using namespace json;

namespace {
// Declared again because the constant above belongs to vantor::store and its plain name does not
// reach into this namespace.
constexpr Presence kDefaulted = Presence::defaulted;
}  // namespace

const RecordSpec& json_record(Tag<LikeState>) {
    static const RecordSpec spec =
        record<LikeState>("LikeState", UnknownKeys::skip, {field<&LikeState::total>("total")});
    return spec;
}

// The total is an optional, so a missing total stays distinct from a total of zero. Nothing here
// ties it to the status.
const RecordSpec& json_record(Tag<PlayTotal>) {
    static const RecordSpec spec =
        record<PlayTotal>("PlayTotal", UnknownKeys::skip,
                          {field<&PlayTotal::status>("status"), field<&PlayTotal::total>("total", kDefaulted),
                           field<&PlayTotal::collection_start>("collectionStart", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<ListedGame>) {
    static const RecordSpec spec =
        record<ListedGame>("ListedGame", UnknownKeys::skip, {field<&ListedGame::game_id>("gameId")});
    return spec;
}

const RecordSpec& json_record(Tag<StoreListing>) {
    static const RecordSpec spec = record<StoreListing>(
        "StoreListing", UnknownKeys::skip,
        {field<&StoreListing::game>("game"), field<&StoreListing::developer>("developer", kDefaulted)});
    return spec;
}

// A cursor in the answer is an unknown key here and is skipped.
const RecordSpec& json_record(Tag<ListingPage>) {
    static const RecordSpec spec =
        record<ListingPage>("ListingPage", UnknownKeys::skip, {field<&ListingPage::items>("items")});
    return spec;
}

const RecordSpec& json_record(Tag<RawNote>) {
    static const RecordSpec spec =
        record<RawNote>("RawNote", UnknownKeys::skip,
                        {field<&RawNote::title>("title"), field<&RawNote::markdown>("markdown", kDefaulted)});
    return spec;
}

// The note may be missing, but a note that is there needs its title, as RawNote's table demands.
const RecordSpec& json_record(Tag<RawUpdate>) {
    static const RecordSpec spec = record<RawUpdate>(
        "RawUpdate", UnknownKeys::skip,
        {field<&RawUpdate::activation_id>("activationId"), field<&RawUpdate::reason>("reason"),
         field<&RawUpdate::activated_at>("activatedAt"), field<&RawUpdate::release_note>("releaseNote", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<UpdatePage>) {
    static const RecordSpec spec = record<UpdatePage>(
        "UpdatePage", UnknownKeys::skip,
        {field<&UpdatePage::items>("items"), field<&UpdatePage::next_cursor>("nextCursor", kDefaulted)});
    return spec;
}

// With its one field defaulted, any object without a release note reads as a detail that has none,
// so success alone does not prove that a note came.
const RecordSpec& json_record(Tag<UpdateDetail>) {
    static const RecordSpec spec = record<UpdateDetail>(
        "UpdateDetail", UnknownKeys::skip, {field<&UpdateDetail::release_note>("releaseNote", kDefaulted)});
    return spec;
}

// The score is signed and may be below zero, while the reply count and revision may not. A missing
// score or revision reads as 0, the same as a 0 that was sent.
const RecordSpec& json_record(Tag<RawGameComment>) {
    static const RecordSpec spec = record<RawGameComment>(
        "RawGameComment", UnknownKeys::skip,
        {field<&RawGameComment::id>("id"), field<&RawGameComment::game_id>("gameId"),
         field<&RawGameComment::state>("state"),
         field<&RawGameComment::author_display_name>("authorDisplayName", kDefaulted),
         field<&RawGameComment::body_markdown>("bodyMarkdown", kDefaulted),
         field<&RawGameComment::score>("score", kDefaulted), field<&RawGameComment::reply_count>("replyCount"),
         field<&RawGameComment::created_at>("createdAt"), field<&RawGameComment::updated_at>("updatedAt", kDefaulted),
         field<&RawGameComment::revision>("revision", kDefaulted)});
    return spec;
}

// The total is read as sent and is not compared with the number of items on the page.
const RecordSpec& json_record(Tag<CommentPage>) {
    static const RecordSpec spec =
        record<CommentPage>("CommentPage", UnknownKeys::skip,
                            {field<&CommentPage::items>("items"), field<&CommentPage::total>("total"),
                             field<&CommentPage::next_cursor>("nextCursor", kDefaulted)});
    return spec;
}

}  // namespace vantor::catalog
