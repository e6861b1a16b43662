/*
 * Carries out the friend actions by sending requests to the social service and turning the answers
 * into replies. An action enters through dispatch, which picks the matching function and wraps its
 * outcome. Changes run through one template that gets a mutation key, checks the arguments, sends
 * with the key and then reports the outcome to the key store; look-ups send directly, without a
 * key. Changes to friends, requests, blocks and activity sharing pass through a refresh before
 * they are answered, while the friend-code actions and look-ups are answered at once.
 */
#include "social/friends.h"

#include "social/friend_checks.h"
#include "social/keys.h"
#include "social/presentation.h"
#include "social/service.h"

namespace vantor::social::friends {

namespace asio = boost::asio;

namespace {

// The word is a path segment of the request and, capitalised, part of the key's label, so changing
// one here changes both. The return after the switch covers a value outside the enumeration.
const char* answer_word(Answer answer) {
    switch (answer) {
    case Answer::accept: return "accept";
    case Answer::decline: return "decline";
    case Answer::cancel: return "cancel";
    }
    return "cancel";
}

// Members keep the order given. They are copied, as the elements of an initializer_list are const
// and cannot be moved from.
json::Value object(std::initializer_list<std::pair<const char*, json::Value>> members) {
    json::Object out;
    for (const auto& [name, value] : members) out.push_back({name, value});
    return json::Value(std::move(out));
}

// One change: its key kept under the label until a final outcome. The
// checks come after the key, so a stale session answers sign_in_required
// whatever the arguments.
template <typename T, typename Check, typename Send>
asio::awaitable<Outcome<T>> change(const SocialHandle& handle, const MutationLabel& label, Check check, Send send) {
    // The key is found by the label alone, so a label has to hold everything that tells one change
    // from another. Without a key nothing is checked or sent.
    auto key = co_await mutation_key(handle, label.str());
    if (!key) co_return std::unexpected(key.error());
    // For a change that returns a value, a passing check yields only a placeholder, which the
    // outcome of send replaces. A failed check skips the request and its problem becomes the
    // outcome.
    Outcome<T> outcome = check();
    if (outcome) outcome = co_await send(*key);
    // Reached after a refused check as well as after a send, with none standing for success.
    // Returning early above this line would leave the key store without the outcome.
    co_await forget_mutation_key(handle, label.str(), outcome ? std::nullopt : std::optional<Problem>(outcome.error()));
    co_return outcome;
}

Outcome<void> valid_id(const std::string& id) { return wire::validate_id(id); }

// Zero is a valid revision; -1 is refused as invalid_request.
Outcome<void> not_negative(std::int64_t revision) {
    if (revision < 0) return std::unexpected(Problem::invalid_request);
    return {};
}

// A plain change whose answer is not looked at.
asio::awaitable<Outcome<void>> done(const SocialHandle& handle, std::string method, std::string path,
                                    std::optional<json::Value> body, const std::string& key) {
    // The key is a reference into the frame of change, which stays suspended until this coroutine
    // ends. The other strings are taken by value, as the lambdas that build them have returned by
    // the time the request runs.
    auto sent =
        co_await wire::send_json(handle.caller, std::move(method), std::move(path), std::move(body), std::nullopt, key);
    if (!sent) co_return std::unexpected(sent.error());
    co_return Outcome<void>{};
}

// An answer that does not read is a failure even though the request itself succeeded. In a
// rotation or revocation this problem is also the outcome that forget_mutation_key is given.
Outcome<FriendCode> friend_code_of(const json::Value& answer) {
    auto code = presentation::read_friend_code(answer);
    if (!code) return std::unexpected(Problem::invalid_response);
    return *code;
}

}  // namespace

asio::awaitable<Outcome<void>> request_friend(const SocialHandle& handle, std::string player_id) {
    // change takes the label by reference and the lambdas refer to player_id, so it has to be
    // awaited in this same expression. Keeping the awaitable for later would outlive the temporary
    // label.
    co_return co_await change<void>(
        handle, MutationLabel("friend-request").text(player_id), [&] { return valid_id(player_id); },
        [&](const std::string& key) {
            return done(handle, "POST", "/v1/social/friend-requests", object({{"playerId", json::Value(player_id)}}),
                        key);
        });
}

asio::awaitable<Outcome<void>> answer_friend_request(const SocialHandle& handle, std::string player_id, Answer answer) {
    const std::string word = answer_word(answer);
    std::string capitalised = word;
    // Works on the lower-case ASCII words of answer_word only: "accept" becomes "Accept". The
    // label takes this form, the path the lower-case one.
    capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
    // With the word in the label, accepting and declining the same player are separate changes
    // with separate keys.
    co_return co_await change<void>(
        handle, MutationLabel("friend-answer").text(player_id).text(capitalised), [&] { return valid_id(player_id); },
        [&](const std::string& key) {
            // The id goes into the path as it stands; change calls this only after valid_id has
            // passed it.
            return done(handle, "POST", "/v1/social/friend-requests/" + player_id + "/" + word, std::nullopt, key);
        });
}

asio::awaitable<Outcome<void>> remove_friend(const SocialHandle& handle, std::string player_id) {
    co_return co_await change<void>(
        handle, MutationLabel("friend-remove").text(player_id), [&] { return valid_id(player_id); },
        [&](const std::string& key) {
            return done(handle, "DELETE", "/v1/social/friends/" + player_id, std::nullopt, key);
        });
}

asio::awaitable<Outcome<void>> set_blocked(const SocialHandle& handle, std::string player_id, bool blocked) {
    // Blocking and unblocking share one path and differ only in the method, so the flag in the
    // label is what keeps their keys apart.
    co_return co_await change<void>(
        handle, MutationLabel("block").text(player_id).flag(blocked), [&] { return valid_id(player_id); },
        [&](const std::string& key) {
            return done(handle, blocked ? "PUT" : "DELETE", "/v1/social/blocks/" + player_id, std::nullopt, key);
        });
}

asio::awaitable<Outcome<reply::Player>> lookup_handle(const SocialHandle& handle, std::string typed) {
    auto normalised = wire::normalize_handle(typed);
    // Text that cannot be a handle belongs to nobody, so it is answered like an unknown one,
    // without a request.
    if (!normalised) co_return std::unexpected(Problem::not_found);
    // A normalised handle holds only a-z, 0-9 and '_', so it needs no escaping in the path.
    auto answer = co_await wire::get_json(handle.caller, "/v1/social/players/by-handle/" + *normalised, {});
    if (!answer) co_return std::unexpected(answer.error());
    auto person = presentation::read_person(*answer, "playerId", *normalised);
    if (!person) co_return std::unexpected(Problem::invalid_response);
    // If the answer leaves the handle out, the one searched for is filled in, so a successful
    // look-up has a handle.
    if (!person->handle) person->handle = *normalised;
    std::optional<std::string> relationship;
    if (const auto* member = answer->find("relationship"); member && member->kind() == json::Kind::string) {
        const std::string& text = member->as_string();
        // An unknown word, like a missing or non-string member, leaves the relationship at none;
        // the person found is still returned.
        if (text == "incoming" || text == "outgoing" || text == "friends" || text == "none" || text == "self")
            relationship = text;
    }
    co_return reply::Player{.player = std::move(*person), .relationship = std::move(relationship)};
}

asio::awaitable<Outcome<reply::Player>> resolve_friend_code(const SocialHandle& handle, std::string typed) {
    auto code = wire::normalize_friend_code(typed);
    if (!code) co_return std::unexpected(Problem::not_found);
    // Bodies are made apart from the co_await: GCC 12 refuses a braced list inside one.
    json::Value body = object({{"code", json::Value(*code)}});
    // Goes out with no key and outside change, unlike the other POST requests here, so there is no
    // key to forget afterwards.
    auto answer = co_await wire::send_json(handle.caller, "POST", "/v1/social/friend-codes/resolve", std::move(body),
                                           std::nullopt, std::nullopt);
    if (!answer) co_return std::unexpected(answer.error());
    auto person = presentation::read_person(*answer, "playerId", std::nullopt);
    if (!person) co_return std::unexpected(Problem::invalid_response);
    co_return reply::Player{.player = std::move(*person), .relationship = std::nullopt};
}

asio::awaitable<Outcome<std::optional<FriendCode>>> fetch_friend_code(const SocialHandle& handle) {
    auto answer = co_await wire::get_json(handle.caller, "/v1/social/friend-code", {});
    if (!answer) {
        // Only not_found becomes a success. The empty result means no record at all; a record
        // whose code is null still comes back, with its revision.
        if (answer.error() == Problem::not_found) co_return std::optional<FriendCode>{};
        co_return std::unexpected(answer.error());
    }
    auto code = friend_code_of(*answer);
    if (!code) co_return std::unexpected(code.error());
    co_return std::optional<FriendCode>{std::move(*code)};
}

asio::awaitable<Outcome<FriendCode>> rotate_friend_code(const SocialHandle& handle, std::int64_t expected_revision) {
    // The label is built before the check runs, so a negative revision is converted too: -1
    // becomes 18446744073709551615. That is well defined, and the check then refuses it before
    // anything is sent.
    co_return co_await change<FriendCode>(
        handle, MutationLabel("friend-code-rotate").number(static_cast<std::uint64_t>(expected_revision)),
        [&]() -> Outcome<FriendCode> {
            if (auto valid = not_negative(expected_revision); !valid) return std::unexpected(valid.error());
            return FriendCode{};
        },
        [&](const std::string& key) -> asio::awaitable<Outcome<FriendCode>> {
            json::Value body = object({{"expectedRevision", json::Value::number(std::to_string(expected_revision))}});
            auto answer = co_await wire::send_json(handle.caller, "POST", "/v1/social/friend-code/rotate",
                                                   std::move(body), std::nullopt, key);
            if (!answer) co_return std::unexpected(answer.error());
            co_return friend_code_of(*answer);
        });
}

asio::awaitable<Outcome<FriendCode>> revoke_friend_code(const SocialHandle& handle, std::int64_t revision) {
    co_return co_await change<FriendCode>(
        handle, MutationLabel("friend-code-revoke").number(static_cast<std::uint64_t>(revision)),
        [&]() -> Outcome<FriendCode> {
            if (auto valid = not_negative(revision); !valid) return std::unexpected(valid.error());
            return FriendCode{};
        },
        [&](const std::string& key) -> asio::awaitable<Outcome<FriendCode>> {
            // With no body to hold it, the revision travels as a separate argument of send_json,
            // where a rotation puts it in expectedRevision. The cast keeps the value, since the
            // check has refused negative ones.
            auto answer = co_await wire::send_json(handle.caller, "DELETE", "/v1/social/friend-code", std::nullopt,
                                                   static_cast<std::uint64_t>(revision), key);
            if (!answer) co_return std::unexpected(answer.error());
            co_return friend_code_of(*answer);
        });
}

asio::awaitable<Outcome<PresenceSettings>> set_share_activity(const SocialHandle& handle, bool share,
                                                              std::int64_t expected_revision) {
    // Both the choice and the revision are in the label: sharing on at revision 5 and sharing off
    // at revision 5 have different keys.
    co_return co_await change<PresenceSettings>(
        handle, MutationLabel("presence-settings").flag(share).number(static_cast<std::uint64_t>(expected_revision)),
        [&]() -> Outcome<PresenceSettings> {
            if (auto valid = not_negative(expected_revision); !valid) return std::unexpected(valid.error());
            return PresenceSettings{};
        },
        [&](const std::string& key) -> asio::awaitable<Outcome<PresenceSettings>> {
            json::Value body = object({{"expectedRevision", json::Value::number(std::to_string(expected_revision))},
                                       {"shareActivity", json::Value(share)}});
            auto answer = co_await wire::send_json(handle.caller, "PUT", "/v1/social/presence-settings",
                                                   std::move(body), std::nullopt, key);
            if (!answer) co_return std::unexpected(answer.error());
            auto settings = presentation::read_presence_settings(*answer);
            if (!settings) co_return std::unexpected(Problem::invalid_response);
            // These are the settings the service answered with, not the ones asked for; dispatch
            // publishes them with their new revision.
            co_return *settings;
        });
}

namespace {

// make is called only on success and at once, so a lambda that captures locals by reference is
// fine here. A problem passes through unchanged.
template <typename T>
std::expected<Reply, Problem> as_reply(Outcome<T> outcome, auto make) {
    if (!outcome) return std::unexpected(outcome.error());
    return make(std::move(*outcome));
}

std::expected<Reply, Problem> as_done(const Outcome<void>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return Reply{reply::Done{}};
}

}  // namespace

// Two layers of result: an empty optional means the action is not one of these, while a friend
// action that failed is a filled optional holding the problem. A new action needs its own branch,
// or it falls through to none.
asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                       const Action& action) {
    using Result = std::expected<Reply, Problem>;
    // Takes an optional so that a fetch with no record gives the same kind of reply. Rotation and
    // revocation return a plain FriendCode and reach it through small lambdas.
    auto code_reply = [](std::optional<FriendCode> code) { return Reply{reply::FriendCode{std::move(code)}}; };
    if (const auto* a = std::get_if<action::RequestFriend>(&action)) {
        // Oneself is no friend: refused before any key is made.
        if (a->player_id == handle.player_id) co_return Result(std::unexpected(Problem::invalid_request));
        // The inner co_await completes the change before the refresh begins. The refresh is handed
        // the outcome, failures included, and what it returns is what the player gets.
        co_return as_done(co_await refresh_after_change(handle, co_await request_friend(handle, a->player_id)));
    }
    if (const auto* a = std::get_if<action::AnswerFriendRequest>(&action))
        co_return as_done(
            co_await refresh_after_change(handle, co_await answer_friend_request(handle, a->player_id, a->answer)));
    if (const auto* a = std::get_if<action::RemoveFriend>(&action))
        co_return as_done(co_await refresh_after_change(handle, co_await remove_friend(handle, a->player_id)));
    if (const auto* a = std::get_if<action::Block>(&action))
        co_return as_done(co_await refresh_after_change(handle, co_await set_blocked(handle, a->player_id, true)));
    if (const auto* a = std::get_if<action::Unblock>(&action))
        co_return as_done(co_await refresh_after_change(handle, co_await set_blocked(handle, a->player_id, false)));
    if (const auto* a = std::get_if<action::LookupHandle>(&action))
        co_return as_reply(co_await lookup_handle(handle, a->handle),
                           [](reply::Player p) { return Reply{std::move(p)}; });
    if (const auto* a = std::get_if<action::ResolveFriendCode>(&action))
        co_return as_reply(co_await resolve_friend_code(handle, a->code),
                           [](reply::Player p) { return Reply{std::move(p)}; });
    if (std::holds_alternative<action::FriendCode>(action))
        co_return as_reply(co_await fetch_friend_code(handle), code_reply);
    if (const auto* a = std::get_if<action::RotateFriendCode>(&action))
        co_return as_reply(co_await rotate_friend_code(handle, a->expected_revision),
                           [&](FriendCode c) { return code_reply(std::move(c)); });
    if (const auto* a = std::get_if<action::RevokeFriendCode>(&action))
        co_return as_reply(co_await revoke_friend_code(handle, a->revision),
                           [&](FriendCode c) { return code_reply(std::move(c)); });
    if (const auto* a = std::get_if<action::SetShareActivity>(&action)) {
        auto settings = co_await set_share_activity(handle, a->share_activity, a->expected_revision);
        // Published only on success and before the refresh, while the new settings are at hand;
        // the reply itself is a plain Done without them.
        if (settings) co_await publish_presence_settings(handle, *settings);
        // Starts out as success; only the problem is carried over, because the refresh and as_done
        // take an outcome without a value.
        Outcome<void> outcome;
        if (!settings) outcome = std::unexpected(settings.error());
        co_return as_done(co_await refresh_after_change(handle, outcome));
    }
    co_return std::nullopt;
}

}  // namespace vantor::social::friends
