/*
 * Unpacks an archive on a blocking-pool thread while its download is still writing it, and keeps
 * the result apart until it is proven. start() spawns run(), which hands follow() to the pool;
 * follow() reads through the WrittenExtent that the download reports to, and its result lands in
 * Shared. Shared is owned jointly by the SpeculativeUnpack, the coroutine and the job, so it
 * outlives whichever goes first. The caller reports the end with download_ended(), then awaits
 * proven() and, if that is true, commit(); discard() is the other way out.
 */
#include "acquisition/speculation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>

#include "download/gate_waits.h"
#include "download/stoppable.h"
#include "download/unpack/copy.h"
#include "download/unpack/stream_zip.h"
#include "download/unpack/tar_unpack.h"
#include "download/written_extent.h"
#include "runtime/blocking.h"
#include "runtime/either.h"
#include "runtime/watch.h"

namespace vantor::acquisition {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using library::Problem;

namespace {

// Jobs holding a place: taken in start(), given back by the pool job itself when follow() returns,
// so a place stays taken while its thread is busy even if the SpeculativeUnpack is gone.
std::atomic<int> running{0};
std::atomic<int> at_once{2};

struct Unpacked {
    unpack::UnpackDir dir;
    unpack::StreamedZip zip;  // ZIP: what its central directory must list
    download::FileDigest digest;
};

}  // namespace

// The pool thread and the run time's thread both use this. written is atomic because the job adds
// to it while bytes_written() reads it; unpacked is a plain pointer because the job returns its
// result and run() stores it.
struct SpeculativeUnpack::Shared {
    fs::path folder;
    std::string hex;
    std::uint64_t size = 0;
    library::ArchiveKind kind = library::ArchiveKind::zip;
    std::shared_ptr<download::WrittenExtent> extent = std::make_shared<download::WrittenExtent>();
    std::shared_ptr<download::StopFlag> flag;
    std::atomic<std::uint64_t> written{0};
    // Set on the run time's thread when the job has ended.
    std::unique_ptr<Unpacked> unpacked;
    runtime::Watch<bool> done{false};
};

namespace {

// The blocking job: the archive unpacked as it comes, then read to its end
// for the digest of everything it held. None when the speculation gave up;
// its folder is then already gone.
std::unique_ptr<Unpacked> follow(const std::shared_ptr<SpeculativeUnpack::Shared>& shared,
                                 const download::StopFlag& flag) {
    auto dir = unpack::create_unpack_dir(shared->folder, shared->hex);
    if (!dir) return nullptr;
    unpack::GrowingFileSource source(shared->extent, flag);
    // Starts out holding an empty StreamedZip, not an error. A tar.gz that unpacks well leaves it
    // so, and proven() does not look at it for that kind.
    std::expected<unpack::StreamedZip, Problem> streamed;
    if (shared->kind == library::ArchiveKind::zip) {
        unpack::TreeWriter writer(dir->fd(), [&flag] { return flag.load(); });
        const std::function<void(std::uint64_t)> count = [&shared](std::uint64_t n) { shared->written += n; };
        streamed = unpack::stream_zip(source, writer, count);
    } else {
        // A tar.gz streams as it is: the writer's count is taken each time
        // it looks at the stop, before every entry and block.
        const unpack::TreeWriter* counted = nullptr;
        // The callback needs the writer and the writer's constructor needs the callback, so
        // counted is null until the writer exists. Here written is overwritten with a running
        // total, whereas the ZIP branch adds increments.
        unpack::TreeWriter writer(dir->fd(), [&flag, &counted, &shared] {
            if (counted) shared->written = counted->bytes();
            return flag.load();
        });
        counted = &writer;
        if (auto r = unpack::unpack_tar_gz(source, writer); !r) streamed = std::unexpected(r.error());
    }
    if (!streamed) return nullptr;
    auto digest = source.finish();
    if (!digest) return nullptr;
    return std::make_unique<Unpacked>(Unpacked{std::move(*dir), std::move(*streamed), std::move(*digest)});
}

asio::awaitable<void> run(std::shared_ptr<SpeculativeUnpack::Shared> shared, runtime::Watch<bool>::Receiver stop) {
    // The job holds its own reference to Shared, since destroying the SpeculativeUnpack does not
    // end it.
    auto job = [shared]() {
        auto unpacked = follow(shared, *shared->flag);
        --running;
        return unpacked;
    };
    auto done = co_await runtime::either(runtime::run_blocking(std::move(job)),
                                         download::follow_stop(std::move(stop), shared->flag));
    // Index 0 means the job came first and has a result, which may still be null. It is stored
    // before done is published, so whoever wakes on done finds unpacked settled.
    if (done.index() == 0) shared->unpacked = std::get<0>(std::move(done));
    shared->done.publish(true);
}

asio::awaitable<void> ended(const SpeculativeUnpack::Shared& shared) {
    // done is published once, so a caller arriving after that would have no further change to wait
    // for; the current value is looked at first.
    if (!shared.done.current()) co_await download::wait_for_change(shared.done);
}

// Drops the folder on the pool: removing a tree is file work.
asio::awaitable<void> drop(std::unique_ptr<Unpacked> unpacked) {
    if (!unpacked) co_return;
    // A lambda holding a unique_ptr could not be copied; the shared_ptr makes it copyable. The
    // reset inside the body is what puts the removal on the pool thread.
    auto work = [unpacked = std::shared_ptr<Unpacked>(std::move(unpacked))]() mutable { unpacked.reset(); };
    co_await runtime::run_blocking(std::move(work));
}

}  // namespace

asio::awaitable<std::unique_ptr<SpeculativeUnpack>> SpeculativeUnpack::start(const library::GameContents& contents,
                                                                             std::string hex, std::uint64_t size,
                                                                             library::ArchiveKind kind,
                                                                             const runtime::Watch<bool>& stop) {
    // Counts first and compares after, so two starts at once cannot both take the last place. With
    // a limit of 2, a third start sees 3 and takes its count back; with 0, the first sees 1 and is
    // refused.
    if (++running > at_once.load()) {
        --running;
        co_return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    shared->folder = contents.path;
    shared->hex = std::move(hex);
    shared->size = size;
    shared->kind = kind;
    // Seeded with the current value, so a stop raised before this call is seen by the job from its
    // first look.
    shared->flag = std::make_shared<download::StopFlag>(stop.current());
    asio::co_spawn(co_await asio::this_coro::executor, run(shared, stop.subscribe()), asio::detached);
    co_return std::make_unique<SpeculativeUnpack>(std::move(shared));
}

void set_speculations_at_once(int count) { at_once = count; }

SpeculativeUnpack::SpeculativeUnpack(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

SpeculativeUnpack::~SpeculativeUnpack() {
    // Whatever way the acquisition left, the job must not wait on.
    shared_->extent->ended(false);
}

std::shared_ptr<download::WrittenExtent> SpeculativeUnpack::extent() const { return shared_->extent; }

void SpeculativeUnpack::download_ended(bool complete) { shared_->extent->ended(complete); }

std::uint64_t SpeculativeUnpack::bytes_written() const { return shared_->written.load(); }

asio::awaitable<bool> SpeculativeUnpack::proven(fs::path archive) {
    co_await ended(*shared_);
    // Null when the job gave up or was stopped. The result is moved out for the check and put back
    // only if it stands, so after false commit() finds nothing to install.
    if (!shared_->unpacked) co_return false;
    auto unpacked = std::shared_ptr<Unpacked>(std::move(shared_->unpacked));
    auto work = [shared = shared_, unpacked, archive]() mutable -> std::shared_ptr<Unpacked> {
        // The folder is dropped here, on the pool, unless it stands.
        auto taken = std::move(unpacked);
        if (taken->digest.hex != shared->hex || taken->digest.bytes != shared->size) return nullptr;
        // The size and the central directory are read through this one descriptor, so both checks
        // concern the same file even if the path changes meanwhile. O_NOFOLLOW refuses a symbolic
        // link as the last part of the path.
        platform::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != shared->size)
            return nullptr;
        if (shared->kind != library::ArchiveKind::zip) return taken;  // the digest is the whole proof
        unpack::FileRandomAccess file(fd.get(), shared->size);
        if (!unpack::zip_agrees(file, taken->zip)) return nullptr;
        return taken;
    };
    std::shared_ptr<Unpacked> standing;
    try {
        // An exception from the pool leaves standing null and counts as not proven, so the caller
        // falls back to the ordinary unpack.
        standing = co_await runtime::run_blocking(std::move(work));
    } catch (const std::exception&) {
    }
    if (!standing) co_return false;
    // Sole owner again: the job has let go of its copy.
    shared_->unpacked = std::make_unique<Unpacked>(std::move(*standing));
    co_return true;
}

asio::awaitable<std::optional<Problem>> SpeculativeUnpack::commit(const runtime::Watch<bool>& stop) {
    // Reached when proven() did not return true, or when an earlier commit() already took the
    // result.
    if (!shared_->unpacked) co_return Problem::storage_unavailable;
    auto unpacked = std::shared_ptr<Unpacked>(std::move(shared_->unpacked));
    auto work = [shared = shared_, unpacked](const download::StopFlag& flag) mutable -> std::optional<Problem> {
        auto taken = std::move(unpacked);
        // Looked at before the folder is moved into place, so a stop raised by then leaves no
        // "<hex>.game" from here.
        if (flag.load()) return Problem::cancelled;
        const fs::path installed = shared->folder / (shared->hex + ".game");
        return unpack::commit_unpacked_dir(shared->folder, shared->hex, std::move(taken->dir), installed);
    };
    // Stands if the job throws; an empty optional, meaning success, comes only from
    // commit_unpacked_dir itself.
    std::optional<Problem> committed = Problem::storage_unavailable;
    try {
        committed = co_await download::run_stoppable(stop, std::move(work));
    } catch (const std::exception&) {
    }
    co_return committed;
}

asio::awaitable<void> SpeculativeUnpack::discard() {
    // Waits for the job but does not end the extent, so call download_ended() or raise the stop
    // first, or this can last as long as the download.
    co_await ended(*shared_);
    co_await drop(std::move(shared_->unpacked));
}

}  // namespace vantor::acquisition
