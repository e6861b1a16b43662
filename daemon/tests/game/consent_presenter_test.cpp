// The daemon's consent presenter with a prompt of the test's own: what the
// prompt is shown (a launch's game named by its title), another game's
// request never shown, and a prompt that the player never answers ended by
// the player's session closing or the launch stopping.

#include "game/consent_presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>

#include "auth/auth.h"
#include "game/launcher.h"

namespace vantor::game {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// An io_context run by a thread of its own, so that coroutines make progress while the test thread
// waits for a reply.
struct Runtime {
    // The work guard keeps run from returning while nothing is queued yet. Members are initialized
    // in the order they are declared, so io and work must stay above thread, which uses io at
    // once.
    Runtime() : work(asio::make_work_guard(io)), thread([this] { io.run(); }) {}
    ~Runtime() {
        work.reset();
        // Resetting the guard is not enough when a prompt still waits on its one-hour timer:
        // without stop, run would go on and join would hang.
        io.stop();
        thread.join();
    }
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::thread thread;
};

struct Shown {
    social::consent::ConsentRequest request;
    std::chrono::milliseconds deadline{0};
};

struct Fixture {
    // The prompt records what it is shown; with no answer set it waits
    // for an hour.
    ConsentPrompt prompt() {
        // The lambda keeps a pointer to the fixture, so the fixture has to outlive the presenters
        // made from it. The answer is looked up at each call, which lets a test change it between
        // two prompts.
        return [this](social::consent::ConsentRequest request, std::chrono::milliseconds deadline,
                      social::consent::GameSession) -> asio::awaitable<host::ConsentOutcome> {
            shown.push_back({std::move(request), deadline});
            // Set after the request is stored, so whoever sees the flag knows that the prompt is
            // recorded.
            started = true;
            if (answer) co_return *answer;
            asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
            boost::system::error_code ec;
            // A cancelled wait lands in ec instead of throwing, and the coroutine then goes on to
            // the line below. That line answers presented, so a test that gets unavailable knows
            // the outcome did not come from the prompt.
            co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            co_return host::ConsentOutcome::presented;
        };
    }
    host::core::ConsentPresent presenter() {
        return consent_presenter({"game-1", "Game One", runtime.io.get_executor(), gate, stop.get_token(), prompt()});
    }
    // The call gives the reply itself, not an awaitable, so the test thread is held until there is
    // an outcome. The game can be swapped to ask for one that the presenter does not serve.
    host::core::ConsentReply present(const host::core::ConsentPresent& present, std::string game = "game-1") {
        auto identity = model::UpstreamIdentity::make({std::move(game), "build-1", true, false}, "rel-1", "windows");
        return present(*identity, {host::Permission::social_friends_read, host::Permission::game_chat_send}, "key-1");
    }
    // Ends the wait from another thread once the prompt is up.
    std::thread once_shown(std::function<void()> end) {
        // Polls the flag every millisecond and only then runs end; ending earlier would test the
        // path where no prompt is shown. The caller has to join the thread.
        return std::thread([this, end = std::move(end)] {
            while (!started) std::this_thread::sleep_for(1ms);
            end();
        });
    }

