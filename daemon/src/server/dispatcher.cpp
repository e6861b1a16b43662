/*
 * Keeps one array per sort of handler, each indexed by the command, so a lookup is a plain array
 * access. Registering a command again replaces its former entry. Lookups return a pointer into the
 * table, or null for an empty slot, and `first_mismatch` uses them to check the table against each
 * command's family.
 */
#include "server/dispatcher.h"

namespace vantor::server {

using protocol::CommandKind;
using protocol::Family;

void Dispatcher::add_request(CommandKind kind, RequestHandler handler) {
    requests_[protocol::command_index(kind)] = std::move(handler);
}

void Dispatcher::add_answer(CommandKind kind, protocol::Response answer) {
    answers_[protocol::command_index(kind)] = std::move(answer);
}

void Dispatcher::add_sequence(CommandKind kind, SequenceHandler handler) {
    sequences_[protocol::command_index(kind)] = std::move(handler);
}

const SequenceHandler* Dispatcher::sequence(CommandKind kind) const {
    const auto& handler = sequences_[protocol::command_index(kind)];
    return handler ? &handler : nullptr;
}

void Dispatcher::add_stream(CommandKind kind, Stream stream) { streams_[protocol::command_index(kind)] = stream; }

void Dispatcher::on_undelivered(CommandKind kind, UndeliveredHandler handler) {
    undelivered_[protocol::command_index(kind)] = std::move(handler);
}

const UndeliveredHandler* Dispatcher::undelivered(CommandKind kind) const {
    const auto& handler = undelivered_[protocol::command_index(kind)];
    return handler ? &handler : nullptr;
}

const RequestHandler* Dispatcher::request(CommandKind kind) const {
    const auto& handler = requests_[protocol::command_index(kind)];
    return handler ? &handler : nullptr;
}

const protocol::Response* Dispatcher::answer(CommandKind kind) const {
    const auto& answer = answers_[protocol::command_index(kind)];
    return answer ? &*answer : nullptr;
}

const Stream* Dispatcher::stream(CommandKind kind) const {
    const auto& stream = streams_[protocol::command_index(kind)];
    // A stream without a channel counts as not registered, whatever else it sets.
    return stream.channel ? &stream : nullptr;
}

std::optional<CommandKind> Dispatcher::first_mismatch() const {
    for (const auto& row : protocol::kCommandTable) {
        // A handler, a fixed answer and a sequence are three ways to answer a request; a handler
        // plus a fixed answer sums to 2, which is a mismatch.
        int requests = (request(row.kind) != nullptr) + (answer(row.kind) != nullptr) + (sequence(row.kind) != nullptr);
        bool has_request = requests == 1;
        // Has to come before the family test: a sum of 2 makes `has_request` false, which would
        // let a stream or daemon command with two request entries pass.
        if (requests > 1) return row.kind;
        bool has_stream = stream(row.kind) != nullptr;
        bool fits = (row.family == Family::request && has_request && !has_stream) ||
                    (row.family == Family::stream && has_stream && !has_request) ||
                    (row.family == Family::daemon && !has_request && !has_stream);
        if (!fits) return row.kind;
    }
    return std::nullopt;
}

}  // namespace vantor::server
