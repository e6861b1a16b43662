/*
 * Carries out a signed-in player's actions on one idea, and the idea board's posts, image uploads
 * and lists, as calls to the platform's idea service. handle_idea and handle_idea_board check the
 * command first and then work inside require_player_session, which hands them the access token.
 * Platform calls go through send_idea_request; the image bytes alone go straight to the address of
 * an upload slot. A comment, claim or edit takes two calls, the change and then a read of the
 * idea, and the snapshot comes from the read. Commands, tokens and image bytes travel by reference
 * or view, so they must outlive the awaited calls.
 */
#include "ideas/requests.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "ideas/board_reads.h"
#include "ideas/checks.h"
#include "provider/field_checks.h"
#include "provider/idempotency_key.h"
#include "provider/provider.h"
#include "text/checks.h"
#include "text/identifiers.h"
#include "text/url.h"

namespace vantor::ideas {

namespace asio = boost::asio;
using idea::Problem;

namespace {

// A view, not a copy: the text must stay alive and unchanged while the bytes are in use.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

json::Value object(json::Object members) { return json::Value(std::move(members)); }

// The form in which titles, bodies and comments are sent. post_is_valid also counts a title's
// characters after trimming, so the limit applies to what goes out.
std::string trimmed(std::string_view text) { return std::string(text::trim_white_space(text)); }

// What an action sends before the idea is read back, if anything.
struct ActionRequest {
    // The views in this struct point at literals or into the command, so the command must outlive
    // the request.
    std::string_view method;
    std::vector<std::string_view> path;  // after "v1", "ideas", the idea id
    // None sends no body at all. An empty object is still a body and goes out as JSON, as for a
    // claim without a game.
    std::optional<json::Value> body;
    std::optional<std::string_view> key;  // none: a fresh one
};

// One overload per action, so an action type added to the variant does not compile until it gets
// its rule here. The idea's own id is not looked at; handle_idea checks that.
bool action_is_valid(const idea::Action& action) {
    struct Check {
        bool operator()(const idea::Read&) const { return true; }
        bool operator()(const idea::Like&) const { return true; }
        bool operator()(const idea::Comment& a) const {
            return is_valid_comment_body(a.body) && provider::validate_client_key(a.key);
        }
        bool operator()(const idea::DeleteComment& a) const { return provider::validate_record_id(a.comment_id); }
        // A claim may come without a game, but a game id that is given has to pass.
        bool operator()(const idea::Claim& a) const { return !a.game_id || is_valid_game_id(*a.game_id); }
        bool operator()(const idea::Release& a) const { return provider::validate_record_id(a.claim_id); }
        bool operator()(const idea::Link& a) const {
            return provider::validate_record_id(a.claim_id) && is_valid_game_id(a.game_id);
        }
        bool operator()(const idea::Edit& a) const {
            // A title that is not given is no error. The revision must be at least 1 and fit a
            // signed 64-bit integer, so 0 is refused and so is 9223372036854775808.
            return (!a.title || is_valid_idea_title(*a.title)) && text::is_valid_message_text(a.body) &&
                   a.expected_revision >= 1 && a.expected_revision <= 9'223'372'036'854'775'807ULL &&
                   provider::validate_client_key(a.key);
        }
        bool operator()(const idea::Delete& a) const { return provider::validate_client_key(a.key); }
    };
    return std::visit(Check{}, action);
}

// Tags that the reader would hold as one are one tag given twice.
bool distinct_reader_tags(std::span<const std::string> tags) {
    std::vector<std::string> forms;
    // Compared in the form send_board_request sends. "puzzle" and " puzzle " trim to the same
    // text, give the same form and so fail the post.
    for (const auto& tag : tags) forms.push_back(reader_tag(text::trim_white_space(tag)));
    return all_distinct(forms);
}

bool post_is_valid(const idea::Post& post) {
    const auto title = text::trim_white_space(post.title);
    // The limit counts the trimmed title: 120 letters with spaces around them pass, 121 do not,
    // and a title of white space alone counts as empty. The NUL test reads the title untrimmed.
    return !title.empty() && text::count_characters(title) <= 120 && !text::contains_nul_character(post.title) &&
           text::is_valid_message_text(post.body) && are_valid_tags(post.tags) && distinct_reader_tags(post.tags) &&
           post.image_ids.size() <= 4 &&
           std::ranges::all_of(post.image_ids, [](const auto& id) { return provider::validate_record_id(id); }) &&
           all_distinct(post.image_ids) && provider::validate_client_key(post.key);
}

// Address of one of the player's own lists under v1/me. With a value the query is name=value, such
// as cursor=abc; without one there is no query. Callers turn nullopt, a base that cannot take the
// segments, into invalid_request.
std::optional<std::string> list_url(std::string_view base, std::string_view list, std::string_view name,
                                    const std::optional<std::string>& value) {
    auto url = provider::url_with_segments(base, {"v1", "me", list});
    if (!url) return std::nullopt;
    if (value) url->query = std::string(name) + "=" + text::form_urlencode(*value);
    return url->href();
}

// Used for an idea that was read back. The ids are the command's, the rest is from the answer, and
// the viewer part is filled in, unlike in the snapshots made after a like or a delete.
idea::Snapshot snapshot_of(const protocol::command::Idea& command, const ViewerState& state) {
    return idea::Snapshot{.player_id = command.player_id,
                          .idea_id = command.idea_id,
                          .liked = state.liked,
                          .likes = state.likes,
                          .viewer = idea::Viewer{.own_claim_id = state.own_claim_id,
                                                 .can_claim = state.can_claim,
                                                 .can_edit = state.can_edit,
                                                 .can_delete = state.can_delete,
                                                 .revision = state.revision}};
}

// Two steps: the platform is told the size and type and answers with an upload slot, then the
// bytes are PUT to the slot's address. The id returned is the slot's.
asio::awaitable<std::expected<std::string, Problem>> upload_image(const game_page::StoreServices& services,
                                                                  std::string_view access_token,
                                                                  std::string_view content_type,
                                                                  std::span<const std::uint8_t> image) {
    const json::Value slot_body = object(
        {{"byteLength", json::Value::from_u64(image.size())}, {"contentType", json::Value(std::string(content_type))}});
    const std::array<std::string_view, 3> path{"v1", "ideas", "images"};
    auto answer = co_await send_segments_request(services, path, "POST", access_token, std::nullopt, &slot_body);
    if (!answer) {
        // At this step not_found and unavailable both mean that no slot could be had, and become
        // images_unavailable. Other problems pass unchanged, and a failed PUT further down is
        // plain unavailable.
        const Problem p = answer.error();
        co_return std::unexpected(p == Problem::not_found || p == Problem::unavailable ? Problem::images_unavailable
                                                                                       : p);
    }
    auto slot = read_upload_slot(*answer);
    if (!slot) co_return std::unexpected(slot.error());
    // Only the slot's own headers: the upload address is not the platform's.
    http::RequestBuilder builder("PUT", slot->upload_url);
    for (const auto& [name, value] : slot->headers) builder.header(name, value);
    // The bytes belong to handle_idea_board's frame, which outlasts the PUT.
    builder.body(image);
    auto request = builder.build();
    if (!request) co_return std::unexpected(Problem::invalid_request);
    auto sent = co_await provider::send_json(*request, *services.client);
    // Any 2xx will do here, while send_idea_request takes only 200 and 201, and the answer's body
    // is not read. The id is given out after this test, so a failed upload yields none.
    if (!sent || sent->status < 200 || sent->status > 299) co_return std::unexpected(Problem::unavailable);
    co_return std::move(slot->image_id);
}

using BoardResult = std::expected<idea::BoardReply, Problem>;

// Expects a command that handle_idea_board has already checked. The image is read for an image
// action and is empty for the others.
asio::awaitable<BoardResult> send_board_request(const IdeaServices& services, std::string_view access_token,
                                                const protocol::command::IdeaBoard& command,
                                                std::span<const std::uint8_t> image) {
    const auto& store = services.store;
    const std::string& player = command.player_id;
    if (const auto* post = std::get_if<idea::Post>(&command.action)) {
        json::Array tags;
        for (const auto& tag : post->tags) tags.emplace_back(reader_tag(text::trim_white_space(tag)));
        // Members are written in the order they are added, here by name: body, imageIds, tags,
        // title. imageIds is left out when there are no images, but tags is sent even when empty.
        json::Object members{{"body", json::Value(trimmed(post->body))}};
        if (!post->image_ids.empty()) {
            json::Array ids(post->image_ids.begin(), post->image_ids.end());
            members.push_back({"imageIds", json::Value(std::move(ids))});
        }
        members.push_back({"tags", json::Value(std::move(tags))});
        members.push_back({"title", json::Value(trimmed(post->title))});
        const json::Value body = object(std::move(members));
        const std::array<std::string_view, 2> path{"v1", "ideas"};
        auto answer =
            co_await send_segments_request(store, path, "POST", access_token, std::string_view(post->key), &body);
        if (!answer) co_return std::unexpected(answer.error());
        // An answer that is not an object is not searched, and a missing id stays null. The id
        // must pass the same check as the record ids in commands before it is handed on.
        const json::Value* id = answer->kind() == json::Kind::object ? answer->find("id") : nullptr;
        if (!id || id->kind() != json::Kind::string || !provider::validate_record_id(id->as_string()))
            co_return std::unexpected(Problem::invalid_response);
        co_return idea::reply::Posted{.player_id = player, .idea_id = id->as_string()};
    }
    if (const auto* upload = std::get_if<idea::Image>(&command.action)) {
        auto id = co_await upload_image(store, access_token, upload->content_type, image);
        if (!id) co_return std::unexpected(id.error());
        co_return idea::reply::Image{.player_id = player, .image_id = std::move(*id)};
    }
    if (const auto* mine = std::get_if<idea::Mine>(&command.action)) {
        // likes picks idea-likes and any other list picks idea-claims. The answer is read with the
        // same mine->list, so the address and the reader have to agree on that choice.
        const bool likes = mine->list == idea::BoardList::likes;
        auto url = list_url(store.api_base, likes ? "idea-likes" : "idea-claims", "cursor", mine->cursor);
        if (!url) co_return std::unexpected(Problem::invalid_request);
        auto answer = co_await send_idea_request(*store.client, *url, "GET", access_token, std::nullopt, nullptr);
        if (!answer) co_return std::unexpected(answer.error());
        auto page = read_mine_answer(*answer, mine->list, *services.catalog);
        if (!page) co_return std::unexpected(page.error());
        co_return idea::reply::Mine{
            .player_id = player, .items = std::move(page->items), .next_cursor = std::move(page->next_cursor)};
    }
    // Last alternative: std::get throws std::bad_variant_access for any other, so a new board
    // action needs its own branch above this line, and one in handle_idea_board.
    const auto& candidates = std::get<idea::Candidates>(command.action);
    auto url = list_url(store.api_base, "idea-link-candidates", "ideaId", candidates.idea_id);
    if (!url) co_return std::unexpected(Problem::invalid_request);
    auto answer = co_await send_idea_request(*store.client, *url, "GET", access_token, std::nullopt, nullptr);
    if (!answer) co_return std::unexpected(answer.error());
    auto games = read_candidates_answer(*answer, *services.catalog);
    if (!games) co_return std::unexpected(games.error());
    co_return idea::reply::Candidates{.player_id = player, .games = std::move(*games)};
}

}  // namespace

// Adds one segment at a time, each result being the base of the next step: v1, then v1/ideas, then
// v1/ideas/abc. With no segments the base comes back as given.
std::optional<std::string> segments_url(std::string_view base, std::span<const std::string_view> segments) {
    std::string url(base);
    for (std::string_view segment : segments) {
        auto longer = provider::url_with_segments(url, {segment});
        if (!longer) return std::nullopt;
        url = longer->href();
    }
    return url;
}

// No answer at all is unavailable, a request that cannot be built is invalid_request, and a 200 or
// 201 that does not parse is invalid_response. A null body sends neither a body nor a
// Content-Type.
asio::awaitable<IdeaJson> send_idea_request(http::Client& client, std::string_view url, std::string_view method,
                                            std::string_view access_token, std::optional<std::string_view> key,
                                            const json::Value* body) {
    std::string bearer = "Bearer ";
    bearer.append(access_token);
    http::RequestBuilder builder(method, std::string(url));
    builder.header("Authorization", bearer).header("Accept", "application/json").header("Cache-Control", "no-store");
    // Overwrites the local copy of the token. This has to come after the header call, which reads
    // it.
    std::fill(bearer.begin(), bearer.end(), '\0');
    std::string fresh;
    // A key passed along with GET is ignored. For other methods a caller that wants a repeat
    // recognised must pass its own key, since a fresh one is made on each call.
    if (method != "GET") {
        if (!key) fresh = new_idempotency_key();
        builder.header("Idempotency-Key", key ? *key : std::string_view(fresh));
    }
    // The request only points at the body: it lives until the answer is read.
    std::string text;
    if (body) {
        text = json::to_text(*body);
        builder.header("Content-Type", "application/json").body(bytes_of(text));
    }
    auto request = builder.build();
    if (!request) co_return std::unexpected(Problem::invalid_request);

    auto answer = co_await provider::send_json(*request, client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    const std::string_view bytes(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    // A 204 is a failure too, so even the deletes need a 200 or 201 with a JSON body.
    if (answer->status != 200 && answer->status != 201)
        co_return std::unexpected(problem_from_status(answer->status, error_code(bytes)));
    auto value = json::parse_tree(bytes);
    if (!value) co_return std::unexpected(Problem::invalid_response);
    co_return std::move(*value);
}

asio::awaitable<IdeaJson> send_segments_request(const game_page::StoreServices& services,
                                                std::span<const std::string_view> segments, std::string_view method,
                                                std::string_view access_token, std::optional<std::string_view> key,
                                                const json::Value* body) {
    auto url = segments_url(services.api_base, segments);
    // A missing client is reported like an unusable base, before anything is sent.
    if (!url || !services.client) co_return std::unexpected(Problem::invalid_request);
    co_return co_await send_idea_request(*services.client, *url, method, access_token, key, body);
}

// Sends the action's own request, if it has one, and then reads the idea back. Like and delete
// return early with a snapshot that has no viewer part. If the first request fails, the read is
// not sent.
asio::awaitable<std::expected<idea::Snapshot, Problem>> send_idea_action(const game_page::StoreServices& services,
                                                                         std::string_view access_token,
                                                                         const protocol::command::Idea& command) {
    const std::string_view id = command.idea_id;
    std::optional<ActionRequest> first;
    // How the first answer is checked, when it is.
    enum class Check : std::uint8_t { none, like, edit, erase } check = Check::none;
    // Read matches no branch and leaves first empty. An action type without a branch would compile
    // and behave the same way, sending nothing but the read. The references into the command stay
    // valid after the visit, so first may keep views of its ids and keys.
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, idea::Like>) {
                // Liking and unliking are the same PUT, told apart by the liked member.
                first = ActionRequest{"PUT", {"like"}, object({{"liked", json::Value(a.liked)}}), std::nullopt};
                check = Check::like;
            } else if constexpr (std::is_same_v<A, idea::Comment>) {
                first = ActionRequest{"POST", {"comments"}, object({{"body", json::Value(trimmed(a.body))}}), a.key};
            } else if constexpr (std::is_same_v<A, idea::DeleteComment>) {
                first = ActionRequest{"DELETE", {"comments", a.comment_id}, std::nullopt, std::nullopt};
            } else if constexpr (std::is_same_v<A, idea::Claim>) {
                json::Object members;
                if (a.game_id) members.push_back({"gameId", json::Value(*a.game_id)});
                first = ActionRequest{"POST", {"claims"}, object(std::move(members)), std::nullopt};
            } else if constexpr (std::is_same_v<A, idea::Release>) {
                first = ActionRequest{"POST", {"claims", a.claim_id, "release"}, object({}), std::nullopt};
            } else if constexpr (std::is_same_v<A, idea::Link>) {
                first = ActionRequest{
                    "PUT", {"claims", a.claim_id, "game"}, object({{"gameId", json::Value(a.game_id)}}), std::nullopt};
            } else if constexpr (std::is_same_v<A, idea::Edit>) {
                // Only the parts being changed are sent, next to the revision the edit is based
                // on. A new title alone at revision 3 gives expectedRevision 3 and title, with no
                // body member.
                json::Object members;
                if (a.body) members.push_back({"body", json::Value(trimmed(*a.body))});
                members.push_back({"expectedRevision", json::Value::from_u64(a.expected_revision)});
                if (a.title) members.push_back({"title", json::Value(trimmed(*a.title))});
                first = ActionRequest{"PATCH", {}, object(std::move(members)), a.key};
                check = Check::edit;
            } else if constexpr (std::is_same_v<A, idea::Delete>) {
                first = ActionRequest{"DELETE", {}, std::nullopt, a.key};
                check = Check::erase;
            }
        },
        command.action);

