#include "social/rivals.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "runtime/either.h"
#include "social/keys.h"
#include "social/refresh.h"
#include "social/rival_readers.h"
#include "social/service.h"

namespace vantor::social::rivals {

namespace asio = boost::asio;

namespace {

constexpr std::uint32_t kPageSize = 50;
constexpr std::size_t kMaxPages = 10;

const char* answer_word(Answer answer) {
    switch (answer) {
    case Answer::accept: return "accept";
    case Answer::decline: return "decline";
    case Answer::cancel: return "cancel";
    }
    return "cancel";
}

// One whole list: up to ten pages, entries that do not read left out; a
// repeated cursor ends it as a missing one does.
asio::awaitable<Outcome<std::vector<Rival>>> fetch_all(const wire::Caller& caller, std::string path,
                                                       wire::QueryPairs base) {
    std::vector<Rival> out;
    std::set<std::string, std::less<>> seen;
    std::optional<std::string> cursor;
    for (std::size_t page = 0; page < kMaxPages; ++page) {
        auto got = co_await wire::fetch_page(caller, path, base, kPageSize, cursor);
        if (!got) co_return std::unexpected(got.error());
        for (const auto& item : got->items)
            if (auto rival = presentation::read_rival(item)) out.push_back(std::move(*rival));
        if (!got->next_cursor || !seen.insert(*got->next_cursor).second) break;
        cursor = std::move(got->next_cursor);
    }
    co_return out;
}

// The three lists' shared end: a failure, or how many have their list.
struct Gather {
    std::optional<Problem> failure;
    std::size_t finished = 0;
};

// Ends the race on its failure or as the last list in; the others wait to
// be cancelled, their lists kept.
asio::awaitable<void> gather(const wire::Caller& caller, std::string path, wire::QueryPairs base,
                             std::vector<Rival>& out, std::shared_ptr<Gather> gathered) {
    auto list = co_await fetch_all(caller, std::move(path), std::move(base));
    if (!list) {
        // The lists cancelled after the first failure end failing too.
        if (!gathered->failure) gathered->failure = list.error();
        co_return;
    }
    out = std::move(*list);
    if (++gathered->finished == 3) co_return;
    asio::steady_timer until_cancelled(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    boost::system::error_code ignored;
    co_await until_cancelled.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// One change: its key kept under the label until a final outcome; the
// checks come after the key, so a stale session answers sign_in_required.
template <typename Check>
asio::awaitable<Outcome<void>> change(const SocialHandle& handle, const MutationLabel& label, Check check,
                                      std::string method, std::string path, std::optional<json::Value> body) {
    auto key = co_await mutation_key(handle, label.str());
    if (!key) co_return std::unexpected(key.error());
    Outcome<void> outcome = check();
    if (outcome) {
        auto sent = co_await wire::send_json(handle.caller, std::move(method), std::move(path), std::move(body),
                                             std::nullopt, *key);
        if (!sent) outcome = std::unexpected(sent.error());
    }
    co_await forget_mutation_key(handle, label.str(), outcome ? std::nullopt : std::optional<Problem>(outcome.error()));
    co_return outcome;
}

std::string capitalised(std::string word) {
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

}  // namespace

asio::awaitable<Outcome<reply::Rivals>> list_rivals(const SocialHandle& handle) {
    reply::Rivals lists;
    auto gathered = std::make_shared<Gather>();
    const wire::QueryPairs incoming{{"direction", "incoming"}};
    const wire::QueryPairs outgoing{{"direction", "outgoing"}};
    co_await runtime::either(gather(handle.caller, "/v1/social/rivals", {}, lists.rivals, gathered),
                             gather(handle.caller, "/v1/social/rival-requests", incoming, lists.incoming, gathered),
                             gather(handle.caller, "/v1/social/rival-requests", outgoing, lists.outgoing, gathered));
    if (gathered->failure) co_return std::unexpected(*gathered->failure);
    if (gathered->finished != 3) co_return std::unexpected(Problem::unavailable);
    sort_rivals(lists.rivals);
    sort_rival_requests(lists.incoming);
    sort_rival_requests(lists.outgoing);
    co_return lists;
}

asio::awaitable<Outcome<void>> request_rival(const SocialHandle& handle, std::string player_id,
                                             std::optional<std::string> game_id) {
    json::Object members;
    if (game_id) members.push_back({"gameId", json::Value(*game_id)});
    members.push_back({"playerId", json::Value(player_id)});
    auto check = [&]() -> Outcome<void> {
        if (auto valid = wire::validate_id(player_id); !valid) return valid;
        if (game_id && !presentation::is_game_id(*game_id)) return std::unexpected(Problem::invalid_request);
        return {};
    };
    co_return co_await change(handle, MutationLabel("rival-request").text(player_id).text(game_id.value_or("")), check,
                              "POST", "/v1/social/rival-requests", json::Value(std::move(members)));
}

asio::awaitable<Outcome<void>> answer_rival_request(const SocialHandle& handle, std::string player_id, Answer answer) {
    const std::string word = answer_word(answer);
    co_return co_await change(
        handle, MutationLabel("rival-answer").text(player_id).text(capitalised(word)),
        [&] { return wire::validate_id(player_id); }, "POST", "/v1/social/rival-requests/" + player_id + "/" + word,
        std::nullopt);
}

asio::awaitable<Outcome<void>> end_rivalry(const SocialHandle& handle, std::string player_id) {
    co_return co_await change(
        handle, MutationLabel("rival-end").text(player_id), [&] { return wire::validate_id(player_id); }, "DELETE",
        "/v1/social/rivals/" + player_id, std::nullopt);
}

asio::awaitable<Outcome<Comparison>> compare_rival(const SocialHandle& handle, std::string player_id) {
    if (auto valid = wire::validate_id(player_id); !valid) co_return std::unexpected(valid.error());
    auto answer = co_await wire::get_json(handle.caller, "/v1/social/rivals/" + player_id + "/compare", {});
    if (!answer) co_return std::unexpected(answer.error());
    auto comparison = presentation::read_rival_comparison(*answer);
    if (!comparison) co_return std::unexpected(Problem::invalid_response);
    co_return std::move(*comparison);
}

asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                       const Action& action) {
    using Result = std::expected<Reply, Problem>;
    auto done = [](const Outcome<void>& outcome) -> Result {
        if (!outcome) return std::unexpected(outcome.error());
        return Reply{reply::Done{}};
    };
    if (std::holds_alternative<action::Rivals>(action)) {
        auto lists = co_await list_rivals(handle);
        if (!lists) co_return Result(std::unexpected(lists.error()));
        co_return Result(Reply{std::move(*lists)});
    }
    if (const auto* a = std::get_if<action::RequestRival>(&action)) {
        // Oneself is no rival: refused before any key is made.
        if (a->player_id == handle.player_id) co_return Result(std::unexpected(Problem::invalid_request));
        co_return done(co_await request_rival(handle, a->player_id, a->game_id));
    }
    if (const auto* a = std::get_if<action::AnswerRivalRequest>(&action))
        co_return done(co_await answer_rival_request(handle, a->player_id, a->answer));
    if (const auto* a = std::get_if<action::EndRivalry>(&action))
        co_return done(co_await end_rivalry(handle, a->player_id));
    if (const auto* a = std::get_if<action::CompareRival>(&action)) {
        auto comparison = co_await compare_rival(handle, a->player_id);
        if (!comparison) co_return Result(std::unexpected(comparison.error()));
        co_return Result(Reply{reply::Comparison{std::move(*comparison)}});
    }
    co_return std::nullopt;
}

}  // namespace vantor::social::rivals
