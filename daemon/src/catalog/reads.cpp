// The catalogue's reads beside the shelf page and the game detail: a game's
// comments, updates with their release notes, its store items; the item
// list, ideas, pictures and passport pictures.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "catalog/artwork.h"
#include "catalog/catalog.h"
#include "catalog/checks.h"
#include "catalog/comments.h"
#include "catalog/idea_games.h"
#include "catalog/idea_records.h"
#include "catalog/store_items.h"
#include "json/codec.h"
#include "text/identifiers.h"

namespace vantor::catalog {

namespace asio = boost::asio;
using Query = std::vector<std::pair<std::string, std::string>>;

namespace {

// Page size of game_update_history; each listed update can cost one more request for its note.
constexpr std::size_t kCommandUpdates = 20;
// 4 MiB, as 4 * 1024 * 1024 = 4194304 bytes.
constexpr std::size_t kPassportImageLimit = 4'194'304;

ImageOrigins origins_of(const PublicCatalog& catalog) { return {catalog.api_base(), catalog.cdn_base()}; }

// No cursor means the first page and passes. An empty one is refused here, while the item and idea
// lists below accept it and leave it out of the query.
bool is_cursor(const std::optional<std::string>& cursor) {
    return !cursor || (!cursor->empty() && cursor->size() <= kMaxCursorBytes);
}

// The fetched body as a JSON record of the catalogue, or the invalid answer.
template <typename T>
Read<T> read_body(const Read<Fetched>& fetched) {
    // A failed fetch keeps its own error; only a body that cannot be read as T becomes the invalid
    // answer.
    if (!fetched) return std::unexpected(fetched.error());
    auto record = json::read_text<T>(fetched->body);
    if (!record) return std::unexpected(invalid_response());
    return std::move(*record);
}

}  // namespace

// ---- Comments, updates and store items of one game ----

asio::awaitable<Read<Comments>> PublicCatalog::game_comments(std::string_view game_id,
                                                             const CommentsQuery& query) const {
    // Does no checks of its own on the game, cursor or parent; game_comments_page makes them
    // before it calls this.
    Query pairs;
    if (query.cursor) pairs.emplace_back("cursor", *query.cursor);
    pairs.emplace_back("limit", "10");
    pairs.emplace_back("sort", query.sort == CommentSort::top ? "top" : "new");
    // With a parent the same query goes to that comment's replies, so the cursor has to come from
    // the same list: the game's comments or that one parent's replies.
    auto url = query.parent
                   ? api_segments_url({"v1", "store", "games", game_id, "comments", *query.parent, "replies"}, pairs)
                   : api_segments_url({"v1", "store", "games", game_id, "comments"}, pairs);
    if (!url) co_return std::unexpected(invalid_response());
    auto fetched = co_await fetch_resource(*url, kJsonBodyLimit, false);
    if (!fetched) co_return std::unexpected(fetched.error());
    co_return read_comment_page(fetched->body, game_id);
}

asio::awaitable<Read<Comments>> PublicCatalog::game_comments_page(std::string_view game,
                                                                  const CommentsQuery& query) const {
    // Everything that reaches the path or the query is checked before a request is made, and a
    // refused argument gives the same error as a bad answer.
    if (!is_valid_id(game) || !is_cursor(query.cursor) || (query.parent && !is_valid_id(*query.parent)))
        co_return std::unexpected(invalid_response());
    co_return co_await game_comments(game, query);
}

asio::awaitable<std::optional<RawNote>> PublicCatalog::release_note(std::string_view game_id,
                                                                    const RawUpdate& update) const {
    // An update that names no release note costs no request. From here on each failure to build
    // the address or fetch it also ends in none, so a lost note never fails the whole history.
    if (!update.release_note) co_return std::nullopt;
    auto url = api_segments_url({"v1", "store", "games", game_id, "updates", update.activation_id}, {});
    if (!url) co_return std::nullopt;
    auto fetched = co_await fetch_resource(*url, kJsonBodyLimit, false);
    if (!fetched) co_return std::nullopt;
    co_return read_release_note(fetched->body);
}

asio::awaitable<Read<UpdateHistory>> PublicCatalog::game_updates(std::string_view game_id,
                                                                 std::optional<std::string> cursor,
                                                                 std::size_t limit) const {
    // The limit is used twice: it is sent to the service and later given to read_update_page along
    // with the answer.
    Query pairs{{"limit", std::to_string(limit)}};
    if (cursor) pairs.emplace_back("cursor", std::move(*cursor));
    auto url = api_segments_url({"v1", "store", "games", game_id, "updates"}, pairs);
    if (!url) co_return std::unexpected(invalid_response());
    auto fetched = co_await fetch_resource(*url, kJsonBodyLimit, false);
    if (!fetched) co_return std::unexpected(fetched.error());
    auto page = read_update_page(fetched->body, limit);
    if (!page) co_return std::unexpected(page.error());

    // Every note at once; the list keeps the page's order, not the answers'.
    const std::string id(game_id);
    // The notes run as coroutines on this coroutine's own executor. The type below is only
    // computed, never evaluated, so naming the first item is fine even when the page is empty.
    const auto executor = co_await asio::this_coro::executor;
    using NoteOp = decltype(asio::co_spawn(executor, release_note(id, page->items.front()), asio::deferred));
    // Deferred operations do not start when they are made; they start together when the group is
    // awaited.
    std::vector<NoteOp> notes;
    notes.reserve(page->items.size());
    // release_note takes the id as a view and the update by reference. Both must stay in place
    // until the group is done, so page->items may not be moved from, resized or reordered before
    // then.
    for (const RawUpdate& update : page->items)
        notes.push_back(asio::co_spawn(executor, release_note(id, update), asio::deferred));
    // One slot for each update, empty at first; a slot that is not filled means an update without
    // a note.
    std::vector<std::optional<RawNote>> fetched_notes(page->items.size());
    if (!notes.empty()) {
        // wait_for_all lets each note finish, whatever happens to the others. Results and errors
        // are indexed by launch order, while "order" tells who finished first: if the third note
        // of three answers first, it is still results[2] and belongs to page->items[2].
        auto [order, errors, results] = co_await asio::experimental::make_parallel_group(std::move(notes))
                                            .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
        for (std::size_t i = 0; i < results.size(); ++i) {
            // An error here is an exception that left the coroutine. It is dropped and the slot
            // stays empty, as for a note that could not be fetched.
            if (!errors[i]) fetched_notes[i] = std::move(results[i]);
        }
    }
    UpdateHistory history{.items = {}, .next_cursor = std::move(page->next_cursor)};
    history.items.reserve(page->items.size());
    // Only now, with all notes finished, may the raw updates be moved out. The shared index joins
    // each update to its note.
    for (std::size_t i = 0; i < page->items.size(); ++i)
        history.items.push_back(update_from_raw(std::move(page->items[i]), std::move(fetched_notes[i])));
    co_return std::move(history);
}
asio::awaitable<Read<UpdateHistory>> PublicCatalog::game_update_history(std::string_view game,
                                                                        std::optional<std::string> cursor) const {
    // Checks the arguments for game_updates, which makes no checks itself.
    if (!is_valid_id(game) || !is_cursor(cursor)) co_return std::unexpected(invalid_response());
    co_return co_await game_updates(game, std::move(cursor), kCommandUpdates);
}

asio::awaitable<Read<ItemPage>> PublicCatalog::game_store_items(std::string_view game,
                                                                std::optional<std::string> cursor) const {
    // Only the cursor's length is tested, because an empty cursor is allowed and read as the first
    // page.
    if (!model::is_identifier(game) || (cursor && cursor->size() > kMaxCursorBytes))
        co_return std::unexpected(invalid_response());
    Query pairs{{"limit", "50"},
                {"includeBackgroundColor", "true"},
                {"includeImageVariants", "true"},
                {"includeBundles", "true"}};
    // An empty cursor is left out of the query rather than sent as an empty parameter.
    if (cursor && !cursor->empty()) pairs.emplace_back("cursor", std::move(*cursor));
    auto url = api_segments_url({"v1", "games", game, "store", "items"}, pairs);
    if (!url) co_return std::unexpected(invalid_response());
    // This list is asked for and read as protobuf, unlike the JSON lists around it, so it goes
    // through fetch with its own accepted type and the access token.
    static constexpr std::string_view kProtobuf[] = {"application/protobuf"};
    auto fetched = co_await fetch(*url, kProtobuf, kProtobuf[0], access_token_.get(), kJsonBodyLimit);
    if (!fetched) co_return std::unexpected(fetched.error());
    co_return read_store_item_page(origins_of(*this), proto::as_bytes(fetched->body), game);
}

// ---- The item list, ideas and pictures ----

asio::awaitable<Read<ItemPage>> PublicCatalog::store_items(std::optional<std::string> cursor) const {
    // The list over all games follows the same cursor rule as game_store_items, but does not ask
    // for bundles and is read from JSON.
    if (cursor && cursor->size() > kMaxCursorBytes) co_return std::unexpected(invalid_response());
    Query pairs{{"limit", "50"}, {"includeBackgroundColor", "true"}, {"includeImageVariants", "true"}};
    if (cursor && !cursor->empty()) pairs.emplace_back("cursor", std::move(*cursor));
    auto url = api_path_url("/v1/store/items", pairs);
    if (!url) co_return std::unexpected(invalid_response());
    auto fetched = co_await fetch_resource(*url, kJsonBodyLimit, false);
    if (!fetched) co_return std::unexpected(fetched.error());
    // The body is parsed to a plain tree, not straight to a record, and read_item_list takes the
    // tree over.
    auto value = json::parse_tree(fetched->body);
    if (!value) co_return std::unexpected(invalid_response());
    co_return read_item_list(origins_of(*this), std::move(*value));
}

namespace {

// These words are sent as the "status" parameter, so they must match what the service expects. The
// switch has no default, which lets a compiler point out a new status; the last return is reached
// only by a value outside the three.
std::string_view status_name(ideas::IdeaStatus status) {
    switch (status) {
    case ideas::IdeaStatus::open: return "open";
    case ideas::IdeaStatus::being_made: return "being_made";
    case ideas::IdeaStatus::made: return "made";
    }
    return "open";
}

// The query is taken by value because its cursor is moved into the parameters, and the caller's
// query is const.
asio::awaitable<Read<ideas::IdeasReply>> idea_list(const PublicCatalog& catalog, ideas::List query) {
    if (query.cursor && query.cursor->size() > kMaxCursorBytes) co_return std::unexpected(invalid_response());
    Query pairs{{"sort", query.sort == ideas::IdeaSort::top ? "top" : "new"}, {"limit", "20"}};
    // Without a status the parameter is left out, so the request does not filter by one.
    if (query.status) pairs.emplace_back("status", status_name(*query.status));
    if (query.cursor && !query.cursor->empty()) pairs.emplace_back("cursor", std::move(*query.cursor));
    auto url = catalog.api_path_url("/v1/ideas", pairs);
    if (!url) co_return std::unexpected(invalid_response());
    auto fetched = co_await catalog.fetch_resource(*url, kJsonBodyLimit, false);
    if (!fetched) co_return std::unexpected(fetched.error());
    auto page = read_idea_list(catalog.api_base(), fetched->body);
    if (!page) co_return std::unexpected(page.error());
    co_return ideas::IdeasReply{std::move(*page)};
}

// The idea first, then its comments: they are optional.
asio::awaitable<Read<ideas::IdeasReply>> one_idea(const PublicCatalog& catalog, const std::string& id) {
    if (!is_valid_id(id)) co_return std::unexpected(invalid_response());
    auto url = catalog.api_segments_url({"v1", "ideas", id}, {});
    // Both addresses are built before the first request, so a failure to build either one ends the
    // read without any traffic.
    auto comments_url = catalog.api_segments_url({"v1", "ideas", id, "comments"}, {});
    if (!url || !comments_url) co_return std::unexpected(invalid_response());
    auto raw = read_body<ideas::RawIdea>(co_await catalog.fetch_resource(*url, kJsonBodyLimit, false));
    if (!raw) co_return std::unexpected(raw.error());
    auto converted = idea_from_raw(catalog.api_base(), std::move(*raw));
    // The answer must be about the idea that was asked for; a record with another id is refused.
    if (!converted || converted->first.id != id) co_return std::unexpected(invalid_response());

    ideas::reply::One one;
    one.idea = std::move(converted->first);
    auto comments = co_await catalog.fetch_resource(*comments_url, kJsonBodyLimit, false);
    // If the comments cannot be fetched, the idea is still returned and its comments keep their
    // initial value.
    if (comments) one.comments = read_idea_comments(comments->body);
    std::vector<json::Value>& claims = converted->second;
    // The claims are read twice, and the order matters: idea_claims needs them whole, while the
    // next line moves them away.
    one.claims = idea_claims(claims);
    one.made = ideas::made_games_from_claims(catalog, ideas::read_claims(std::move(claims)));
    co_return ideas::IdeasReply{std::move(one)};
}

}  // namespace

asio::awaitable<Read<ideas::IdeasReply>> PublicCatalog::ideas(const ideas::IdeasQuery& query) const {
    // Each branch awaits its coroutine at once, so the query and the id that one_idea refers to
    // stay alive for the whole read.
    if (const auto* list = std::get_if<ideas::List>(&query)) co_return co_await idea_list(*this, *list);
    co_return co_await one_idea(*this, std::get<ideas::One>(query).id);
}

asio::awaitable<Read<std::string>> PublicCatalog::artwork(std::string_view path) const {
    // The plan settles the address, the size cap and whether the token goes along. It is told
    // whether a token exists, since the path alone cannot show that.
    auto plan = plan_artwork(origins_of(*this), path, has_access_token());
    if (!plan) co_return std::unexpected(plan.error());
    static constexpr std::string_view kImages[] = {"image/jpeg", "image/png", "image/webp"};
    const std::string url = plan->url.href();
    // A starting value only; one of the two branches below replaces it.
    Read<Fetched> fetched = std::unexpected(invalid_response());
    // The access token is passed only when the plan asks for it; other pictures go through
    // fetch_resource, which is given no token here.
    if (plan->with_token)
        fetched = co_await fetch(url, kImages, std::nullopt, access_token_.get(), plan->cap);
    else
        fetched = co_await fetch_resource(url, plan->cap, true);
    if (!fetched) co_return std::unexpected(fetched.error());
    co_return data_url(fetched->content_type, proto::as_bytes(fetched->body));
}

asio::awaitable<Read<std::string>> PublicCatalog::passport_artwork(std::string_view url,
                                                                   std::string_view digest) const {
    // The digest is used twice: with the address before the request, and with the received bytes
    // when the data URL is made.
    auto checked = check_passport_request(origins_of(*this), url, digest);
    if (!checked) co_return std::unexpected(checked.error());
    auto fetched = co_await fetch_resource(checked->href(), kPassportImageLimit, true);
    if (!fetched) co_return std::unexpected(fetched.error());
    co_return passport_data_url(fetched->content_type, proto::as_bytes(fetched->body), digest);
}

}  // namespace vantor::catalog
