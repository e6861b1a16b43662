#pragma once

// The table from a command to the feature that handles it. Each feature
// registers its commands in its own handlers.cpp; the serve loop knows only
// this table. Handlers live as long as the dispatcher, which the serve loop
// keeps until its last connection has ended.

#include <boost/asio/awaitable.hpp>

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "protocol/command.h"
#include "protocol/response.h"
#include "runtime/open_count.h"
#include "runtime/watch.h"

namespace vantor::server {

// A feature's one answer to a request.
using RequestHandler = std::function<boost::asio::awaitable<protocol::Response>(const protocol::Command&)>;

class AnswerQueue;
// A request answered with a sequence: the handler puts its answers on the
// queue (waiting while it is full) and gives back its closing answer, if any.
using SequenceHandler =
    std::function<boost::asio::awaitable<std::optional<protocol::Response>>(const protocol::Command&, AnswerQueue&)>;

// Awaited with a request's answer when that answer could not be written
// (the client went away, or the write ran out of time).
using UndeliveredHandler = std::function<boost::asio::awaitable<void>(const protocol::Response&)>;

// What a stream command follows: the snapshot channel it answers from, and
// whether it says `stopping` when the daemon stops (else it just ends).
struct Stream {
    runtime::Watch<protocol::Response>* channel = nullptr;
    bool stopping_at_shutdown = false;
    // Awaited before the stream follows its channel (a feature started by
    // its first watcher).
    std::function<boost::asio::awaitable<void>()> before = nullptr;
    // Taken before the stream's first answer and dropped however it ends:
    // the publisher counts its open streams with it.
    std::function<runtime::Hold()> subscribe = nullptr;
};

class Dispatcher {
public:
    // The handler gets its own command's record.
    template <typename C, typename F>
    void on_request(F handler) {
        add_request(protocol::kind_of<C>, [handler = std::move(handler)](const protocol::Command& command) {
            return handler(std::get<C>(command));
        });
    }
    void add_request(protocol::CommandKind kind, RequestHandler handler);
    // The same answer every time: a feature that cannot serve the command.
    void add_answer(protocol::CommandKind kind, protocol::Response answer);
    template <typename C, typename F>
    void on_sequence(F handler) {
        add_sequence(protocol::kind_of<C>,
                     [handler = std::move(handler)](const protocol::Command& command, AnswerQueue& answers) {
                         return handler(std::get<C>(command), answers);
                     });
    }
    void add_sequence(protocol::CommandKind kind, SequenceHandler handler);
    void add_stream(protocol::CommandKind kind, Stream stream);
    void on_undelivered(protocol::CommandKind kind, UndeliveredHandler handler);

    const RequestHandler* request(protocol::CommandKind kind) const;
    const protocol::Response* answer(protocol::CommandKind kind) const;
    const SequenceHandler* sequence(protocol::CommandKind kind) const;
    const Stream* stream(protocol::CommandKind kind) const;
    const UndeliveredHandler* undelivered(protocol::CommandKind kind) const;

    // The first command that has no handler of its family, or a handler of
    // another family, if any: the daemon does not start with one.
    std::optional<protocol::CommandKind> first_mismatch() const;

private:
    std::array<RequestHandler, protocol::kCommandCount> requests_;
    std::array<std::optional<protocol::Response>, protocol::kCommandCount> answers_;
    std::array<SequenceHandler, protocol::kCommandCount> sequences_;
    std::array<Stream, protocol::kCommandCount> streams_;
    std::array<UndeliveredHandler, protocol::kCommandCount> undelivered_;
};

}  // namespace vantor::server
