#include "server/serve.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/diagnostics_log.h"
#include "diagnostics/log.h"
#include "json/writer.h"
#include "platform/local_socket.h"
#include "platform/try.h"
#include "runtime/blocking.h"
#include "runtime/either.h"
#include "server/answer_queue.h"
#include "server/data_dir.h"
#include "server/dispatcher.h"
#include "server/frame_io.h"

namespace vantor::server {

namespace asio = boost::asio;
using platform::ErrorKind;
using platform::IoError;
using platform::IoResult;
using protocol::CommandKind;
using protocol::RejectedCode;
using protocol::Response;

namespace {

constexpr auto kReadDeadline = std::chrono::seconds(2);
constexpr auto kWriteDeadline = std::chrono::seconds(2);
constexpr auto kDrainBound = std::chrono::seconds(2);
constexpr std::string_view kTarget = "vantor_desktop_daemon::server";

using ShutdownFlag = runtime::Watch<bool>;

// The deadlines of every connection under one timer. Connections set theirs
// in the order they run out (every deadline is the same two seconds from
// now), so they queue; the timer waits for the earliest only, and setting or
// clearing a deadline mostly touches no timer at all. When one runs out, the
// socket's operations under way are cancelled, so a late read or write ends
// with an error.
class Deadlines : public std::enable_shared_from_this<Deadlines> {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadlines(const asio::any_io_executor& executor) : timer_(executor) {}

    // A ticket for clear().
    std::uint64_t set(const std::shared_ptr<Socket>& socket, Clock::duration after) {
        drop_cleared();
        const Clock::time_point at = Clock::now() + after;
        // Kept in order, should a deadline ever come before the one queued
        // last: it then runs out a moment late.
        queue_.push_back(Entry{socket, queue_.empty() ? at : std::max(at, queue_.back().at)});
        const std::uint64_t ticket = first_ + queue_.size() - 1;
        if (!armed_) arm();
        return ticket;
    }

    void clear(std::uint64_t ticket) {
        if (ticket >= first_ && ticket - first_ < queue_.size()) queue_[ticket - first_].socket.reset();
        drop_cleared();
    }

    void stop() {
        queue_.clear();
        timer_.cancel();
    }

private:
    struct Entry {
        std::weak_ptr<Socket> socket;  // empty once cleared
        Clock::time_point at;
    };

    void drop_cleared() {
        while (!queue_.empty() && queue_.front().socket.expired()) {
            queue_.pop_front();
            ++first_;
        }
    }

    void arm() {
        armed_ = true;
        timer_.expires_at(queue_.front().at);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            self->armed_ = false;
            if (ec) return;
            self->expire();
        });
    }

    void expire() {
        const Clock::time_point now = Clock::now();
        while (!queue_.empty() && queue_.front().at <= now) {
            if (auto socket = queue_.front().socket.lock()) {
                boost::system::error_code ignored;
                socket->cancel(ignored);
            }
            queue_.pop_front();
            ++first_;
        }
        drop_cleared();
        if (!queue_.empty()) arm();
    }

    asio::steady_timer timer_;
    std::deque<Entry> queue_;
    std::uint64_t first_ = 0;  // the ticket of queue_.front()
    bool armed_ = false;
};

// What every connection task shares with the loop.
struct Context {
    explicit Context(const asio::any_io_executor& executor) : deadlines(std::make_shared<Deadlines>(executor)) {}

