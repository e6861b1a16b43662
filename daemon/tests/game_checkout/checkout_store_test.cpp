// The game checkout store and the answers to its prompt, with a scripted
// game gateway and the decision journal on real files.

#include "game_checkout/checkout.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <deque>
#include <fstream>
#include <string>
#include <thread>

#include "game_checkout/answer.h"
#include "game_checkout/presenter.h"
#include "json/codec.h"
#include "store/purchase_files.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::game_checkout {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using item_purchase::CheckoutQuote;
using item_purchase::CheckoutState;
using testing::poll_awaitable;
using testing::run_awaitable;
using testing::TempDir;

constexpr std::string_view kPlayer = "player-1";

// The default quote agrees with request() below: one of "o1" at 10 sparks, 10 in total. The far
// expiry keeps it open for the whole run, so a test has to ask for a settled or expired quote by
// passing other arguments.
CheckoutQuote quote(std::uint64_t version = 4, CheckoutState state = CheckoutState::awaiting_approval,
                    std::string expires_at = "2099-01-01T00:00:00Z") {
    return CheckoutQuote{.request_id = "req-1",
                         .game_id = "game-1",
                         .game_name = "Game",
                         .version = version,
                         .state = state,
                         .expires_at = std::move(expires_at),
                         .lines = {{"o1", "i1", "Sword", 1, 10, 10}},
                         .total_sparks = 10,
                         .receipt = std::nullopt,
                         .error_code = std::nullopt};
}