    Runtime runtime;
    host::SessionGate gate = *host::SessionGate::for_player("usr_me", "Me");
    std::stop_source stop;
    std::vector<Shown> shown;
    // While this is empty, the prompt waits instead of answering.
    std::optional<host::ConsentOutcome> answer;
    // Atomic because the prompt sets it while the thread from once_shown polls it.
    std::atomic<bool> started = false;
};

// Written out as numbers, so a change to the outcome values in the reply fails these tests.
constexpr std::uint8_t kPresented = 0, kDismissed = 1, kUnavailable = 2;

// A dismissed prompt is an ordinary outcome and not a failure. The second call goes through the
// same presenter with another answer.
TEST(ConsentPresenter, ThePromptIsShownTheGamesRequestAndItsAnswerIsTheOutcome) {
    Fixture f;
    f.answer = host::ConsentOutcome::dismissed;
    const auto present = f.presenter();
    const auto reply = f.present(present);
    EXPECT_FALSE(reply.failed);
    EXPECT_EQ(reply.outcome, kDismissed);
    ASSERT_EQ(f.shown.size(), 1u);
    // This refers into the vector, and the second call to present appends to it and may move its
    // elements, so the checks on request have to come before that call.
    const auto& request = f.shown[0].request;
    EXPECT_EQ(request.identity, (social::wire::GameIdentity{"game-1", "build-1", "rel-1", "windows"}));
    EXPECT_EQ(request.game_name, "Game One");
    EXPECT_EQ(request.permissions, (std::vector<std::string>{"social.friends.read", "game.chat.send"}));
    // The request_game_consent row's deadline.
    EXPECT_EQ(f.shown[0].deadline, 60000ms);
    f.answer = host::ConsentOutcome::presented;
    EXPECT_EQ(f.present(present).outcome, kPresented);
}

// A launch's prompt names its game by the title the launch carries, by its
// id only when the launch has none; the launch's session and stop end it.
TEST(ConsentPresenter, ALaunchsPromptNamesTheGameByItsTitle) {
    // The empty title is the case that falls back to the id, game-1.
    for (const std::string title : {"Sample Game", ""}) {
        Fixture f;
        f.answer = host::ConsentOutcome::presented;
        runtime::Watch<bool> ended(false);
        StartReport started;
        CrashReport crashed;
        const LaunchArguments arguments{.request = {.session = {"usr_me", f.gate, ended.subscribe(), 1},
                                                    .settings = {"game-1", "build-1", true},
                                                    .account = nullptr,
                                                    .stop = f.stop.get_token(),
                                                    .executor = f.runtime.io.get_executor(),
                                                    .game_id = "game-1",
                                                    .build_id = "build-1",
                                                    .release_id = "rel-1",
                                                    .artifact_sha256 = {}},
                                        .install_dir = {},
                                        .executable = {},
                                        .working_dir = std::nullopt,
                                        .sandbox_file = std::nullopt,
                                        .log_file = std::nullopt,
                                        .stop = f.stop.get_token(),
                                        .audience = {},
                                        .started = started.sender(f.runtime.io.get_executor()),
                                        .crashed = crashed.sender(f.runtime.io.get_executor()),
                                        .social = nullptr,
                                        .checkout = nullptr,
                                        .title = title};
        // The parts come from the launch arguments and not from the fixture's presenter, so this
        // also checks what launch_consent_parts picks out.
        const auto present = consent_presenter(launch_consent_parts(arguments, f.prompt()));
        EXPECT_EQ(f.present(present).outcome, kPresented);
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0].request.game_name, title.empty() ? "game-1" : title);
        EXPECT_EQ(f.present(present, "game-2").outcome, kUnavailable);
        f.stop.request_stop();
        EXPECT_EQ(f.present(present).outcome, kUnavailable);
        // Still one entry: neither the request for game-2 nor the one after the stop reached the
        // prompt.
        EXPECT_EQ(f.shown.size(), 1u);
    }
}

TEST(ConsentPresenter, AnotherGamesConsentOrAnEndedSessionShowsNothing) {
    Fixture f;
    // With an answer set, a prompt shown by mistake would return presented at once and leave an
    // entry, so the test would fail rather than hang.
    f.answer = host::ConsentOutcome::presented;
    const auto present = f.presenter();
    EXPECT_EQ(f.present(present, "game-2").outcome, kUnavailable);
    f.stop.request_stop();
    EXPECT_EQ(f.present(present).outcome, kUnavailable);
    // A second fixture is needed because the first is already stopped, which would hide whether
    // the closed gate has an effect of its own.
    Fixture closed;
    closed.answer = host::ConsentOutcome::presented;
    closed.gate.close();
    EXPECT_EQ(closed.present(closed.presenter()).outcome, kUnavailable);
    EXPECT_TRUE(f.shown.empty());
    EXPECT_TRUE(closed.shown.empty());
}

TEST(ConsentPresenter, APromptNobodyAnswersEndsWithTheSessionOrTheLaunch) {
    // No answer is set, so the prompt would sit for its hour; one round closes the gate and the
    // other stops the launch.
    for (const bool sign_out : {true, false}) {
        Fixture f;
        const auto present = f.presenter();
        auto ender = f.once_shown([&] {
            if (sign_out)
                f.gate.close();
            else
                f.stop.request_stop();
        });
        const auto reply = f.present(present);
        // The thread uses f and sign_out by reference, so it must be finished before this round's
        // objects go away.
        ender.join();
        EXPECT_FALSE(reply.failed);
        EXPECT_EQ(reply.outcome, kUnavailable) << sign_out;
        EXPECT_EQ(f.shown.size(), 1u);
    }
}

}  // namespace
}  // namespace vantor::game
