#include "download/ranged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <variant>

#include "acquisition/contents.h"
#include "download/gate_waits.h"
#include "download/hash.h"
#include "download/stoppable.h"
#include "download/verify.h"
#include "download/written_extent.h"
#include "http/http_client.h"
#include "json/date_time.h"
#include "library/download_gate.h"
#include "library/progress.h"
#include "runtime/either.h"
#include "runtime/watch.h"
#include "text/url.h"

namespace vantor::download {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

constexpr std::uint64_t kWritebackStep = 8 << 20;

// Lambdas handed to co_await expressions are named first: g++ 12 destroys
// a lambda temporary of a co_await expression twice.

// The partial file while a call owns it: its descriptor, the digest of
// what it holds and its length. Shared with the blocking jobs.
struct Partial {
    platform::UniqueFd fd;
    Sha256 sha;
    std::uint64_t received = 0;
    // Where the writeback already asked for ends.
    std::uint64_t flushed = 0;
    // Told of every piece written, when an unpack follows the file.
    std::shared_ptr<WrittenExtent> extent;
};
using PartialResult = std::expected<std::shared_ptr<Partial>, Problem>;

std::optional<std::string> checked_url(const std::string& text) {
    if (text.size() > kUrlLimit) return std::nullopt;
    auto url = text::parse_url(text);
    if (!url || url->scheme != "https" || !url->host || url->host->empty() || !url->username.empty() ||
        !url->password.empty() || url->fragment)
        return std::nullopt;
    return url->href();
}

json::DateTime utc_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return json::DateTime(seconds.count(), static_cast<std::uint32_t>(nanos.count()));
}

// Opened (created when missing, never truncated by the open), measured,
// emptied when longer than the file can be, and its content hashed so that
// the rest is hashed as it is written.
PartialResult open_partial(const fs::path& path, std::uint64_t size, const StopFlag& stop) {
    auto fd = open_regular(path, true);
    if (!fd) return std::unexpected(fd.error());
    auto partial = std::make_shared<Partial>();
    partial->fd = std::move(*fd);
    struct stat st {};
    if (::fstat(partial->fd.get(), &st) != 0) return std::unexpected(Problem::storage_unavailable);
    if (static_cast<std::uint64_t>(st.st_size) > size) {
        if (::ftruncate(partial->fd.get(), 0) != 0) return std::unexpected(Problem::storage_unavailable);
        return partial;
    }
    if (st.st_size == 0) return partial;
    // One read of what is already there, fed to the digest as it goes.
    Sha256 sha;
    std::vector<std::uint8_t> buffer(kPieceLimit);
    std::uint64_t count = 0;
    while (count < static_cast<std::uint64_t>(st.st_size)) {
        if (stop.load()) return std::unexpected(Problem::cancelled);
        auto want = std::min<std::uint64_t>(buffer.size(), static_cast<std::uint64_t>(st.st_size) - count);
        ssize_t n = ::pread(partial->fd.get(), buffer.data(), want, static_cast<off_t>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Problem::storage_unavailable);
        if (n == 0) break;
        sha.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
        count += static_cast<std::uint64_t>(n);
    }
    partial->sha = std::move(sha);
    partial->received = count;
    return partial;
}