    Response ready;
    Response stopping;
    // The same two as written, for the answers that go out at once.
    std::string ready_text;
    std::string stopping_text;
    ShutdownFlag shutdown{false};
    Dispatcher dispatcher;
    std::shared_ptr<Deadlines> deadlines;
};

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// A connection and its deadline, one at a time.
class Connection {
public:
    Connection(std::shared_ptr<Socket> socket, Deadlines& deadlines)
        : socket_(std::move(socket)), deadlines_(deadlines) {}
    ~Connection() { clear_deadline(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Socket& socket() { return *socket_; }

    void set_deadline(std::chrono::steady_clock::duration after) {
        clear_deadline();
        ticket_ = deadlines_.set(socket_, after);
    }
    void clear_deadline() {
        if (ticket_) deadlines_.clear(*ticket_);
        ticket_.reset();
    }

private:
    std::shared_ptr<Socket> socket_;
    Deadlines& deadlines_;
    std::optional<std::uint64_t> ticket_;
};

// Writes one answer under the write deadline; false when it failed or was late.
asio::awaitable<bool> write_text(Connection& connection, std::string_view body) {
    connection.set_deadline(kWriteDeadline);
    auto written = co_await write_response_frame(connection.socket(), body);
    connection.clear_deadline();
    co_return written.has_value();
}

asio::awaitable<bool> write_answer(Connection& connection, const Response& response) {
    const std::string body = protocol::response_serialize(response);
    co_return co_await write_text(connection, body);
}

// Completes when the client's end reports anything: a byte, its end, an error.
asio::awaitable<void> client_hangup(Socket& socket) {
    char byte;
    boost::system::error_code ec;
    co_await socket.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
}

// The daemon-life stream: `ready`, then `stopping` when the daemon begins to
// stop while the client is still there.
asio::awaitable<void> watch_stream(Connection& connection, Context& shared, ShutdownFlag::Receiver& shutdown) {
    if (const auto awaited = co_await write_text(connection, shared.ready_text); !awaited) co_return;
    if (!shutdown.has_changed()) {
        auto event = co_await runtime::either(shutdown.changed(), client_hangup(connection.socket()));
        if (event.index() == 1) co_return;
    }
    co_await write_text(connection, shared.stopping_text);
}

// A feature's answer raced against shutdown; either may win.
asio::awaitable<Response> race_request(Context& shared, ShutdownFlag::Receiver& shutdown, const RequestHandler& handler,
                                       const protocol::Command& command) {
    if (shutdown.has_changed()) co_return shared.stopping;
    auto result = co_await runtime::either(shutdown.changed(), handler(command));
    if (result.index() == 0) co_return shared.stopping;
    co_return std::move(std::get<1>(result));
}

// Room for answers between a sequence's handler and the connection's writes.
constexpr std::size_t kSequenceRoom = 16;

// A request answered with a sequence: each answer written as it comes (2 s
// each), then the closing answer once the handler is done. The daemon's
// stop, a write that fails or is late, and the client's hang-up all drop
// the handler where it stands, and nothing more is written.
asio::awaitable<void> sequence_answers(Connection& connection, ShutdownFlag::Receiver& shutdown,
                                       const SequenceHandler& handler, const protocol::Command& command) {
    AnswerQueue answers(kSequenceRoom);
    std::optional<Response> closing;
    bool drained = false;
    auto produce = [&]() -> asio::awaitable<void> {
        closing = co_await handler(command, answers);
        answers.close();
        // Until the writes are done with the queue; the race then drops this.
        co_await sleep_for(std::chrono::hours(24));
    };
    auto write = [&]() -> asio::awaitable<void> {
        for (;;) {
            if (shutdown.has_changed()) co_return;
            auto next = co_await answers.pop();
            if (!next) break;
            if (shutdown.has_changed()) co_return;
            if (const auto awaited = co_await write_answer(connection, *next); !awaited) co_return;
        }
        drained = true;
    };
    auto ends = [&]() -> asio::awaitable<void> {
        if (shutdown.has_changed()) co_return;
        co_await runtime::either(shutdown.changed(), client_hangup(connection.socket()));
    };
    co_await runtime::either(produce(), write(), ends());
    answers.drop_receiver();
    if (drained && closing && !shutdown.has_changed()) co_await write_answer(connection, *closing);
}

// A snapshot stream: the current snapshot, a fresh one on every change,
// until the client goes or the daemon stops (the account stream says
// `stopping` then; the others just end).
asio::awaitable<void> snapshot_stream(Connection& connection, Context& shared, ShutdownFlag::Receiver& shutdown,
                                      const Stream& stream) {
    if (stream.before) co_await stream.before();
    const runtime::Hold hold = stream.subscribe ? stream.subscribe() : runtime::Hold();
    auto follower = stream.channel->subscribe();
    for (;;) {
        if (const auto awaited = co_await write_answer(connection, follower.borrow_and_update()); !awaited) co_return;
        if (!shutdown.has_changed()) {
            auto event =
                co_await runtime::either(shutdown.changed(), client_hangup(connection.socket()), follower.changed());
            if (event.index() == 1) co_return;
            if (event.index() == 2) {
                if (!std::get<2>(event)) co_return;  // the publisher went away
                if (!shutdown.has_changed()) continue;
            }
        }
        if (stream.stopping_at_shutdown) co_await write_text(connection, shared.stopping_text);
        co_return;
    }
}

// The answer a request gets at once, when one does: every refusal, `status`,
// `shutdown` and the fixed answers. The others need a task of their own.
struct Immediate {
    std::string body;           // the answer as written
    bool stops_daemon = false;  // once the answer has reached the client
};

std::optional<Immediate> immediate_answer(const Context& shared, const IoResult<protocol::Request>& read) {
    auto rejected = [](RejectedCode code) {
        return Immediate{protocol::response_serialize(protocol::rejected_answer(code))};
    };
    if (!read) return rejected(RejectedCode::invalid_request);
    if (read->version != protocol::kProtocolVersion) return rejected(RejectedCode::incompatible_version);
    if (shared.shutdown.current()) return Immediate{shared.stopping_text};
    auto kind = protocol::command_kind(read->command);
    switch (kind) {
    case CommandKind::status: return Immediate{shared.ready_text};
    // Only an answer that reached the client stops the daemon.
    case CommandKind::shutdown: return Immediate{shared.stopping_text, true};
    case CommandKind::watch: return std::nullopt;
    default: break;
    }
    if (shared.dispatcher.stream(kind)) return std::nullopt;
    if (const Response* fixed = shared.dispatcher.answer(kind)) return Immediate{protocol::response_serialize(*fixed)};
    if (shared.dispatcher.request(kind) || shared.dispatcher.sequence(kind)) return std::nullopt;
    // Nothing else reaches this point.
    return rejected(RejectedCode::invalid_request);
}

// A connection's task. `read` is its request when that was read already.
asio::awaitable<void> serve_connection(std::shared_ptr<Socket> owned, std::shared_ptr<Context> shared,
                                       std::optional<IoResult<protocol::Request>> read) {
    Connection connection(std::move(owned), *shared->deadlines);
    auto shutdown = shared->shutdown.subscribe();
    if (!read) {
        connection.set_deadline(kReadDeadline);
        read = co_await read_request_frame(connection.socket());
        connection.clear_deadline();
    }
    if (auto immediate = immediate_answer(*shared, *read)) {
        if (const bool written = co_await write_text(connection, immediate->body); written && immediate->stops_daemon) {
            shared->shutdown.publish(true);
        }
        co_return;
    }

    const protocol::Command& command = (*read)->command;
    auto kind = protocol::command_kind(command);
    if (kind == CommandKind::watch) {
        co_await watch_stream(connection, *shared, shutdown);
        co_return;
    }
    if (const Stream* stream = shared->dispatcher.stream(kind)) {
        co_await snapshot_stream(connection, *shared, shutdown, *stream);
        co_return;
    }
    if (const SequenceHandler* sequence = shared->dispatcher.sequence(kind)) {
        co_await sequence_answers(connection, shutdown, *sequence, command);
        co_return;
    }
    const RequestHandler& handler = *shared->dispatcher.request(kind);
    // A sign-in, a library command or a purchase that began runs to its own
    // answer; only a read is dropped for `stopping`. (Not a conditional
    // expression: g++ 12 destroys the result of a co_await in one twice.)
    Response answer;
    if (protocol::command_row(kind).raced) {
        answer = co_await race_request(*shared, shutdown, handler, command);
    } else {
        answer = co_await handler(command);
    }
    if (const auto awaited = co_await write_answer(connection, answer); !awaited) {
        // What the answer began (a sign-in attempt) must not outlive it.
        if (const UndeliveredHandler* undelivered = shared->dispatcher.undelivered(kind))
            co_await (*undelivered)(answer);
    }
}

// The rest of an answer whose start went out at once, under the write
// deadline; `sent` bytes of its frame (length, then body) are gone.
asio::awaitable<void> finish_answer(std::shared_ptr<Socket> owned, std::shared_ptr<Context> shared, Immediate immediate,
                                    std::size_t sent) {
    Connection connection(std::move(owned), *shared->deadlines);
    const std::string& body = immediate.body;
    const auto header = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    const std::size_t in_header = std::min(sent, header.size());
    const std::array<asio::const_buffer, 2> rest{
        asio::buffer(header.data() + in_header, header.size() - in_header),
        asio::buffer(body.data() + (sent - in_header), body.size() - (sent - in_header))};
    connection.set_deadline(kWriteDeadline);
    boost::system::error_code ec;
    co_await asio::async_write(connection.socket(), rest, asio::redirect_error(asio::use_awaitable, ec));
    connection.clear_deadline();
    if (!ec && immediate.stops_daemon) shared->shutdown.publish(true);
}

// A connection whose peer the features look at further before it is
// served: refused without an answer, or served as any other.
// How long a lack of descriptors or memory is let pass before an accept or
// a peer's check is tried again.
constexpr auto kShortageBackOff = std::chrono::milliseconds(100);

asio::awaitable<void> serve_looked_at(std::shared_ptr<Socket> owned, std::shared_ptr<Context> shared,
                                      std::function<std::optional<PeerRefusal>()> look, pid_t pid,
                                      std::function<void(pid_t, PeerRefusal)> refused) {
    auto refusal = co_await runtime::run_blocking(look);
    // Descriptors ran short for the look: made again once they may be back.
    while (refusal == PeerRefusal::not_yet) {
        co_await sleep_for(kShortageBackOff);
        refusal = co_await runtime::run_blocking(look);
    }
    if (refusal) {
        refused(pid, *refusal);
        co_return;  // the task's end closes the socket
    }
    co_await serve_connection(std::move(owned), std::move(shared), std::nullopt);
}

// What became of a connection that was offered an answer at once.
enum class AtOnce { served, needs_task, finishing };

// Bytes peeked at to see whether a whole small request is there; they may
// hold a password.
constexpr std::size_t kAtOnceBody = 4096;
struct PeekBuffer {
    PeekBuffer() = default;
    PeekBuffer(const PeekBuffer&) = delete;
    PeekBuffer& operator=(const PeekBuffer&) = delete;
    ~PeekBuffer() { sodium_memzero(bytes.data(), bytes.size()); }

    std::array<char, 4 + kAtOnceBody> bytes{};
};

// Most requests are a small frame that is there by the time the connection
// is taken, and get an answer at once (above all `status`): such a one is
// read, answered and closed here, without a task, a timer or the event
// loop's registration. Anything else is left as it was found (`read` holds
// the request when it was taken already) for a task to go on with.
AtOnce answer_at_once(int fd, Context& shared, std::optional<IoResult<protocol::Request>>& read,
                      std::optional<Immediate>& unfinished, std::size_t& sent) {
    PeekBuffer buffer;
    ssize_t seen = ::recv(fd, buffer.bytes.data(), buffer.bytes.size(), MSG_PEEK | MSG_DONTWAIT);
    if (seen < 4) return AtOnce::needs_task;
    std::array<std::uint8_t, 4> header{};
    std::memcpy(header.data(), buffer.bytes.data(), 4);
    const std::uint32_t length = protocol::decode_frame_length(header);
    if (length > kAtOnceBody || static_cast<std::size_t>(seen) < 4 + std::size_t{length}) return AtOnce::needs_task;
    // Taken off the socket: the frame and not a byte more.
    if (::recv(fd, buffer.bytes.data(), 4 + std::size_t{length}, MSG_DONTWAIT) != static_cast<ssize_t>(4 + length)) {
        read = IoResult<protocol::Request>(platform::fail(ErrorKind::UnexpectedEof));
    } else if (auto ok = protocol::check_frame_length(length, protocol::kRequestReadCap); !ok) {
        read = IoResult<protocol::Request>(std::unexpected(ok.error()));
    } else {
        read = decode_request_body(std::string_view(buffer.bytes.data() + 4, length));
    }
    auto immediate = immediate_answer(shared, *read);
    if (!immediate) return AtOnce::needs_task;

    const std::string& body = immediate->body;
    auto frame_header = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    iovec parts[2] = {{frame_header.data(), frame_header.size()}, {const_cast<char*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    ssize_t n = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(frame_header.size() + body.size())) {
        if (immediate->stops_daemon) shared.shutdown.publish(true);
        return AtOnce::served;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return AtOnce::served;  // the client is gone
    sent = n < 0 ? 0 : static_cast<std::size_t>(n);
    unfinished = std::move(immediate);
    return AtOnce::finishing;
}

using Acceptor = asio::local::stream_protocol::acceptor;

constexpr std::size_t kAcceptBatch = 64;

// Refusals of peers, said within a bound, as a game that knocks in a loop
// must not fill the log: the first refusal of each of a few peers an
// interval is said with its pid and why, the rest counted and said when the
// interval ends (a timer that its first refusal sets), so that a kill of the
// daemon loses at most the count of the interval under way.
class RefusalLog {
public:
    static constexpr std::chrono::seconds kInterval{10};
    static constexpr std::size_t kNamed = 8;

    // True when this refusal opens an interval: the caller then ends it
    // with end_interval() once kInterval has passed.
    bool refused(pid_t pid, PeerRefusal reason) {
        const bool opens = !open_;
        open_ = true;
        if (named_.size() < kNamed && std::find(named_.begin(), named_.end(), pid) == named_.end()) {
            named_.push_back(pid);
            diagnostics::warn(kTarget, "game_peer_refused",
                              {diagnostics::field("pid", static_cast<std::uint64_t>(pid)),
                               diagnostics::field("reason", reason_text(reason))});
        } else {
            ++more_;
        }
        return opens;
    }
    void end_interval() {
        flush();
        named_.clear();
        open_ = false;
    }
    void flush() {
        if (more_ == 0) return;
        diagnostics::warn(kTarget, "game_peers_refused", {diagnostics::field("count", more_)});
        more_ = 0;
    }

private:
    static std::string_view reason_text(PeerRefusal reason) {
        switch (reason) {
        case PeerRefusal::another_pid_namespace: return "another_pid_namespace";
        case PeerRefusal::game: return "game";
        case PeerRefusal::unreadable: return "unreadable";
        case PeerRefusal::not_yet: return "not_yet";
        }
        return "unreadable";
    }

    bool open_ = false;
    std::vector<pid_t> named_;
    std::uint64_t more_ = 0;
};

// Ends the interval once it has passed, or at once when the daemon stops
// (which says the count then itself), so that no timer holds the stop.
asio::awaitable<void> end_refusal_interval(std::shared_ptr<RefusalLog> refusals, std::shared_ptr<Context> shared) {
    auto shutdown = shared->shutdown.subscribe();
    if (!shared->shutdown.current()) co_await runtime::either(sleep_for(RefusalLog::kInterval), shutdown.changed());
    refusals->end_interval();
}

bool transient_accept_error(int code) {
    switch (code) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EPROTO: return true;
    default: return false;
    }
}

// The end of input stops the daemon: it raises the shutdown flag. True when
// the daemon is stopping, for either reason.
bool stopping(const EndOfInput& end_of_input, Context& shared) {
    if (end_of_input.current() && !shared.shutdown.current()) shared.shutdown.publish(true);
    return shared.shutdown.current();
}

// Stops the accepting when the input ends (which stops the daemon) or the
// shutdown flag is raised: the accept under way is cancelled, and the loop
// sees why. The loop itself then waits for nothing but connections.
asio::awaitable<void> stop_accepting(std::shared_ptr<EndOfInput> end_of_input, std::shared_ptr<Context> shared,
                                     std::shared_ptr<Acceptor> acceptor) {
    auto eof = end_of_input->subscribe();
    auto shutdown = shared->shutdown.subscribe();
    if (!stopping(*end_of_input, *shared)) co_await runtime::either(eof.changed(), shutdown.changed());
    stopping(*end_of_input, *shared);
    boost::system::error_code ignored;
    acceptor->cancel(ignored);
}

// The data directory removed under the daemon (its lock file gone with
// it): nothing is left to serve, and what it would write goes nowhere, so it
// stops as at the end of input. The watch wakes only when the lock file's
// names change.
asio::awaitable<void> stop_when_removed(std::shared_ptr<Context> shared, platform::UniqueFd watch,
                                        platform::UniqueFd lock) {
    asio::posix::stream_descriptor names(co_await asio::this_coro::executor, watch.release());
    auto shutdown = shared->shutdown.subscribe();
    auto still_linked = [&lock] {
        struct stat st {};
        return ::fstat(lock.get(), &st) != 0 || st.st_nlink > 0;
    };
    while (!shutdown.has_changed() && still_linked()) {
        auto woken = [&names]() -> asio::awaitable<void> {
            boost::system::error_code ec;
            co_await names.async_wait(asio::posix::stream_descriptor::wait_read,
                                      asio::redirect_error(asio::use_awaitable, ec));
            if (ec) throw boost::system::system_error(ec);
            char events[4096];
            while (::read(names.native_handle(), events, sizeof events) > 0) {
            }
        };
        auto event = co_await runtime::either(shutdown.changed(), woken());
        if (event.index() == 0) co_return;
    }
    if (shutdown.has_changed()) co_return;
    diagnostics::warn(kTarget, "data_dir_removed");
    shared->shutdown.publish(true);
}

std::string make_instance() {
    auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::to_string(::getpid()) + "-" + std::to_string(nanos);
}

}  // namespace

asio::awaitable<IoResult<void>> serve(std::filesystem::path data_dir, std::shared_ptr<EndOfInput> end_of_input,
                                      StartFeatures start_features, HeldLock& held) {
    auto executor = co_await asio::this_coro::executor;

    held.lock = VANTOR_CO_TRY(lock_data_dir(data_dir));
    auto pipe = VANTOR_CO_TRY(bind_desktop_pipe(data_dir));
    // Only now is the directory checked and ours: until here every line went
    // to standard error, none into a folder that may be another daemon's or
    // not a folder of ours at all.
    diagnostics::log_diagnostics_started(data_dir, "helper");

    auto shared = std::make_shared<Context>(executor);
    auto features = VANTOR_CO_TRY(start_features(data_dir, shared->dispatcher));
    if (shared->dispatcher.first_mismatch()) {
        co_return platform::fail(ErrorKind::Other, "a command has no handler of its kind");
    }

    auto acceptor = std::make_shared<Acceptor>(executor);
    boost::system::error_code ec;
    acceptor->assign(asio::local::stream_protocol(), pipe.fd.release(), ec);
    if (ec) co_return std::unexpected(IoError::from_errno(ec.value()));

    if (std::chrono::system_clock::now().time_since_epoch().count() < 0) {
        co_return platform::fail(ErrorKind::Other, "system time before the Unix epoch");
    }
    std::string instance = make_instance();
    shared->ready = protocol::ready_answer(instance, static_cast<std::uint32_t>(::getpid()));
    shared->stopping = protocol::stopping_answer(instance);
    shared->ready_text = protocol::response_serialize(shared->ready);
    shared->stopping_text = protocol::response_serialize(shared->stopping);

    // Live connection tasks. The loop keeps each one's socket and a way to
    // cancel it, so that it can abort a task that does not end in time.
    struct Task {
        std::shared_ptr<Socket> socket;
        std::shared_ptr<bool> done;
        std::shared_ptr<asio::cancellation_signal> abort;
    };
    std::list<Task> tasks;
    auto finished = std::make_shared<runtime::Watch<std::size_t>>(0);
    auto finished_receiver = finished->subscribe();
    auto reap = [&tasks] { tasks.remove_if([](const Task& t) { return *t.done; }); };
    // The client sees its connection closed at once; what the task awaited
    // is cancelled where it stands.
    auto abort_all = [&tasks] {
        for (auto& task : tasks) {
            if (*task.done) continue;
            boost::system::error_code ignored;
            task.socket->close(ignored);
            task.abort->emit(asio::cancellation_type::terminal);
        }
    };

    diagnostics::info(kTarget, "helper_ready", {diagnostics::field("pid", static_cast<std::uint64_t>(::getpid()))});
    asio::co_spawn(executor, stop_accepting(end_of_input, shared, acceptor), asio::detached);
    // Without a watch (no inotify left) the daemon serves on as before.
    if (auto watch = held.lock->watch_names()) {
        platform::UniqueFd lock(::fcntl(held.lock->fd(), F_DUPFD_CLOEXEC, 0));
        if (lock)
            asio::co_spawn(executor, stop_when_removed(shared, std::move(*watch), std::move(lock)), asio::detached);
    }

    std::optional<IoError> accept_failure;
    bool accept_failing = false;
    bool check_waiting = false;
    auto refusals = std::make_shared<RefusalLog>();
    auto spawn = [&](std::shared_ptr<Socket> socket, asio::awaitable<void> work) {
        Task task{std::move(socket), std::make_shared<bool>(false), std::make_shared<asio::cancellation_signal>()};
        tasks.push_back(task);
        asio::co_spawn(
            executor, std::move(work),
            asio::bind_cancellation_slot(task.abort->slot(), [socket = task.socket, done = task.done,
                                                              abort = task.abort, finished](std::exception_ptr) {
                // Its descriptor goes back at once, not when the loop next
                // looks at its tasks. (`abort` lives as long as its slot.)
                boost::system::error_code ignored;
                socket->close(ignored);
                *done = true;
                finished->publish(finished->current() + 1);
            }));
    };
    const std::function<void(pid_t, PeerRefusal)> refused = [refusals, shared, executor](pid_t pid,
                                                                                         PeerRefusal reason) {
        if (refusals->refused(pid, reason))
            asio::co_spawn(executor, end_refusal_interval(refusals, shared), asio::detached);
    };
    // The end of input and the shutdown flag come before a new connection.
    while (!stopping(*end_of_input, *shared) && !accept_failure) {
        auto [wait_ec] = co_await acceptor->async_wait(Acceptor::wait_read, asio::as_tuple(asio::use_awaitable));
        if (stopping(*end_of_input, *shared)) break;
        if (wait_ec) {
            if (wait_ec != asio::error::operation_aborted) accept_failure = IoError::from_errno(wait_ec.value());
            continue;
        }
        // The connections that are waiting, each non-blocking from the start,
        // a bounded batch at a time: clients that knock again as soon as they
        // are closed must not keep the loop from what its tasks have to do.
        for (std::size_t batch = 0; batch < kAcceptBatch; ++batch) {
            platform::UniqueFd peer(
                ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!peer) {
                const int code = errno;
                if (code == EAGAIN || code == EWOULDBLOCK) break;
                if (code == EINTR) continue;
                // Out of descriptors or memory, or a peer gone before it was
                // taken: the listener is still good, so wait a little and go on.
                if (transient_accept_error(code)) {
                    // Logged once for a run of failures.
                    if (!accept_failing) {
                        diagnostics::warn(kTarget, "accept_failed",
                                          {diagnostics::field("code", static_cast<std::uint64_t>(code))});
                    }
                    accept_failing = true;
                    co_await sleep_for(kShortageBackOff);
                    break;
                }
                accept_failure = IoError::from_errno(code);
                break;
            }
            accept_failing = false;
            // Peers of other users never get an answer.
            const auto owner = platform::check_peer_is_owner(peer.get());
            if (!owner) continue;
            // Nor does a process the features keep away (a game this
            // daemon started: downloaded code reaches the platform through
            // its Player Host alone).
            auto check = features->check_peer(peer.get(), owner->pid);
            // Not told for want of descriptors or memory: told once they
            // are back, the connection held meanwhile.
            while (check.refused == PeerRefusal::not_yet && !stopping(*end_of_input, *shared)) {
                if (!check_waiting) {
                    diagnostics::warn(kTarget, "peer_check_waiting",
                                      {diagnostics::field("pid", static_cast<std::uint64_t>(owner->pid))});
                }
                check_waiting = true;
                co_await sleep_for(kShortageBackOff);
                check = features->check_peer(peer.get(), owner->pid);
            }
            if (check.refused == PeerRefusal::not_yet) break;
            if (!check.refused) check_waiting = false;
            if (check.refused) {
                refused(owner->pid, *check.refused);
                continue;
            }
            // A place freed while the accept waited is reused.
            reap();
            if (tasks.size() >= kMaxConnections) continue;  // closed without an answer
            if (check.look) {
                // What the check still has to read of /proc holds no other
                // connection up: it runs on the pool, the request after it.
                auto socket = std::make_shared<Socket>(executor);
                boost::system::error_code assign_ec;
                socket->assign(asio::local::stream_protocol(), peer.get(), assign_ec);
                if (assign_ec) continue;
                peer.release();
                spawn(socket, serve_looked_at(socket, shared, std::move(check.look), owner->pid, refused));
                continue;
            }

            std::optional<IoResult<protocol::Request>> read;
            std::optional<Immediate> unfinished;
            std::size_t sent = 0;
            const AtOnce outcome = answer_at_once(peer.get(), *shared, read, unfinished, sent);
            if (outcome == AtOnce::served) continue;
            auto socket = std::make_shared<Socket>(executor);
            boost::system::error_code assign_ec;
            socket->assign(asio::local::stream_protocol(), peer.get(), assign_ec);
            if (assign_ec) continue;
            peer.release();
            if (outcome == AtOnce::finishing) {
                spawn(socket, finish_answer(socket, shared, std::move(*unfinished), sent));
            } else {
                spawn(socket, serve_connection(socket, shared, std::move(read)));
            }
        }
    }

    // Shutdown: no client can connect from here on.
    refusals->flush();
    acceptor->close(ec);
    ::unlink(pipe.path.c_str());
    if (accept_failure) {
        // Unreachable, the daemon ends now: no stop in order, and the lock
        // stays with the entry.
        abort_all();
        shared->deadlines->stop();
        co_return std::unexpected(*accept_failure);
    }

    // The features stop one at a time, each before what it depends on; open
    // connections meanwhile get `stopping`.
    co_await features->stop();

    // Connections get 2 seconds to end on their own, then they are aborted.
    auto deadline = std::chrono::steady_clock::now() + kDrainBound;
    for (reap(); !tasks.empty() && std::chrono::steady_clock::now() < deadline; reap()) {
        auto left = deadline - std::chrono::steady_clock::now();
        co_await runtime::either(finished_receiver.changed(), sleep_for(left));
        finished_receiver.borrow_and_update();
    }
    abort_all();
    for (reap(); !tasks.empty(); reap()) {
        co_await finished_receiver.changed();
        finished_receiver.borrow_and_update();
    }
    shared->deadlines->stop();
    diagnostics::info(kTarget, "helper_stopped");
    held.lock.reset();
    co_return IoResult<void>{};
}

}  // namespace vantor::server