    if (first) {
        // Releasing claim c1 of idea i1 gives v1, ideas, i1, claims, c1, release. Edit and delete
        // add nothing and address the idea itself.
        std::vector<std::string_view> path{"v1", "ideas", id};
        path.insert(path.end(), first->path.begin(), first->path.end());
        auto answer = co_await send_segments_request(services, path, first->method, access_token, first->key,
                                                     first->body ? &*first->body : nullptr);
        if (!answer) co_return std::unexpected(answer.error());
        switch (check) {
        case Check::like: {
            // The total is read against the state asked for, and that state goes into the
            // snapshot. The like answer is enough, so no read follows.
            const bool wanted = std::get<idea::Like>(command.action).liked;
            auto total = read_like_total(*answer, wanted);
            if (!total) co_return std::unexpected(Problem::invalid_response);
            co_return idea::Snapshot{.player_id = command.player_id,
                                     .idea_id = command.idea_id,
                                     .liked = wanted,
                                     .likes = *total,
                                     .viewer = std::nullopt};
        }
        // The answer only confirms the edit; the snapshot, with its revision, comes from the read
        // below.
        case Check::edit:
            if (!is_idea_change(*answer, id, false)) co_return std::unexpected(Problem::invalid_response);
            break;
        case Check::erase:
            if (!is_idea_change(*answer, id, true)) co_return std::unexpected(Problem::invalid_response);
            // The idea is gone, so nothing is read back and the snapshot holds fixed values: not
            // liked, no likes, no viewer.
            co_return idea::Snapshot{.player_id = command.player_id,
                                     .idea_id = command.idea_id,
                                     .liked = false,
                                     .likes = 0,
                                     .viewer = std::nullopt};
        case Check::none: break;
        }
    }
    // An error from here on does not mean the action was refused: its request has already
    // succeeded.
    const std::array<std::string_view, 3> path{"v1", "ideas", id};
    auto answer = co_await send_segments_request(services, path, "GET", access_token, std::nullopt, nullptr);
    if (!answer) co_return std::unexpected(answer.error());
    auto state = read_viewer_state(*answer, id);
    if (!state) co_return std::unexpected(state.error());
    co_return snapshot_of(command, *state);
}

