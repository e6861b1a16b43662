/*
 * Accepts a game's connections and turns them into queued requests, on the accept thread and,
 * through take_for_launch, on the launch's own. An admitted connection takes one slot of
 * in_progress, and whichever path closes it here must give that slot back exactly once.
 * accept_loop first looks for a request that came whole, then polls the connection for up to
 * kLookFor, and last passes it to Readers, whose threads may block on it. Both threads share the
 * shortage time, the failure flag and the lists under Shared's mutex. At the end the readers are
 * joined before sender_gone is set, so nothing from this side is queued after it.
 */
#include "game/listener.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "diagnostics/log.h"
#include "host/answers.h"
#include "platform/open_files.h"

namespace vantor::game::listener {

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::game::listener";

// Undoes the one fetch_add that admit() made for this connection; a second call for it would let
// more than 16 in.
void give_back(endpoint::Shared& shared) { shared.in_progress.fetch_sub(1); }

// Queues `request`, or closes its connection when the launch has stopped taking them.
void queue(endpoint::Shared& shared, transport::Connection connection, host::HostRequest request) {
    // Noted before the request is moved into the queue entry.
    const std::uint64_t received = request.bytes_read;
    {
        std::lock_guard lock(shared.mutex);
        if (!shared.stop.load()) {
            // The slot is not given back on this path, so a request put in the queue still counts
            // towards the limit at that point.
            shared.queue.push_back(
                QueuedRequest{std::move(connection), std::move(request), std::chrono::steady_clock::now(), received});
            shared.wake_launch();
            return;
        }
    }
    transport::close(connection);
    give_back(shared);
}

void read_one(endpoint::Shared& shared, transport::Connection connection,
              std::chrono::steady_clock::time_point accepted_at) {
    // May block until the request is whole or its deadline passes, so it runs on a reader and not
    // on the accept thread.
    auto request = shared.host->read_request(connection, accepted_at);
    if (!request) {
        transport::close(connection);
        give_back(shared);
        return;
    }
    queue(shared, std::move(connection), std::move(*request));
}

// Counts a connection in progress, or turns it away with a 503 when 16 are.
bool admit(endpoint::Shared& shared, const transport::Connection& connection) {
    // fetch_add returns the count before this connection: 15 admits it as the sixteenth, 16 turns
    // it away. Adding before testing keeps the accept thread and the launch from both taking the
    // last slot.
    if (shared.in_progress.fetch_add(1) < kInProgressLimit) return true;
    give_back(shared);
    diagnostics::warn(kTarget, "player_host_connection_refused",
                      {diagnostics::field("waiting", static_cast<std::uint64_t>(kInProgressLimit))});
    host::channel::write_problem(connection, 503, "temporarily_unavailable", "the Player Host is unavailable", true);
    transport::close(connection);
    return false;
}

// How long accepting waits when descriptors or memory run short.
constexpr std::chrono::milliseconds kShortageWait{100};

using Clock = std::chrono::steady_clock;

// Whether accepting failed for want of descriptors or memory: the socket is
// still good and the game's connection waits in its backlog, so both
// threads let it be for a moment and try again.
bool waits_out(endpoint::Shared& shared, const platform::IoError& error) {
    if (!platform::descriptors_short(error.os_code())) return false;
    // Stored as bare clock ticks so that it fits an atomic; shortage_left() must read it back with
    // the same clock.
    shared.short_until.store((Clock::now() + kShortageWait).time_since_epoch().count());
    // Only the first failure of a run of shortages is logged; accepting_again() arms the message
    // anew.
    if (!shared.short_said.exchange(true))
        diagnostics::warn(kTarget, "player_host_accept_waiting",
                          {diagnostics::field("error_class", platform::kind_name(error.kind())),
                           diagnostics::field("os_error", static_cast<std::int64_t>(error.os_code()))});
    return true;
}

// An accept that went through (or found none waiting) ends a run of shortages.
void accepting_again(endpoint::Shared& shared) {
    // Read first, so that the usual accept does not write to a flag both threads share.
    if (shared.short_said.load(std::memory_order_relaxed)) shared.short_said.store(false);
}

// Marks accepting as failed for good. It stops nothing itself: accept_loop breaks out after it,
// and take_for_launch calls stop_accepting().
void accept_failed(endpoint::Shared& shared, const platform::IoError& error) {
    diagnostics::warn(kTarget, "player_host_accept_failed",
                      {diagnostics::field("error_class", platform::kind_name(error.kind())),
                       diagnostics::field("os_error", static_cast<std::int64_t>(error.os_code()))});
    shared.failed.exchange(true);
}

// The "game-request" readers: started as connections need them and kept, at
// most one per connection in progress, so a request costs no thread start.
class Readers {
public:
    explicit Readers(std::shared_ptr<endpoint::Shared> shared) : shared_(std::move(shared)) {}
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;
    // A reader waits on its connection for at most its deadline; closing it
    // ends the wait at once.
    ~Readers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Only closed here: the reader's own read_one() then gives the slot back. Work that no
            // reader has taken yet has nobody else to do so, so the next loop does both.
            for (auto& reading : reading_)
                if (reading) transport::close(*reading);
            for (auto& work : work_) {
                transport::close(work.connection);
                give_back(*shared_);
            }
            work_.clear();
        }
        wake_.notify_all();
        // Joined with the mutex free, since each reader must lock it again after its read before
        // it can see stopping_.
        for (auto& thread : threads_) thread.join();
    }

    // Hands the connection to a reader; the system error when none could be started for it.
    std::optional<std::system_error> read(const transport::Connection& connection,
                                          std::chrono::steady_clock::time_point arrived) {
        std::lock_guard lock(mutex_);
        work_.push_back(Work{connection, arrived});
        // Idle readers are set against all untaken work, not just this piece: with one reader idle
        // and one connection already queued for it, this one makes 2 > 1 and starts another
        // thread. Once 16 run, the work waits for the next one free.
        if (work_.size() > waiting_ && threads_.size() < kInProgressLimit) {
            try {
                reading_.emplace_back();
                const std::size_t index = reading_.size() - 1;
                // The new thread blocks on the mutex until this call returns, and then finds the
                // work already queued.
                threads_.emplace_back([this, index] { run(index); });
            } catch (const std::system_error& error) {
                // The slot in reading_ is added before its thread, so a failed start leaves one
                // too many; taking it off keeps the indexes of both lists matched.
                if (threads_.size() < reading_.size()) reading_.pop_back();
                // Still this call's own entry, as the mutex has been held since it was added. The
                // caller keeps the connection and must close it.
                work_.pop_back();
                return error;
            }
        }
        wake_.notify_one();
        return std::nullopt;
    }

