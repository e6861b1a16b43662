// A game's page: the store record, then its likes, updates, newest comments,
// play total and store listing at the same time on the command's task. Only
// the store record is essential; every other part falls back to a fixed
// value.

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <tuple>

#include "catalog/catalog.h"
#include "catalog/checks.h"
#include "catalog/game_model.h"
#include "json/codec.h"
#include "web_game/link.h"

namespace vantor::catalog {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// In bytes, and tighter than the 160 that is_valid_id allows.
constexpr std::size_t kMaxGameText = 128;
constexpr std::size_t kMaxMoreFrom = 12;
constexpr std::size_t kDetailUpdates = 4;
constexpr std::size_t kMaxCollectionStart = 64;
constexpr std::uint64_t kPlayTotalBound = std::uint64_t{1} << 53;

// The developer is the required part: without a usable one there are no credits at all, even if a
// publisher is given. An unusable publisher or franchise only leaves itself out.
std::optional<Credits> clean_credits(std::optional<store::RawCredits> raw) {
    if (!raw) return std::nullopt;
    auto developer = clean_label(std::move(raw->developer));
    if (!developer) return std::nullopt;
    Credits credits{std::move(*developer), std::nullopt, std::nullopt};
    if (raw->publisher) credits.publisher = clean_label(std::move(*raw->publisher));
    if (raw->franchise) credits.franchise = clean_label(std::move(*raw->franchise));
    return credits;
}

// Any parse failure becomes the catalogue's one error, so callers cannot tell a malformed body
// from a missing field.
template <typename T>
Read<T> read_json_body(const Fetched& fetched) {
    auto record = json::read_text<T>(fetched.body);
    if (!record) return std::unexpected(invalid_response());
    return std::move(*record);
}

// The developer's handle of a listing, when it names a person who has one.
std::optional<std::string> developer_handle(const std::optional<json::Value>& developer) {
    if (!developer) return std::nullopt;
    auto person = read_named_person(*developer);
    if (!person) return std::nullopt;
    return std::move(person->handle);
}

}  // namespace

// The listing page's items from a finished fetch, or none.
std::optional<std::vector<StoreListing>> read_listing_page(const Read<Fetched>& fetched) {
    if (!fetched) return std::nullopt;
    auto page = json::read_text<ListingPage>(fetched->body);
    if (!page) return std::nullopt;
    return std::move(page->items);
}

namespace {

// One JSON record of a store game: /v1/store/games/{game id}/{part}.
template <typename T>
asio::awaitable<Read<T>> game_record(const PublicCatalog& catalog, std::string game_id, std::string_view part) {
    // The id was taken by value, so the coroutine frame owns it across the suspension below.
    // `part` is only a view; the callers pass string literals, which outlive the coroutine.
    auto url = catalog.api_segments_url({"v1", "store", "games", game_id, part}, {});
    if (!url) co_return std::unexpected(invalid_response());
    auto fetched = co_await catalog.fetch_resource(*url, kJsonBodyLimit, false);
    if (!fetched) co_return std::unexpected(fetched.error());
    co_return read_json_body<T>(*fetched);
}

}  // namespace

asio::awaitable<Read<std::uint64_t>> PublicCatalog::game_likes(std::string_view game_id) const {
    auto likes = co_await game_record<LikeState>(*this, std::string(game_id), "likes");
    if (!likes) co_return std::unexpected(likes.error());
    co_return likes->total;
}

// Has three outcomes: an error, a success without plays, and a success with them. "unavailable" is
// a valid answer without plays, while an unknown status is an error.
asio::awaitable<Read<std::optional<Plays>>> PublicCatalog::play_total(std::string_view game_id) const {
    auto total = co_await game_record<PlayTotal>(*this, std::string(game_id), "play-total");
    if (!total) co_return std::unexpected(total.error());
    if (total->status == "unavailable") co_return std::optional<Plays>{};
    if (total->status != "available") co_return std::unexpected(invalid_response());
    // An "available" answer whose total is missing or 2^53 and above counts as having no plays,
    // not as an error.
    if (!total->total || *total->total >= kPlayTotalBound) co_return std::optional<Plays>{};
    Plays plays{*total->total, std::nullopt};
    // A start text over 64 bytes is dropped and the total is still shown.
    if (total->collection_start && total->collection_start->size() <= kMaxCollectionStart)
        plays.since = std::move(total->collection_start);
    co_return std::optional<Plays>{std::move(plays)};
}

