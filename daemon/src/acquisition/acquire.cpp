#include "acquisition/acquire.h"

#include <boost/asio/post.hpp>

#include <chrono>
#include <mutex>
#include <variant>

#include "acquisition/contents.h"
#include "acquisition/speculation.h"
#include "download/ranged.h"
#include "download/stoppable.h"
#include "download/transfer.h"
#include "download/unpack/unpack_job.h"
#include "download/verify.h"
#include "library/library.h"
#include "library/operations.h"
#include "library/progress.h"
#include "runtime/blocking.h"

namespace vantor::library {

std::optional<SinglePart> single_file_part(const Installation& release) {
    if (const auto* download = std::get_if<Download>(&release.form))
        return SinglePart{download->sha256, download->size_bytes, archive_kind(download->file_name)};
    if (const auto* program = std::get_if<ProgramRelease>(&release.form))
        return SinglePart{program->client_sha256, program->client_size, ArchiveKind::zip};
    return std::nullopt;
}

std::tuple<bool, UpdateTrigger> mark_complete(Record& record, RunTime& run, const Installation& release) {
    const bool changed = record.installed && *record.installed != release;
    const UpdateTrigger trigger = run.trigger.value_or(UpdateTrigger::manual);
    run.trigger.reset();
    record.status = Status::complete;
    record.repair = false;
    record.installed = release;
    if (record.available == release) record.available.reset();
    if (changed) record.program.reset();
    record.legacy = false;
    run.received = release.download_bytes();
    run.bytes_per_second = 0;
    return {changed, trigger};
}

void push_update_record(std::vector<UpdateRecord>& history, UpdateRecord entry, std::int64_t now_ms) {
    history.insert(history.begin(), std::move(entry));
    prune_update_history(history, now_ms);
}

boost::asio::awaitable<std::optional<Problem>> finish_acquisition(std::shared_ptr<Library> library, std::string key,
                                                                  Session task, const runtime::Watch<bool>& stop,
                                                                  Installation release) {
    // Nothing runs between this check and the locked work below: the run
    // time has one thread and the work does not wait.
    const auto& sessions = library->sessions();
    if (!sessions) co_return Problem::sign_in_required;
    if (const bool current = co_await sessions->still_current(task); !current) co_return Problem::sign_in_required;
    if (stop.current()) co_return Problem::cancelled;
    co_return library->with_state([&](LibraryState& state) -> std::optional<Problem> {
        auto found = state.journal.records.find(key);
        if (found == state.journal.records.end()) return Problem::cancelled;
        Record& record = found->second;
        RunTime& run = state.run[key];
        const Record kept_record = record;
        const RunTime kept_run = run;
        const auto kept_updates = state.journal.updates;
        const auto [changed, trigger] = mark_complete(record, run, release);
        if (changed && !record.private_release_id) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            push_update_record(state.journal.updates,
                               UpdateRecord{record.game_id, record.title, record.artwork, now, trigger, run.received},
                               now);
        }
        if (auto problem = library->save_journal(state)) {
            record = kept_record;
            run = kept_run;
            state.journal.updates = kept_updates;
            return problem;
        }
        library->note_change(state);
        return std::nullopt;
    });
}

}  // namespace vantor::library

