// The sign-in and sign-out commands: the daemon owns the session, so each
// starts, cancels or finishes one of its account operations. An `account`
// answer only means "done": the new state reaches the page on the status
// channel. The e-mail flows pass the security check first; their password
// and token stay in wiped strings and never come back to the page.

#include "auth/records.h"
#include "environment/endpoints.h"
#include "environment/environment.h"
#include "json/secret_text.h"
#include "native/analytics/analytics.h"
#include "native/challenge/challenge.h"
#include "native/checkout/checkout.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/web_game/games.h"

namespace vantor::ui::commands::bodies {

namespace {

namespace cmd = protocol::command;
namespace rs = protocol::response;
using auth::account::Problem;

constexpr std::string_view kSignInFailed = "Could not start sign-in. Please try again.";
constexpr std::string_view kAccountChangeFailed = "The account change could not finish. Please try again.";
constexpr std::string_view kBusy = "An account operation is already in progress.";

std::string code_of(Problem problem) {
    auto text = json::to_json(problem);
    return text.substr(1, text.size() - 2);
}

challenge::Challenge& challenge_state(const Call& call) { return *call.context.app->state<challenge::Challenge>(); }

// The authentication service's authorise page of the build; a test build
// with the stand-in's endpoints takes the stand-in's.
bool is_authorize_url(std::string_view url) {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (auto endpoints = environment::override_endpoints())
        return environment::is_auth_authorize_url_at(endpoints->auth_origin, url);
#endif
    // The production service's page alone, whatever the build's environment.
    return environment::is_auth_authorize_url(environment::Environment::production, url);
}

// The password, read into wiped storage, also sits in the page's arguments:
// wiped there too before the flow's long wait.
void forget_arguments(Call& call) { json::wipe_json_value(call.invocation.args); }

// One account change: `account` is done, anything else the sentence.
void account_change(const Call& call, const protocol::Command& command) {
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kNoDirectory);
    auto outcome = daemon_exchange(command, *dir);
    if (outcome && std::holds_alternative<rs::Account>(*outcome)) return call.resolve(nullptr);
    call.fail(kAccountChangeFailed);
}

// An e-mail flow: the check registered, run under the flow's limit,
// cleaned up; the daemon's answer to the final command judged by `accept`
// (none: an answer of the wrong kind).
void email_flow(const Call& call, challenge::FinalCommand command,
                const std::function<std::optional<Written>(const protocol::Response&)>& accept) {
    auto& app = *call.context.app;
    auto& state = challenge_state(call);
    const std::string id = challenge::new_id();
    auto receiver = challenge::register_check(state, id);
    if (!receiver) return call.fail(code_of(Problem::busy));
    challenge::AttemptSlot slot;
    auto outcome = challenge::run(app, id, std::move(*receiver), slot, std::move(command),
                                  challenge::Clock::now() + call.context.sign_in_check_limit);
    (void)challenge::take_pending_if(state, id);
    challenge::close_window(app, id);
    if (!outcome) {
        std::optional<auth::Uuid> attempt;
        {
            std::lock_guard lock(slot.mutex);
            attempt = slot.attempt;
        }
        if (attempt) challenge::send_attempt_cancel(state, *attempt);
        return call.fail(code_of(outcome.error()));
    }
    if (auto value = accept(*outcome)) return call.answer(*value);
    call.fail(code_of(Problem::invalid_response));
}

// The analytics state, when the program registered it.
analytics::AnalyticsHandle* analytics_of(const Call& call) {
    return call.context.app != nullptr ? call.context.app->state<analytics::AnalyticsHandle>() : nullptr;
}

}  // namespace

