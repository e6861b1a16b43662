/*
 * Carries an e-mail flow from its registration to the daemon's final answer. register_check
 * creates a mailbox whose sending end stays in the shared state and whose receiving end goes to
 * run, which blocks on it while the window's handlers, on navigation or closing, supply the
 * answer. The id ties these together: the functions that act on the pending check for an id do
 * nothing when another check, or none, is pending. run leaves the pending entry in place when it
 * returns, and until someone takes it out register_check refuses a new check.
 */
#include "native/challenge/challenge.h"

#include <sodium.h>

#include <future>

#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "framework/application.h"
#include "native/runtime/runtime.h"
#include "native/test_build/web_hosts.h"

namespace vantor::ui::challenge {

namespace cmd = protocol::command;
namespace rs = protocol::response;

// Shared by one Sender and one Receiver, each of which sets its own flag under the mutex when it
// goes, so neither end needs the other to be alive.
struct Mailbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Answer> answer;
    bool closed = false;     // the sender is gone
    bool abandoned = false;  // the receiver is gone
};

Sender& Sender::operator=(Sender&& other) noexcept {
    if (this != &other) {
        // The mailbox held so far is closed first, or a receiver waiting on it would sleep until
        // its limit.
        close();
        box_ = std::move(other.box_);
    }
    return *this;
}

Sender::~Sender() { close(); }

void Sender::close() {
    // Empty after a move or an earlier close, which makes closing twice harmless.
    if (!box_) return;
    {
        std::lock_guard lock(box_->mutex);
        box_->closed = true;
    }
    box_->changed.notify_all();
    box_.reset();
}

bool Sender::send(Answer answer) {
    if (!box_) return false;
    {
        std::lock_guard lock(box_->mutex);
        // The first answer stands: a second one, or one for a receiver that is gone, is refused.
        if (box_->abandoned || box_->answer) return false;
        box_->answer = std::move(answer);
    }
    // Called after the lock's scope has ended, because close takes the same mutex, which is not
    // recursive.
    close();
    return true;
}

Receiver::~Receiver() {
    if (!box_) return;
    std::lock_guard lock(box_->mutex);
    box_->abandoned = true;
    box_->answer.reset();  // a token nobody took is wiped here
}

Receiver::Received Receiver::wait_until(Clock::time_point limit) {
    std::unique_lock lock(box_->mutex);
    // The condition is tested before sleeping, so an answer sent before the flow begins to wait is
    // not missed.
    if (!box_->changed.wait_until(lock, limit, [&] { return box_->answer.has_value() || box_->closed; }))
        return TimedOut{};
    // A delivered answer also leaves the box closed, so the answer is looked at first; Closed
    // means the sender went without one.
    if (!box_->answer) return Closed{};
    Answer answer = std::move(*box_->answer);
    box_->answer.reset();
    return answer;
}

Challenge::Challenge() : data_dir([] { return desktop_dir::default_desktop_dir(); }), spawn(runtime::spawn_blocking) {}

const Origins& origins() {
    static const Origins read{web_hosts::website_origin_for_challenge(), web_hosts::captcha_origin()};
    return read;
}

std::string new_id() {
    auth::Uuid id;
    randombytes_buf(id.bytes.data(), id.bytes.size());
    // The high four bits of byte 6 become the version and the top two of byte 8 the variant: a
    // random 0xab turns into 0x4b in byte 6, and 0xff into 0xbf in byte 8.
    id.bytes[6] = std::uint8_t((id.bytes[6] & 0x0f) | 0x40);
    id.bytes[8] = std::uint8_t((id.bytes[8] & 0x3f) | 0x80);
    return id.to_string();
}

std::optional<Receiver> register_check(Challenge& state, const std::string& id) {
    auto box = std::make_shared<Mailbox>();
    std::lock_guard lock(state.mutex);
    if (state.pending) return std::nullopt;
    state.pending = PendingChallenge{Sender(box), id, std::nullopt, false};
    // Replaced together with the pending check, so a cancel before the daemon has answered finds
    // this flow without an attempt, not the previous flow's attempt.
    state.last_flow = LastFlow{};
    return Receiver(box);
}

// Test and removal share one lock, so of several callers with the same id only one gets the entry.
// If its sender is still inside, dropping the entry wakes the flow with Closed.
std::optional<PendingChallenge> take_pending_if(Challenge& state, std::string_view id) {
    std::lock_guard lock(state.mutex);
    if (!state.pending || state.pending->id != id) return std::nullopt;
    return std::exchange(state.pending, std::nullopt);
}

bool record_attempt(Challenge& state, std::string_view id, const auth::Uuid& attempt) {
    std::lock_guard lock(state.mutex);
    // Refused when the check was cancelled or replaced meanwhile, or already has an attempt; run
    // then gives up before opening a window.
    if (!state.pending || state.pending->id != id || state.pending->attempt) return false;
    state.pending->attempt = attempt;
    state.last_flow = LastFlow{attempt};
    return true;
}

