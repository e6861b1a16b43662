// The home refresh: one pass per refresh request, the seven lists the home
// answer starts completed page by page, and the result applied to the
// snapshot of the session that asked for it.

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <set>

#include "clock/session_clock.h"
#include "social/home.h"
#include "social/lookups.h"
#include "social/orders.h"
#include "social/presentation.h"
#include "social/refresh.h"
#include "social/service.h"

namespace vantor::social {

namespace asio = boost::asio;

namespace wire {

// A transport failure is reduced to its Problem here, so a caller that needs the retry delay has
// to work with the Failure that fetch_pages returns.
asio::awaitable<std::expected<Page, Problem>> fetch_page(const Caller& caller, std::string_view path,
                                                         const QueryPairs& base_query, std::uint32_t limit,
                                                         std::optional<std::string> cursor) {
    // A copy, because the page's own pairs are added to it and the caller's base query has to
    // serve other pages unchanged.
    QueryPairs query = base_query;
    query.emplace_back("limit", std::to_string(limit));
    if (cursor) {
        if (!is_printable_text(*cursor)) co_return std::unexpected(Problem::invalid_request);
        query.emplace_back("cursor", std::move(*cursor));
    }
    auto answer = co_await get_json_limited(caller, std::string(path), std::move(query), kBodyLimit);
    if (!answer) co_return std::unexpected(answer.error().problem);
    // An answer that is not an object is handled like one without items: both end as
    // invalid_response, and find is called on objects only.
    const auto* items = answer->kind() == json::Kind::object ? answer->find("items") : nullptr;
    if (!items || items->kind() != json::Kind::array) co_return std::unexpected(Problem::invalid_response);
    Page page{.items = items->as_array()};
    const auto* next = answer->find("nextCursor");
    // A missing or unusable cursor does not fail the page. The items are kept and next_cursor
    // stays empty, which tells the caller that the list ends here.
    if (next && next->kind() == json::Kind::string && is_printable_text(next->as_string()))
        page.next_cursor = next->as_string();
    co_return page;
}

// Records travel only through `take`; the array returned on success is empty and merely marks the
// end. When a later page fails, `take` has already run for the pages before it, so the caller must
// decide what to do with those. The references and the path view have to stay valid until the
// coroutine ends.
asio::awaitable<Sent<json::Array>> fetch_pages(const Caller& caller, std::string_view path,
                                               const QueryPairs& base_query, std::uint32_t limit,
                                               std::string start_cursor, std::size_t max_pages,
                                               const std::function<void(const json::Array&)>& take) {
    json::Array none;
    // Filled before the next line moves start_cursor away. With the start cursor in the set, a
    // page that points back to the beginning ends the loop too.
    std::set<std::string, std::less<>> seen{start_cursor};
    std::string cursor = std::move(start_cursor);
    // Reaching max_pages is no failure: the loop ends and the list is simply cut at that point.
    for (std::size_t page = 0; page < max_pages; ++page) {
        QueryPairs query = base_query;
        query.emplace_back("limit", std::to_string(limit));
        query.emplace_back("cursor", cursor);
        auto answer = co_await get_json_limited(caller, std::string(path), std::move(query), kBodyLimit);
        if (!answer) co_return std::unexpected(answer.error());
        const auto* items = answer->kind() == json::Kind::object ? answer->find("items") : nullptr;
        if (!items || items->kind() != json::Kind::array)
            co_return std::unexpected(Failure{Problem::invalid_response, std::nullopt});
        // The items are handed over before the cursor is looked at, so the last page counts even
        // when its cursor is missing or repeated.
        take(items->as_array());
        const auto* next = answer->find("nextCursor");
        if (!next || next->kind() != json::Kind::string || !is_printable_text(next->as_string())) break;
        // Starting from cursor "a", a first page naming "b" and a second naming "a" again make two
        // requests; the insert then fails and the loop ends with both pages taken.
        if (!seen.insert(next->as_string()).second) break;
        cursor = next->as_string();
    }
    co_return none;
}

}  // namespace wire

namespace home {

namespace {

template <typename T>
using Collect = std::vector<T> (*)(const json::Array&);

// An embedded first page completed from the list's endpoint.
template <typename T, typename Reader>
asio::awaitable<wire::Sent<std::vector<T>>> fetch_list(const wire::Caller& caller, const json::Value& page,
                                                       std::string_view path, wire::QueryPairs base_query,
                                                       std::uint32_t limit, Reader read) {
    // `page` refers into the parsed home answer, which must outlive this coroutine. An embedded
    // page of the wrong shape fails the list before any request is sent.
    const auto* items = page.kind() == json::Kind::object ? page.find("items") : nullptr;
    if (!items || items->kind() != json::Kind::array)
        co_return std::unexpected(wire::Failure{Problem::invalid_response, std::nullopt});
    std::vector<T> records = read(items->as_array());
    const auto* more = page.find("hasMore");
    const auto* next = page.find("nextCursor");
    // The embedded page is the whole list unless hasMore is true and a printable cursor comes with
    // it. A true hasMore without such a cursor also ends the list quietly.
    if (!more || more->kind() != json::Kind::boolean || !more->as_bool() || !next ||
        next->kind() != json::Kind::string || !wire::is_printable_text(next->as_string()))
        co_return records;
    // The embedded page does not count towards kMaxFetchedPages. The lambda may append to
    // `records` by reference because fetch_pages is awaited right here, while both are alive.
    auto rest = co_await wire::fetch_pages(
        caller, path, base_query, limit, next->as_string(), kMaxFetchedPages, [&](const json::Array& page_items) {
            auto more_records = read(page_items);
            std::move(more_records.begin(), more_records.end(), std::back_inserter(records));
        });
    // A failed page discards what was read so far, the embedded page included, so a shortened list
    // is never passed off as a complete one.
    if (!rest) co_return std::unexpected(rest.error());
    co_return records;
}

// Runs the fetches side by side; the first failure drops the others.
class Join {
public:
    explicit Join(asio::any_io_executor executor) : executor_(std::move(executor)) {}
    // Runs on every way out of the scope, so an early return after one failure also stops the
    // fetches still under way. Terminal is the cancellation type a spawned Asio coroutine reacts
    // to by default.
    ~Join() {
        for (auto& [abort, done] : tasks_) {
            if (!*done) abort->emit(asio::cancellation_type::terminal);
        }
    }
    // The fetch goes to the executor at once, and `out` is filled only if it succeeds. Start every
    // fetch before calling wait, which compares the finished count with the number of tasks
    // started.
    template <typename T>
    void start(asio::awaitable<wire::Sent<T>> fetch, std::optional<T>& out) {
        auto abort = std::make_shared<asio::cancellation_signal>();
        auto done = std::make_shared<bool>(false);
        tasks_.emplace_back(abort, done);
        // The completion handler holds the signal as well as the flag, so the slot's signal lives
        // as long as the operation bound to it, even after the Join has let go of its own copy.
        asio::co_spawn(
            executor_, run<T>(std::move(fetch), out, state_),
            asio::bind_cancellation_slot(abort->slot(), [abort, done](std::exception_ptr) { *done = true; }));
    }
    // Gives the first failure, or nothing when all fetches succeeded. With seven started and the
    // third to finish failing, it ends at a count of three instead of waiting for the other four.
    asio::awaitable<std::optional<wire::Failure>> wait() {
        auto changes = state_->progress.subscribe();
        const bool ended =
            co_await changes.until([this] { return state_->failure || state_->finished >= tasks_.size(); });
        (void)ended;
        co_return state_->failure;
    }

private:
    // Held by shared pointer and passed to each run, because a cancelled fetch may finish after
    // the Join is gone and still writes its count and failure here.
    struct State {
        std::size_t finished = 0;
        std::optional<wire::Failure> failure;
        runtime::Watch<std::size_t> progress{0};
    };
    // Static on purpose: it works on the shared state alone and never touches the Join, which it
    // may outlast.
    template <typename T>
    static asio::awaitable<void> run(asio::awaitable<wire::Sent<T>> fetch, std::optional<T>& out,
                                     std::shared_ptr<State> state) {
        auto result = co_await std::move(fetch);
        // Only the first failure is kept. Those that follow must not replace the one that wait
        // reports.
        if (result)
            out.emplace(std::move(*result));
        else if (!state->failure)
            state->failure = result.error();
        // Failures count as finished too. The count and the failure are written before the
        // publish, since the condition in wait reads them from the state and uses the published
        // number only as a wake-up.
        ++state->finished;
        state->progress.publish(state->finished);
    }

