// vantor-social-harness --data-dir ABSOLUTE_PATH
//
// The daemon as it starts (every feature wired by app::start, the same
// socket, standard input kept as its life line) with one scripted game that
// asks the social service for the player's consent and for party sheets: a
// loopback control port, written to the file named by
// VANTOR_HARNESS_PORT_FILE, takes one JSON line per connection and answers
// one when the request has ended (connections are served side by side):
//   {"op":"consent","game":g,"build":b,"release":r,"platform":p,"name":n,
//    "permissions":[...],"deadlineMs":n}   -> {"outcome":text}
//   {"op":"sheet","game":g,"sheet":s,"userId":id,"deadlineMs":n}
//                                            -> {"presented":bool}
//   {"op":"close"}   the game's player session closes (the next request
//                    gets a new one)
// Requests are made for the signed-in player.

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app.h"
#include "auth/auth.h"
#include "diagnostics/diagnostics_log.h"
#include "game_page/game_page.h"
#include "json/value.h"
#include "server/serve.h"
#include "social/consent.h"
#include "social/sheets.h"
#include "tests/support/harness_process.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace vantor;
using tcp = asio::ip::tcp;

// Turns one scripted command into a call on the social service and the result back into a line of
// JSON. wire hands over the account sessions and the social service, and until it has run handle
// answers every command with not_started. Consent and sheet commands then act for the signed-in
// user and run under the session gate held here. A close shuts that gate and puts an open one in
// its place for later requests.
std::string_view outcome_text(host::ConsentOutcome outcome) {
    switch (outcome) {
    case host::ConsentOutcome::presented: return "presented";
    case host::ConsentOutcome::dismissed: return "dismissed";
    // Any outcome but the two above reads as unavailable, so a test has three words to expect.
    default: return "unavailable";
    }
}

// Matches the exact name. An unknown or empty name gives no sheet, which handle answers with
// unknown_sheet before the social service is asked.
std::optional<social::Sheet> sheet_of(std::string_view name) {
    if (name == "invite_friends") return social::Sheet::invite_friends;
    if (name == "room") return social::Sheet::room;
    if (name == "friends") return social::Sheet::friends;
    if (name == "profile") return social::Sheet::profile;
    if (name == "chat") return social::Sheet::chat;
    return std::nullopt;
}

// The gate is shared by commands running side by side: a close on one connection ends a consent
// still waiting on another.
class Harness {
public:
    // social_ is set last and is what handle tests, so once it is there sessions_ has been
    // assigned too.
    void wire(const app::GameServices& services) {
        sessions_ = game_page::account_sessions(services.account);
        social_ = services.social;
    }

    asio::awaitable<std::string> handle(const json::Value& command) {
        // A member that is missing or not a string reads as empty, so a consent without "build"
        // goes on with an empty build id instead of failing here.
        const auto text = [&](std::string_view key) -> std::string {
            const json::Value* value = command.find(key);
            return value && value->kind() == json::Kind::string ? value->as_string() : std::string();
        };
        // Without a number the request gets 60 s; "deadlineMs":1500 gives it 1.5 s.
        const auto deadline = [&] {
            const json::Value* value = command.find("deadlineMs");
            return std::chrono::milliseconds(value && value->kind() == json::Kind::number ? value->as_number().u
                                                                                          : 60'000);
        }();
        const std::string op = text("op");
        if (!social_) co_return R"({"error":"not_started"})";
        if (op == "close") {
            // The close must come before the assignment: afterwards gate_ is the new session, and
            // closing it would shut out the next request.
            gate_.close();
            gate_ = host::SessionGate("game");
            co_return "{}";
        }
        // Looked up for each request, so a sign-out between two commands counts. The close above
        // needs no signed-in player.
        const auto session = co_await sessions_->current_session();
        if (!session) co_return R"({"error":"signed_out"})";
        // Built after the wait for the session: a close that ran meanwhile has already replaced
        // gate_, and this request starts on the new one.
        const social::consent::GameSession game{.gate = gate_};
        if (op == "consent") {
            social::consent::ConsentRequest request{.identity = {.game_id = text("game"),
                                                                 .build_id = text("build"),
                                                                 .release_id = text("release"),
                                                                 .platform = text("platform")},
                                                    .game_name = text("name")};
            // Entries that are not strings are skipped, and without an array the list stays empty;
            // the service judges the request either way.
            if (const json::Value* names = command.find("permissions"); names && names->kind() == json::Kind::array)
                for (const auto& name : names->as_array())
                    if (name.kind() == json::Kind::string) request.permissions.push_back(name.as_string());
            const auto outcome =
                co_await social::consent::consent_task(social_, session->user_id, std::move(request), deadline, game);
            co_return R"({"outcome":")" + std::string(outcome_text(outcome)) + R"("})";
        }
        if (op == "sheet") {
            const auto sheet = sheet_of(text("sheet"));
            if (!sheet) co_return R"({"error":"unknown_sheet"})";
            social::presentation::SheetRequest request{.sheet = *sheet};
            // Left unset when the command names no player, so that a sheet without one is not
            // asked for with an empty id.
            if (!text("userId").empty()) request.user_id = text("userId");
            const bool presented = co_await social::presentation::presentation_task(
                social_, session->user_id, text("game"), std::move(request), deadline, game);
            co_return std::string(R"({"presented":)") + (presented ? "true" : "false") + "}";
        }
        co_return R"({"error":"unknown_op"})";
    }

private:
    std::shared_ptr<game_page::AccountSessions> sessions_;
    std::shared_ptr<social::Social> social_;
    host::SessionGate gate_{"game"};
};

}  // namespace

// Side by side is needed because a consent holds its connection until it ends; served in turn, the
// close or second request meant to meet it would wait behind it.
int main(int argc, char** argv) {
    return vantor::testing::harness::run(argc, argv, "vantor-social-harness",
                                         vantor::testing::harness::Control::side_by_side,
                                         [](const auto&) { return std::make_shared<Harness>(); });
}