// The pair holds whether the game is playable on the web and the developer's other games. Only the
// game's own listing can fail the call; trouble with the shared listing page just leaves the
// second part absent.
asio::awaitable<Read<std::pair<bool, std::optional<MoreFrom>>>> PublicCatalog::game_listing(
    std::string_view game_id) const {
    using Outcome = std::pair<bool, std::optional<MoreFrom>>;
    auto listing_url = api_segments_url({"v1", "store", "listings", game_id}, {});
    auto page_url = api_path_url("/v1/store/listings", {{"limit", "50"}});
    if (!listing_url || !page_url) co_return std::unexpected(invalid_response());

    // Both requests run at once and the results come in operand order. The operator cancels the
    // other side when one throws; an error returned inside a Read leaves the other running.
    auto [listing_fetch, page_fetch] = co_await (fetch_resource(*listing_url, kJsonBodyLimit, false) &&
                                                 fetch_resource(*page_url, kJsonBodyLimit, false));
    if (!listing_fetch) co_return std::unexpected(listing_fetch.error());
    auto value = json::parse_tree(listing_fetch->body);
    if (!value) co_return std::unexpected(invalid_response());
    // Each kind is checked before find is called on it. The answer must name this very game, and
    // passing this test also proves that *value is an object, which the find call further down
    // relies on.
    const json::Value* game = value->kind() == json::Kind::object ? value->find("game") : nullptr;
    const json::Value* listed = game && game->kind() == json::Kind::object ? game->find("gameId") : nullptr;
    if (!listed || listed->kind() != json::Kind::string || listed->as_string() != game_id)
        co_return std::unexpected(invalid_response());

    bool web_playable = false;
    // A readable game link settles the matter as true. Without one, the boolean
    // playRequiresPurchase is copied as it stands: true gives true, and false, a missing member or
    // another kind gives false.
    if (web_game::read_game_link(environment::Environment::production, "", game_id, *value)) {
        web_playable = true;
    } else if (const json::Value* purchase = value->find("playRequiresPurchase");
               purchase && purchase->kind() == json::Kind::boolean) {
        web_playable = purchase->as_bool();
    }

    // Consumes the tree, so everything read from *value directly has to come before this line.
    auto listing = json::read_value<StoreListing>(std::move(*value));
    if (!listing) co_return std::unexpected(invalid_response());
    std::optional<NamedPerson> developer;
    if (listing->developer) developer = read_named_person(*listing->developer);
    // The handle is what ties other listings to this developer, so without one there is nothing to
    // match, and only the playable flag is returned.
    if (!developer || !developer->handle) co_return Outcome{web_playable, std::nullopt};

    auto items = read_listing_page(page_fetch);
    if (!items) co_return Outcome{web_playable, std::nullopt};
    MoreFrom more{developer->name, {}};
    for (const auto& item : *items) {
        const std::string& id = item.game.game_id;
        // Leaves out the game itself, bad ids and repeats; the rest keep the page's order.
        if (id == game_id || !is_valid_id(id) || std::ranges::find(more.games, id) != more.games.end()) continue;
        // developer->handle is present at this point, so a listing without a readable handle
        // compares unequal and is passed over.
        if (developer_handle(item.developer) == developer->handle) more.games.push_back(id);
    }
    // With 15 matches, the first 12 in page order stay.
    if (more.games.size() > kMaxMoreFrom) more.games.resize(kMaxMoreFrom);
    co_return Outcome{web_playable, std::move(more)};
}

// `game` may be an id or a slug. The store record is fetched first because it supplies the real
// id, which all the later requests use. Any failure up to the conversion ends the call with an
// error; from there on a failing part only goes missing.
asio::awaitable<Read<Detail>> PublicCatalog::game_detail(std::string_view game) const {
    if (!is_valid_id(game) || game.size() > kMaxGameText) co_return std::unexpected(invalid_response());
    auto url = api_segments_url({"v1", "store", "games", game}, {{"includeImageVariants", "true"}});
    if (!url) co_return std::unexpected(invalid_response());
    auto fetched = co_await fetch_resource(*url, kJsonBodyLimit, false);
    if (!fetched) co_return std::unexpected(fetched.error());
    auto raw = read_json_body<store::StoreGame>(*fetched);
    if (!raw) co_return std::unexpected(raw.error());
    auto converted = game_from_raw(*this, std::move(*raw));
    if (!converted) co_return std::unexpected(converted.error());
    // A slug names the game another way; an id must name this very game.
    if (game.starts_with("game_") && converted->game.id != game) co_return std::unexpected(invalid_response());

    Detail detail;
    detail.game = std::move(converted->game);
    // The conversion moves many fields into the game, so only what it leaves behind, such as
    // credits, media and rating, may be read through `rest`.
    store::StoreGame& rest = converted->rest;
    // Refers into detail.game, and views of it are handed to the requests below, so detail.game
    // must stay in place until they finish.
    const std::string& id = detail.game.id;
    detail.credits = clean_credits(std::move(rest.credits));
    // Left empty when the record has no media slots; trailers_from_slots then builds slots from
    // the video entries.
    std::vector<store::TrailerSlot> slots;
    if (rest.media_slots) slots = std::move(rest.media_slots->trailers);
    detail.trailers = trailers_from_slots(*this, id, rest.media, std::move(slots));
    if (rest.community_rating) detail.rating = read_rating(*rest.community_rating);

    const CommentsQuery newest{CommentSort::new_, std::nullopt, std::nullopt};
    // The names are bound in the order of the operands, so a request added in the middle needs its
    // name at the same position. All five have finished before the next line runs.
    auto [likes, updates, comments, plays, listing] =
        co_await (game_likes(id) && game_updates(id, std::nullopt, kDetailUpdates) && game_comments(id, newest) &&
                  play_total(id) && game_listing(id));
    // Each part is copied in only on success; otherwise the member keeps the value it was created
    // with.
    if (likes) detail.likes = *likes;
    if (updates) detail.updates = std::move(updates->items);
    if (comments) detail.comments = std::move(*comments);
    // A successful answer may itself hold no plays, so this can also store an absent value.
    if (plays) detail.plays = std::move(*plays);
    if (listing) {
        detail.web_playable = listing->first;
        detail.more_from = std::move(listing->second);
    }
    co_return std::move(detail);
}
}  // namespace vantor::catalog