private:
    struct Work {
        transport::Connection connection;
        std::chrono::steady_clock::time_point arrived;
    };

    void run(std::size_t index) {
        pthread_setname_np(pthread_self(), "game-request");
        std::unique_lock lock(mutex_);
        for (;;) {
            ++waiting_;
            // The condition is tested before sleeping, so work queued while every reader was busy
            // is found without a notify.
            wake_.wait(lock, [&] { return stopping_ || !work_.empty(); });
            --waiting_;
            if (stopping_) return;
            Work work = std::move(work_.front());
            work_.pop_front();
            // Set before the mutex is let go, so the destructor finds each connection either in
            // work_ or here and can close it.
            reading_[index] = work.connection;
            lock.unlock();
            read_one(*shared_, work.connection, work.arrived);
            lock.lock();
            reading_[index].reset();
        }
    }

    std::shared_ptr<endpoint::Shared> shared_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> work_;
    // Changed only under mutex_. A reader that was notified but has not woken yet still counts,
    // which is why read() compares this with the length of work_.
    std::size_t waiting_ = 0;
    bool stopping_ = false;
    // The connection each reader reads, by reader; a deque keeps them in place as readers are added.
    std::deque<std::optional<transport::Connection>> reading_;
    std::vector<std::thread> threads_;
};

bool is_operation_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

// For a shortage met at time t this gives 70 ms at t + 30 ms, and none from t + 100 ms on.
std::optional<std::chrono::nanoseconds> shortage_left(const endpoint::Shared& shared) {
    const Clock::time_point until{Clock::duration(shared.short_until.load())};
    const auto now = Clock::now();
    if (now >= until) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
}

// The result may point into the caller's path, so it must not outlive that text.
// "/v1/op/join_game?x=1" gives "join_game"; "/v1/op/" and "/v1/op/Join" both give "other".
std::string_view route_label(std::string_view path) {
    // Without a '?' find() returns npos, and substr() then keeps the whole path.
    path = path.substr(0, path.find('?'));
    if (path == "/v1/status") return "status";
    if (path == "/v1/events") return "events";
    if (path == "/v1/contract") return "contract";
    if (path == "/v1/bootstrap") return "bootstrap";
    constexpr std::string_view kOp = "/v1/op/";
    if (path.starts_with(kOp)) {
        const std::string_view name = path.substr(kOp.size());
        if (!name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), is_operation_char)) return name;
    }
    return "other";
}

