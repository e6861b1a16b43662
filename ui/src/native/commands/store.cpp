// The store's signed-in commands: one daemon request each, answered with its
// payload or with the daemon's problem code. Every rule is the daemon's.

#include "framework/application.h"
#include "game_page/records.h"
#include "native/analytics/analytics.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "passport/records.h"

namespace vantor::ui::commands::bodies {

namespace cmd = protocol::command;
namespace rs = protocol::response;

namespace {

constexpr Fallback kProblem{kUnavailable, true};

}  // namespace

void passport(Call& call) {
    cmd::Passport command;
    if (!read(call, "playerId", command.player_id) || !read(call, "cursor", command.cursor)) return;
    forward(call, command, kProblem, accept_payload<rs::Passport, &rs::Passport::passport>(),
            rejected_problem<rs::PassportRejected>());
}

void game_page(Call& call) {
    cmd::GamePage command;
    if (!read(call, "playerId", command.player_id) || !read(call, "gameId", command.game_id) ||
        !read(call, "action", command.action))
        return;
    // A save or a like is noted once the daemon took it.
    auto* handle = call.context.app != nullptr ? call.context.app->state<analytics::AnalyticsHandle>() : nullptr;
    auto accept = [handle, game_id = command.game_id, action = command.action](protocol::Response& response) {
        auto written = accept_payload<rs::GamePage, &rs::GamePage::page>()(response);
        if (written && *written && handle) analytics::analytics_note_game_page_action(*handle, game_id, action);
        return written;
    };
    forward(call, command, kProblem, accept, rejected_problem<rs::GamePageRejected>());
}

void discovery(Call& call) {
    cmd::Discovery command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    forward(call, command, kProblem, accept_payload<rs::Discovery, &rs::Discovery::discovery>(),
            rejected_problem<rs::GamePageRejected>());
}

void front_page(Call& call) {
    cmd::FrontPage command;
    if (!read(call, "playerId", command.player_id)) return;
    forward(call, command, kProblem, accept_payload<rs::FrontPage, &rs::FrontPage::page>(),
            rejected_problem<rs::GamePageRejected>());
}

void saved_games(Call& call) {
    cmd::SavedGames command;
    if (!read(call, "playerId", command.player_id)) return;
    forward(call, command, kProblem, accept_payload<rs::SavedGames, &rs::SavedGames::saved>(),
            rejected_problem<rs::GamePageRejected>());
}

// The events go as given, in one request; a request above the command's
// limit is refused before it is written.
void store_events(Call& call) {
    cmd::StoreEvents command;
    if (!read(call, "playerId", command.player_id) || !read(call, "events", command.events)) return;
    forward(
        call, command, kProblem,
        [](protocol::Response& response) -> std::optional<Written> {
            if (!std::holds_alternative<rs::StoreEvents>(response)) return std::nullopt;
            return json::Value(nullptr);
        },
        rejected_problem<rs::GamePageRejected>());
}

}  // namespace vantor::ui::commands::bodies