std::optional<auth::Uuid> take_attempt_once(Challenge& state, std::string_view id) {
    std::lock_guard lock(state.mutex);
    if (!state.pending || state.pending->id != id || !state.pending->attempt || state.pending->attempt_taken)
        return std::nullopt;
    // From here on on_window_event no longer treats the closing of the window as a cancel, and a
    // second call gets nothing.
    state.pending->attempt_taken = true;
    return state.pending->attempt;
}

bool is_current(Challenge& state, std::string_view id) {
    std::lock_guard lock(state.mutex);
    return state.pending && state.pending->id == id;
}

void resolve_pending(Challenge& state, std::string_view id, Answer answer) {
    std::optional<Sender> waiter;
    {
        std::lock_guard lock(state.mutex);
        if (!state.pending || state.pending->id != id) return;
        // Only the sender leaves; the entry stays, so is_current still holds and a later cancel
        // can still be noticed. A second answer for the same check finds no sender and is dropped.
        waiter = std::exchange(state.pending->waiter, std::nullopt);
    }
    // An answer nobody waits for any more is dropped, a token wiped with it.
    if (waiter) waiter->send(std::move(answer));
}

void send_attempt_cancel(Challenge& state, const auth::Uuid& attempt) {
    // The task gets copies of the directory function and the attempt, so it does not touch the
    // state or its mutex.
    state.spawn([dir_of = state.data_dir, attempt] {
        auto dir = dir_of();
        if (!dir) return;
        (void)client::request_with_deadline(cmd::AuthPasswordCancel{attempt}, *dir);
    });
}

std::optional<FlowReport> cancel_pending(framework::Application& app) {
    auto* state = app.state<Challenge>();
    if (!state) return std::nullopt;
    std::optional<PendingChallenge> taken;
    std::optional<LastFlow> last;
    {
        std::lock_guard lock(state->mutex);
        // Both are read under one lock, so the attempt belongs to the check being removed. The
        // last flow is kept, which lets a cancel reach its attempt even when no check is pending
        // any more.
        taken = std::exchange(state->pending, std::nullopt);
        last = state->last_flow;
    }
    if (taken && taken->waiter) taken->waiter->send(Problem::cancelled);
    if (!last) return std::nullopt;
    if (taken) close_window(app, taken->id);
    if (last->attempt) send_attempt_cancel(*state, *last->attempt);
    return FlowReport{last->attempt};
}

void forget_last_flow(Challenge& state) {
    std::lock_guard lock(state.mutex);
    // A pending check keeps its last flow, so whenever a check is pending there is a last flow
    // too; cancel_pending relies on this when it returns early without one.
    if (!state.pending) state.last_flow.reset();
}

// Destroyed, not asked to close: the window's event handler reads both
// alike, and the close requests of a cancel and of the flow's clean-up,
// queued together, made the toolkit warn of a bad window.
void close_window(framework::Application& app, std::string_view id) {
    // The label is built into the task as a string of its own, since the caller's id may be gone
    // when the task runs. The window is looked up only then, so one already closed is no error.
    app.post([&app, label = std::string(kLabelPrefix) + std::string(id)] {
        if (auto* window = app.window(label)) window->destroy();
    });
}

std::expected<void, Problem> challenge_url(framework::Application& app, const std::string& id) {
    const std::string page = page_url(origins().website, id);
    // The window is made on the main thread and the outcome comes back through this promise. The
    // caller blocks on it, so calling from the main thread would wait for a task that cannot run.
    auto made = std::make_shared<std::promise<bool>>();
    auto done = made->get_future();
    app.post([&app, id, page, made] {
        if (!app.window("main")) return made->set_value(false);
        framework::WindowOptions options;
        options.view.label = std::string(kLabelPrefix) + id;
        options.view.url = page;
        options.view.navigation = [&app, id, page](std::string_view url) { return on_navigation(app, id, page, url); };
        options.title = "Security check";
        options.width = 420;
        options.height = 340;
        options.owner = "main";
        made->set_value(app.create_window(std::move(options)).has_value());
    });
    if (!done.get()) return std::unexpected(Problem::unavailable);
    return {};
}

bool on_navigation(framework::Application& app, std::string_view id, std::string_view page, std::string_view url) {
    auto* state = app.state<Challenge>();
    if (!state || !is_current(*state, id)) return false;
    if (is_completion_url(page, url)) {
        // An address that does not parse as an answer leaves the check waiting. The completion
        // page itself is refused either way, so it is not loaded.
        if (auto answer = parse_result_url(id, url)) resolve_pending(*state, id, std::move(*answer));
        return false;
    }
    return navigation_allowed(page, origins().captcha, url);
}

