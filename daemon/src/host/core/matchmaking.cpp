/*
 * Runs the game's matchmaking requests against the platform and keeps the host's current ticket,
 * status and allocation grant in step with the answers. run_matchmaking_operation picks a handler
 * by name; ticket handlers check the request, call upstream and reduce the answer through
 * read_ticket_answer to a projection for the game, while the join ticket stays in the grant.
 * host.matchmaking is written only once an answer has passed its checks. apply_ticket_answer
 * replaces that state and drops stored launches and replays; a refresh updates status and grant
 * and leaves those alone.
 */
#include "host/core/matchmaking.h"

#include <algorithm>
#include <array>
#include <set>

#include "host/core/launch_delivery.h"
#include "host/model/values.h"
#include "host/qos/catalog.h"
#include "host/upstream_wire/route_gate.h"
#include "text/identifiers.h"

namespace vantor::host::core {

namespace {

// Connection generations from the game must stay below this limit: integers under 2^53 keep their
// exact value even where JSON numbers are held as doubles.
constexpr std::uint64_t kSafeLimit = std::uint64_t{1} << 53;

using Request = model::UpstreamRequest;

// Wipes a platform answer on every way out: it may hold a join ticket.
struct Wiped {
    // Held by reference, so the guard must be declared after the answer it covers; it is then
    // destroyed first. Whatever is to outlive the function has to be copied out of the answer
    // before the return.
    json::Value& value;
    ~Wiped() { json::wipe_json_value(value); }
};

HostProblem problem(std::uint16_t status, std::string_view code, std::string_view message) {
    return HostProblem::make(status, code, message);
}

// Gives null for a non-object as well as for a missing key, so callers can probe an unchecked
// answer without testing its kind first.
const json::Value* member(const json::Value& object, std::string_view key) {
    return object.kind() == json::Kind::object ? object.find(key) : nullptr;
}

const json::Value* text_member(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    return value != nullptr && value->kind() == json::Kind::string ? value : nullptr;
}

// A missing member or one of another type counts as unequal, so a scope check fails when upstream
// leaves the field out.
bool text_equals(const json::Value& object, std::string_view key, std::string_view expected) {
    const json::Value* value = text_member(object, key);
    return value != nullptr && value->as_string() == expected;
}

// Takes only numbers the parser classed as unsigned integers. Text such as "5" and numbers of any
// other class give nullopt, the same as a missing member, so callers that must tell absent from
// malformed test for the key themselves.
std::optional<std::uint64_t> unsigned_member(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    if (value == nullptr || value->kind() != json::Kind::number) return std::nullopt;
    const auto& number = value->as_number();
    if (number.cls != json::NumberClass::unsigned_integer) return std::nullopt;
    return number.u;
}

// Accepts 1 to 64 bytes of text. Optional fields that fail this are left out of the projection
// rather than failing the whole answer.
bool short_text(const json::Value* value) {
    return value != nullptr && value->kind() == json::Kind::string && !value->as_string().empty() &&
           value->as_string().size() <= 64;
}

// Changes ASCII letters only and does not depend on the locale: "ALLOCATED" becomes "allocated",
// and other bytes pass through.
std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Expects text already in lower case. A status added here also needs a look at the branches of
// read_ticket_answer and at the list in pending_search_ticket, which name statuses one by one.
bool is_status(std::string_view status) {
    static constexpr std::array<std::string_view, 7> kStatuses = {"searching", "proposed", "allocating", "allocated",
                                                                  "failed",    "expired",  "cancelled"};
    return std::ranges::find(kStatuses, status) != kStatuses.end();
}

// The projection as the game's JSON answer: keys in byte order, compact.
OperationAnswer json_answer(json::Value value) {
    json::make_tree(value);
    const std::string text = json::to_text(value);
    return OperationAnswer(200, "application/json", AnswerBodyKind::json,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Without a key the request's idempotency_key stays unset; a key that is given but empty is still
// set, so nullopt and an empty view are not the same thing here.
Request upstream(std::string path, std::string method, std::optional<json::Value> body,
                 std::optional<std::string_view> key) {
    Request request;
    request.path = std::move(path);
    request.method = std::move(method);
    request.body = std::move(body);
    if (key) request.idempotency_key = std::string(*key);
    return request;
}

// Only the ticket ID is encoded. The suffix goes on as it is, so that the colon of an action such
// as ":cancel" reaches the platform unescaped.
std::string ticket_path(std::string_view ticket_id, std::string_view suffix = {}) {
    return "/v1/matchmaking/tickets/" + upstream_wire::encode_component(ticket_id) + std::string(suffix);
}

// A URL path segment: unreserved, sub-delims, ':' and '@' as they are.
std::string encode_path_segment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@";
    std::string out;
    for (const char c : text) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || kKept.find(c) != std::string_view::npos) {
            out.push_back(c);
            continue;
        }
        // Goes through unsigned char because a plain char may be negative from 0x80 up, and the
        // shift would then give a negative index into kHex. For '/', 0x2F, the high half is 2 and
        // the low half 15, which gives "%2F".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return out;
}

// Keeps the held grant when the answer carries none, so a status other than allocated does not
// erase it. The grant is moved out of the view, while the projection stays usable for the caller's
// answer.
void update_status_and_grant(HostState& host, TicketView& view) {
    host.matchmaking.status = view.projection.find("status")->as_string();
    if (view.grant) host.matchmaking.grant = std::move(view.grant);
}

// Accepts 1 to max_len bytes from '!' (0x21) to '~' (0x7E), so spaces, control characters and
// non-ASCII bytes are refused. That result does not depend on whether char is signed.
bool is_opaque_id(const json::Value* value, std::size_t max_len) {
    return value != nullptr && value->kind() == json::Kind::string && !value->as_string().empty() &&
           value->as_string().size() <= max_len &&
           std::ranges::all_of(value->as_string(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

// One answer serves a malformed ticket ID, an ID other than the host's own and a ticket of another
// game, so the caller cannot tell these cases apart.
HostProblem ticket_outside() { return problem(404, "ticket_not_found", "ticket is outside this host"); }
HostProblem ticket_identity_changed() { return problem(409, "ticket_fenced", "upstream changed ticket identity"); }

}  // namespace

// Fetches the ticket and checks game, build and ticket ID before it writes anything, so a refused
// answer leaves the held status and grant as they were. It does not touch the ticket ID, the
// search key, the stored launches or the replays: asking for the state again does not make a
// delivered launch fetchable anew.
std::expected<json::Value, HostProblem> refresh_ticket(HostState& host, const std::string& ticket_id,
                                                       const MatchmakingServices& services) {
    auto answer =
        call_upstream(host, upstream(ticket_path(ticket_id), "GET", std::nullopt, std::nullopt), services.execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    if (!text_equals(*answer, "gameId", host.binding().game_id)) return std::unexpected(ticket_outside());
    if (!text_equals(*answer, "buildId", host.binding().build_id))
        return std::unexpected(problem(409, "build_fenced", "upstream changed Build"));
    auto view = read_ticket_answer(host, *answer);
    if (!view) return std::unexpected(std::move(view.error()));
    // The projection has a ticketId and a status whenever read_ticket_answer succeeds, so find
    // needs no null check here or in the other handlers.
    if (view->projection.find("ticketId")->as_string() != ticket_id) return std::unexpected(ticket_identity_changed());
    update_status_and_grant(host, *view);
    return std::move(view->projection);
}

// Settles which ticket an operation works on. A host that has a ticket answers for that one alone,
// without an upstream call. A host without one adopts the requested ticket, but only after
// refresh_ticket has shown that it belongs to this game and build.
std::expected<std::string, HostProblem> resolve_ticket(HostState& host, const json::Value& request,
                                                       const MatchmakingServices& services) {
    if (auto shape = check_request_shape(request, {"ticket_id"}, {}); !shape) return std::unexpected(shape.error());
    const json::Value* ticket = text_member(request, "ticket_id");
    if (ticket == nullptr || !model::is_identifier(ticket->as_string())) return std::unexpected(ticket_outside());
    const std::string& ticket_id = ticket->as_string();
    if (!host.matchmaking.ticket_id.empty()) {
        if (ticket_id != host.matchmaking.ticket_id) return std::unexpected(ticket_outside());
        return ticket_id;
    }
    auto refreshed = refresh_ticket(host, ticket_id, services);
    if (!refreshed) return std::unexpected(std::move(refreshed.error()));
    // Only the success of the refresh matters here; status and grant were already stored by
    // refresh_ticket.
    json::wipe_json_value(*refreshed);
    // Set after the refresh, so a failed lookup does not bind the host to the ticket. The search
    // key is not set: an adopted ticket was not asked for under a key of this host.
    host.matchmaking.ticket_id = ticket_id;
    return ticket_id;
}

namespace {

// Shared by the single and the party search, which differ only in the "source" member sent
// upstream. The request is checked in full before the first upstream call.
Outcome find_session(HostState& host, const json::Value& request, std::string_view key, bool party,
                     const MatchmakingServices& services) {
    if (auto shape = check_request_shape(request, {"queue", "region_preferences", "timeout_seconds"}, {}); !shape)
        return std::unexpected(shape.error());
    // One problem for every bad value below, so the answer does not say which member was wrong.
    const HostProblem outside = problem(400, "scope_mismatch", "matchmaking request is outside this host");
    const json::Value* queue = text_member(request, "queue");
    if (queue == nullptr || !model::is_slug_key(queue->as_string())) return std::unexpected(outside);
    const json::Value* regions = request.find("region_preferences");
    if (regions->kind() != json::Kind::array || regions->as_array().size() > 8) return std::unexpected(outside);
    // Views into the request's own strings, which stay in place for the whole call. insert reports
    // a repeated region through its second result, and a repeat refuses the request: ["eu", "us",
    // "eu"] fails at the third entry.
    std::set<std::string_view> seen;
    for (const auto& region : regions->as_array()) {
        if (region.kind() != json::Kind::string || !model::is_slug_key(region.as_string()) ||
            !seen.insert(region.as_string()).second)
            return std::unexpected(outside);
    }
    const auto timeout = unsigned_member(request, "timeout_seconds");
    // Both ends are allowed: 10 and 600 pass, 9 and 601 are refused.
    if (!timeout || *timeout < 10 || *timeout > 600) return std::unexpected(outside);
    const std::string requested_queue = queue->as_string();

    if (host.prepare_enabled) {
        // Its outcome is not the search's: the ticket is asked for either way.
        auto measured = measure_regions(host, requested_queue, services);
        (void)measured;
        // Measuring can take a while and its failure is ignored, so a host that closed in the
        // meantime has to be caught here, before a ticket is created.
        if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    }
    json::Object body{{"queue", json::Value(requested_queue)}, {"regionPreferences", json::Value(json::Array{})}};
    if (party) body.push_back({"source", json::Value(json::Object{{"kind", json::Value("account_party")}})});
    auto answer = call_upstream(host, upstream("/v1/matchmaking/tickets", "POST", json::Value(std::move(body)), key),
                                services.execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    // The answer must name the game and queue that were asked for. A mismatch returns before
    // apply_ticket_answer, so the host does not take over the foreign ticket.
    if (!text_equals(*answer, "gameId", host.binding().game_id) || !text_equals(*answer, "queue", requested_queue))
        return std::unexpected(problem(409, "ticket_fenced", "matchmaking changed requested scope"));
    if (!text_equals(*answer, "buildId", host.binding().build_id))
        return std::unexpected(problem(409, "build_fenced", "upstream changed Build"));
    auto applied = apply_ticket_answer(host, *answer, std::nullopt);
    if (!applied) return applied;
    // apply_ticket_answer empties the search key when the ticket ID changes, so the key kept is
    // the first one that led to the current ticket. If key A gives ticket T1 and key B gives T1
    // again, A stays; if B gives T2, A is cleared and B is stored.
    if (host.matchmaking.search_key.view().empty()) host.matchmaking.search_key = json::SecretText(key);
    return applied;
}

// On a host without a ticket this asks upstream twice, once to adopt the ticket and once for the
// projection it returns. Later calls ask once.
Outcome get_session(HostState& host, const json::Value& request, const MatchmakingServices& services) {
    auto ticket = resolve_ticket(host, request, services);
    if (!ticket) return std::unexpected(std::move(ticket.error()));
    auto projection = refresh_ticket(host, *ticket, services);
    if (!projection) return std::unexpected(std::move(projection.error()));
    return json_answer(std::move(*projection));
}

// Accepts either an empty answer or a full ticket. From the result only the status is stored; the
// grant, the search key and the stored launches stay as they are.
Outcome cancel_search(HostState& host, const json::Value& request, std::string_view key,
                      const MatchmakingServices& services) {
    auto ticket = resolve_ticket(host, request, services);
    if (!ticket) return std::unexpected(std::move(ticket.error()));
    auto answer =
        call_upstream(host, upstream(ticket_path(*ticket, ":cancel"), "POST", std::nullopt, key), services.execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    json::Value projection;
    // Null or an empty object is taken as a completed cancel, and the projection is built from the
    // ticket ID already resolved. Anything else must read as a valid ticket with the same ID, and
    // its status need not be cancelled.
    if (answer->is_null() || (answer->kind() == json::Kind::object && answer->as_object().empty())) {
        projection =
            json::Value(json::Object{{"status", json::Value("cancelled")}, {"ticketId", json::Value(*ticket)}});
    } else {
        auto view = read_ticket_answer(host, *answer);
        if (!view) return std::unexpected(std::move(view.error()));
        if (view->projection.find("ticketId")->as_string() != *ticket)
            return std::unexpected(ticket_identity_changed());
        projection = std::move(view->projection);
    }
    host.matchmaking.status = projection.find("status")->as_string();
    return json_answer(std::move(projection));
}

// Serves accept and decline, with action as the verb at the end of the path. The ticket is
// resolved before the proposal is checked, so an unknown ticket is reported ahead of a bad
// proposal.
Outcome decide_proposal(HostState& host, const json::Value& request, std::string_view key, std::string_view action,
                        const MatchmakingServices& services) {
    if (auto shape = check_request_shape(request, {"ticket_id", "proposal_id", "proposal_version"}, {}); !shape)
        return std::unexpected(shape.error());
    const json::Value* ticket_id = text_member(request, "ticket_id");
    if (ticket_id == nullptr) return std::unexpected(problem(400, "invalid_ticket", "ticket is invalid"));
    // resolve_ticket checks the request shape for ticket_id alone, so it gets a reduced copy; the
    // full request with its proposal members would not match.
    auto ticket = resolve_ticket(host, json::Value(json::Object{{"ticket_id", *ticket_id}}), services);
    if (!ticket) return std::unexpected(std::move(ticket.error()));
    const json::Value* proposal = text_member(request, "proposal_id");
    if (proposal == nullptr || !model::is_identifier(proposal->as_string()))
        return std::unexpected(problem(400, "invalid_proposal", "proposal is invalid"));
    const auto version = unsigned_member(request, "proposal_version");
    if (!version || *version < 1)
        return std::unexpected(problem(400, "invalid_proposal", "proposal version is invalid"));
    Request call = upstream(ticket_path(*ticket, ":" + std::string(action)), "POST",
                            json::Value(json::Object{{"proposalId", json::Value(proposal->as_string())}}), key);
    // Sends the proposal version as an HTTP precondition. Entity tags are quoted, so version 3
    // goes out as "3" with the quotes included.
    call.headers.emplace("If-Match", "\"" + std::to_string(*version) + "\"");
    auto answer = call_upstream(host, std::move(call), services.execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    auto view = read_ticket_answer(host, *answer);
    if (!view) return std::unexpected(std::move(view.error()));
    if (view->projection.find("ticketId")->as_string() != *ticket) return std::unexpected(ticket_identity_changed());
    update_status_and_grant(host, *view);
    return json_answer(std::move(view->projection));
}

// Joins a given world directly and takes over the ticket that comes back. Unlike find_session it
// stores no search key, so a new ticket from here is not reported by pending_search_ticket.
Outcome join_world(HostState& host, const json::Value& request, std::string_view key,
                   const MatchmakingServices& services) {
    if (auto shape = check_request_shape(request, {"world_id"}, {"connection_generation"}); !shape)
        return std::unexpected(shape.error());
    const json::Value* world = text_member(request, "world_id");
    if (world == nullptr || !model::is_identifier(world->as_string()))
        return std::unexpected(problem(400, "invalid_shape", "World ID is required"));
    json::Object body;
    // Tests for presence first, because unsigned_member gives nullopt for both absent and
    // malformed. Leaving the member out is allowed, but a null, a zero or text is refused.
    if (request.find("connection_generation") != nullptr) {
        const auto generation = unsigned_member(request, "connection_generation");
        if (!generation || *generation < 1 || *generation >= kSafeLimit)
            return std::unexpected(problem(400, "invalid_shape", "exact connection generation is required"));
        body.push_back({"connectionGeneration", json::Value::from_u64(*generation)});
    }
    const std::string world_id = world->as_string();
    const std::string path = "/v1/games/" + upstream_wire::encode_component(host.binding().game_id) + "/worlds/" +
                             upstream_wire::encode_component(world_id) + ":join";
    auto answer = call_upstream(host, upstream(path, "POST", json::Value(std::move(body)), key), services.execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    // Passing the world ID makes an allocation in that very world a condition: a ticket that is
    // still searching is refused as well as one for another world.
    return apply_ticket_answer(host, *answer, world_id);
}

// Asks for a fresh grant for the same ticket and accepts it only if it moves forward from the held
// one. After that the launches and replays made with the old grant are dropped, so they cannot be
// handed out again.
Outcome reissue_launch(HostState& host, const json::Value& request, std::string_view key,
                       const MatchmakingServices& services) {
    auto ticket = resolve_ticket(host, request, services);
    if (!ticket) return std::unexpected(std::move(ticket.error()));
    auto answer =
        call_upstream(host, upstream(ticket_path(*ticket, ":reissue"), "POST", std::nullopt, key), services.execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    auto view = read_ticket_answer(host, *answer);
    if (!view) return std::unexpected(std::move(view.error()));
    // Only an allocated answer carries a grant, so this also refuses a ticket that has gone back
    // to searching or has ended.
    if (!view->grant || view->projection.find("ticketId")->as_string() != *ticket)
        return std::unexpected(problem(409, "launch_not_allocated", "launch cannot be reissued"));
    const AllocationGrant& next = *view->grant;
    // Without a held grant there is nothing to compare with, and the first one is taken as it
    // comes. A higher generation also skips the inner checks, since it is a new allocation whose
    // revision and endpoint may differ.
    if (const auto& held = host.matchmaking.grant) {
        const auto fenced = [](std::string_view message) { return problem(409, "generation_fenced", message); };
        if (next.effective_generation < held->effective_generation)
            return std::unexpected(fenced("reissue regressed generation"));
        if (next.effective_generation == held->effective_generation) {
            // Within one generation the revision must grow by exactly one: after 3 only 4 passes,
            // while 3 and 5 are refused. The maximum is tested first because adding one would wrap
            // to 0 and let a revision of 0 through.
            if (held->grant_revision == UINT64_MAX || held->grant_revision + 1 != next.grant_revision)
                return std::unexpected(fenced("reissue did not advance grant revision"));
            if (!allocation_scope_equal(*held, next))
                return std::unexpected(fenced("reissue changed allocation scope"));
            // A new revision with the old join ticket is not a reissue, so the credential itself
            // must differ.
            if (held->join_ticket.view() == next.join_ticket.view())
                return std::unexpected(fenced("reissue did not replace grant"));
        }
    }
    host.matchmaking.status = view->projection.find("status")->as_string();
    // Ends the life of what held and next refer to, so the comparisons must all come before this
    // line.
    host.matchmaking.grant = std::move(view->grant);
    // The next get_launch_delivery fetches the reissued launch.
    host.launch_deliveries.remove_entries_named(*ticket);
    host.replays.forget_launch_answers();
    return json_answer(std::move(view->projection));
}

// Serves both leaving and asking how a leave went, told apart by whether a key is present. With a
// key it posts and answers with the receipt alone; without one it sends a GET and answers with the
// receipt plus, once the leave is complete, the completion time and proof.
Outcome leave_session(HostState& host, const json::Value& request, std::optional<std::string_view> key,
                      const MatchmakingServices& services) {
    if (auto shape = check_request_shape(request, {"session_id", "connection_generation"}, {}); !shape)
        return std::unexpected(shape.error());
    const json::Value* session = text_member(request, "session_id");
    const auto visible = [](std::string_view text) {
        return !text.empty() && text.size() <= 160 &&
               std::ranges::all_of(text, [](char c) { return c >= 0x21 && c <= 0x7E; });
    };
    if (session == nullptr || !visible(session->as_string()))
        return std::unexpected(problem(400, "invalid_shape", "exact Session ID is required"));
    const auto generation = unsigned_member(request, "connection_generation");
    if (!generation || *generation < 1 || *generation >= kSafeLimit)
        return std::unexpected(problem(400, "invalid_shape", "exact connection generation is required"));
    const std::string session_id = session->as_string();
    const std::string& game_id = host.binding().game_id;
    // Uses encode_path_segment rather than encode_component, so characters that are legal in a
    // path segment, such as ':' and '@', stay as they are. The ":leave" verb is added after the
    // encoding.
    const std::string path = "/v1/sessions/" + encode_path_segment(session_id) + ":leave";
    Request call;
    if (key) {
        call = upstream(path, "POST",
                        json::Value(json::Object{{"connectionGeneration", json::Value::from_u64(*generation)},
                                                 {"gameId", json::Value(game_id)}}),
                        key);
    } else {
        call = upstream(path, "GET", std::nullopt, std::nullopt);
        // A GET carries no body, so the generation and game ID that the POST sends as JSON go into
        // the query, with the generation as decimal text.
        call.query = {{"connectionGeneration", std::to_string(*generation)}, {"gameId", game_id}};
    }
    auto answer = call_upstream(host, std::move(call), services.execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    static const json::Value kNull;
    // The POST answer is the receipt itself, while the GET answer nests it under "receipt". A
    // missing receipt falls back to kNull, on which every member lookup fails, so the ownership
    // check below refuses it without a separate branch.
    const json::Value* found = key ? &*answer : member(*answer, "receipt");
    const json::Value& source = found != nullptr ? *found : kNull;
    // Compares an optional with a plain number, so a missing or malformed generation counts as
    // different and is refused.
    if (!text_equals(source, "sessionId", session_id) || unsigned_member(source, "connectionGeneration") != *generation)
        return std::unexpected(problem(502, "upstream_invalid", "leave response changed Session ownership"));
    auto operation = read_opaque_id("leave operation ID", member(source, "operationId"), 160);
    if (!operation) return std::unexpected(std::move(operation.error()));
    auto accepted = read_upstream_time("leave acceptance time", member(source, "acceptedAt"));
    if (!accepted) return std::unexpected(std::move(accepted.error()));
    // Built from checked values instead of copying the source, so extra members sent by upstream
    // do not reach the game. Reading acceptedAt as text relies on read_upstream_time having
    // accepted it just above.
    json::Value receipt(json::Object{
        {"acceptedAt", json::Value(member(source, "acceptedAt")->as_string())},
        {"connectionGeneration", json::Value::from_u64(*generation)},
        {"operationId", json::Value(std::move(*operation))},
        {"sessionId", json::Value(session_id)},
    });
    json::Value body;
    if (key) {
        body = std::move(receipt);
    } else {
        const json::Value* completed = member(*answer, "completedAt");
        const json::Value* proof = member(*answer, "proof");
        // A completedAt that is present and not null marks a finished leave, which then needs a
        // valid time and a known proof. Absent and null both mean the leave is still pending.
        if (completed != nullptr && !completed->is_null()) {
            auto completed_at = read_upstream_time("leave completion time", completed);
            if (!completed_at) return std::unexpected(std::move(completed_at.error()));
            // Equal times pass: a leave may complete at the moment it was accepted.
            if (*completed_at < *accepted)
                return std::unexpected(problem(502, "upstream_invalid", "leave completion predates acceptance"));
            if (proof == nullptr || proof->kind() != json::Kind::string || !is_leave_proof(proof->as_string()))
                return std::unexpected(problem(502, "upstream_invalid", "leave completion proof is missing"));
            body = json::Value(json::Object{{"completedAt", json::Value(completed->as_string())},
                                            {"proof", json::Value(proof->as_string())},
                                            {"receipt", std::move(receipt)}});
        } else {
            // Absent, null and "" all count as no proof. Any other value contradicts a pending
            // leave, and the answer is refused instead of being shown half finished.
            const bool empty_proof = proof == nullptr || proof->is_null() ||
                                     (proof->kind() == json::Kind::string && proof->as_string().empty());
            if (!empty_proof)
                return std::unexpected(problem(502, "upstream_invalid", "pending leave has terminal proof"));
            body = json::Value(json::Object{{"receipt", std::move(receipt)}});
        }
    }
    if (const auto& grant = host.matchmaking.grant;
        grant && grant->session_id == session_id && grant->connection_generation == *generation) {
        host.left_session = LeftSession{session_id, *generation};
        host.sync_channel_admission();
    }
    return json_answer(std::move(body));
}

// Measures the regions on request and reports the result, where find_session measures on the side
// and ignores failure. The capability is tested before the queue, so a host without it answers 503
// even for a malformed queue.
Outcome prepare_matchmaking(HostState& host, const json::Value& request, const MatchmakingServices& services) {
    if (auto shape = check_request_shape(request, {"queue"}, {}); !shape) return std::unexpected(shape.error());
    if (!host.prepare_enabled)
        return std::unexpected(
            problem(503, "capability_unavailable", "latency measurement is unavailable for this Host"));
    const json::Value* queue = text_member(request, "queue");
    if (queue == nullptr || !model::is_slug_key(queue->as_string()))
        return std::unexpected(problem(400, "invalid_shape", "queue is required"));
    auto measured = measure_regions(host, queue->as_string(), services);
    if (!measured) return std::unexpected(std::move(measured.error()));
    json::Array regions;
    for (auto& region : measured->measured_regions) regions.emplace_back(std::move(region));
    return json_answer(json::Value(json::Object{{"fresh_until", json::Value(std::move(measured->fresh_until))},
                                                {"measured_regions", json::Value(std::move(regions))},
                                                {"queue", json::Value(queue->as_string())}}));
}

}  // namespace

// Compares everything that ties a grant to one place in one session. The grant revision and the
// join ticket are left out on purpose of the check in reissue_launch, where those two have to
// change while the rest stays.
bool allocation_scope_equal(const AllocationGrant& a, const AllocationGrant& b) {
    return a.build_id == b.build_id && a.effective_generation == b.effective_generation &&
           a.connection_generation == b.connection_generation && a.host == b.host && a.port == b.port &&
           a.session_id == b.session_id && a.world_id == b.world_id && a.match_id == b.match_id;
}

// The label only shapes the message: "session ID" gives "session ID was invalid". The rejected
// value itself is not repeated in the problem.
std::expected<std::string, HostProblem> read_opaque_id(std::string_view label, const json::Value* value,
                                                       std::size_t max_len) {
    if (!is_opaque_id(value, max_len))
        return std::unexpected(problem(502, "upstream_invalid", std::string(label) + " was invalid"));
    return value->as_string();
}

// Builds a grant from an allocated answer or fails as a whole; no partly filled grant leaves this
// function. The host is only read, so storing the grant is up to the caller.
std::expected<AllocationGrant, HostProblem> read_allocation(const HostState& host, const json::Value& answer) {
    const json::Value* endpoint = member(answer, "endpoint");
    if (endpoint == nullptr || endpoint->kind() != json::Kind::object)
        return std::unexpected(problem(502, "upstream_invalid", "allocation endpoint was invalid"));
    AllocationGrant grant;
    auto build = read_opaque_id("build ID", member(answer, "buildId"), 160);
    if (!build) return std::unexpected(std::move(build.error()));
    if (*build != host.binding().build_id)
        return std::unexpected(problem(409, "build_fenced", "platform selected another Build"));
    grant.build_id = std::move(*build);
    auto generation = read_upstream_integer("connection generation", member(answer, "connectionGeneration"), false);
    if (!generation) return std::unexpected(std::move(generation.error()));
    grant.connection_generation = *generation;
    grant.effective_generation = *generation;
    // Generation zero is accepted only when the binding has second set. The grant then keeps 0 as
    // connection_generation, as upstream sent it, and uses 1 as effective_generation, the value
    // shown to the game and compared on a reissue.
    if (*generation == 0) {
        if (!host.binding().second)
            return std::unexpected(problem(409, "generation_fenced", "allocation generation zero is unsupported"));
        grant.effective_generation = 1;
    }
    // The revision may be missing, and the grant then keeps its initial value. A revision that is
    // present but invalid fails the allocation.
    if (const json::Value* revision = member(answer, "grantRevision")) {
        auto read = read_upstream_integer("grant revision", revision, true);
        if (!read) return std::unexpected(std::move(read.error()));
        grant.grant_revision = *read;
    }
    const auto port = unsigned_member(*endpoint, "port");
    if (!port || *port < 1 || *port > 65535)
        return std::unexpected(problem(502, "upstream_invalid", "allocation port was invalid"));
    // The range check above makes this cast lossless: 65535 is the largest value that 16 bits
    // hold.
    grant.port = static_cast<std::uint16_t>(*port);
    auto host_name = read_opaque_id("allocation host", member(*endpoint, "host"), 253);
    if (!host_name) return std::unexpected(std::move(host_name.error()));
    grant.host = std::move(*host_name);
    // Checked in place: the credential is copied once, into its wiped buffer.
    const json::Value* ticket = member(answer, "joinTicket");
    if (!is_opaque_id(ticket, 4096))
        return std::unexpected(problem(502, "upstream_invalid", "join ticket was invalid"));
    grant.join_ticket = json::SecretText(ticket->as_string());
    auto session = read_opaque_id("session ID", member(answer, "sessionId"), 160);
    if (!session) return std::unexpected(std::move(session.error()));
    grant.session_id = std::move(*session);
    auto world = read_opaque_id("world ID", member(answer, "worldId"), 160);
    if (!world) return std::unexpected(std::move(world.error()));
    grant.world_id = std::move(*world);
    const json::Value* match = member(answer, "matchId");
    // The match ID is optional: absent, null and "" leave match_id empty, and read_ticket_answer
    // then leaves matchId out of the projection. Any other value must be a valid ID.
    if (match != nullptr && !match->is_null() && !(match->kind() == json::Kind::string && match->as_string().empty())) {
        auto read = read_opaque_id("match ID", match, 160);
        if (!read) return std::unexpected(std::move(read.error()));
        grant.match_id = std::move(*read);
    }
    return grant;
}

// Turns a raw platform ticket into the projection for the game, plus a grant when the status is
// allocated. Members are picked one by one, so an unknown field is not passed on. Required ones
// fail the answer when invalid; decorative ones, such as region or wait time, are just left out.
// Nothing in the host changes here.
std::expected<TicketView, HostProblem> read_ticket_answer(const HostState& host, const json::Value& answer) {
    if (answer.kind() != json::Kind::object)
        return std::unexpected(problem(502, "upstream_invalid", "matchmaking response was invalid"));
    auto ticket = read_opaque_id("ticket ID", member(answer, "ticketId"), 160);
    if (!ticket) return std::unexpected(std::move(ticket.error()));
    const json::Value* raw_status = text_member(answer, "status");
    // A missing or non-text status becomes an empty string, which is_status refuses, so one check
    // covers all bad cases.
    std::string status = raw_status != nullptr ? lower_ascii(raw_status->as_string()) : std::string();
    if (!is_status(status)) return std::unexpected(problem(502, "upstream_invalid", "matchmaking status was invalid"));

    json::Object projection{{"ticketId", json::Value(*ticket)}, {"status", json::Value(status)}};
    const json::Value* region = answer.find("selectedRegion");
    // The fallback applies only when selectedRegion is absent. If it is present but null or not a
    // slug, region is not tried and the projection has no region.
    if (region == nullptr) region = answer.find("region");
    if (region != nullptr && region->kind() == json::Kind::string && model::is_slug_key(region->as_string()))
        projection.push_back({"region", *region});

    TicketView view;
    if (status == "failed" || status == "expired" || status == "cancelled") {
        const json::Value* error = answer.find("error");
        // An error object with a code takes precedence over "reason", even if that code is
        // unusable. With a code of 65 bytes short_text fails, and the projection gets no reason at
        // all.
        const json::Value* reason = error != nullptr && error->kind() == json::Kind::object && error->find("code")
                                        ? error->find("code")
                                        : answer.find("reason");
        if (short_text(reason)) projection.push_back({"reason", *reason});
    } else if (status == "proposed") {
        auto proposal = read_opaque_id("proposal ID", member(answer, "proposalId"), 160);
        if (!proposal) return std::unexpected(std::move(proposal.error()));
        auto version = read_upstream_integer("proposal version", member(answer, "proposalVersion"), true);
        if (!version) return std::unexpected(std::move(version.error()));
        projection.push_back({"proposalId", json::Value(std::move(*proposal))});
        projection.push_back({"proposalVersion", json::Value::from_u64(*version)});
        for (const std::string_view key : {std::string_view("placementKind"), std::string_view("acceptanceState")})
            if (const json::Value* text = answer.find(key); short_text(text))
                projection.push_back({std::string(key), *text});
        const json::Value* accept_by = answer.find("acceptBy");
        // Absent, null and "" mean that there is no deadline. A given value must parse, and a bad
        // one fails the answer, since the game would otherwise see a proposal without its time
        // limit.
        const bool given = accept_by != nullptr && !accept_by->is_null() &&
                           !(accept_by->kind() == json::Kind::string && accept_by->as_string().empty());
        if (given) {
            auto normalized = normalize_upstream_time("proposal deadline", accept_by);
            if (!normalized) return std::unexpected(std::move(normalized.error()));
            projection.push_back({"acceptBy", json::Value(std::move(*normalized))});
        }
    } else if (status == "searching") {
        // A wait of 2^32 seconds or more is left out rather than cut down, so 4294967295 is the
        // largest value passed on.
        if (const auto wait = unsigned_member(answer, "estimatedWaitSeconds"); wait && *wait < (std::uint64_t{1} << 32))
            projection.push_back({"estimatedWaitSeconds", json::Value::from_u64(*wait)});
    } else if (status == "allocated") {
        auto grant = read_allocation(host, answer);
        if (!grant) return std::unexpected(std::move(grant.error()));
        // Only identifiers go to the game here. Endpoint and join ticket stay in the grant, and
        // connectionGeneration is the effective one, so an upstream 0 shows as 1.
        json::Object allocation{{"buildId", json::Value(grant->build_id)},
                                {"connectionGeneration", json::Value::from_u64(grant->effective_generation)},
                                {"sessionId", json::Value(grant->session_id)},
                                {"worldId", json::Value(grant->world_id)}};
        if (!grant->match_id.empty()) allocation.push_back({"matchId", json::Value(grant->match_id)});
        projection.push_back({"allocation", json::Value(std::move(allocation))});
        view.grant = std::move(*grant);
    }
    view.projection = json::Value(std::move(projection));
    json::make_tree(view.projection);
    return view;
}

// Makes the answered ticket the host's current one. All checks come before the first write, so a
// failure leaves the earlier ticket in force. An expected world also demands a grant, which only
// an allocated ticket has.
Outcome apply_ticket_answer(HostState& host, const json::Value& answer,
                            std::optional<std::string_view> expected_world) {
    auto view = read_ticket_answer(host, answer);
    if (!view) return std::unexpected(std::move(view.error()));
    if (expected_world && (!view->grant || view->grant->world_id != *expected_world))
        return std::unexpected(problem(502, "upstream_invalid", "World join changed target identity"));
    // A reference into the projection, so the projection may be moved away only after the last use
    // of the ID.
    const std::string& ticket_id = view->projection.find("ticketId")->as_string();
    // The search key belongs to the ticket it created, so it must go before the new ID overwrites
    // the old one. The same ticket coming back keeps its key.
    if (ticket_id != host.matchmaking.ticket_id) host.matchmaking.search_key = json::SecretText();
    host.matchmaking.ticket_id = ticket_id;
    host.matchmaking.status = view->projection.find("status")->as_string();
    // Assigned even when the view has no grant, unlike in update_status_and_grant: a new search
    // that is still queued clears the old allocation.
    host.matchmaking.grant = std::move(view->grant);
    // No launch delivered or ticket answer replayed for an earlier state.
    host.launch_deliveries.clear();
    prune_ticket_replays(host.replays);
    return json_answer(std::move(view->projection));
}

void prune_ticket_replays(IdempotencyTable& table) { table.forget_matchmaking_answers(); }

// Reports the ticket of a search this host started and that is not over yet, with the key it was
// started under. Tickets that were adopted or came from a world join have no search key of their
// own and give nullopt, as do failed, expired and cancelled ones and a closed host.
std::optional<SearchTicket> pending_search_ticket(const HostState& host) {
    const auto& state = host.matchmaking;
    if (host.closed() || state.ticket_id.empty() || state.search_key.view().empty()) return std::nullopt;
    const std::string_view status = state.status;
    if (status != "proposed" && status != "searching" && status != "allocating" && status != "allocated")
        return std::nullopt;
    return SearchTicket{state.ticket_id, std::string(state.search_key.view())};
}

// Matches the exact lower-case spelling. A leave completed with any other proof is refused by
// leave_session, so a new kind has to be added here first.
bool is_leave_proof(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kProofs = {
        "world_retired", "already_ended", "runtime_fenced", "runtime_removed", "complete_roster", "never_participated"};
    return std::ranges::find(kProofs, text) != kProofs.end();
}

// Keeps one entry per summary in the same order. A summary without a text region yields an empty
// string instead of being skipped, so positions still line up.
std::vector<std::string> measured_region_names(const json::Array& summaries) {
    std::vector<std::string> out;
    out.reserve(summaries.size());
    for (const auto& summary : summaries) {
        const json::Value* region = text_member(summary, "region");
        out.push_back(region != nullptr ? region->as_string() : std::string());
    }
    return out;
}

// Works in three steps: fetch the probe catalog for the queue, run the probes, upload the
// summaries. Each step can block, so the host's state is checked again after each one and a host
// that closed meanwhile stops there. The host itself is not written to; the result goes back to
// the caller.
std::expected<Measurement, HostProblem> measure_regions(HostState& host, std::string_view queue,
                                                        const MatchmakingServices& services) {
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    Request catalog_call = upstream("/v1/qos/regions", "GET", std::nullopt, std::nullopt);
    catalog_call.query = {{"queue", std::string(queue)}};
    // Starts out as a failure, so missing services.execute ends in the same qos_unavailable
    // problem as a failed call.
    std::expected<UpstreamAnswer, UpstreamFailure> catalog_answer = std::unexpected(UpstreamFailure{});
    if (services.execute) catalog_answer = services.execute(std::move(catalog_call), kCatalogDeadlineMs);
    if (catalog_answer) json::make_tree(catalog_answer->body);
    // Wipes the answer body on each return below. It refers to the expected, not the body, because
    // a failed call has no body to wipe.
    struct WipeAnswer {
        decltype(catalog_answer)& answer;
        ~WipeAnswer() {
            if (answer) json::wipe_json_value(answer->body);
        }
    } wipe_catalog{catalog_answer};
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    if (!catalog_answer) return std::unexpected(retryable(503, "qos_unavailable", "regional catalog is unavailable"));
    std::optional<qos::QosCatalog> catalog;
    if (catalog_answer->status == 200) {
        // The catalog is read against the queue asked for and the host's build, so the probes
        // below run only on targets from a catalog that was accepted for both.
        catalog = qos::read_catalog(catalog_answer->body, queue, host.binding().build_id, false);
        if (!catalog)
            return std::unexpected(
                problem(502, "qos_invalid_catalog", "regional catalog does not match this Game and queue"));
        if (catalog->targets.empty())
            return std::unexpected(
                retryable(503, "qos_unavailable", "regional catalog has no supported probe targets"));
    } else if (catalog_answer->status >= 200 && catalog_answer->status <= 299) {
        // Success codes other than 200, such as 204, carry no usable catalog and are refused here,
        // so that only real failures reach map_upstream_outcome.
        return std::unexpected(problem(502, "qos_invalid_catalog", "regional catalog response is invalid"));
    } else {
        auto mapped = map_upstream_outcome(std::move(*catalog_answer));
        // If the mapping reports success for a status outside 200 to 299, that is turned into a
        // 502 problem, as there is no catalog to go on with.
        return std::unexpected(mapped ? problem(502, "upstream_invalid", "upstream response was invalid")
                                      : std::move(mapped.error()));
    }

    // Preset to an error for the same reason as the catalog call: without a probe runner the
    // measurement counts as unavailable.
    std::expected<std::vector<qos::RegionResult>, qos::ProbeError> probed = std::unexpected(qos::ProbeError::cancelled);
    if (services.run_probes) probed = services.run_probes(catalog->targets, qos::kSamplesPerRegion, kProbeBudgetMs);
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    if (!probed) return std::unexpected(retryable(503, "qos_unavailable", "regional measurement is unavailable"));
    auto summaries = qos::summarize_probe(catalog->targets, *probed, false);
    if (!summaries) return std::unexpected(problem(502, "qos_invalid_measurement", "regional measurement was invalid"));
    // Nothing was measured, so nothing is uploaded. The problem is retryable, since a later probe
    // run may reach a region.
    if (summaries->empty())
        return std::unexpected(retryable(409, "qos_incomplete", "no queue region could be measured"));
    Measurement out;
    // Taken before the summaries are moved into the upload body below; afterwards they would no
    // longer be there to read.
    out.measured_regions = measured_region_names(*summaries);

    // The challenge ID from the catalog goes back with the results, which ties the upload to the
    // catalog that was probed.
    json::Value body(json::Object{{"challengeId", json::Value(catalog->challenge_id)},
                                  {"results", json::Value(std::move(*summaries))}});
    // Called without a check for missing execute: in that case the catalog step has already
    // returned.
    auto profile =
        services.execute(upstream("/v1/qos/results", "POST", std::move(body), std::nullopt), kUploadDeadlineMs);
    if (profile) json::make_tree(profile->body);
    WipeAnswer wipe_profile{profile};
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    if (!profile)
        return std::unexpected(retryable(503, "qos_unavailable", "regional measurement upload is unavailable"));
    if (profile->status == 200) {
        const json::Value* fresh = text_member(profile->body, "freshUntil");
        // The time is parsed only to validate it. The result carries the platform's original text,
        // not a normalized form.
        if (fresh == nullptr || !json::DateTime::parse_rfc3339(fresh->as_string()))
            return std::unexpected(problem(502, "qos_invalid_profile", "regional profile acknowledgement is invalid"));
        // Only the status "fresh" counts as success, so a 200 answer with a valid time but another
        // status still fails the measurement.
        if (!text_equals(profile->body, "status", "fresh"))
            return std::unexpected(
                problem(502, "qos_invalid_profile", "regional profile acknowledgement is not fresh"));
        out.fresh_until = fresh->as_string();
        return out;
    }
    if (profile->status >= 200 && profile->status <= 299)
        return std::unexpected(problem(502, "qos_invalid_profile", "regional profile response is invalid"));
    auto mapped = map_upstream_outcome(std::move(*profile));
    return std::unexpected(mapped ? problem(502, "upstream_invalid", "upstream response was invalid")
                                  : std::move(mapped.error()));
}

// Must list the same names that run_matchmaking_operation dispatches on. A name found only here
// ends there in the 404 problem, and one found only there is not recognised as part of this
// family.
bool is_matchmaking_family_operation(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kNames = {
        "find_session",    "find_party_session", "get_session",         "cancel_search",
        "accept_proposal", "decline_proposal",   "join_world",          "reissue_launch",
        "leave_session",   "get_leave_status",   "prepare_matchmaking", "get_launch_delivery"};
    return std::ranges::find(kNames, name) != kNames.end();
}

// Takes the request by value so that it can be wiped at the end, whatever the handler returned.
// Handlers therefore have to copy what they keep from it.
Outcome run_matchmaking_operation(HostState& host, std::string_view name, json::Value request,
                                  std::optional<std::string_view> key, const MatchmakingServices& services) {
    // A missing key becomes an empty view, which leave_session still sees as a present key. That
    // is why get_leave_status passes nullopt itself: only this selects the GET form.
    const std::string_view idempotency_key = key.value_or(std::string_view());
    // Stands when no name below matches, so an unknown operation gets a 404 without an upstream
    // call.
    Outcome outcome = std::unexpected(HostProblem::make(404, "unsupported_operation", "operation is not supported"));
    if (name == "find_session" || name == "find_party_session")
        outcome = find_session(host, request, idempotency_key, name == "find_party_session", services);
    else if (name == "get_session")
        outcome = get_session(host, request, services);
    else if (name == "cancel_search")
        outcome = cancel_search(host, request, idempotency_key, services);
    else if (name == "accept_proposal" || name == "decline_proposal")
        outcome =
            decide_proposal(host, request, idempotency_key, name == "accept_proposal" ? "accept" : "decline", services);
    else if (name == "join_world")
        outcome = join_world(host, request, idempotency_key, services);
    else if (name == "reissue_launch")
        outcome = reissue_launch(host, request, idempotency_key, services);
    else if (name == "leave_session")
        outcome = leave_session(host, request, idempotency_key, services);
    else if (name == "get_leave_status")
        outcome = leave_session(host, request, std::nullopt, services);
    else if (name == "prepare_matchmaking")
        outcome = prepare_matchmaking(host, request, services);
    else if (name == "get_launch_delivery")
        outcome = get_launch_delivery(host, request, idempotency_key, services);
    // Comes after the handler has finished, because handlers hold pointers and views into the
    // request while they run.
    json::wipe_json_value(request);
    return outcome;
}

}  // namespace vantor::host::core
