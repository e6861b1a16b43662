/*
 * Connects the account commands to the account service. A failed call becomes AuthRejected with
 * its problem, while success gives either data the client needs next or the account record as it
 * then stands. The two begin commands hand out an attempt identifier that later commands bring
 * back, and each has an undelivered hook that cancels the attempt. The handlers share ownership of
 * the service through the captured pointer.
 */
#include "auth/handlers.h"

#include "auth/auth.h"
#include "server/dispatcher.h"

namespace vantor::auth {

using protocol::CommandKind;
using protocol::Response;
namespace command = protocol::command;
namespace response = protocol::response;
using Answer = boost::asio::awaitable<Response>;

namespace {

Response rejected(account::Problem problem) { return response::AuthRejected{.problem = problem}; }

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<AuthService> account, SignOutFeatures sign_out) {
    dispatcher.add_stream(CommandKind::account_watch,
                          {&account->account(), true, [account] { return account->handle_account_watch(); }});

    dispatcher.on_request<command::AuthPasswordBegin>([account](const command::AuthPasswordBegin&) -> Answer {
        // Only opens the attempt. AuthPassword, AuthSignUp and AuthResetPassword then carry its
        // identifier together with the CAPTCHA answer.
        auto attempt = co_await account->handle_password_begin();
        if (!attempt) co_return rejected(attempt.error());
        co_return response::AuthPasswordReady{.attempt = *attempt};
    });
    // An attempt whose identifier never reached the client is cancelled.
    dispatcher.on_undelivered(CommandKind::auth_password_begin,
                              [account](const Response& answer) -> boost::asio::awaitable<void> {
                                  // The answer may also be a rejection, which holds no attempt to
                                  // cancel.
                                  if (const auto* ready = std::get_if<response::AuthPasswordReady>(&answer))
                                      co_await account->handle_password_cancel(ready->attempt);
                              });
    dispatcher.on_request<command::AuthPassword>([account](const command::AuthPassword& c) -> Answer {
        auto started = co_await account->handle_password_sign_in(c.email, c.password, c.captcha_token, c.attempt);
        if (!started) co_return rejected(started.error());
        // The client gets the account record as read after the sign-in call returned, not the
        // call's own result.
        co_return account->account().current();
    });
    dispatcher.on_request<command::AuthSignUp>([account](const command::AuthSignUp& c) -> Answer {
        auto outcome = co_await account->handle_sign_up(c.email, c.password, c.captcha_token, c.attempt);
        if (!outcome) co_return rejected(outcome.error());
        // The outcome is sent instead of the record because a successful sign-up may still wait
        // for the email to be confirmed.
        co_return response::AuthSignUp{.outcome = *outcome};
    });
    dispatcher.on_request<command::AuthResetPassword>([account](const command::AuthResetPassword& c) -> Answer {
        auto sent = co_await account->handle_reset_password(c.email, c.captcha_token, c.attempt);
        if (!sent) co_return rejected(sent.error());
        co_return response::AuthResetSent{};
    });
    dispatcher.on_request<command::AuthPasswordCancel>([account](const command::AuthPasswordCancel& c) -> Answer {
        co_await account->handle_password_cancel(c.attempt);
        // Cancelling has no rejection of its own; the client sees the effect in the returned
        // record.
        co_return account->account().current();
    });

    dispatcher.on_request<command::AuthLogout>(
        [account, steps = std::move(sign_out.local)](const command::AuthLogout&) -> Answer {
            // The local steps must finish before the account's own sign-out begins, so they are
            // awaited first. An empty function is skipped.
            if (steps) co_await steps();
            auto signed_out = co_await account->handle_logout();
            if (!signed_out) co_return rejected(signed_out.error());
            co_return account->account().current();
        });
    dispatcher.on_request<command::AuthLogoutEverywhere>(
        [account, steps = std::move(sign_out.everywhere)](const command::AuthLogoutEverywhere&) -> Answer {
            // Unlike the plain logout, the steps are handed to the service instead of being
            // awaited here, because they are due in the middle of its work. They are passed on
            // without a test for emptiness.
            auto signed_out = co_await account->sign_out_everywhere(steps);
            if (!signed_out) co_return rejected(signed_out.error());
            co_return account->account().current();
        });

    dispatcher.on_request<command::AuthBegin>([account](const command::AuthBegin& c) -> Answer {
        auto started = co_await account->handle_auth_begin(c.provider);
        if (!started) co_return rejected(started.error());
        // The attempt travels with the address, so that the client can name it in AuthCancel while
        // the browser is open.
        co_return response::AuthUrl{.attempt = started->attempt, .url = std::move(started->url)};
    });
    // An address that never reached the client: its listener would wait in vain.
    dispatcher.on_undelivered(CommandKind::auth_begin,
                              [account](const Response& answer) -> boost::asio::awaitable<void> {
                                  if (const auto* url = std::get_if<response::AuthUrl>(&answer))
                                      co_await account->handle_cancel(url->attempt);
                              });
    dispatcher.on_request<command::AuthCancel>([account](const command::AuthCancel& c) -> Answer {
        // This attempt is optional, unlike the one of the password commands, and is passed on even
        // when absent.
        co_await account->handle_cancel(c.attempt);
        co_return account->account().current();
    });
}

}  // namespace vantor::auth