bool on_window_event(framework::Application& app, framework::Window& window, framework::WindowEvent event) {
    std::string_view label = window.label();
    if (!label.starts_with(kLabelPrefix)) return false;
    if (event != framework::WindowEvent::close_requested && event != framework::WindowEvent::destroyed) return true;
    auto* state = app.state<Challenge>();
    if (!state) return true;
    const auto id = label.substr(kLabelPrefix.size());
    std::optional<PendingChallenge> taken;
    {
        std::lock_guard lock(state->mutex);
        // A check whose attempt was taken is sending its final command: the
        // close that follows is the flow's own.
        if (!state->pending || state->pending->id != id || state->pending->attempt_taken) return true;
        // Taking the entry makes one cancel out of a close request and the destruction that
        // follows it: the second event finds nothing pending.
        taken = std::exchange(state->pending, std::nullopt);
    }
    if (taken->waiter) taken->waiter->send(Problem::cancelled);
    if (taken->attempt) send_attempt_cancel(*state, *taken->attempt);
    return true;
}

namespace {

// The final command with the token and the attempt in it.
protocol::Command final_command(FinalCommand command, auth::CaptchaToken token, const auth::Uuid& attempt) {
    return std::visit(
        [&](auto& fields) -> protocol::Command {
            fields.captcha_token = std::move(token);
            fields.attempt = attempt;
            return std::move(fields);
        },
        command);
}

std::optional<Problem> rejected(const protocol::Response& response) {
    if (auto* state = std::get_if<rs::AuthRejected>(&response)) return state->problem;
    return std::nullopt;
}

}  // namespace

Outcome run(framework::Application& app, const std::string& id, Receiver receiver, AttemptSlot& slot,
            FinalCommand command, Clock::time_point limit) {
    auto* state = app.state<Challenge>();
    if (!state) return std::unexpected(Problem::unavailable);
    // A wait cut short by the flow's own limit is its time-out, whatever
    // the wait would have said.
    auto failure = [&](Problem problem) {
        // With the limit passed, a connection error is reported as timed_out instead of the
        // problem given.
        return std::unexpected(Clock::now() >= limit ? Problem::timed_out : problem);
    };

    auto dir = state->data_dir();
    if (!dir) return std::unexpected(Problem::unavailable);
    auto begun = client::client_exchange(
        *dir, cmd::AuthPasswordBegin{},
        std::min(limit, Clock::now() + client::command_deadline(protocol::CommandKind::auth_password_begin)));
    if (!begun) return failure(Problem::unavailable);
    if (auto problem = rejected(*begun)) return std::unexpected(*problem);
    auto* ready = std::get_if<rs::AuthPasswordReady>(&*begun);
    if (!ready) return std::unexpected(Problem::unavailable);
    {
        // Filled before the check is known to be still pending, so the caller has the attempt even
        // when the next step returns cancelled.
        std::lock_guard lock(slot.mutex);
        slot.attempt = ready->attempt;
    }
    if (!record_attempt(*state, id, ready->attempt)) return std::unexpected(Problem::cancelled);
    if (auto opened = challenge_url(app, id); !opened) return std::unexpected(opened.error());

    auto received = receiver.wait_until(limit);
    if (std::holds_alternative<Receiver::TimedOut>(received)) return std::unexpected(Problem::timed_out);
    if (std::holds_alternative<Receiver::Closed>(received)) return std::unexpected(Problem::cancelled);
    auto& answer = std::get<Answer>(received);
    if (auto* problem = std::get_if<Problem>(&answer)) return std::unexpected(*problem);
    auto token = std::move(std::get<auth::CaptchaToken>(answer));

    dir = state->data_dir();
    if (!dir) return std::unexpected(Problem::unavailable);
    // Connected before the attempt is taken: if this fails, the attempt is still unmarked and
    // closing the window can still cancel it.
    auto connection = client::connect_pipe(*dir, limit);
    if (!connection) return failure(Problem::unavailable);
    auto attempt = take_attempt_once(*state, id);
    if (!attempt) return std::unexpected(Problem::cancelled);
    // Must follow take_attempt_once, or the window's destruction would be read as the user's
    // cancel and drop the attempt about to be used.
    close_window(app, id);

    // The final exchange gets 60 s or what is left of the flow, whichever is less: with 20 s left,
    // it gets 20.
    const auto deadline = std::min(limit, Clock::now() + kFinalLimit);
    auto request = final_command(std::move(command), std::move(token), *attempt);
    auto written = client::write_frame(*connection, request, deadline);
    // A failed write is carried on as the answer's error, so both halves of the exchange are
    // judged in one place below.
    auto answered = written ? client::read_frame(*connection, deadline)
                            : platform::IoResult<protocol::Response>(std::unexpected(written.error()));
    Outcome outcome = [&]() -> Outcome {
        if (!answered) {
            const bool late = answered.error().kind() == platform::ErrorKind::TimedOut || Clock::now() >= deadline;
            return std::unexpected(late ? Problem::timed_out : Problem::unavailable);
        }
        if (auto problem = rejected(*answered)) return std::unexpected(*problem);
        return std::move(*answered);
    }();
    // A cancel during the exchange has removed the entry, and it wins over whatever the daemon
    // answered, success included.
    if (!is_current(*state, id)) return std::unexpected(Problem::cancelled);
    return outcome;
}

}  // namespace vantor::ui::challenge
