/*
 * Adapts the account service to the session interface the library's commands use. A caller takes a
 * session first, passes that object to a release check, and asks whether it still stands before
 * acting on the answer, since a sign-out can come during the wait. Both release checks share one
 * function and differ only in the receipt they hand it.
 */
#include "library/sessions.h"

#include "auth/release.h"

namespace vantor::library {

namespace {

namespace asio = boost::asio;

class AccountSessions final : public SessionSource {
public:
    explicit AccountSessions(std::shared_ptr<auth::AuthService> account) : account_(std::move(account)) {}

    asio::awaitable<std::optional<Session>> current_session() override {
        auto session = co_await account_->current_session();
        if (!session || session->gate.is_closed()) co_return std::nullopt;
        co_return session;
    }
    asio::awaitable<bool> still_current(const Session& session) override {
        // Any change of `ended` counts as the end, since its value is not read; the service is
        // asked only when both local signals are quiet.
        if (session.gate.is_closed() || session.ended.has_changed()) co_return false;
        co_return co_await account_->session_still_current(session.generation);
    }
    asio::awaitable<std::expected<Offer, Problem>> authorize(std::string_view game_id,
                                                             std::optional<std::string_view> release_id,
                                                             Session& session) override {
        // The views and the session are not copied, so the caller must keep what they refer to
        // alive until this finishes.
        co_return co_await auth::session_for_player(game_id, release_id, nullptr, Platform::windows_amd64, *account_,
                                                    session);
    }
    asio::awaitable<std::expected<Offer, Problem>> authorize_known(std::string_view game_id,
                                                                   std::optional<std::string_view> release_id,
                                                                   const Installation* known,
                                                                   Session& session) override {
        co_return co_await auth::session_for_player(game_id, release_id, known, Platform::windows_amd64, *account_,
                                                    session);
    }

private:
    std::shared_ptr<auth::AuthService> account_;
};

}  // namespace

std::shared_ptr<SessionSource> account_sessions(std::shared_ptr<auth::AuthService> account) {
    return std::make_shared<AccountSessions>(std::move(account));
}

}  // namespace vantor::library