    asio::any_io_executor executor_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<std::pair<std::shared_ptr<asio::cancellation_signal>, std::shared_ptr<bool>>> tasks_;
};

std::vector<Friend> read_friends(const json::Array& items) { return collect_friends(items); }
// fetch_list calls its reader with the items alone, so the direction is fixed in a function of its
// own for each of the two request lists.
std::vector<FriendRequest> read_incoming(const json::Array& items) {
    return collect_friend_requests(items, Direction::incoming);
}
std::vector<FriendRequest> read_outgoing(const json::Array& items) {
    return collect_friend_requests(items, Direction::outgoing);
}

}  // namespace

// All or nothing: if the home request or any of the seven lists fails, that failure is returned
// and no partial result leaves this function.
asio::awaitable<wire::Sent<HomeResult>> fetch_home_once(const wire::Caller& caller) {
    auto answer = co_await wire::get_json_limited(caller, "/v1/social/home", {}, kHomeBodyLimit);
    if (!answer) co_return std::unexpected(answer.error());
    auto home = read_home_answer(*answer);
    if (!home) co_return std::unexpected(wire::Failure{home.error(), std::nullopt});
    HomeResult result{.messaging = std::move(home->messaging),
                      .presence_settings = home->presence_settings,
                      .party = std::move(home->party),
                      .messages_unread = home->messages_unread,
                      .inbox_unread = home->inbox_unread};
    std::optional<std::vector<Friend>> friends;
    std::optional<std::vector<FriendRequest>> incoming, outgoing;
    std::optional<std::vector<BlockedPlayer>> blocked;
    std::optional<std::vector<Invitation>> invited, inviting;
    std::optional<std::vector<Conversation>> conversations;
    // The list fetches read their embedded pages through this reference, so `answer` has to stay
    // in place until the join is over.
    const auto& root = *answer;
    {
        // The inner block destroys the Join before the lists are moved out below.
        Join join(co_await asio::this_coro::executor);
        using Q = wire::QueryPairs;
        // at_pointer's result is dereferenced without a check, here and for the other six lists,
        // so each of these paths must exist in an answer that read_home_answer has accepted.
        join.start(
            fetch_list<Friend>(caller, *at_pointer(root, "/friends"), "/v1/social/friends", {}, 100, read_friends),
            friends);
        join.start(
            fetch_list<FriendRequest>(caller, *at_pointer(root, "/friendRequests/incoming"),
                                      "/v1/social/friend-requests", Q{{"direction", "incoming"}}, 50, read_incoming),
            incoming);
        join.start(
            fetch_list<FriendRequest>(caller, *at_pointer(root, "/friendRequests/outgoing"),
                                      "/v1/social/friend-requests", Q{{"direction", "outgoing"}}, 50, read_outgoing),
            outgoing);
        join.start(fetch_list<BlockedPlayer>(caller, *at_pointer(root, "/blocks"), "/v1/social/blocks", {}, 50,
                                             collect_blocked),
                   blocked);
        join.start(fetch_list<Invitation>(caller, *at_pointer(root, "/partyInvitations/incoming"),
                                          "/v1/social/party-invitations", Q{{"direction", "incoming"}}, 20,
                                          collect_party_invitations),
                   invited);
        join.start(fetch_list<Invitation>(caller, *at_pointer(root, "/partyInvitations/outgoing"),
                                          "/v1/social/party-invitations", Q{{"direction", "outgoing"}}, 20,
                                          collect_party_invitations),
                   inviting);
        join.start(fetch_list<Conversation>(caller, *at_pointer(root, "/conversations"), "/v1/social/conversations", {},
                                            20, collect_conversations),
                   conversations);
        // The dereferences below need all seven optionals filled, which run does for each fetch
        // that succeeds.
        if (auto failure = co_await join.wait()) co_return std::unexpected(*failure);
    }
    // Done only after the join, because a block found on a later page must still remove a friend
    // who stood on the first.
    auto lists =
        build_relationship_lists(std::move(*friends), std::move(*incoming), std::move(*outgoing), std::move(*blocked));
    result.friends = std::move(lists.friends);
    result.incoming_requests = std::move(lists.incoming_requests);
    result.outgoing_requests = std::move(lists.outgoing_requests);
    result.blocked = std::move(lists.blocked);
    // The party is moved in, since it decides which outgoing invitations stay, and is put back
    // into the result three lines further down.
    auto party = assemble_party_section(std::move(result.party), std::move(*invited), std::move(*inviting));
    result.incoming_invitations = std::move(party.incoming);
    result.outgoing_invitations = std::move(party.outgoing);
    result.party = std::move(party.party);
    result.conversations = std::move(*conversations);
    // Sorted before the result is applied: apply_home compares the conversations in order, so a
    // mere change of order would look like new content.
    sort_conversations(result.conversations);
    co_return result;
}

void sort_conversations(std::vector<Conversation>& conversations) {
    std::stable_sort(conversations.begin(), conversations.end(), [](const Conversation& a, const Conversation& b) {
        if (a.last_message.created_at != b.last_message.created_at)
            return a.last_message.created_at > b.last_message.created_at;
        // The id settles equal times, so two conversations whose last messages share a time keep
        // the same order from one refresh to the next: "p1" before "p2".
        return a.player.id < b.player.id;
    });
}

void apply_home(Snapshot& s, HomeResult result, std::uint64_t& messaging_revision, PartyChats& party_chats) {
    // The session may have been signed out or restricted while the fetch ran. Without this return
    // a late result would fill the lists again and set the availability back to available.
    if (s.availability == Availability::signed_out || s.availability == Availability::age_restricted ||
        s.availability == Availability::social_restricted)
        return;
    // The revision never goes backwards: with 12 stored, a result carrying 10 leaves 12.
    messaging_revision = std::max(messaging_revision, result.messaging.revision);
    s.friends = std::move(result.friends);
    s.incoming_requests = std::move(result.incoming_requests);
    s.outgoing_requests = std::move(result.outgoing_requests);
    s.blocked = std::move(result.blocked);
    s.presence_settings = result.presence_settings;
    replace_party(s.party, std::move(result.party), party_chats);
    s.incoming_invitations = std::move(result.incoming_invitations);
    s.outgoing_invitations = std::move(result.outgoing_invitations);
    auto& conversations = result.conversations;
    // Uses the blocked list stored a few lines above, so it must come after that assignment.
    drop_blocked_conversations(conversations, s.blocked);
    for (auto& c : conversations) {
        if (!c.player.display_name.empty()) continue;
        // At this point the snapshot holds the new friends, requests, party and invitations but
        // still the previous conversations, so a name known only from an earlier refresh is found
        // as well. Keep this before the conversations are replaced.
        if (auto person = find_person(s, c.player.id)) {
            c.player.display_name = person->display_name;
            if (!c.player.handle) c.player.handle = person->handle;
        }
    }
    // Compared after blocked peers are dropped and names filled in. Compared earlier, a nameless
    // entry would differ from its named copy in the snapshot and raise messages_revision on each
    // refresh.
    if (conversations != s.conversations) {
        s.conversations = std::move(conversations);
        ++s.messages_revision;
    }
    s.messages_unread = result.messages_unread;
    s.inbox_unread = result.inbox_unread;
    // Reached from loading and from failed alike, so one good refresh also clears the problem an
    // earlier one left.
    s.availability = Availability::available;
    s.problem.reset();
}

}  // namespace home

void replace_party(std::optional<Party>& slot, std::optional<Party> next, PartyChats& chats) {
    // Must run before the slot is overwritten. The same id keeps the chats even if the party's
    // members changed, and so does having no party before and after; "a" to "b", or "a" to none,
    // clears them. The ids are compared only when both parties exist.
    if (slot.has_value() != next.has_value() || (slot && slot->id != next->id)) chats.clear();
    slot = std::move(next);
}

std::optional<Player> find_person(const Snapshot& s, std::string_view id) {
    // An entry with the right id but an empty name is passed over, so a later list can still
    // supply the name.
    auto named = [&](const Player& p) { return p.id == id && !p.display_name.empty(); };
    for (const auto& f : s.friends)
        if (named(f.player)) return f.player;
    for (const auto& r : s.incoming_requests)
        if (named(r.player)) return r.player;
    for (const auto& r : s.outgoing_requests)
        if (named(r.player)) return r.player;
    for (const auto& c : s.conversations)
        if (named(c.player)) return c.player;
    for (const auto& i : s.incoming_invitations)
        if (named(i.player)) return i.player;
    if (auto member = find_party_member(s.party, id)) return *member->player;
    return std::nullopt;
}

RelationshipLists build_relationship_lists(std::vector<Friend> friends, std::vector<FriendRequest> incoming,
                                           std::vector<FriendRequest> outgoing, std::vector<BlockedPlayer> blocked) {
    // Scans the whole blocked list for each friend and holds it by reference, so `blocked` may be
    // moved only in the return statement.
    auto is_blocked = [&](const Player& p) {
        return std::any_of(blocked.begin(), blocked.end(), [&](const BlockedPlayer& b) { return b.player.id == p.id; });
    };
    std::erase_if(friends, [&](const Friend& f) { return is_blocked(f.player); });
    drop_blocked_requests(incoming, blocked);
    drop_blocked_requests(outgoing, blocked);
    std::stable_sort(friends.begin(), friends.end(), friend_order);
    std::stable_sort(incoming.begin(), incoming.end(), friend_request_order);
    std::stable_sort(outgoing.begin(), outgoing.end(), friend_request_order);
    return {std::move(friends), std::move(incoming), std::move(outgoing), std::move(blocked)};
}

PartySection assemble_party_section(std::optional<Party> party, std::vector<Invitation> incoming,
                                    std::vector<Invitation> outgoing) {
    std::stable_sort(incoming.begin(), incoming.end(), party_invitation_order);
    std::stable_sort(outgoing.begin(), outgoing.end(), party_invitation_order);
    // Without a party every outgoing invitation goes; with party "p1", one for "p2" goes. Incoming
    // invitations are kept either way. The party is still needed here, so it is moved only
    // afterwards.
    std::erase_if(outgoing, [&](const Invitation& i) { return !party || i.party_id != party->id; });
    return {std::move(incoming), std::move(outgoing), std::move(party)};
}

namespace home {
namespace {

// Decides what a failed refresh does to the session: an age or social restriction ends it, and
// other failures are at most shown in the snapshot.
asio::awaitable<void> dispatch_failure(const SocialHandle& handle, const wire::Failure& failure) {
    if (failure.problem == Problem::age_restricted || failure.problem == Problem::social_restricted) {
        co_await end_session(handle, failure.problem == Problem::age_restricted ? Availability::age_restricted
                                                                                : Availability::social_restricted);
        co_return;
    }
    const auto availability = handle.social->snapshot().availability;
    // An available snapshot shows any problem but sign_in_required. A loading one shows any but
    // rate_limited, so a first load that is told to wait stays loading. In other states the
    // snapshot is left alone, so one that has already failed keeps its problem.
    const bool shown = (availability == Availability::available && failure.problem != Problem::sign_in_required) ||
                       (availability == Availability::loading && failure.problem != Problem::rate_limited);
    if (!shown) co_return;
    auto locked = co_await current_state(handle);
    if (!locked) co_return;
    modify_snapshot(*handle.social, [&](Snapshot& s) {
        // Only a first load turns into failed. An available snapshot keeps its lists and
        // availability and just gains the problem.
        if (availability == Availability::loading) s.availability = Availability::failed;
        s.problem = failure.problem;
    });
}

}  // namespace

// Runs one refresh at a time: wait for a request, wait out the gate, take the request, fetch,
// change the snapshot, publish the outcome. It ends when a wait is aborted or the session has
// stopped.
asio::awaitable<void> fetch_home(const SocialHandle& handle) {
    auto& core = handle.social->core();
    auto& clock = *core.setup.clock;
    const auto spacing = core.setup.timings.refresh_spacing;
    auto wake = handle.refresh->wake.subscribe();
    for (;;) {
        // A wait ends without a change only when the task is aborted.
        // A request made before this loop subscribed is pending already.
        if (!handle.refresh->pending && !wake.has_changed()) {
            if (const auto awaited = co_await wake.changed(); !awaited) co_return;
        }
        // Marks the wake as seen, also when the wait above was skipped. Otherwise has_changed
        // would stay true and the loop would go round without waiting.
        wake.borrow_and_update();
        // The gate is kept in the core, outside this coroutine, and names its player; one left by
        // another player does not delay this session.
        if (core.gate && core.gate->player_id == handle.player_id) {
            const auto now = clock.now();
            if (now < core.gate->not_before) {
                co_await clock.sleep(core.gate->not_before - now);
                // The sleep may have ended because of an abort, which is checked here before a
                // request is taken or sent.
                const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
                if (state.cancelled() != asio::cancellation_type::none) co_return;
            }
        }
        // Taken only after the gate, so an abort during the sleep leaves the request untaken. With
        // nothing to take, the loop goes back to waiting.
        auto generation = take_refresh_request(*handle.refresh);
        if (!generation) continue;
        const auto start = clock.now();
        // Set before the fetch, so the spacing runs from the start of a request and holds after a
        // failure too. With a spacing of 5 seconds, a fetch that took 7 lets the next one start at
        // once.
        core.gate = RefreshGate{handle.player_id, start + spacing, false};

        RefreshOutcome outcome{.generation = *generation};
        auto result = co_await fetch_home_once(handle.caller);
        if (result) {
            // Copied now, because the result is moved into the snapshot below. The outcome carries
            // them even when current_state gives nothing and the snapshot stays as it was.
            outcome.cursor = result->messaging.cursor;
            outcome.messaging_revision = result->messaging.revision;
            if (auto locked = co_await current_state(handle)) {
                modify_snapshot(*handle.social, [&](Snapshot& s) {
                    apply_home(s, std::move(*result), (*locked)->messaging_revision, (*locked)->party_chats);
                });
            }
        } else {
            const auto& failure = result.error();
            co_await dispatch_failure(handle, failure);
            if (failure.problem == Problem::rate_limited) {
                const auto delay = std::chrono::seconds(failure.retry_after.value_or(60));
                // The later of the two times wins. With a spacing of 30 seconds and a fetch ending
                // at second 2, a delay of 10 leaves the gate at 30, while a missing one counts as
                // 60 and moves it to 62.
                core.gate = RefreshGate{handle.player_id, std::max(start + spacing, clock.now() + delay), true};
                bump_generation(*handle.refresh);
            }
            outcome.failure = failure;
        }
        // A stopped session has published its last outcome already.
        if (handle.stop.peek()) co_return;
        // Published after the snapshot was changed, so whoever waits for the outcome finds its
        // effect already there.
        handle.refresh->outcomes.publish(std::move(outcome));
    }
}

}  // namespace home
}  // namespace vantor::social
