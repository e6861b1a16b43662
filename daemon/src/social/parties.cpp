// The party actions: each change made under its mutation key, the party the
// platform answers with published at once for a member, then the refresh
// after a change; the party chat read from the player's channel
// conversations, the conversation remembered for the session.

#include "social/parties.h"

#include <algorithm>
#include <set>

#include "social/keys.h"
#include "social/outbox.h"
#include "social/party_rules.h"
#include "social/presentation.h"
#include "social/refresh.h"
#include "social/service.h"

namespace vantor::social::parties {

namespace asio = boost::asio;

namespace {

// The most ids one invite action may carry, since each of them costs a request of its own.
constexpr std::size_t kMaxInvitees = 32;
constexpr std::uint32_t kChatPage = 20;
// With pages of 20, the search for a conversation covers up to 200 entries and one chat read up to
// 60 messages.
constexpr std::size_t kConversationPages = 10;
constexpr std::size_t kChatPages = 3;

json::Value empty_body() { return json::Value(json::Object{}); }

json::Value one_member(const char* name, json::Value value) {
    json::Object members;
    members.push_back({name, std::move(value)});
    return json::Value(std::move(members));
}

// No game is sent as an explicit null, {"gameId": null}, so the body names the member in both
// cases.
json::Value game_body(const std::optional<std::string>& game_id) {
    return one_member("gameId", game_id ? json::Value(*game_id) : json::Value(nullptr));
}

// No game at all is a valid choice; only an id that is given has to pass the check.
Outcome<void> valid_game(const std::optional<std::string>& game_id) {
    if (!game_id) return {};
    return wire::validate_id(*game_id);
}

std::optional<Problem> problem_of(const auto& outcome) {
    return outcome ? std::nullopt : std::optional<Problem>(outcome.error());
}

// One change under its label's key. The checks come after the key, so that
// a stale session answers sign_in_required whatever the arguments.
template <typename T, typename Check, typename Send>
asio::awaitable<Outcome<T>> change(const SocialHandle& handle, const MutationLabel& label, Check check, Send send) {
    // The label text gets the key here and names it again in forget_mutation_key below. Without a
    // key the change ends at once: neither check nor send runs, and there is nothing to forget.
    auto key = co_await mutation_key(handle, label.str());
    if (!key) co_return std::unexpected(key.error());
    Outcome<T> outcome = std::unexpected(Problem::invalid_request);
    if (auto checked = check(); checked)
        outcome = co_await send(*key);
    else
        outcome = std::unexpected(checked.error());
    // Reached after a success, a failed send and a failed check alike, so forget_mutation_key
    // hears of each outcome. An early return above this line would skip that step.
    co_await forget_mutation_key(handle, label.str(), problem_of(outcome));
    co_return outcome;
}

// A change whose answer may carry the party.
asio::awaitable<PartyAnswer> send_for_party(const SocialHandle& handle, std::string method, std::string path,
                                            json::Value body, std::optional<std::uint64_t> if_match,
                                            const std::string& key) {
    // The version, where the caller has one, travels beside the body and not inside it. `key`
    // refers into the frame of `change`, which waits for this coroutine to end.
    auto answer =
        co_await wire::send_json(handle.caller, std::move(method), std::move(path), std::move(body), if_match, key);
    if (!answer) co_return std::unexpected(answer.error());
    co_return presentation::read_party_answer(*answer);
}

// The word goes into the mutation label, and for accept and decline it is also the suffix of the
// request path. The return after the switch covers a value outside the enumerators.
const char* verb_word(Verb verb) {
    switch (verb) {
    case Verb::accept: return "accept";
    case Verb::decline: return "decline";
    case Verb::withdraw: return "withdraw";
    }
    return "withdraw";
}

bool is_member(const Party& party, const std::string& player_id) {
    return std::ranges::any_of(party.members, [&](const PartyMember& m) { return m.player.id == player_id; });
}

// ---- Publications, for the handle's session only.

asio::awaitable<void> publish_party(const SocialHandle& handle, const std::optional<Party>& party) {
    // No party, or one without the player in it, leaves the snapshot alone and is not taken to
    // mean that the party is gone. Clearing it is the work of remove_party and
    // publish_current_party.
    if (!party || !is_member(*party, handle.player_id)) co_return;
    // The hold on the state lasts to the end of the function, because `chats` refers into it while
    // the snapshot is being changed.
    auto locked = co_await current_state(handle);
    if (!locked) co_return;
    auto& chats = (*locked)->party_chats;
    modify_snapshot(*handle.social, [&](Snapshot& s) {
        // The test runs inside the change, against the party published at that moment, not against
        // one read before the wait for the state.
        if (replaces(s.party, party)) replace_party(s.party, party, chats);
    });
}

// The player's current party, none removing it, and the outgoing
// invitations of any other party with it.
asio::awaitable<void> publish_current_party(const SocialHandle& handle, const std::optional<Party>& party) {
    auto locked = co_await current_state(handle);
    if (!locked) co_return;
    auto& chats = (*locked)->party_chats;
    modify_snapshot(*handle.social, [&](Snapshot& s) {
        // When the party is turned down, the invitations stay as well, since they go with the
        // party that remains published.
        if (party && !replaces(s.party, party)) return;
        replace_party(s.party, party, chats);
        // With "p2" as the current party, outgoing invitations of "p1" are dropped and those of
        // "p2" stay; with no party, all of them go.
        std::erase_if(s.outgoing_invitations, [&](const Invitation& i) { return !party || i.party_id != party->id; });
    });
}

// Gone from the snapshot whatever the answer held, when it is the published
// party.
asio::awaitable<void> remove_party(const SocialHandle& handle, const std::string& party_id) {
    auto locked = co_await current_state(handle);
    if (!locked) co_return;
    auto& chats = (*locked)->party_chats;
    modify_snapshot(*handle.social, [&](Snapshot& s) {
        // The id is compared so that a leave which ends late, after another party has been
        // published, does not take that other party away.
        if (s.party && s.party->id == party_id) replace_party(s.party, std::nullopt, chats);
    });
}

asio::awaitable<bool> record_party_conversation(const SocialHandle& handle, const std::string& party_id,
                                                const std::string& conversation_id) {
    auto locked = co_await current_state(handle);
    if (!locked) co_return false;
    auto& chats = (*locked)->party_chats;
    // The map lies outside the snapshot but is still changed inside modify_snapshot, as in the
    // publications above. An id remembered earlier for the same party is overwritten.
    modify_snapshot(*handle.social, [&](Snapshot&) { chats[party_id] = conversation_id; });
    co_return true;
}

// ---- The one request of each party operation.

MutationLabel operation_label(const PartyOperation& operation, const std::string& party_id, std::uint64_t version) {
    using Kind = PartyOperation::Kind;
    // Each label carries what sets one request apart from another: kicking "m1" or "m2" from the
    // same party gives two labels, and so does the same kick at version 3 and at version 4.
    switch (operation.kind) {
    case Kind::leave: return MutationLabel("party-leave").text(party_id).number(version);
    case Kind::disband: return MutationLabel("party-disband").text(party_id).number(version);
    case Kind::kick: return MutationLabel("party-kick").text(operation.member_id).text(party_id).number(version);
    case Kind::transfer_leader:
        return MutationLabel("party-leader").text(operation.member_id).text(party_id).number(version);
    case Kind::activity: return MutationLabel("party-activity").maybe(operation.game_id).text(party_id).number(version);
    }
    return MutationLabel("party-leave").text(party_id).number(version);
}

Outcome<void> check_operation(const PartyOperation& operation, const std::string& party_id, std::uint64_t version) {
    using Kind = PartyOperation::Kind;
    // Version 0 is no version the platform ever gives, whatever the ids.
    if (version == 0) return std::unexpected(Problem::invalid_request);
    // Ids are checked here because send_party_operation joins them into the request path as they
    // are, without escaping.
    if (auto valid = wire::validate_id(party_id); !valid) return valid;
    // Leave and disband come with an empty member id, which would fail this check, so it is made
    // only for the two kinds that use the member.
    if (operation.kind == Kind::kick || operation.kind == Kind::transfer_leader) {
        if (auto valid = wire::validate_id(operation.member_id); !valid) return valid;
    }
    if (operation.kind == Kind::activity) return valid_game(operation.game_id);
    return {};
}

asio::awaitable<PartyAnswer> send_party_operation(const SocialHandle& handle, const PartyOperation& operation,
                                                  const std::string& party_id, std::uint64_t version,
                                                  const std::string& key) {
    using Kind = PartyOperation::Kind;
    // For party "p1" the base ends in "/p1"; leaving posts to "/p1:leave" and kicking "m1" posts
    // to "/p1/members/m1:kick".
    const std::string base = "/v1/social/parties/" + party_id;
    switch (operation.kind) {
    case Kind::leave: co_return co_await send_for_party(handle, "POST", base + ":leave", empty_body(), version, key);
    case Kind::disband:
        co_return co_await send_for_party(handle, "POST", base + ":disband", empty_body(), version, key);
    case Kind::kick:
        co_return co_await send_for_party(handle, "POST", base + "/members/" + operation.member_id + ":kick",
                                          empty_body(), version, key);
    case Kind::transfer_leader: {
        // The new leader is named in the body, whereas a kicked member is named in the path.
        json::Value body = one_member("userId", json::Value(operation.member_id));
        co_return co_await send_for_party(handle, "POST", base + ":transfer-leader", std::move(body), version, key);
    }
    case Kind::activity: {
        json::Value body = game_body(operation.game_id);
        co_return co_await send_for_party(handle, "PUT", base + "/activity", std::move(body), version, key);
    }
    }
    // Reached only by a kind outside the enumerators, when no request has been sent.
    co_return std::unexpected(Problem::invalid_request);
}

// The operation alone, under its key: what the leaving step of an accepted
// invitation runs too.
asio::awaitable<PartyAnswer> keyed_operation(const SocialHandle& handle, const PartyOperation& operation,
                                             const std::string& party_id, std::uint64_t version) {
    // Both lambdas hold references to this coroutine's parameters. Awaiting the change here,
    // instead of handing its awaitable on, keeps the frame alive until they have run.
    co_return co_await change<std::optional<Party>>(
        handle, operation_label(operation, party_id, version),
        [&] { return check_operation(operation, party_id, version); },
        [&](const std::string& key) { return send_party_operation(handle, operation, party_id, version, key); });
}

// Drops the value of an answer and keeps its problem, which is the form refresh_after_change
// takes.
Outcome<void> as_void(const auto& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return {};
}

// ---- The chat's conversation and its pages.

bool is_party_general(const json::Value& item, const std::string& party_id) {
    // An item that is no object, or that lacks one of the three texts, is no match instead of an
    // error, so one odd entry does not end the search.
    if (item.kind() != json::Kind::object) return false;
    auto text_is = [&](const char* name, std::string_view expected) {
        const json::Value* member = item.find(name);
        return member && member->kind() == json::Kind::string && member->as_string() == expected;
    };
    return text_is("scopeKind", "party") && text_is("scopeId", party_id) && text_is("channelKey", "general");
}

// The first matching conversation of up to ten pages of the list; none
// when the list has none (yet).
asio::awaitable<Outcome<std::optional<std::string>>> find_conversation(const SocialHandle& handle,
                                                                       const std::string& party_id) {
    // The cursors handed out so far. Pages that lead from "a" to "b" and back to "a" end the
    // search at the repeat, not at the page limit.
    std::set<std::string, std::less<>> seen;
    std::optional<std::string> cursor;
    for (std::size_t n = 0; n < kConversationPages; ++n) {
        auto page = co_await wire::fetch_page(handle.caller, "/v1/me/channel-conversations", {}, kChatPage, cursor);
        if (!page) co_return std::unexpected(page.error());
        for (const auto& item : page->items) {
            if (!is_party_general(item, party_id)) continue;
            // A match without a usable id is passed over, and the search goes on with the next
            // item.
            if (auto id = wire::json_id_field(item, "id")) co_return std::optional<std::string>(std::move(*id));
        }
        // The order matters: the cursor is tested for presence, then copied into `seen`, and only
        // on the next line moved out of the page.
        if (!page->next_cursor || !seen.insert(*page->next_cursor).second) break;
        cursor = std::move(page->next_cursor);
    }
    // Success with nothing in it: the caller can tell "no conversation found" from a failed
    // request.
    co_return std::optional<std::string>{};
}

asio::awaitable<Outcome<std::vector<ChannelMessage>>> read_chat_pages(const SocialHandle& handle,
                                                                      const std::string& conversation_id,
                                                                      std::optional<std::int64_t> after) {
    const std::string path = "/v1/me/channel-conversations/" + conversation_id + "/messages";
    std::vector<ChannelMessage> messages;
    std::optional<std::string> cursor;
    for (std::size_t n = 0; n < kChatPages; ++n) {
        wire::QueryPairs base;
        // `after` goes with the first page only, and later pages are reached by their cursor. A
        // negative value is raised to 0, so -5 is sent as "0".
        if (n == 0 && after) base.emplace_back("after", std::to_string(std::max<std::int64_t>(*after, 0)));
        auto page = co_await wire::fetch_page(handle.caller, path, base, kChatPage, cursor);
        // A failure on a later page also discards the messages already read; the caller never gets
        // part of a read as if it were all of it.
        if (!page) co_return std::unexpected(page.error());
        for (const auto& item : page->items) {
            // An item that cannot be read as a message is left out, and the rest of the page is
            // kept.
            if (auto message = read_channel_message(item, std::nullopt)) messages.push_back(std::move(*message));
        }
        // A cursor that names the page it came with would fetch that page again.
        if (!page->next_cursor || page->next_cursor == cursor) break;
        cursor = std::move(page->next_cursor);
    }
    co_return messages;
}

}  // namespace

asio::awaitable<PartyAnswer> create_party(const SocialHandle& handle) {
    // There is no argument to check, so the check simply passes, and the label is the same for
    // each call.
    co_return co_await change<std::optional<Party>>(
        handle, MutationLabel("party-create"), [] { return Outcome<void>{}; },
        [&](const std::string& key) {
            return send_for_party(handle, "POST", "/v1/social/parties", empty_body(), std::nullopt, key);
        });
}

asio::awaitable<PartyAnswer> invite_to_current_party(const SocialHandle& handle, std::string player_id) {
    co_return co_await change<std::optional<Party>>(
        handle, MutationLabel("party-invite").text(player_id), [&] { return wire::validate_id(player_id); },
        [&](const std::string& key) {
            return send_for_party(handle, "POST", "/v1/social/parties/current/invitations",
                                  one_member("invitedUserId", json::Value(player_id)), std::nullopt, key);
        });
}

asio::awaitable<PartyAnswer> set_current_party_activity(const SocialHandle& handle,
                                                        std::optional<std::string> game_id) {
    // The word "current" sets this label apart from the activity change of a named party, whose
    // label carries the party id and its version.
    co_return co_await change<std::optional<Party>>(
        handle, MutationLabel("party-activity current").maybe(game_id), [&] { return valid_game(game_id); },
        [&](const std::string& key) {
            return send_for_party(handle, "PUT", "/v1/social/parties/current/activity", game_body(game_id),
                                  std::nullopt, key);
        });
}

asio::awaitable<PartyAnswer> answer_party_invitation(const SocialHandle& handle, std::string invitation_id,
                                                     std::uint64_t version, Verb verb) {
    const std::string word = verb_word(verb);
    co_return co_await change<std::optional<Party>>(
        handle, MutationLabel("party-invitation").text(invitation_id).number(version).text(word),
        [&]() -> Outcome<void> {
            if (version == 0) return std::unexpected(Problem::invalid_request);
            return wire::validate_id(invitation_id);
        },
        [&](const std::string& key) {
            const std::string path = "/v1/social/party-invitations/" + invitation_id;
            // Withdrawing deletes the invitation itself, while accept and decline post to a word
            // behind it, such as "/i1:accept" for invitation "i1". All three send the version.
            if (verb == Verb::withdraw) return send_for_party(handle, "DELETE", path, empty_body(), version, key);
            return send_for_party(handle, "POST", path + ":" + word, empty_body(), version, key);
        });
}

asio::awaitable<Outcome<Invitation>> fetch_party_invitation(const SocialHandle& handle, std::string invitation_id) {
    // A read takes no mutation key and does not pass through `change`, so the id is checked here
    // before it becomes part of the path.
    if (auto valid = wire::validate_id(invitation_id); !valid) co_return std::unexpected(valid.error());
    auto answer = co_await wire::get_json(handle.caller, "/v1/social/party-invitations/" + invitation_id, {});
    if (!answer) co_return std::unexpected(answer.error());
    auto invitation = presentation::read_party_invitation(*answer);
    if (!invitation) co_return std::unexpected(Problem::invalid_response);
    co_return std::move(*invitation);
}

asio::awaitable<PartyAnswer> join_friend_party(const SocialHandle& handle, std::string player_id, bool leave) {
    // `leave` is part of the label because it changes the request: joining with and without
    // leaving the present party are two different changes.
    co_return co_await change<std::optional<Party>>(
        handle, MutationLabel("party-join").text(player_id).flag(leave), [&] { return wire::validate_id(player_id); },
        [&](const std::string& key) {
            // The member is sent only when it is true; otherwise the body is an empty object.
            json::Value body = leave ? one_member("leave", json::Value(true)) : empty_body();
            return send_for_party(handle, "POST", "/v1/social/players/" + player_id + "/party:join", std::move(body),
                                  std::nullopt, key);
        });
}

asio::awaitable<PartyAnswer> current_party(const SocialHandle& handle) {
    auto answer = co_await wire::get_json(handle.caller, "/v1/social/parties/current", {});
    if (!answer) {
        // Having no party is a normal state, so not_found becomes a success without a party, and
        // publish_current_party can then clear the published one. Other problems stay problems,
        // and the caller publishes nothing.
        if (answer.error() == Problem::not_found) co_return std::optional<Party>{};
        co_return std::unexpected(answer.error());
    }
    co_return presentation::read_party(*answer);
}

asio::awaitable<Outcome<Party>> fetch_party(const SocialHandle& handle, std::string party_id) {
    if (auto valid = wire::validate_id(party_id); !valid) co_return std::unexpected(valid.error());
    auto answer = co_await wire::get_json(handle.caller, "/v1/social/parties/" + party_id, {});
    if (!answer) co_return std::unexpected(answer.error());
    // Only a text state other than "active" turns the party into not_found. An answer without a
    // state, or with one that is not text, goes on to read_party.
    if (answer->kind() == json::Kind::object) {
        if (const auto* state = answer->find("state");
            state && state->kind() == json::Kind::string && state->as_string() != "active")
            co_return std::unexpected(Problem::not_found);
    }
    auto party = presentation::read_party(*answer);
    // One particular party was asked for, so an answer without a readable party is a problem here.
    if (!party) co_return std::unexpected(Problem::invalid_response);
    co_return std::move(*party);
}

asio::awaitable<Outcome<void>> party_operation(const SocialHandle& handle, const PartyOperation& operation,
                                               std::string party_id, std::uint64_t version) {
    using Kind = PartyOperation::Kind;
    auto answered = co_await keyed_operation(handle, operation, party_id, version);
    if (answered) {
        // After a leave or disband the party is removed by its id, without a look at the answer.
        // For the other kinds the answer is published, and publish_party ignores it if the player
        // is not a member.
        if (operation.kind == Kind::leave || operation.kind == Kind::disband)
            co_await remove_party(handle, party_id);
        else
            co_await publish_party(handle, *answered);
    }
    // Runs after a failed operation too, with its problem handed in, and what it returns is the
    // result of the whole operation.
    co_return co_await refresh_after_change(handle, as_void(answered));
}

asio::awaitable<Outcome<ChannelMessage>> send_party_message(const SocialHandle& handle, std::string party_id,
                                                            std::string text) {
    // The text is part of the label, so two different messages to the same party do not share one.
    co_return co_await change<ChannelMessage>(
        handle, MutationLabel("party-send").text(party_id).text(text), [&] { return wire::validate_id(party_id); },
        [&](const std::string& key) -> asio::awaitable<Outcome<ChannelMessage>> {
            // The text is copied into the body and not moved, since read_channel_message needs it
            // again for the answer. This lambda is a coroutine of its own; its captures stay valid
            // because `change` holds the closure while it waits.
            json::Value body = one_member("text", json::Value(text));
            auto answer = co_await wire::send_json(handle.caller, "POST",
                                                   "/v1/social/parties/" + party_id + "/channels/general/messages",
                                                   std::move(body), std::nullopt, key);
            if (!answer) co_return std::unexpected(answer.error());
            auto message = read_channel_message(*answer, text);
            if (!message) co_return std::unexpected(Problem::invalid_response);
            co_return std::move(*message);
        });
}

asio::awaitable<Outcome<reply::PartyChat>> party_chat(const SocialHandle& handle, std::string party_id,
                                                      std::optional<std::int64_t> after) {
    if (auto valid = wire::validate_id(party_id); !valid) co_return std::unexpected(valid.error());
    std::optional<std::string> conversation;
    {
        // The inner block gives up the hold on the state before any request is made. The id is
        // copied out, because the map may change once the hold is gone.
        auto locked = co_await current_state(handle);
        if (!locked) co_return std::unexpected(Problem::sign_in_required);
        const auto& chats = (*locked)->party_chats;
        if (auto at = chats.find(party_id); at != chats.end()) conversation = at->second;
    }
    if (!conversation) {
        // The search runs only while no conversation is remembered for this party; later calls go
        // straight to the pages.
        auto found = co_await find_conversation(handle, party_id);
        if (!found) co_return std::unexpected(found.error());
        // None yet: nothing is remembered, so that the next call looks again.
        if (!*found) co_return reply::PartyChat{.conversation_id = std::nullopt, .messages = {}};
        conversation = std::move(**found);
        const bool stored = co_await record_party_conversation(handle, party_id, *conversation);
        (void)stored;  // a session gone meanwhile remembers nothing; the pages are still read
    }
    auto messages = co_await read_chat_pages(handle, *conversation, after);
    if (!messages) co_return std::unexpected(messages.error());
    co_return reply::PartyChat{.conversation_id = *conversation,
                               .messages = order_chat(std::move(*messages), *conversation)};
}

namespace {

using Result = std::expected<Reply, Problem>;

Result done_or(const Outcome<void>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return Reply{reply::Done{}};
}

// Published when it is the player's, then the refresh after a change.
asio::awaitable<Result> published_then_done(const SocialHandle& handle, const PartyAnswer& answered) {
    if (answered) co_await publish_party(handle, *answered);
    co_return done_or(co_await refresh_after_change(handle, as_void(answered)));
}

asio::awaitable<Result> invite_all(const SocialHandle& handle, const std::vector<std::string>& player_ids) {
    // Refused before the first request: an empty list, and one of 33 ids or more.
    if (player_ids.empty() || player_ids.size() > kMaxInvitees) co_return std::unexpected(Problem::invalid_request);
    reply::Invited invited;
    for (const auto& player_id : player_ids) {
        // The invitations go out one after another, each under its own label, so one may fail
        // without undoing those before it.
        auto answered = co_await invite_to_current_party(handle, player_id);
        if (answered) {
            co_await publish_party(handle, *answered);
            continue;
        }
        // A restriction ends the whole action, and with it the session.
        if (answered.error() == Problem::age_restricted || answered.error() == Problem::social_restricted)
            co_return std::unexpected(answered.error());
        // The loop goes on after such a problem: if the second of three ids fails, the first and
        // third are still invited and the reply, a success, lists one failure.
        invited.failures.push_back(InviteFailure{.player_id = player_id, .problem = answered.error()});
    }
    // One refresh serves the whole list, and it runs even when each invitation failed.
    co_await refresh(handle);
    co_return Reply{std::move(invited)};
}

asio::awaitable<Result> accept_invitation(const SocialHandle& handle, const action::AcceptPartyInvitation& a) {
    if (a.leave) {
        // The party left is not published: the one joined follows.
        const PartyOperation leaving{.kind = PartyOperation::Kind::leave};
        // keyed_operation is used and not party_operation, which would remove the party from the
        // snapshot and refresh between the two steps.
        auto left = co_await keyed_operation(handle, leaving, a.leave->party_id, a.leave->version);
        // When leaving fails, the invitation is not answered at all, so it can still be accepted
        // later.
        if (!left) co_return done_or(co_await refresh_after_change(handle, as_void(left)));
    }
    // An accept that fails after a successful leave still goes through refresh_after_change, with
    // the accept's problem as the result.
    co_return co_await published_then_done(
        handle, co_await answer_party_invitation(handle, a.invitation_id, a.version, Verb::accept));
}

asio::awaitable<Result> join(const SocialHandle& handle, const action::JoinFriendParty& a) {
    auto answered = co_await join_friend_party(handle, a.player_id, a.leave);
    if (answered) co_await publish_party(handle, *answered);
    auto outcome = co_await refresh_after_change(handle, as_void(answered));
    // The lines below read *answered without a test of their own; they rely on
    // refresh_after_change handing the join's problem back as a problem.
    if (!outcome) co_return std::unexpected(outcome.error());
    // The party is moved into the reply only now, after publish_party has used it. A join that
    // succeeded without a party in its answer replies Done.
    if (*answered) co_return Reply{reply::Party{std::move(**answered)}};
    co_return Reply{reply::Done{}};
}

PartyOperation member_operation(PartyOperation::Kind kind, const std::string& member_id) {
    PartyOperation operation;
    operation.kind = kind;
    operation.member_id = member_id;
    return operation;
}

// The operation is taken by value, so it lives in this frame while party_operation works with a
// reference to it.
asio::awaitable<Result> operate(const SocialHandle& handle, PartyOperation operation, std::string party_id,
                                std::uint64_t version) {
    co_return done_or(co_await party_operation(handle, operation, std::move(party_id), version));
}

asio::awaitable<Result> activity(const SocialHandle& handle, const action::SetPartyActivity& a) {
    // Party id and version come together or not at all: one without the other is refused, and
    // neither means the current party.
    if (a.party_id.has_value() != a.version.has_value()) co_return std::unexpected(Problem::invalid_request);
    if (!a.party_id)
        co_return co_await published_then_done(handle, co_await set_current_party_activity(handle, a.game_id));
    PartyOperation operation;
    operation.kind = PartyOperation::Kind::activity;
    operation.game_id = a.game_id;
    co_return done_or(co_await party_operation(handle, operation, *a.party_id, *a.version));
}

asio::awaitable<Result> send_message(const SocialHandle& handle, const action::SendPartyMessage& a) {
    // The trimmed text is what gets labelled and sent, so "hi" and " hi " count as the same
    // message.
    auto text = messages::validate_message_text(a.text);
    if (!text) co_return std::unexpected(Problem::invalid_request);
    auto sent = co_await send_party_message(handle, a.party_id, std::move(*text));
    // Only a failed send goes through refresh_after_change; a message that was sent is returned in
    // the reply instead.
    if (!sent) co_return done_or(co_await refresh_after_change(handle, as_void(sent)));
    // The answer names the conversation, so remembering it here spares the next party_chat the
    // search through the list.
    co_await record_party_conversation(handle, a.party_id, sent->conversation_id);
    co_return Reply{reply::PartyMessage{std::move(*sent)}};
}

}  // namespace

asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                       const Action& action) {
    using Kind = PartyOperation::Kind;
    // The tests follow one another and the first match ends the function. A plain nullopt is
    // returned for other actions only; a party action that fails gives a Result that holds the
    // problem.
    if (std::holds_alternative<action::CreateParty>(action))
        co_return co_await published_then_done(handle, co_await create_party(handle));
    if (const auto* a = std::get_if<action::InviteToParty>(&action))
        co_return co_await invite_all(handle, a->player_ids);
    if (const auto* a = std::get_if<action::AcceptPartyInvitation>(&action))
        co_return co_await accept_invitation(handle, *a);
    if (const auto* a = std::get_if<action::DeclinePartyInvitation>(&action))
        co_return co_await published_then_done(
            handle, co_await answer_party_invitation(handle, a->invitation_id, a->version, Verb::decline));
    if (const auto* a = std::get_if<action::WithdrawPartyInvitation>(&action))
        co_return co_await published_then_done(
            handle, co_await answer_party_invitation(handle, a->invitation_id, a->version, Verb::withdraw));
    if (const auto* a = std::get_if<action::PartyInvitation>(&action)) {
        // The invitation goes to the caller alone, and the snapshot is not changed.
        auto invitation = co_await fetch_party_invitation(handle, a->invitation_id);
        if (!invitation) co_return Result(std::unexpected(invitation.error()));
        co_return Result(Reply{reply::Invitation{std::move(*invitation)}});
    }
    if (const auto* a = std::get_if<action::JoinFriendParty>(&action)) co_return co_await join(handle, *a);
    if (std::holds_alternative<action::CurrentParty>(action)) {
        auto party = co_await current_party(handle);
        if (!party) co_return Result(std::unexpected(party.error()));
        // Finding no party is published too and clears the snapshot, unlike the lookup by id
        // below.
        co_await publish_current_party(handle, *party);
        co_return Result(Reply{reply::Done{}});
    }
    if (const auto* a = std::get_if<action::Party>(&action)) {
        auto party = co_await fetch_party(handle, a->party_id);
        if (!party) co_return Result(std::unexpected(party.error()));
        // A party the player does not belong to is still returned, but publish_party keeps it out
        // of the snapshot.
        co_await publish_party(handle, *party);
        co_return Result(Reply{reply::Party{std::move(*party)}});
    }
    if (const auto* a = std::get_if<action::LeaveParty>(&action))
        co_return co_await operate(handle, member_operation(Kind::leave, std::string()), a->party_id, a->version);
    if (const auto* a = std::get_if<action::DisbandParty>(&action))
        co_return co_await operate(handle, member_operation(Kind::disband, std::string()), a->party_id, a->version);
    if (const auto* a = std::get_if<action::KickPartyMember>(&action))
        co_return co_await operate(handle, member_operation(Kind::kick, a->member_id), a->party_id, a->version);
    if (const auto* a = std::get_if<action::TransferPartyLeader>(&action))
        co_return co_await operate(handle, member_operation(Kind::transfer_leader, a->member_id), a->party_id,
                                   a->version);
    if (const auto* a = std::get_if<action::SetPartyActivity>(&action)) co_return co_await activity(handle, *a);
    if (const auto* a = std::get_if<action::PartyChat>(&action)) {
        // The messages are returned and not published; the only state this may change is the
        // remembered conversation.
        auto chat = co_await party_chat(handle, a->party_id, a->after);
        if (!chat) co_return Result(std::unexpected(chat.error()));
        co_return Result(Reply{std::move(*chat)});
    }
    if (const auto* a = std::get_if<action::SendPartyMessage>(&action)) co_return co_await send_message(handle, *a);
    co_return std::nullopt;
}

}  // namespace vantor::social::parties
