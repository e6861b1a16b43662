// The store assistant's commands: one exchange for its status, a thread or
// clearing the history; a turn streamed to the page's channel in a task of
// its own; and the stop of a turn by its key.

#include <thread>

#include "assistant/records.h"
#include "native/assistant/turns.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"

namespace vantor::ui::commands::bodies {

namespace {

std::string code_of(vantor::assistant::Problem problem) {
    auto code = json::to_json(problem);  // a quoted snake_case name
    return code.substr(1, code.size() - 2);
}

assistant::Turns* turns_of(const Call& call) {
    return call.context.app != nullptr ? call.context.app->state<assistant::Turns>() : nullptr;
}

}  // namespace

void assistant(Call& call) {
    protocol::command::Assistant command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    forward(call, command, Fallback{kUnavailable, true},
            accept_payload<protocol::response::Assistant, &protocol::response::Assistant::reply>(),
            rejected_problem<protocol::response::AssistantRejected>());
}

void assistant_turn(Call& call) {
    std::string player;
    vantor::assistant::TurnRequest turn;
    std::optional<framework::Channel> events;
    if (!read(call, "playerId", player) || !read(call, "turn", turn) || !read_channel(call, "onEvent", events)) return;
    assistant::Turns* turns = turns_of(call);
    if (turns == nullptr || !events) return call.fail(kUnavailable);
    const std::string key = turn.key;
    auto handle = assistant::begin_turn(*turns, key);
    if (!handle) return call.fail(kUnavailable);  // stopped before it began

    // The turn on a thread of its own: a stop shuts its connection under it
    // while this command waits to answer.
    std::optional<vantor::assistant::Problem> outcome = vantor::assistant::Problem::unavailable;
    std::thread task([&, channel = *events] {
        const assistant::SendEvent send = [&channel](const vantor::assistant::TurnEvent& event) {
            auto value = to_value(event);
            return value && channel.send(*value);
        };
        outcome = assistant::stream_turn(call.context.data_dir, player, turn, send, *handle);
    });
    task.join();
    assistant::end_turn(*turns, key);
    if (handle->aborted()) return call.fail(kUnavailable);
    if (outcome) return call.fail(code_of(*outcome));
    call.resolve(nullptr);
}

void assistant_stop(Call& call) {
    std::string key;
    if (!read(call, "key", key)) return;
    if (assistant::Turns* turns = turns_of(call)) assistant::stop_turn(*turns, std::move(key));
    call.resolve(nullptr);
}

}  // namespace vantor::ui::commands::bodies