// Formats a time in UTC with whole seconds, as in "2099-01-01T00:00:00Z". Fractions are lost, so a
// caller that compares against the clock should floor the time first.
std::string rfc3339(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Names the same request id, offer and quantity as quote(); a quote whose lines differ from this
// is reported as changed.
economy::CheckoutRequest request() { return {"req-1", {{"o1", 1}}}; }

// Answers each call with the next scripted result; a held call waits until released.
class ScriptedGateway final : public CheckoutGateway {
public:
    // Both queues are used front to back, one result per call. Running out is not a test error by
    // itself: the call then returns a passing "unavailable" failure.
    std::deque<GatewayResult> answers;
    std::deque<GatewayResult> statuses;
    // Log of calls in order, such as "status req-1" or "accept req-1 4", where the number is the
    // version being answered.
    std::vector<std::string> calls;
    std::shared_ptr<asio::steady_timer> hold;

    std::optional<std::uint32_t> game_pid() const override { return 4242; }
    asio::awaitable<GatewayResult> request_status(std::string request_id) override {
        calls.push_back("status " + request_id);
        co_return next(statuses);
    }
    asio::awaitable<GatewayResult> answer_request(std::string request_id, consent::Verdict decision,
                                                  std::uint64_t version) override {
        // Logged before the wait, so a held call already counts as sent.
        calls.push_back(std::string(decision == consent::Verdict::accept ? "accept " : "decline ") + request_id + " " +
                        std::to_string(version));
        if (hold) {
            boost::system::error_code ec;
            // Cancelling the timer is how a test releases the call. The redirect turns the
            // resulting error into a value; without it, the wait would throw and no scripted
            // answer would be returned.
            co_await hold->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        co_return next(answers);
    }

private:
    static GatewayResult next(std::deque<GatewayResult>& results) {
        // The false flag marks a failure that may pass, after which the decision is kept. True
        // means the platform refused for good.
        if (results.empty()) return std::unexpected(GatewayFailure{false, Problem::unavailable});
        GatewayResult result = std::move(results.front());
        results.pop_front();
        return result;
    }
};

// Fixture with a watched store, a scripted gateway and a session check that tests can flip. Its
// members are public because the case table in one test reaches them through a CheckoutStoreTest
// reference, which protected access would not allow from a derived test class.
class CheckoutStoreTest : public ::testing::Test {
public:
    void SetUp() override {
        // Tests also call this midway. That gives a new store and gateway over the same data
        // folder, so an open prompt is gone but the journal on disk carries over. signed_in is not
        // reset.
        store = CheckoutStore::create(data.path());
        // The subscription has to be held for as long as prompts are wanted, since a store that
        // nobody watches refuses to present.
        watcher = store->subscribe();
        gateway = std::make_shared<ScriptedGateway>();
    }
    // Presents as presenter 7, the id that later closes the prompt. Returns an empty string if the
    // store did not show it.
    std::string show(const CheckoutQuote& shown = quote()) {
        auto presented = store->present_quote(7, kPlayer, gateway, request(), shown);
        const auto* id = std::get_if<PromptShown>(&presented);
        return id ? id->prompt_id : std::string();
    }
    // Runs one player command to its end through handle_game_checkout. An error is a refused
    // command; a problem met while answering is found in the snapshot's prompt instead.
    std::expected<Snapshot, Problem> act(const Action& action, std::string_view player = kPlayer) {
        return run_awaitable(handle_game_checkout(*store, live, player, action));
    }
    fs::path journal() const { return data.path() / "game-checkout" / store::purchase_file_name(std::string(kPlayer)); }
    std::string journal_text() const {
        std::ifstream in(journal());
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Call only while a prompt is open, as the optional is dereferenced unchecked.
    Prompt prompt() const { return *store->current_snapshot().prompt; }

    TempDir data;
    std::shared_ptr<CheckoutStore> store;
    runtime::Hold watcher;
    std::shared_ptr<ScriptedGateway> gateway;
    bool signed_in = true;
    // Reads signed_in on each call, so changing the flag after SetUp affects the next command.
    SessionLive live = [this](std::string_view) -> asio::awaitable<bool> { co_return signed_in; };
};

TEST_F(CheckoutStoreTest, PromptShownOnlyWhileWatchedAndOnlyOneAtATime) {
    auto fresh = CheckoutStore::create(data.path());
    EXPECT_EQ(json::to_json(fresh->current_snapshot()), R"({"revision":0,"prompt":null})");
    EXPECT_FALSE(fresh->can_present());
    // Nobody has subscribed to this second store, and that alone is enough to refuse.
    EXPECT_TRUE(std::holds_alternative<PresentRefused>(fresh->present_quote(1, kPlayer, gateway, request(), quote())));

    EXPECT_TRUE(store->can_present());
    const std::string id = show();
    ASSERT_EQ(id.size(), 43u);
    EXPECT_EQ(store->current_snapshot().revision, 1u);
    EXPECT_EQ(prompt().game_pid, 4242u);
    EXPECT_FALSE(store->can_present());
    EXPECT_TRUE(std::holds_alternative<PresentRefused>(store->present_quote(8, kPlayer, gateway, request(), quote())));
    // Settled or expired quotes are the game's, without a prompt.
    EXPECT_TRUE(std::holds_alternative<NotShown>(
        store->present_quote(8, kPlayer, gateway, request(), quote(4, CheckoutState::purchased))));
    // A prompt is open at this point, yet the result is NotShown and not PresentRefused, so the
    // quote has to be judged before the one-prompt rule. "soon" is no timestamp and does not count
    // as a time still ahead.
    EXPECT_TRUE(std::holds_alternative<NotShown>(
        store->present_quote(8, kPlayer, gateway, request(), quote(4, CheckoutState::awaiting_approval, "soon"))));

    // The revision moves only on a real change. An unknown prompt id leaves it at 1, the right id
    // makes it 2, closing as presenter 8 does nothing, and closing as 7 makes it 3.
    store->set_prompt_balance("other", 5);
    store->set_prompt_balance(id, 900);
    EXPECT_EQ(store->current_snapshot().revision, 2u);
    EXPECT_EQ(prompt().balance, 900u);
    store->close_presenter_prompt(8);
    EXPECT_TRUE(store->current_snapshot().prompt);
    store->close_presenter_prompt(7);
    EXPECT_EQ(store->current_snapshot().revision, 3u);
    EXPECT_FALSE(store->current_snapshot().prompt);
}

TEST_F(CheckoutStoreTest, ConfirmJournalsFirstAndResolvesOnTheQuote) {
    const std::string id = show();
    gateway->answers.push_back(quote(5, CheckoutState::purchased));
    auto answered = act(Confirm{id, 4});
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->prompt->state, CheckoutState::purchased);
    EXPECT_EQ(answered->prompt->version, 5u);
    EXPECT_TRUE(answered->prompt->decided);
    EXPECT_FALSE(answered->prompt->problem);
    EXPECT_EQ(gateway->calls, std::vector<std::string>{"accept req-1 4"});
    // The entry keeps version 4, which the player answered, next to confirmedVersion 5, which the
    // platform's quote returned. The second number marks the decision as resolved.
    EXPECT_EQ(journal_text(), R"({"version":1,"player":"player-1","decisions":[{"gameId":"game-1","requestId":"req-1",)"
                              R"("version":4,"decision":"accept","confirmedVersion":5}]})");
    // Decided: a further confirm changes nothing and sends nothing.
    auto again = act(Confirm{id, 5});
    // Version 5 is the one now on show, so this refusal comes from the decision already made and
    // not from a version mismatch.
    EXPECT_EQ(again->prompt->problem, Problem::changed);
    EXPECT_EQ(gateway->calls.size(), 1u);
    // The request is not shown again until acknowledged.
    store->close_presenter_prompt(7);
    EXPECT_TRUE(std::holds_alternative<NotShown>(store->present_quote(9, kPlayer, gateway, request(), quote())));
    // Closing the prompt freed the slot but left the journal entry, and that entry is what blocks
    // the request. Removing it lets the same quote be shown again.
    store->forget_decision(kPlayer, "game-1", "req-1");
    EXPECT_TRUE(std::holds_alternative<PromptShown>(store->present_quote(9, kPlayer, gateway, request(), quote())));
}

TEST_F(CheckoutStoreTest, UnresolvedDecisionHasNoConfirmedVersionMember) {
    const std::string id = show();
    // Neither the answer nor the status lookup after it gets through, so it is unknown whether the
    // platform took the decision. The entry must stay, without a confirmed version, so that it can
    // be sent again.
    gateway->answers.push_back(std::unexpected(GatewayFailure{false, Problem::unavailable}));
    gateway->statuses.push_back(std::unexpected(GatewayFailure{false, Problem::unavailable}));
    auto answered = act(Confirm{id, 4});
    EXPECT_EQ(answered->prompt->problem, Problem::unavailable);
    EXPECT_TRUE(answered->prompt->decided);
    EXPECT_EQ(journal_text(), R"({"version":1,"player":"player-1","decisions":[{"gameId":"game-1","requestId":"req-1",)"
                              R"("version":4,"decision":"accept"}]})");
    // A check resends it while the platform still awaits that version.
    gateway->statuses.push_back(quote(4));
    gateway->answers.push_back(quote(6, CheckoutState::pending));
    auto checked = act(Check{id});
    EXPECT_EQ(checked->prompt->state, CheckoutState::pending);
    // The status still awaits version 4, the version in the journal, so the same answer goes out
    // again. The pending quote that comes back has version 6, which becomes the confirmed version.
    EXPECT_EQ(gateway->calls.back(), "accept req-1 4");
    EXPECT_NE(journal_text().find(R"("confirmedVersion":6)"), std::string::npos);
}

TEST_F(CheckoutStoreTest, RefusedForGoodIsForgottenAndUndecided) {
    const std::string id = show();
    // A final refusal means the decision never took effect. It leaves the journal, and the prompt
    // moves to version 5 undecided, so the player can answer the new quote.
    gateway->answers.push_back(std::unexpected(GatewayFailure{true, Problem::changed}));
    gateway->statuses.push_back(quote(5));
    auto answered = act(Confirm{id, 4});
    EXPECT_EQ(answered->prompt->problem, Problem::changed);
    EXPECT_FALSE(answered->prompt->decided);
    EXPECT_EQ(answered->prompt->version, 5u);
    EXPECT_EQ(journal_text(), R"({"version":1,"player":"player-1","decisions":[]})");
}

TEST_F(CheckoutStoreTest, PassingFailureThenSettledStatusResolves) {
    const std::string id = show();
    gateway->answers.push_back(std::unexpected(GatewayFailure{false, Problem::unavailable}));
    // The failed answer may still have reached the platform. A settled status proves the matter
    // closed, so its version 5 is recorded and the problem is cleared.
    gateway->statuses.push_back(quote(5, CheckoutState::purchased));
    auto answered = act(Confirm{id, 4});
    EXPECT_EQ(answered->prompt->state, CheckoutState::purchased);
    EXPECT_FALSE(answered->prompt->problem);
    EXPECT_NE(journal_text().find(R"("confirmedVersion":5)"), std::string::npos);
}

TEST_F(CheckoutStoreTest, NothingJournalledOrSentWhenTheAnswerCannotStand) {
    // One row per reason to stop before the journal is written. prompt_problem is what the open
    // prompt must show; command_problem is set only where the command itself must fail as well.
    struct Case {
        std::string name;
        std::function<void(CheckoutStoreTest&)> arrange;
        std::uint64_t version;
        std::optional<Problem> prompt_problem;
        std::optional<Problem> command_problem;
    };
    const std::vector<Case> cases{
        {"other version", [](CheckoutStoreTest&) {}, 3, Problem::changed, std::nullopt},
        {"signed out", [](CheckoutStoreTest& t) { t.signed_in = false; }, 4, Problem::sign_in_required,
         Problem::sign_in_required},
        {"full of unresolved decisions",
         [](CheckoutStoreTest& t) {
             // Fills the journal to its 64 entries, none with a confirmed version. Unresolved
             // entries may not be dropped, so there is no room for one more.
             for (int i = 0; i < 64; ++i)
                 ASSERT_TRUE(t.store->append_decision(
                     kPlayer, consent::Decision{"game-2", "r" + std::to_string(i), 1, consent::Verdict::accept, {}}));
         },
         4, Problem::storage_unavailable, std::nullopt},
    };
    for (const auto& c : cases) {
        SetUp();
        const std::string id = show();
        c.arrange(*this);
        // Taken after the arranging step, because that step may write to the journal itself.
        const std::string before = journal_text();
        auto answered = act(Confirm{id, c.version});
        if (c.command_problem) {
            EXPECT_EQ(answered.error(), *c.command_problem) << c.name;
        } else {
            ASSERT_TRUE(answered) << c.name;
        }
        EXPECT_EQ(prompt().problem, c.prompt_problem) << c.name;
        EXPECT_FALSE(prompt().decided) << c.name;
        EXPECT_TRUE(gateway->calls.empty()) << c.name;
        EXPECT_EQ(journal_text(), before) << c.name;
        signed_in = true;
    }
    // A prompt that expired while shown: nothing sent either.
    SetUp();
    // The text form holds whole seconds, so the time is floored first to match what the prompt
    // will carry. Two seconds leave time to show it: at 12:00:00.9 the expiry is 12:00:02, 1.1
    // seconds away. The sleep then passes it by 50 ms.
    const auto soon = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + 2s;
    const std::string id = show(quote(4, CheckoutState::awaiting_approval, rfc3339(soon)));
    ASSERT_FALSE(id.empty());
    const std::string before = journal_text();
    std::this_thread::sleep_until(soon + 50ms);
    EXPECT_EQ(act(Confirm{id, 4})->prompt->problem, Problem::expired);
    EXPECT_TRUE(gateway->calls.empty());
    EXPECT_EQ(journal_text(), before);
}

TEST_F(CheckoutStoreTest, FullJournalMakesRoomFromItsOldestSettledDecision) {
    for (int i = 0; i < 64; ++i) {
        std::optional<std::uint64_t> confirmed;
        // Only r2 and r5 are resolved, so these are the only entries that may give way.
        if (i == 2 || i == 5) confirmed = 2;
        ASSERT_TRUE(store->append_decision(
            kPlayer, consent::Decision{"game-2", "r" + std::to_string(i), 1, consent::Verdict::accept, confirmed}));
    }
    ASSERT_TRUE(store->append_decision(kPlayer, consent::Decision{"game-2", "new", 1, consent::Verdict::decline, {}}));
    auto decisions = store->load_decisions(kPlayer).value();
    ASSERT_EQ(decisions.size(), 64u);
    // r2 was dropped, although r0 and r1 are older, because those are unresolved. The rest move up
    // by one, which puts r3 at index 2 and r5 at index 4.
    EXPECT_EQ(decisions[2].request_id, "r3");
    EXPECT_EQ(decisions.back().request_id, "new");
    // Marking keeps the greatest confirmed version.
    const consent::Decision r5{"game-2", "r5", 1, consent::Verdict::accept, {}};
    auto settled = quote(9, CheckoutState::purchased);
    settled.game_id = "game-2";
    settled.request_id = "r5";
    store->mark_decisions_resolved(kPlayer, r5, settled);
    // Version 3 arrives after 9 and must not lower it, so a late, older quote can't undo what is
    // known.
    settled.version = 3;
    store->mark_decisions_resolved(kPlayer, r5, settled);
    EXPECT_EQ(store->load_decisions(kPlayer).value()[4].confirmed_version, 9u);
}

TEST_F(CheckoutStoreTest, SecondAnswerWhileOneRunsIsBusyAndOthersAreInvalid) {
    const std::string id = show();
    asio::io_context io;
    // This timer never fires by itself; the first answer stays suspended inside the gateway until
    // the cancel below.
    gateway->hold = std::make_shared<asio::steady_timer>(io, asio::steady_timer::time_point::max());
    gateway->answers.push_back(quote(5, CheckoutState::purchased));
    auto first = poll_awaitable(io, handle_game_checkout(*store, live, kPlayer, Confirm{id, 4}));
    EXPECT_FALSE(first);
    EXPECT_EQ(run_awaitable(handle_game_checkout(*store, live, kPlayer, Confirm{id, 4})).error(), Problem::busy);
    EXPECT_EQ(run_awaitable(handle_game_checkout(*store, live, kPlayer, Dismiss{id})).error(), Problem::busy);
    // Checked even while an answer is running: a player id in another case or an unknown prompt id
    // is invalid, not busy.
    EXPECT_EQ(run_awaitable(handle_game_checkout(*store, live, "Player-1", Check{id})).error(),
              Problem::invalid_request);
    EXPECT_EQ(run_awaitable(handle_game_checkout(*store, live, kPlayer, Check{"other"})).error(),
              Problem::invalid_request);
    gateway->hold->cancel();
    // Clears a stopped state that the earlier polling may have left, in which case run() would
    // return at once and the first answer would never finish.
    io.restart();
    io.run();
    EXPECT_EQ(prompt().state, CheckoutState::purchased);
}

TEST_F(CheckoutStoreTest, DismissDeclinesUndecidedPromptsAndRemovesThemWhateverTheOutcome) {
    std::string id = show();
    // No answer is scripted, so the decline fails as unavailable. The prompt must go away all the
    // same.
    auto dismissed = act(Dismiss{id});
    ASSERT_TRUE(dismissed);
    EXPECT_FALSE(dismissed->prompt);
    EXPECT_EQ(gateway->calls.front(), "decline req-1 4");
    // The platform was unreachable: the decline waits in the journal.
    EXPECT_EQ(journal_text(), R"({"version":1,"player":"player-1","decisions":[{"gameId":"game-1","requestId":"req-1",)"
                              R"("version":4,"decision":"decline"}]})");

    // A purchased prompt is only removed.
    store->forget_decision(kPlayer, "game-1", "req-1");
    // Possible only because the waiting decline was forgotten just before; a journalled decision
    // keeps its request from being shown.
    id = show();
    gateway->calls.clear();
    gateway->statuses.push_back(quote(6, CheckoutState::purchased));
    ASSERT_TRUE(act(Check{id}));
    auto cancelled = act(Cancel{id});
    EXPECT_FALSE(cancelled->prompt);
    // Only the check reached the gateway. Cancelling a purchased prompt sends no decline, since
    // there is nothing left to decide.
    EXPECT_EQ(gateway->calls, std::vector<std::string>{"status req-1"});
}

TEST_F(CheckoutStoreTest, QuotesOfAnotherRequestShowChangedAndLowerVersionsKeepTheState) {
    const std::string id = show();
    auto other = quote(6, CheckoutState::pending);
    // The quote adds up, 2 at 10 making 20, so what is wrong is only that the player's request was
    // for one. Its version 6 is not taken over either.
    other.lines[0].quantity = 2;
    other.lines[0].line_sparks = 20;
    other.total_sparks = 20;
    gateway->statuses.push_back(other);
    EXPECT_EQ(act(Check{id})->prompt->problem, Problem::changed);
    EXPECT_EQ(prompt().version, 4u);
    // Version 3 is below the 4 on show, so its pending state is out of date and gets ignored.
    gateway->statuses.push_back(quote(3, CheckoutState::pending));
    EXPECT_EQ(act(Check{id})->prompt->state, CheckoutState::awaiting_approval);
}

TEST_F(CheckoutStoreTest, PresenterShowsOnlyOnceActiveAndRecoversDecisionsOnActivation) {
    asio::io_context io;
    auto game = std::make_shared<GameContext>();
    game->player_id = kPlayer;
    game->game_id = "game-1";
    game->session_closed = [] { return false; };
    game->executor = io.get_executor();
    game->read_balance = []() -> asio::awaitable<std::optional<std::uint64_t>> { co_return 1234; };
    game->gateway = gateway;
    // A new presenter can't show anything until its activation is used, which leaves time to
    // recover old decisions first. Ids go up by one.
    auto [presenter, activation] = new_presenter(store, game);
    auto [second, unused] = new_presenter(store, game);
    EXPECT_EQ(second->id(), presenter->id() + 1);
    EXPECT_FALSE(presenter->is_available());

    // A decision journalled before a crash is sent again at activation.
    ASSERT_TRUE(store->append_decision(kPlayer, consent::Decision{"game-1", "req-0", 2, consent::Verdict::accept, {}}));
    auto awaiting = quote(2);
    awaiting.request_id = "req-0";
    auto settled = quote(3, CheckoutState::purchased);
    settled.request_id = "req-0";
    // Recovery asks for the status first. It still awaits version 2, the journalled one, so the
    // accept is sent again, and the purchased quote's version 3 is recorded.
    gateway->statuses.push_back(awaiting);
    gateway->answers.push_back(settled);
    activate_presenter(activation);
    io.run();
    EXPECT_EQ(gateway->calls, (std::vector<std::string>{"status req-0", "accept req-0 2"}));
    EXPECT_EQ(store->load_decisions(kPlayer).value()[0].confirmed_version, 3u);

    ASSERT_TRUE(presenter->is_available());
    auto mismatched = quote();
    mismatched.game_id = "game-2";
    EXPECT_NE(presenter->present(request(), mismatched), kAccepted);
    EXPECT_EQ(presenter->present(request(), quote()), kAccepted);
    // The first run() ended for lack of work and left the context stopped, so it needs a restart
    // before the balance lookup started by present() can run.
    io.restart();
    io.run();
    EXPECT_EQ(prompt().balance, 1234u);
    EXPECT_FALSE(presenter->is_available());
    // Another game's close leaves the prompt; its own takes it away.
    second->close();
    EXPECT_TRUE(store->current_snapshot().prompt);
    presenter->close();
    EXPECT_FALSE(store->current_snapshot().prompt);
    EXPECT_FALSE(presenter->is_available());
    // Acknowledging works on a closed presenter too, and removes the entry confirmed at version 3.
    // The journal ends up empty because req-1 was shown but never answered.
    EXPECT_EQ(presenter->acknowledge("req-0", 3), kAccepted);
    EXPECT_TRUE(store->load_decisions(kPlayer).value().empty());
}

}  // namespace
}  // namespace vantor::game_checkout
