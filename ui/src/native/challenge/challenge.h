#pragma once

// The security check of the e-mail flows (password sign-in, sign-up and
// password reset): at most one check at a time, its window showing the
// website's check page, the answer that page hands back by navigating to
// its completion address, and the flow that sends the final command with
// the captcha token. The state is changed only in short sections under its
// mutex; no window operation or daemon request is made while it is held.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "auth/records.h"
#include "native/challenge/result_url.h"
#include "platform/io_error.h"
#include "protocol/response.h"

namespace vantor::framework {
class Application;
class Window;
enum class WindowEvent;
}  // namespace vantor::framework

namespace vantor::ui::challenge {

using Clock = std::chrono::steady_clock;
using auth::account::Problem;

// The one answer of a check, from the navigation handler (or a cancel) to
// the waiting flow. Dropping the sender without an answer closes it.
struct Mailbox;
class Sender {
public:
    explicit Sender(std::shared_ptr<Mailbox> box) : box_(std::move(box)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept;
    ~Sender();
    // False when the flow no longer waits; the answer is then dropped (a
    // token wiped with it).
    bool send(Answer answer);

private:
    void close();
    std::shared_ptr<Mailbox> box_;
};

class Receiver {
public:
    explicit Receiver(std::shared_ptr<Mailbox> box) : box_(std::move(box)) {}
    Receiver(Receiver&&) noexcept = default;
    ~Receiver();
    struct Closed {};
    struct TimedOut {};
    using Received = std::variant<Answer, Closed, TimedOut>;
    Received wait_until(Clock::time_point limit);

private:
    std::shared_ptr<Mailbox> box_;
};

struct PendingChallenge {
    std::optional<Sender> waiter;  // taken when answered or cancelled
    std::string id;                // hyphenated lower-case UUID: nonce and label suffix
    std::optional<auth::Uuid> attempt;
    bool attempt_taken = false;  // the final command is being sent
};

// The password flow registered last, and its attempt once the daemon gave
// one: what a cancel or a sign-out has to cancel.
struct LastFlow {
    std::optional<auth::Uuid> attempt;
};

using DataDir = std::function<platform::IoResult<std::filesystem::path>()>;

// Registered at start-up.
struct Challenge {
    std::mutex mutex;
    std::optional<PendingChallenge> pending;
    std::optional<LastFlow> last_flow;

    // How the flow and the background cancels reach the daemon, and what
    // runs those cancels: the program's own unless a test replaces them.
    DataDir data_dir;
    std::function<void(std::function<void()>)> spawn;

    Challenge();
};

// The caller's attempt slot, filled as soon as the daemon hands one out.
struct AttemptSlot {
    std::mutex mutex;
    std::optional<auth::Uuid> attempt;
};

// The origins the check window shows, read once: the website's (which
// carries the check page) and the captcha provider's challenge origin; a
// test build's are the stand-in's.
struct Origins {
    std::string website;
    std::string captcha;
};
const Origins& origins();

inline constexpr std::string_view kLabelPrefix = "native-auth-challenge-";
inline constexpr std::chrono::seconds kFlowLimit{300};
inline constexpr std::chrono::seconds kFinalLimit{60};

// A fresh random (version 4) UUID, hyphenated and lower case.
std::string new_id();

// The command's registration: a new pending check with this id and a
// fresh last flow; none, and nothing changed, when a check is pending.
std::optional<Receiver> register_check(Challenge& state, const std::string& id);

using FinalCommand =
    std::variant<protocol::command::AuthPassword, protocol::command::AuthSignUp, protocol::command::AuthResetPassword>;
// The daemon's answer to the final command, or a problem code.
using Outcome = std::expected<protocol::Response, Problem>;

// One e-mail flow, ended by `limit` at the latest ("timed_out"): the
// attempt from the daemon, the window, the page's answer, then the final
// command with the token and the attempt. Any thread but the main one.
Outcome run(framework::Application& app, const std::string& id, Receiver receiver, AttemptSlot& slot,
            FinalCommand command, Clock::time_point limit);

// Opens the check window over "main"; "unavailable" without "main" or when
// the window cannot be made. Any thread but the main one.
std::expected<void, Problem> challenge_url(framework::Application& app, const std::string& id);

std::optional<PendingChallenge> take_pending_if(Challenge& state, std::string_view id);
bool record_attempt(Challenge& state, std::string_view id, const auth::Uuid& attempt);
std::optional<auth::Uuid> take_attempt_once(Challenge& state, std::string_view id);
bool is_current(Challenge& state, std::string_view id);
// Hands the answer to the check's flow; the check stays pending.
void resolve_pending(Challenge& state, std::string_view id, Answer answer);

// What a cancel found: none when the sign-in started last was not an
// e-mail flow; otherwise that flow's attempt, if it had one.
struct FlowReport {
    std::optional<auth::Uuid> attempt;
};
// Removes the pending check (its flow gets "cancelled"), closes its window
// and starts the background cancel of the last flow's attempt.
std::optional<FlowReport> cancel_pending(framework::Application& app);
// Before a browser sign-in: forgets the last e-mail flow unless a check is
// pending.
void forget_last_flow(Challenge& state);

// Destroys the check's window if it is open; posted to the main thread, so
// any thread may ask.
void close_window(framework::Application& app, std::string_view id);

// The check window's navigation handler: true to let the navigation go on.
bool on_navigation(framework::Application& app, std::string_view id, std::string_view page, std::string_view url);
// True (handled) for every event of a check window: closing one before its
// attempt was taken cancels the flow.
bool on_window_event(framework::Application& app, framework::Window& window, framework::WindowEvent event);

// Asks the daemon, from a task of its own, to drop a password attempt; the
// answer is ignored.
void send_attempt_cancel(Challenge& state, const auth::Uuid& attempt);

}  // namespace vantor::ui::challenge