void accept_loop(std::filesystem::path path, std::shared_ptr<endpoint::Shared> shared) {
    // Optional so that the readers can be ended at a chosen point below, before the hand-over is
    // closed.
    std::optional<Readers> readers(std::in_place, shared);
    std::vector<endpoint::Arriving> pending;
    std::vector<pollfd> watched;
    // Passes a connection on to a reader. When none could be started, the connection is closed and
    // its slot given back here, so the caller drops its entry either way.
    const auto to_reader = [&](const endpoint::Arriving& waiting) {
        if (auto failed = readers->read(waiting.connection, waiting.arrived)) {
            give_back(*shared);
            transport::close(waiting.connection);
            diagnostics::warn(
                kTarget, "player_host_reader_failed",
                {diagnostics::field("error_class",
                                    platform::kind_name(platform::kind_of_errno(failed->code().value())))});
        }
    };
    while (!shared->stop.load()) {
        // While accepting waits out a shortage, the socket is let be.
        const auto short_left = shortage_left(*shared);
        // During a shortage a made-up WouldBlock stands in for the accept, which leads to the wait
        // below without touching the socket.
        auto accepted = short_left ? platform::IoResult<transport::Connection>(
                                         std::unexpected(platform::IoError::from_kind(platform::ErrorKind::WouldBlock)))
                                   : accept_owned_child(shared->listener.get(), shared->child, &shared->sessions);
        if (!accepted) {
            const auto kind = accepted.error().kind();
            // Only this one connection was refused; the next may be good, so accepting goes on at
            // once.
            if (kind == platform::ErrorKind::PermissionDenied) continue;
            if (kind != platform::ErrorKind::WouldBlock && waits_out(*shared, accepted.error())) continue;
            if (kind == platform::ErrorKind::WouldBlock) {
                // Only a WouldBlock from the socket itself shows that accepting works again, not
                // the made-up one.
                if (!short_left) accepting_again(*shared);
                // Waits on the socket, the wake (the launch's hand-overs and
                // the stop) and the connections still looked at, so a
                // connection is taken as it comes: only a look has a time,
                // and a shortage, which waits on all but the socket.
                watched.assign({pollfd{short_left ? -1 : shared->accept_wait.get(), POLLIN, 0},
                                pollfd{shared->accept_wake.handle(), POLLIN, 0}});
                // None means no time limit: without a shortage or a pending connection, ppoll
                // sleeps until something comes.
                std::optional<std::chrono::nanoseconds> wait = short_left;
                const auto now = std::chrono::steady_clock::now();
                for (const auto& waiting : pending) {
                    watched.push_back(pollfd{transport::poll_handle(waiting.connection), POLLIN, 0});
                    // Held at zero or above, because ppoll rejects a negative time. A connection
                    // looked at for 1.5 ms has 0.5 ms left, and the shortest time left sets the
                    // wait.
                    const auto left =
                        std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(waiting.arrived + kLookFor - now),
                                 std::chrono::nanoseconds(0));
                    wait = wait ? std::min(*wait, left) : left;
                }
                // A timespec needs its nanoseconds below one second, so the wait is split: 100 ms
                // becomes 0 s and 100,000,000 ns.
                const auto seconds =
                    wait ? std::chrono::duration_cast<std::chrono::seconds>(*wait) : std::chrono::seconds(0);
                const timespec timeout{static_cast<time_t>(seconds.count()),
                                       wait ? static_cast<long>((*wait - seconds).count()) : 0};
                ::ppoll(watched.data(), watched.size(), wait ? &timeout : nullptr, nullptr);
                const auto later = std::chrono::steady_clock::now();
                // Walks backwards, so an erase moves only entries already dealt with and
                // pending[i] still matches watched[i + 2]; the first two places are the socket and
                // the wake.
                for (std::size_t i = pending.size(); i-- > 0;) {
                    // Any event counts, a hang-up or an error too, so a connection the game has
                    // closed is not left in the list.
                    const bool came = watched[i + 2].revents != 0;
                    if (!came && later - pending[i].arrived < kLookFor) continue;
                    auto request = came ? shared->host->read_arrived_request(pending[i].connection, pending[i].arrived)
                                        : std::nullopt;
                    if (request) {
                        queue(*shared, std::move(pending[i].connection), std::move(*request));
                    } else {
                        // A request that came only in part goes to a reader at once: its unread
                        // bytes would make every further ppoll return immediately.
                        to_reader(pending[i]);
                    }
                    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                }
                if (watched[1].revents != 0) {
                    // Drained before the list is taken: a hand-over that rings after this leaves
                    // the wake set, at worst for one empty round, while draining afterwards could
                    // lose it.
                    shared->accept_wake.drain();
                    std::lock_guard lock(shared->mutex);
                    // Added only after the walk above, since these connections have no place in
                    // watched yet.
                    for (auto& handed : shared->handed) pending.push_back(std::move(handed));
                    shared->handed.clear();
                }
                continue;
            }
            accept_failed(*shared, accepted.error());
            break;
        }
        accepting_again(*shared);
        // Both the 2 ms look and the reader's deadline count from this moment, so time spent in
        // pending is not granted twice.
        const auto arrived = std::chrono::steady_clock::now();
        // A connection over the limit has already been answered and closed by admit().
        if (!admit(*shared, *accepted)) continue;
        // A request that came whole with its connection is queued at once;
        // one still coming is looked at again as its bytes come, for a
        // moment, and then read by a reader, bounded by its deadline.
        if (auto request = shared->host->read_arrived_request(*accepted, arrived)) {
            queue(*shared, std::move(*accepted), std::move(*request));
            continue;
        }
        pending.push_back(endpoint::Arriving{std::move(*accepted), arrived});
    }
    for (const auto& waiting : pending) {
        transport::close(waiting.connection);
        give_back(*shared);
    }
    // Closes what the readers still read and joins them; they may call queue() until then, so this
    // must come before sender_gone is set.
    readers.reset();
    ::unlink(path.c_str());
    std::vector<endpoint::Arriving> handed;
    {
        std::lock_guard lock(shared->mutex);
        // Set under the same lock that empties the list: a hand-over either got in before and is
        // closed below, or sees the flag and closes its connection itself.
        shared->sender_gone = true;
        handed.swap(shared->handed);
        shared->wake_launch();
    }
    for (const auto& waiting : handed) {
        transport::close(waiting.connection);
        give_back(*shared);
    }
}