void sign_in(Call& call) {
    cmd::AuthBegin command;
    if (!read(call, "provider", command.provider)) return;
    challenge::forget_last_flow(challenge_state(call));
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kNoDirectory);
    if (auto* handle = analytics_of(call))
        analytics::analytics_note_provider_sign_in(
            *handle, command.provider == auth::SignInProvider::apple ? "apple" : "google");
    auto outcome = daemon_exchange(command, *dir);
    if (!outcome) return call.fail(kSignInFailed);
    if (auto* begun = std::get_if<rs::AuthUrl>(&*outcome)) {
        if (is_authorize_url(begun->url) && call.context.open_url(begun->url)) return call.resolve(nullptr);
        // Never opened: the daemon drops the attempt; its answer does not matter.
        (void)daemon_exchange(cmd::AuthCancel{begun->attempt}, *dir);
        return call.fail(kSignInFailed);
    }
    if (auto* rejected = std::get_if<rs::AuthRejected>(&*outcome)) {
        if (rejected->problem == Problem::cancelled) return call.resolve(nullptr);
        if (rejected->problem == Problem::busy) return call.fail(kBusy);
    }
    call.fail(kSignInFailed);
}

void cancel_sign_in(Call& call) {
    auto report = challenge::cancel_pending(*call.context.app);
    // A browser sign-in: the daemon cancels whichever it has.
    if (!report) return account_change(call, cmd::AuthCancel{std::nullopt});
    // An e-mail flow whose attempt the daemon never gave: nothing to cancel.
    if (!report->attempt) return call.resolve(nullptr);
    account_change(call, cmd::AuthPasswordCancel{*report->attempt});
}

// Local first: the games, the checkout and the check are gone even when the
// daemon fails. The game windows and the payment view are gone once this
// returns: their destruction runs on the main thread, in the order posted.
void reset_games(const Call& call) {
    web_game::reset(*call.context.app);
    if (auto* checkout = call.context.app->state<checkout::Checkout>())
        checkout::cancel_open(*call.context.app, *checkout);
    on_main<bool>(call, [] { return true; });
}

void sign_out(Call& call) {
    reset_games(call);
    (void)challenge::cancel_pending(*call.context.app);
    account_change(call, cmd::AuthLogout{});
}

// The games are left alone until the daemon agreed.
void sign_out_everywhere(Call& call) {
    (void)challenge::cancel_pending(*call.context.app);
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kNoDirectory);
    auto outcome = daemon_exchange(cmd::AuthLogoutEverywhere{}, *dir);
    if (!outcome || !std::holds_alternative<rs::Account>(*outcome)) return call.fail(kAccountChangeFailed);
    reset_games(call);
    call.resolve(nullptr);
}

void password_sign_in(Call& call) {
    cmd::AuthPassword command;
    if (!read(call, "email", command.email) || !read_secret(call, "password", command.password)) return;
    forget_arguments(call);
    if (auto* handle = analytics_of(call)) analytics::analytics_note_password_sign_in(*handle);
    email_flow(call, std::move(command), [](const protocol::Response& response) -> std::optional<Written> {
        if (std::holds_alternative<rs::Account>(response)) return json::Value(nullptr);
        return std::nullopt;
    });
}

void sign_up(Call& call) {
    cmd::AuthSignUp command;
    if (!read(call, "email", command.email) || !read_secret(call, "password", command.password)) return;
    forget_arguments(call);
    email_flow(call, std::move(command),
               [handle = analytics_of(call)](const protocol::Response& response) -> std::optional<Written> {
                   auto* signed_up = std::get_if<rs::AuthSignUp>(&response);
                   if (signed_up && handle) analytics::analytics_note_sign_up(*handle);
                   if (signed_up) return to_value(signed_up->outcome);
                   return std::nullopt;
               });
}

void reset_password(Call& call) {
    cmd::AuthResetPassword command;
    if (!read(call, "email", command.email)) return;
    email_flow(call, std::move(command), [](const protocol::Response& response) -> std::optional<Written> {
        if (std::holds_alternative<rs::AuthResetSent>(response)) return json::Value(nullptr);
        return std::nullopt;
    });
}

}  // namespace vantor::ui::commands::bodies