// Writes the whole piece at the file's end and feeds it to the digest.
std::optional<Problem> write_piece(Partial& partial, std::uint64_t offset, std::span<const std::uint8_t> piece) {
    auto at = offset;
    for (auto rest = piece; !rest.empty();) {
        ssize_t n = ::pwrite(partial.fd.get(), rest.data(), rest.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return write_problem(errno);
        if (n == 0) return Problem::storage_unavailable;  // a write that takes nothing
        rest = rest.subspan(static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    partial.sha.update(piece);
    // Writeback starts every few MiB, so that the flush at the end finds
    // little left to write. A file unpacked as it arrives is never flushed:
    // it is removed once its tree is in place.
    if (!partial.extent && at - partial.flushed >= kWritebackStep) {
        ::sync_file_range(partial.fd.get(), static_cast<off_t>(partial.flushed),
                          static_cast<off_t>(at - partial.flushed), SYNC_FILE_RANGE_WRITE);
        partial.flushed = at;
    }
    if (partial.extent) partial.extent->advanced(at);
    return std::nullopt;
}

// Synced, measured against the digest, and removed when it falls short.
// One that an unpack follows is not synced: it goes as soon as the tree
// stands, and whoever finds it again (after a crash too) checks its digest
// before using it.
std::optional<Problem> finish_partial(Partial& partial, const fs::path& path, std::uint64_t size,
                                      const std::string& digest) {
    if (!partial.extent && ::fsync(partial.fd.get()) != 0) return write_problem(errno);
    struct stat st {};
    const bool measured = ::fstat(partial.fd.get(), &st) == 0;
    partial.fd.reset();
    if (!measured) return Problem::storage_unavailable;
    const bool good = partial.received == size && static_cast<std::uint64_t>(st.st_size) == size &&
                      partial.sha.finish_hex() == digest;
    if (good) return std::nullopt;
    if (::unlink(path.c_str()) != 0) return Problem::storage_unavailable;
    return Problem::integrity_failed;
}

// The read limit; a test build can shorten it, so that its tests of a
// stalled delivery need not wait half a minute per attempt.
std::chrono::nanoseconds read_limit() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (const char* text = std::getenv("VANTOR_TEST_READ_LIMIT_MS")) return std::chrono::milliseconds(std::atoi(text));
#endif
    return kReadLimit;
}

asio::awaitable<void> sleep_for(std::chrono::nanoseconds delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// The operation, or none when it took longer than the read limit.
template <typename T>
asio::awaitable<std::optional<T>> within_read_limit(asio::awaitable<T> operation, std::chrono::nanoseconds limit) {
    auto raced = co_await runtime::either(std::move(operation), sleep_for(limit));
    if (raced.index() == 1) co_return std::nullopt;
    co_return std::optional<T>(std::get<0>(std::move(raced)));
}

struct Cancelled {};
struct GateClosed {};
template <typename T>
using Selected = std::variant<Cancelled, GateClosed, T>;

// The operation raced against the stop signal and the gate; a stop that is
// up when any of them wakes wins.
template <typename T>
asio::awaitable<Selected<T>> select_cancel_or(const runtime::Watch<bool>& stop, const library::GameContents& store,
                                              asio::awaitable<T> operation) {
    if (stop.current()) co_return Cancelled{};
    if (store.gate) {
        auto raced = co_await runtime::either(wait_for_change(stop), wait_for_slot(store), std::move(operation));
        if (stop.current() || raced.index() == 0) co_return Cancelled{};
        if (raced.index() == 1) co_return GateClosed{};
        co_return Selected<T>(std::in_place_index<2>, std::get<2>(std::move(raced)));
    }
    auto raced = co_await runtime::either(wait_for_change(stop), std::move(operation));
    if (stop.current() || raced.index() == 0) co_return Cancelled{};
    co_return Selected<T>(std::in_place_index<2>, std::get<1>(std::move(raced)));
}

template <typename T>
std::optional<Problem> interrupted(const Selected<T>& selected) {
    if (std::holds_alternative<Cancelled>(selected)) return Problem::cancelled;
    if (std::holds_alternative<GateClosed>(selected)) return Problem::download_deferred;
    return std::nullopt;
}

std::optional<Problem> gate_check(const library::GameContents& store, const runtime::Watch<bool>& stop) {
    if (!store.gate) return std::nullopt;
    if (stop.current()) return Problem::cancelled;
    if (!store.gate->evaluate().open) return Problem::download_deferred;
    return std::nullopt;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

template <typename F>
asio::awaitable<std::invoke_result_t<F&>> on_pool(F work) {
    co_return co_await runtime::run_blocking(std::move(work));
}

// The file side of the body loop. Bytes are appended as they arrive; a
// piece is handed over once it has been paced, and what is handed over is
// written on the pool while the body goes on arriving, one write at a time
// and in order: at once when no write runs, else gathered (up to a batch)
// for the next one. So a slow body reaches the file piece by piece, and a
// daemon that dies keeps nearly all it had received, while a fast one is
// written in large batches. A failed write is answered to the next
// hand-over, or to `settle`.
class WriteBehind {
public:
    WriteBehind(std::shared_ptr<Partial> partial, std::uint64_t at) : partial_(std::move(partial)), at_(at) {
        batch_.reserve(kBatchSize + kPieceLimit);
    }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    void append(std::span<const std::uint8_t> bytes) { batch_.insert(batch_.end(), bytes.begin(), bytes.end()); }
    // Appended but not yet handed over: the piece being gathered.
    std::size_t gathered() const { return batch_.size() - handed_; }

    asio::awaitable<std::optional<Problem>> hand_over() {
        handed_ = batch_.size();
        if (in_flight_ && !in_flight_->done.current() && handed_ < kBatchSize) co_return failed_;
        if (auto problem = co_await written()) co_return problem;
        co_await launch();
        co_return std::nullopt;
    }

    // Everything handed over is in the file, or the first failure.
    asio::awaitable<std::optional<Problem>> settle() {
        if (auto problem = co_await written()) co_return problem;
        if (handed_ == 0) co_return std::nullopt;
        co_await launch();
        co_return co_await written();
    }

private:
    static constexpr std::size_t kBatchSize = std::size_t{1} << 20;

    struct InFlight {
        runtime::Watch<bool> done{false};
        std::optional<Problem> problem;
    };

    // The handed-over bytes go to the pool; what is still gathered moves
    // to the spare buffer, which becomes the batch.
    asio::awaitable<void> launch() {
        spare_.assign(batch_.begin() + static_cast<std::ptrdiff_t>(handed_), batch_.end());
        batch_.resize(handed_);
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(batch_));
        batch_ = std::move(spare_);
        batch_.reserve(kBatchSize + kPieceLimit);
        handed_ = 0;
        const std::uint64_t at = at_;
        at_ += bytes->size();
        auto flight = std::make_shared<InFlight>();
        in_flight_ = flight;
        in_flight_bytes_ = bytes;
        auto job = [partial = partial_, bytes, at] { return write_piece(*partial, at, *bytes); };
        auto run = [flight, job = std::move(job)]() mutable -> asio::awaitable<void> {
            try {
                flight->problem = co_await runtime::run_blocking(std::move(job));
            } catch (const std::exception&) {
                flight->problem = Problem::storage_unavailable;
            }
            flight->done.publish(true);
        };
        asio::co_spawn(co_await asio::this_coro::executor, std::move(run), asio::detached);
    }

    // Waits for the batch on the pool, if there is one; its buffer is kept
    // for the next launch.
    asio::awaitable<std::optional<Problem>> written() {
        if (!in_flight_) co_return failed_;
        // Kept until it is done: a wait cut short is taken up by `settle`.
        if (!in_flight_->done.current()) co_await wait_for_change(in_flight_->done);
        auto flight = std::move(in_flight_);
        if (flight->problem && !failed_) failed_ = flight->problem;
        spare_ = std::move(*in_flight_bytes_);
        in_flight_bytes_.reset();
        co_return failed_;
    }

    std::shared_ptr<Partial> partial_;
    std::uint64_t at_;  // where the next launched batch goes
    std::vector<std::uint8_t> batch_;
    std::size_t handed_ = 0;  // the front of the batch that is handed over
    std::vector<std::uint8_t> spare_;
    std::shared_ptr<InFlight> in_flight_;
    std::shared_ptr<std::vector<std::uint8_t>> in_flight_bytes_;
    std::optional<Problem> failed_;
};

// The gathered piece handed over, after its paced wait.
asio::awaitable<std::optional<Problem>> hand_over_piece(WriteBehind& file, const library::GameContents& store,
                                                        const runtime::Watch<bool>& stop, PaceSchedule& schedule) {
    if (file.gathered() == 0) co_return std::nullopt;
    if (store.gate) {
        if (auto problem = co_await pace(file.gathered(), *store.gate, stop, &schedule)) co_return problem;
    }
    co_return co_await file.hand_over();
}

// When the body loop began waiting for more of the body, if it waits now:
// one watch per transfer times the read limit, not a timer per chunk.
struct Stall {
    std::optional<std::chrono::steady_clock::time_point> waiting_since;
};

// Completes once one wait for the body has lasted the read limit.
asio::awaitable<void> stall_watch(const Stall& stall) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(read_limit());
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (stall.waiting_since && now - *stall.waiting_since >= limit) co_return;
        timer.expires_at(stall.waiting_since ? *stall.waiting_since + limit : now + limit);
        boost::system::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
}

// The body loop: each chunk checked, gathered into pieces, paced and
// handed to the file; none at the body's end.
asio::awaitable<std::optional<Problem>> receive_body(http::Answer& answer, std::uint64_t size,
                                                     const library::GameContents& store,
                                                     const runtime::Watch<bool>& stop,
                                                     library::ProgressTarget& progress, Partial& partial,
                                                     WriteBehind& file, Stall& stall) {
    PaceSchedule schedule;
    using Next = std::expected<std::optional<std::span<const std::uint8_t>>, http::TransportError>;
    while (true) {
        if (stop.current()) co_return Problem::cancelled;
        Selected<Next> next = Cancelled{};
        if (answer.chunk_waiting()) {
            // Taken without waiting: the stop signal just read and the gate
            // asked after the last chunk need no race around it.
            auto ready = co_await answer.next_chunk();
            next.emplace<2>(std::move(ready));
        } else {
            // Nothing more has arrived: what is gathered goes to the file
            // now rather than when a whole piece is in, however long that
            // takes.
            if (auto problem = co_await hand_over_piece(file, store, stop, schedule)) co_return problem;
            stall.waiting_since = std::chrono::steady_clock::now();
            next = co_await select_cancel_or(stop, store, answer.next_chunk());
            stall.waiting_since.reset();
        }
        if (auto problem = interrupted(next)) co_return problem;
        auto& chunk = std::get<2>(next);
        if (!chunk) co_return Problem::delivery_unavailable;  // the body broke off
        if (!*chunk) co_return co_await hand_over_piece(file, store, stop, schedule);
        std::span<const std::uint8_t> bytes = **chunk;

        if (stop.current()) co_return Problem::cancelled;
        if (bytes.size() > size - partial.received) co_return Problem::integrity_failed;
        partial.received += bytes.size();
        // Chunks are gathered into whole pieces: one paced wait per 64 KiB,
        // whatever size the chunks have.
        while (!bytes.empty()) {
            auto take = bytes.first(std::min(bytes.size(), kPieceLimit - file.gathered()));
            file.append(take);
            bytes = bytes.subspan(take.size());
            if (file.gathered() < kPieceLimit) continue;
            if (auto problem = co_await hand_over_piece(file, store, stop, schedule)) co_return problem;
            // A large chunk is paced piece by piece: the player sees it go.
            library::publish_progress(progress, partial.received - bytes.size());
        }
        library::publish_progress(progress, partial.received);
        if (auto problem = gate_check(store, stop)) co_return problem;
    }
}

// Steps from the request to the end of the body; none when the body came
// whole (or as far as it went).
asio::awaitable<std::optional<Problem>> fetch(const std::string& url, std::uint64_t size,
                                              const library::GameContents& store, const runtime::Watch<bool>& stop,
                                              library::ProgressTarget& progress, std::shared_ptr<Partial> partial) {
    const bool ranged = partial->received > 0;
    http::RequestBuilder builder("GET", url);
    builder.header("Accept-Encoding", "identity");
    if (ranged) builder.header("Range", "bytes=" + std::to_string(partial->received) + "-");
    auto request = builder.build();
    if (!request) co_return Problem::invalid_release;
    if (!store.client) co_return Problem::delivery_unavailable;

    auto sending = within_read_limit(store.client->send(*request), std::chrono::seconds(10) + read_limit());
    auto sent = co_await select_cancel_or(stop, store, std::move(sending));
    if (auto problem = interrupted(sent)) co_return problem;
    auto& outcome = std::get<2>(sent);
    if (!outcome || !*outcome) co_return Problem::delivery_unavailable;
    http::Answer answer = std::move(**outcome);

    const auto status = answer.status();
    if (status == 200) {
        auto empty = [partial]() -> bool {
            // An empty file is left as it is: ext4 flushes a file truncated
            // to nothing whole when its last descriptor closes, which may be
            // on the run time's thread.
            struct stat st {};
            if (::fstat(partial->fd.get(), &st) != 0) return false;
            if (st.st_size != 0 && ::ftruncate(partial->fd.get(), 0) != 0) return false;
            // Whoever read the bytes that were there must start again.
            if (partial->extent && partial->received > 0) partial->extent->restarted();
            partial->sha = Sha256();
            partial->received = 0;
            partial->flushed = 0;
            return true;
        };
        auto emptied = co_await on_pool(std::move(empty));
        if (!emptied) co_return Problem::storage_unavailable;
    } else if (status == 206) {
        if (!ranged) co_return Problem::delivery_unavailable;
        const std::string wanted =
            "bytes " + std::to_string(partial->received) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
        auto range = http::first_header(answer.headers(), "content-range");
        if (!range || *range != wanted) co_return Problem::integrity_failed;
    } else {
        co_return Problem::delivery_unavailable;
    }
    if (http::first_header(answer.headers(), "content-encoding")) co_return Problem::integrity_failed;
    if (auto length = http::first_header(answer.headers(), "content-length")) {
        auto stated = decimal(*length);
        if (!stated || *stated != size - partial->received) co_return Problem::integrity_failed;
    }

    library::publish_progress(progress, partial->received);
    if (auto problem = gate_check(store, stop)) co_return problem;

    Stall stall;
    WriteBehind file(partial, partial->received);
    auto receiving = receive_body(answer, size, store, stop, progress, *partial, file, stall);
    auto received = co_await runtime::either(std::move(receiving), stall_watch(stall));
    // Whatever ended the body, no write of the file is left running.
    auto settled = co_await file.settle();
    if (received.index() == 1) co_return Problem::delivery_unavailable;  // no data for the read limit
    if (auto problem = std::get<0>(received)) co_return problem;
    co_return settled;
}

}  // namespace

asio::awaitable<std::expected<fs::path, Problem>> ranged_download(
    std::string digest, std::string kind, std::uint64_t size, const library::GameContents& store,
    library::Delivery delivery, const runtime::Watch<bool>& stop, library::ProgressTarget& progress) {
    if (!library::is_record_key(digest) || (kind != "download" && kind != "archive" && kind != "pck"))
        co_return std::unexpected(Problem::invalid_release);
    const fs::path final_path = acquisition::content_path(store, digest, kind);
    const fs::path partial_path = acquisition::content_path(store, digest, kind + ".part");

    auto present = co_await file_matches(true, size, final_path, digest, stop);
    if (!present) co_return std::unexpected(present.error());
    if (*present) {
        library::publish_progress(progress, size);
        co_return final_path;
    }

    auto url = checked_url(delivery.url);
    if (!url) co_return std::unexpected(Problem::invalid_release);
    if (store.gate) {
        if (auto open = poll_unless_cancelled(stop, *store.gate); !open) co_return std::unexpected(open.error());
    }
    if (!(utc_now() < delivery.expires_at)) co_return std::unexpected(Problem::delivery_unavailable);
    if (auto problem = check_cancelled(stop)) co_return std::unexpected(*problem);

    PartialResult opened = std::unexpected(Problem::storage_unavailable);
    try {
        auto open = [partial_path, size](const StopFlag& flag) { return open_partial(partial_path, size, flag); };
        opened = co_await run_stoppable(stop, std::move(open));
    } catch (const std::exception&) {
    }
    if (!opened) co_return std::unexpected(opened.error());
    std::shared_ptr<Partial> partial = std::move(*opened);
    if (progress.extent) {
        partial->extent = progress.extent;
        partial->extent->opened(platform::UniqueFd(::fcntl(partial->fd.get(), F_DUPFD_CLOEXEC, 0)), partial->received);
    }

    if (partial->received < size) {
        auto fetched = co_await fetch(*url, size, store, stop, progress, partial);
        if (fetched) co_return std::unexpected(*fetched);
    }

    auto finish = [partial, partial_path, size, digest] {
        return finish_partial(*partial, partial_path, size, digest);
    };
    auto finished = co_await on_pool(std::move(finish));
    if (finished) co_return std::unexpected(*finished);
    if (auto problem = check_cancelled(stop)) co_return std::unexpected(*problem);
    auto rename = [partial_path, final_path] { return ::rename(partial_path.c_str(), final_path.c_str()) == 0; };
    auto renamed = co_await on_pool(std::move(rename));
    if (!renamed) co_return std::unexpected(Problem::storage_unavailable);
    co_return final_path;
}

}  // namespace vantor::download