namespace vantor::acquisition {

namespace {

using library::Problem;

void reset_rate(library::ProgressTarget& progress) {
    std::lock_guard lock(progress.lock);
    progress.phase = library::ProgressTarget::Phase::none;
    progress.rate = 0;
}

// The receipt becomes the offered release and the record downloads; the
// in-memory change stays when the save fails.
std::optional<Problem> record_receipt(library::Library& library, const std::string& key,
                                      const library::Installation& release) {
    return library.with_state([&](library::LibraryState& state) -> std::optional<Problem> {
        auto found = state.journal.records.find(key);
        if (found == state.journal.records.end()) return Problem::cancelled;
        found->second.receipt = release;
        found->second.status = library::Status::downloading;
        if (auto problem = library.save_journal(state)) return problem;
        library.note_change(state);
        return std::nullopt;
    });
}

// The ordinary unpack of the verified archive: one job on the blocking
// pool; a job that fails in itself leaves storage_unavailable.
boost::asio::awaitable<std::optional<Problem>> unpack_verified(const library::GameContents& contents,
                                                               const std::string& hex, library::ArchiveKind kind,
                                                               std::filesystem::path archive,
                                                               const runtime::Watch<bool>& stop) {
    auto unpack = [archive, kind, folder = contents.path,
                   hex](const download::StopFlag& flag) -> std::optional<Problem> {
        try {
            return unpack::unpack_into_place(archive, kind, folder, hex, flag);
        } catch (...) {
            return Problem::storage_unavailable;
        }
    };
    co_return co_await download::run_stoppable(stop, std::move(unpack));
}

// The archive fetched, checked and unpacked into H.game; the unpack runs
// while the archive downloads where it can, and stands only when the
// verified archive proves it right.
boost::asio::awaitable<std::optional<Problem>> fetch_and_unpack(
    const std::shared_ptr<library::Library>& library, const std::string& key, const runtime::Watch<bool>& stop,
    const library::GameContents& contents, const library::Installation& release, bool force,
    library::ProgressTarget& progress, const library::SinglePart& part, const library::Delivery& delivery,
    SpeculativeUnpack* speculation) {
    if (speculation) progress.extent = speculation->extent();
    auto path = co_await download::ranged_download(part.hex, "download", part.size, contents, delivery, stop, progress);
    progress.extent.reset();
    if (speculation) speculation->download_ended(path.has_value());
    if (!path) co_return path.error();
    const std::uint64_t unpacked = speculation ? speculation->bytes_written() : 0;
    if (auto problem = library::check_space(contents, release, force, unpacked)) co_return problem;
    library::mark_verifying(*library, key);
    // The download hands back a file whose length and digest it has just
    // checked (as written, or read whole when it was already there): a
    // second read of the whole archive would prove nothing more.
    bool proven = false;
    if (speculation) proven = co_await speculation->proven(*path);
    if (proven) co_return co_await speculation->commit(stop);
    co_return co_await unpack_verified(contents, part.hex, *part.kind, *path, stop);
}

boost::asio::awaitable<std::optional<Problem>> acquire_single(
    const library::Offer& offer, const std::shared_ptr<library::Library>& library, const std::string& key,
    const library::Session& task, const runtime::Watch<bool>& stop, const library::GameContents& contents,
    const library::Installation& release, bool force, library::ProgressTarget& progress) {
    auto part = library::single_file_part(release);
    if (!part || !part->kind) co_return Problem::invalid_release;
    if (force || !has_downloaded_build(contents, release)) {
        const auto& delivery = std::holds_alternative<library::Offered>(offer)
                                   ? std::get<library::Offered>(offer).delivery
                                   : std::get<library::OfferedProgram>(offer).artifact_delivery;
        auto speculation = co_await SpeculativeUnpack::start(contents, part->hex, part->size, *part->kind, stop);
        auto problem = co_await fetch_and_unpack(library, key, stop, contents, release, force, progress, *part,
                                                 delivery, speculation.get());
        // Whatever became of it, no folder of the speculation stays.
        if (speculation) co_await speculation->discard();
        if (problem) co_return problem;
    }
    library::publish_progress(progress, progress.total.load());
    // The archive goes before the end is recorded: the unpacked folder alone
    // completes a later attempt, and nothing waits between the publication
    // of "complete" and the task leaving the tasks map, so a "play" sent the
    // moment the game shows complete finds the game free.
    // Only its name goes on the way: freeing a large file's blocks and
    // pages takes a while, and happens when its descriptor closes on the
    // pool, after the end is recorded and waited for by nobody.
    auto remove = [contents, hex = part->hex] { return remove_download_file(contents, hex); };
    platform::UniqueFd removed;
    try {
        removed = co_await runtime::run_blocking(std::move(remove));
    } catch (const std::exception&) {
    }
    auto finished = co_await library::finish_acquisition(library, key, task, stop, release);
    if (removed)
        boost::asio::post(runtime::blocking_pool(),
                          [fd = std::make_shared<platform::UniqueFd>(std::move(removed))] { fd->reset(); });
    co_return finished;
}

boost::asio::awaitable<std::optional<Problem>> acquire_receipt(
    const library::Acquired& offer, const std::shared_ptr<library::Library>& library, const std::string& key,
    const library::Session& task, const runtime::Watch<bool>& stop, const library::GameContents& contents,
    const library::Record& record, const library::Installation& release, library::ProgressTarget& progress) {
    if (record.legacy) {
        auto legacy = library::open_content_dir(library->default_root(), contents.volumes);
        if (!legacy) co_return legacy.error();
        // A named job: g++ 12 destroys a temporary argument of a coroutine twice.
        auto transfer = [contents, legacy = *legacy, release](const download::StopFlag& flag) {
            return download::transfer_release_here(contents, legacy, release, flag);
        };
        auto moved = co_await download::run_stoppable(stop, std::move(transfer));
        if (moved) co_return moved;
    }
    const auto& products = offer.receipt.runtime.template_.products;
    if (products.empty()) co_return Problem::invalid_release;
    const library::Product& product = products.front();
    auto archive_hex = download::record_digest(product.archive_sha256);
    if (!archive_hex) co_return Problem::invalid_release;
    auto archive = co_await download::ranged_download(std::string(*archive_hex), "archive", product.archive_size_bytes,
                                                      contents, offer.runtime_delivery, stop, progress);
    if (!archive) co_return archive.error();
    reset_rate(progress);
    progress.offset = product.archive_size_bytes;
    auto pack = co_await download::ranged_download(offer.receipt.client_sha256, "pck", offer.receipt.client_size,
                                                   contents, offer.artifact_delivery, stop, progress);
    if (!pack) co_return pack.error();
    library::mark_verifying(*library, key);
    auto program =
        co_await download::prepare_runtime_executable(*archive, contents, product, offer.receipt.client_sha256, stop);
    if (!program) co_return program.error();
    co_return co_await library::finish_acquisition(library, key, task, stop, release);
}

}  // namespace

boost::asio::awaitable<std::optional<Problem>> acquire_download(
    library::Offer offer, std::shared_ptr<library::Library> library, std::string key, library::Session task,
    const runtime::Watch<bool>& stop, library::GameContents contents, library::Record record, bool force) {
    const auto release = library::installation_of(offer);
    if (auto problem = library::check_space(contents, release, force)) co_return problem;
    if (auto problem = record_receipt(*library, key, release)) co_return problem;
    library::ProgressTarget progress(library, key);
    progress.total = release.download_bytes();
    if (const auto* acquired = std::get_if<library::Acquired>(&offer))
        co_return co_await acquire_receipt(*acquired, library, key, task, stop, contents, record, release, progress);
    co_return co_await acquire_single(offer, library, key, task, stop, contents, release, force, progress);
}

}  // namespace vantor::acquisition
