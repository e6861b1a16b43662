/*
 * Connects the assistant's two commands to the dispatcher. A plain request gives exactly one
 * answer, either the reply or a rejection. A turn pushes each event into the connection's answer
 * queue through QueuedEvents, and adds a closing answer only when it failed.
 */
#include "assistant/handlers.h"

#include <memory>

#include "protocol/response.h"
#include "server/answer_queue.h"
#include "server/dispatcher.h"

namespace vantor::assistant {

namespace {

// A turn's events as the connection's answers.
class QueuedEvents final : public TurnEvents {
public:
    explicit QueuedEvents(server::AnswerQueue& answers) : answers_(answers) {}
    boost::asio::awaitable<bool> send(TurnEvent& event) override {
        protocol::Response answer = protocol::response::AssistantEvent{.event = std::move(event)};
        const bool taken = co_await answers_.push(answer);
        co_return taken;
    }

private:
    // Not owned: the queue must outlive the turn that sends into it.
    server::AnswerQueue& answers_;
};

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, Services services) {
    // One constant copy of the services, shared by both handlers and alive as long as either of
    // them.
    auto shared = std::make_shared<const Services>(std::move(services));
    dispatcher.on_request<protocol::command::Assistant>(
        [shared](const protocol::command::Assistant& command) -> boost::asio::awaitable<protocol::Response> {
            auto reply = co_await handle_assistant_request(*shared, command.player_id, command.action);
            if (!reply) co_return protocol::response::AssistantRejected{.problem = reply.error()};
            co_return protocol::response::Assistant{.reply = std::move(*reply)};
        });
    dispatcher.on_sequence<protocol::command::AssistantTurn>(
        [shared](const protocol::command::AssistantTurn& command,
                 server::AnswerQueue& answers) -> boost::asio::awaitable<std::optional<protocol::Response>> {
            QueuedEvents events(answers);
            auto problem = co_await handle_assistant_turn(*shared, command.player_id, command.turn, events);
            // An empty result adds no answer, since the events pushed were the whole answer. A
            // rejection can therefore follow events already sent.
            if (!problem) co_return std::nullopt;
            co_return protocol::response::AssistantRejected{.problem = *problem};
        });
}

}  // namespace vantor::assistant