// Tries the socket once on the launch's thread. A connection returned as still arriving keeps its
// slot, so the launch must go on to arrived_for_launch() or hand_to_accept() with it.
Taken take_for_launch(endpoint::Shared& shared) {
    auto accepted = accept_owned_child(shared.listener.get(), shared.child, &shared.sessions);
    if (!accepted) {
        const auto kind = accepted.error().kind();
        if (kind == platform::ErrorKind::PermissionDenied || kind == platform::ErrorKind::WouldBlock) return {};
        if (waits_out(shared, accepted.error())) return {};
        accept_failed(shared, accepted.error());
        // The accept thread has not met this failure itself, so it is told to stop.
        shared.stop_accepting();
        return {};
    }
    accepting_again(shared);
    endpoint::Arriving arriving{std::move(*accepted), std::chrono::steady_clock::now()};
    if (!admit(shared, arriving.connection)) return {};
    if (auto request = arrived_for_launch(shared, arriving)) return Taken{std::move(request), std::nullopt};
    return Taken{std::nullopt, std::move(arriving)};
}

std::optional<QueuedRequest> arrived_for_launch(endpoint::Shared& shared, const endpoint::Arriving& arriving) {
    auto request = shared.host->read_arrived_request(arriving.connection, arriving.arrived);
    if (!request) return std::nullopt;
    // The request goes straight to the launch without passing the queue, so its slot is free from
    // here on.
    give_back(shared);
    // Read before the next line moves the request away.
    const std::uint64_t received = request->bytes_read;
    // The time given is the connection's arrival, where queue() gives the moment of queuing.
    return QueuedRequest{arriving.connection, std::move(*request), arriving.arrived, received};
}

void hand_to_accept(endpoint::Shared& shared, endpoint::Arriving arriving) {
    {
        std::lock_guard lock(shared.mutex);
        if (!shared.sender_gone) {
            shared.handed.push_back(std::move(arriving));
            // Rung while the lock is held, after the entry is in, so the accept thread finds the
            // connection when it wakes.
            shared.accept_wake.ring();
            return;
        }
    }
    transport::close(arriving.connection);
    give_back(shared);
}

}  // namespace vantor::game::listener
