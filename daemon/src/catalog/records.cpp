/*
 * Ties the catalogue's C++ types to their JSON form. Each json_enum or json_record overload is
 * chosen by its Tag and hands out one description, built on the first call and kept for the life
 * of the program. Each command_fields overload returns a fresh list of fields instead. The
 * overloads sit in the namespace of the type they describe, where argument-dependent lookup on the
 * Tag finds them, which is why the file opens several namespaces. The quoted strings are the JSON
 * contract: a member may be renamed freely, its string may not.
 */
#include "catalog/records.h"

#include <algorithm>

#include "json/date_time.h"

namespace vantor::catalog {

using namespace json;

// A new shelf needs a line in this table, or it has no JSON word.
const EnumSpec& json_enum(Tag<Shelf>) {
    // A function's static is initialised once, even when several threads arrive together, so the
    // returned reference can be kept.
    static const EnumSpec spec = enum_spec(enum_names<Shelf>({{Shelf::in_development, "in_development"},
                                                              {Shelf::discounted, "discounted"},
                                                              {Shelf::under_ten, "under_ten"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<CommentSort>) {
    // The enumerator ends in an underscore because "new" is a C++ keyword; the JSON word has none.
    // PublicCatalog::game_comments writes the same two words into its request.
    static const EnumSpec spec =
        enum_spec(enum_names<CommentSort>({{CommentSort::new_, "new"}, {CommentSort::top, "top"}}));
    return spec;
}

// The one record here that refuses unknown keys: it is a request, so a misspelt key is an error
// rather than a filter silently ignored. The other records skip keys they do not know.
const RecordSpec& json_record(Tag<CommentsQuery>) {
    // Only "sort" is not marked as defaulted. Leaving out the cursor asks for the first page, and
    // leaving out the parent asks for the game's own comments rather than replies.
    static const RecordSpec spec = record<CommentsQuery>(
        "CommentsQuery", UnknownKeys::refuse,
        {field<&CommentsQuery::sort>("sort"), field<&CommentsQuery::cursor>("cursor", Presence::defaulted),
         field<&CommentsQuery::parent>("parent", Presence::defaulted)});
    return spec;
}

}  // namespace vantor::catalog

namespace vantor::store {

using namespace json;

// No field is marked as defaulted, not even the deal's end, which is an optional value in C++.
const RecordSpec& json_record(Tag<Price>) {
    static const RecordSpec spec =
        record<Price>("Price", UnknownKeys::skip,
                      {field<&Price::currency>("currency"), field<&Price::base_minor>("baseMinor"),
                       field<&Price::final_minor>("finalMinor"), field<&Price::discount_percent>("discountPercent"),
                       field<&Price::deal_ends_at>("dealEndsAt"), field<&Price::purchasable>("purchasable")});
    return spec;
}

// Checks what the field types cannot express, above all how the amounts relate to each other.
bool Price::is_valid(const Price& price) {
    // 2^53 - 1 = 9007199254740991. Up to here a double, and so a JavaScript number, holds every
    // whole number exactly, so an amount survives a reader that uses them.
    constexpr std::uint64_t kMaxMinor = (std::uint64_t{1} << 53) - 1;
    // Exactly three ASCII capitals: "EUR" passes, "eur" and "EURO" do not.
    const bool currency = price.currency.size() == 3 && std::all_of(price.currency.begin(), price.currency.end(),
                                                                    [](char c) { return c >= 'A' && c <= 'Z'; });
    // Both amounts start at 1, so a price of zero is not valid, and the final amount may equal the
    // base but not exceed it. Base 2000, final 1500 and 25 percent pass; base 2000 with final 2001
    // fails. A deal without an end is fine, but an end that is given must parse as an RFC 3339
    // time.
    return currency && price.base_minor >= 1 && price.base_minor <= kMaxMinor && price.final_minor >= 1 &&
           price.final_minor <= price.base_minor && price.discount_percent <= 99 &&
           (!price.deal_ends_at || DateTime::parse_rfc3339(*price.deal_ends_at).has_value());
}

}  // namespace vantor::store

namespace vantor::catalog {

using namespace json;

namespace {
// Short name for the tables that follow in this namespace. The command tables at the end are in
// another namespace and write the full name.
constexpr Presence kDefaulted = Presence::defaulted;
}  // namespace

// The focus values belong to the picture at "path", so all three are listed without a default.
const RecordSpec& json_record(Tag<Art>) {
    static const RecordSpec spec =
        record<Art>("Art", UnknownKeys::skip,
                    {field<&Art::path>("path"), field<&Art::focus_x>("focusX"), field<&Art::focus_y>("focusY")});
    return spec;
}

// All four pictures are listed without a default, unlike the "art" field of Game, which is marked
// as defaulted.
const RecordSpec& json_record(Tag<DesktopArt>) {
    static const RecordSpec spec =
        record<DesktopArt>("DesktopArt", UnknownKeys::skip,
                           {field<&DesktopArt::key_art>("keyArt"), field<&DesktopArt::capsule_tall>("capsuleTall"),
                            field<&DesktopArt::capsule_wide>("capsuleWide"), field<&DesktopArt::icon>("icon")});
    return spec;
}

// The nine fields up to "price" are plain; the thirteen from "slug" on are marked as defaulted. A
// field added later that stored or older JSON may lack belongs in the second group.
const RecordSpec& json_record(Tag<Game>) {
    static const RecordSpec spec = record<Game>("Game", UnknownKeys::skip,
                                                {field<&Game::id>("id"),
                                                 field<&Game::title>("title"),
                                                 field<&Game::subtitle>("subtitle"),
                                                 field<&Game::description>("description"),
                                                 field<&Game::tags>("tags"),
                                                 field<&Game::platforms>("platforms"),
                                                 field<&Game::access_model>("accessModel"),
                                                 field<&Game::artwork>("artwork"),
                                                 field<&Game::price>("price"),
                                                 field<&Game::slug>("slug", kDefaulted),
                                                 field<&Game::published_at>("publishedAt", kDefaulted),
                                                 field<&Game::languages>("languages", kDefaulted),
                                                 field<&Game::minimum_age>("minimumAge", kDefaulted),
                                                 field<&Game::screenshots>("screenshots", kDefaulted),
                                                 field<&Game::full_screenshots>("fullScreenshots", kDefaulted),
                                                 field<&Game::art>("art", kDefaulted),
                                                 field<&Game::upcoming>("upcoming", kDefaulted),
                                                 field<&Game::spinnable>("spinnable", kDefaulted),
                                                 field<&Game::in_development>("inDevelopment", kDefaulted),
                                                 field<&Game::home_eligible>("homeEligible", kDefaulted),
                                                 field<&Game::early_access>("earlyAccess", kDefaulted),
                                                 field<&Game::release_date>("releaseDate", kDefaulted)});
    return spec;
}

// The cursor is not marked as defaulted here, while the one in Comments below is; the two pages do
// not follow the same rule.
const RecordSpec& json_record(Tag<Page>) {
    static const RecordSpec spec = record<Page>(
        "Page", UnknownKeys::skip, {field<&Page::items>("items"), field<&Page::next_cursor>("nextCursor")});
    return spec;
}

// Score and the edited mark are defaulted; the other fields, the reply count among them, are not.
const RecordSpec& json_record(Tag<GameComment>) {
    static const RecordSpec spec = record<GameComment>(
        "GameComment", UnknownKeys::skip,
        {field<&GameComment::id>("id"), field<&GameComment::author>("author"), field<&GameComment::body>("body"),
         field<&GameComment::score>("score", kDefaulted), field<&GameComment::reply_count>("replyCount"),
         field<&GameComment::created_at>("createdAt"), field<&GameComment::edited>("edited", kDefaulted)});
    return spec;
}

// The record that PublicCatalog::game_comments returns, for a game's comments and for the replies
// to one of them alike.
const RecordSpec& json_record(Tag<Comments>) {
    static const RecordSpec spec = record<Comments>("Comments", UnknownKeys::skip,
                                                    {field<&Comments::total>("total"), field<&Comments::items>("items"),
                                                     field<&Comments::next_cursor>("nextCursor", kDefaulted)});
    return spec;
}

// One entry of the history, after update_from_raw has joined an update with its release note.
const RecordSpec& json_record(Tag<Update>) {
    static const RecordSpec spec = record<Update>(
        "Update", UnknownKeys::skip,
        {field<&Update::id>("id"), field<&Update::reason>("reason"), field<&Update::activated_at>("activatedAt"),
         field<&Update::title>("title"), field<&Update::markdown>("markdown")});
    return spec;
}

// Carries the items in the order of the service's page, with the cursor for the next call of
// game_update_history.
const RecordSpec& json_record(Tag<UpdateHistory>) {
    static const RecordSpec spec = record<UpdateHistory>(
        "UpdateHistory", UnknownKeys::skip,
        {field<&UpdateHistory::items>("items"), field<&UpdateHistory::next_cursor>("nextCursor")});
    return spec;
}

// The key says tenths, so the average is kept as a scaled number: 43 stands for 4.3. Whoever shows
// it has to divide by ten.
const RecordSpec& json_record(Tag<Rating>) {
    static const RecordSpec spec =
        record<Rating>("Rating", UnknownKeys::skip,
                       {field<&Rating::average_tenths>("averageTenths"), field<&Rating::votes>("votes"),
                        field<&Rating::observed_at>("observedAt")});
    return spec;
}

// The total goes with the moment it is counted from, and neither field is marked as defaulted.
const RecordSpec& json_record(Tag<Plays>) {
    static const RecordSpec spec =
        record<Plays>("Plays", UnknownKeys::skip, {field<&Plays::total>("total"), field<&Plays::since>("since")});
    return spec;
}

// None of the three names is marked as defaulted, the franchise included.
const RecordSpec& json_record(Tag<Credits>) {
    static const RecordSpec spec =
        record<Credits>("Credits", UnknownKeys::skip,
                        {field<&Credits::developer>("developer"), field<&Credits::publisher>("publisher"),
                         field<&Credits::franchise>("franchise")});
    return spec;
}

// The address of the trailer and its poster travel together, and neither has a default.
const RecordSpec& json_record(Tag<Trailer>) {
    static const RecordSpec spec =
        record<Trailer>("Trailer", UnknownKeys::skip, {field<&Trailer::url>("url"), field<&Trailer::poster>("poster")});
    return spec;
}

// A name and the games listed under it; Detail holds this under "moreFrom", where it is defaulted.
const RecordSpec& json_record(Tag<MoreFrom>) {
    static const RecordSpec spec = record<MoreFrom>("MoreFrom", UnknownKeys::skip,
                                                    {field<&MoreFrom::name>("name"), field<&MoreFrom::games>("games")});
    return spec;
}

// Game, credits, trailers and likes are plain. The other six, such as updates, comments and
// rating, are defaulted, so a detail that lacks them can still be read.
const RecordSpec& json_record(Tag<Detail>) {
    static const RecordSpec spec =
        record<Detail>("Detail", UnknownKeys::skip,
                       {field<&Detail::game>("game"), field<&Detail::web_playable>("webPlayable", kDefaulted),
                        field<&Detail::credits>("credits"), field<&Detail::trailers>("trailers"),
                        field<&Detail::likes>("likes"), field<&Detail::updates>("updates", kDefaulted),
                        field<&Detail::comments>("comments", kDefaulted), field<&Detail::rating>("rating", kDefaulted),
                        field<&Detail::plays>("plays", kDefaulted), field<&Detail::more_from>("moreFrom", kDefaulted)});
    return spec;
}

// The list price and the end of a sale are defaulted, as they matter only to an item on sale;
// "sparks" is plain.
const RecordSpec& json_record(Tag<StoreItem>) {
    static const RecordSpec spec =
        record<StoreItem>("StoreItem", UnknownKeys::skip,
                          {field<&StoreItem::item_id>("itemId"), field<&StoreItem::game_id>("gameId"),
                           field<&StoreItem::game_title>("gameTitle"), field<&StoreItem::name>("name"),
                           field<&StoreItem::description>("description"), field<&StoreItem::sparks>("sparks"),
                           field<&StoreItem::image>("image"), field<&StoreItem::offer_id>("offerId"),
                           field<&StoreItem::list_sparks>("listSparks", kDefaulted),
                           field<&StoreItem::sale_ends_at>("saleEndsAt", kDefaulted)});
    return spec;
}

// One line of a bundle's contents, with its own quantity, name and picture, so it can be shown
// without looking the item up.
const RecordSpec& json_record(Tag<BundleContent>) {
    static const RecordSpec spec =
        record<BundleContent>("BundleContent", UnknownKeys::skip,
                              {field<&BundleContent::item_id>("itemId"), field<&BundleContent::name>("name"),
                               field<&BundleContent::quantity>("quantity"), field<&BundleContent::image>("image")});
    return spec;
}

// The same two sale fields as in StoreItem, but not marked as defaulted here. "saleEndsAt" and
// "availableUntil" are separate keys: one goes with the sale, the other with the bundle itself.
const RecordSpec& json_record(Tag<StoreBundle>) {
    static const RecordSpec spec = record<StoreBundle>(
        "StoreBundle", UnknownKeys::skip,
        {field<&StoreBundle::key>("key"), field<&StoreBundle::version>("version"), field<&StoreBundle::name>("name"),
         field<&StoreBundle::description>("description"), field<&StoreBundle::contents>("contents"),
         field<&StoreBundle::sparks>("sparks"), field<&StoreBundle::list_sparks>("listSparks"),
         field<&StoreBundle::sale_ends_at>("saleEndsAt"), field<&StoreBundle::available_until>("availableUntil")});
    return spec;
}

// Both item lists return this record. Only game_store_items asks the service for bundles, which
// fits their being defaulted here.
const RecordSpec& json_record(Tag<ItemPage>) {
    static const RecordSpec spec =
        record<ItemPage>("ItemPage", UnknownKeys::skip,
                         {field<&ItemPage::items>("items"), field<&ItemPage::next_cursor>("nextCursor"),
                          field<&ItemPage::bundles>("bundles", kDefaulted)});
    return spec;
}

}  // namespace vantor::catalog

namespace vantor::protocol::command {

using namespace json;

// The shelf is marked to be left out of the written command when absent; the cursor carries no
// such mark.
std::vector<FieldSpec> command_fields(Tag<Catalog>) {
    return {field<&Catalog::cursor>("cursor"),
            field<&Catalog::shelf>("shelf", Presence::defaulted, Write::omit_when_absent)};
}

// The path is later handed to PublicCatalog::artwork, which plans the request from it.
std::vector<FieldSpec> command_fields(Tag<Artwork>) { return {field<&Artwork::path>("path")}; }

// "player_id" is spelt with an underscore in the commands, unlike the camel-case keys of the
// records above; the two styles must not be mixed up.
std::vector<FieldSpec> command_fields(Tag<GameDetail>) {
    return {field<&GameDetail::game>("game"),
            field<&GameDetail::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}

// The query is a nested CommentsQuery, so its strict rule on unknown keys applies inside this
// command.
std::vector<FieldSpec> command_fields(Tag<GameComments>) {
    return {field<&GameComments::game>("game"), field<&GameComments::query>("query"),
            field<&GameComments::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}

// There is no field for a page size: game_update_history sets it itself.
std::vector<FieldSpec> command_fields(Tag<GameUpdates>) {
    return {field<&GameUpdates::game>("game"), field<&GameUpdates::cursor>("cursor"),
            field<&GameUpdates::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}

// The game is optional, which fits the two reads in PublicCatalog: store_items over all games and
// game_store_items for one.
std::vector<FieldSpec> command_fields(Tag<StoreItems>) {
    return {field<&StoreItems::cursor>("cursor"),
            field<&StoreItems::game>("game", Presence::defaulted, Write::omit_when_absent),
            field<&StoreItems::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}

// Address and digest are both needed, since passport_artwork uses the digest before and after the
// download.
std::vector<FieldSpec> command_fields(Tag<PassportArtwork>) {
    return {field<&PassportArtwork::url>("url"), field<&PassportArtwork::digest>("digest")};
}

}  // namespace vantor::protocol::command