asio::awaitable<std::expected<idea::Snapshot, Problem>> handle_idea(const IdeaServices& services,
                                                                    const protocol::command::Idea& command) {
    // Refused here, a bad command costs neither session work nor a request.
    if (!provider::validate_record_id(command.idea_id) || !action_is_valid(command.action))
        co_return std::unexpected(Problem::invalid_request);
    const auto& store = services.store;
    co_return co_await game_page::require_player_session<idea::Snapshot>(
        *store.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<std::expected<idea::Snapshot, Problem>> {
            co_return co_await send_idea_action(store, token.view(), command);
        });
}

asio::awaitable<BoardResult> handle_idea_board(const IdeaServices& services,
                                               const protocol::command::IdeaBoard& command) {
    // Filled for an image action only. It lives in this frame because send_board_request gets just
    // a span of it, used until the upload is answered.
    std::vector<std::uint8_t> image;
    bool valid = true;
    if (const auto* post = std::get_if<idea::Post>(&command.action)) {
        valid = post_is_valid(*post);
    } else if (const auto* upload = std::get_if<idea::Image>(&command.action)) {
        auto decoded = decode_image(upload->content_type, upload->data);
        valid = decoded.has_value();
        if (decoded) image = std::move(*decoded);
    } else if (const auto* mine = std::get_if<idea::Mine>(&command.action)) {
        // No cursor is fine, but one that is given must have 1 to 2048 bytes: an empty string is
        // refused, and so are 2049 bytes.
        valid = !mine->cursor || (!mine->cursor->empty() && mine->cursor->size() <= 2048);
    } else {
        valid = provider::validate_record_id(std::get<idea::Candidates>(command.action).idea_id);
    }
    if (!valid) co_return std::unexpected(Problem::invalid_request);
    co_return co_await game_page::require_player_session<idea::BoardReply>(
        *services.store.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<BoardResult> {
            co_return co_await send_board_request(services, token.view(), command, image);
        });
}

}  // namespace vantor::ideas
