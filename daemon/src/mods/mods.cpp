/*
 * Turns mod commands into background work, with one State behind the manager's mutex as the
 * meeting point. handle_mod_command checks the action against the current phase, starts a thread
 * and answers without waiting for it; worker_body joins the thread before it, runs the operation
 * and records a failure. The phase is also the gate, since a busy one refuses new actions until it
 * changes. stop_worker takes the worker out of the state, signals it and waits. A callback inside
 * with_state must not call snapshot, set_status or with_state on the same manager, because the
 * mutex is not recursive.
 */
#include "mods/mods.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "json/value.h"
#include "mods/files.h"
#include "runtime/blocking.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnexpected = "Quillrock setup stopped unexpectedly. Try again.";
constexpr std::string_view kCannotStart = "Could not start Quillrock setup. Try again.";
constexpr std::string_view kPrecondition = "Check the installation before continuing.";
// A build without a reviewed release has nothing a player could act on.
constexpr std::string_view kUnavailable = "Mods aren't available in this version of Vantor Games.";
constexpr std::string_view kDownloadOrigin = "https://downloads.vantor.games";

#if defined(VANTOR_PLATFORM_OVERRIDE)
std::optional<std::string> read_whole(const fs::path& path) {
    auto bytes = read_limited(path, 4'000'000);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Test builds on the stand-in: the release it made for this run, named in
// its endpoints file, downloaded from its origin.
struct StandInRelease {
    std::string origin;
    std::optional<Release> release;
};
// Null means that no usable endpoints file was named, and the built-in options stay. A result
// without a release means that the file was usable but its manifest could not be read, which the
// manager reports as a failure.
const StandInRelease* stand_in_release() {
    // The static is filled on the first call and kept for the life of the process, so managers can
    // hold a plain pointer to the release inside it. Later changes to the environment or the file
    // have no effect.
    static const std::optional<StandInRelease> found = []() -> std::optional<StandInRelease> {
        const char* endpoints = std::getenv("VANTOR_PLATFORM_ENDPOINTS");
        if (endpoints == nullptr || *endpoints == '\0') return std::nullopt;
        auto text = read_whole(endpoints);
        if (!text) return std::nullopt;
        auto value = json::parse_tree(*text);
        if (!value || value->kind() != json::Kind::object) return std::nullopt;
        const json::Value* manifest = value->find("mods_release");
        const json::Value* origin = value->find("api_origin");
        if (manifest == nullptr || origin == nullptr || manifest->kind() != json::Kind::string ||
            origin->kind() != json::Kind::string)
            return std::nullopt;
        StandInRelease out{origin->as_string(), std::nullopt};
        if (auto manifest_text = read_whole(manifest->as_string())) {
            if (auto read = read_release(*manifest_text)) out.release = std::move(*read);
        }
        return out;
    }();
    return found ? &*found : nullptr;
}
#endif

// The arguments are taken by value because the command that started the thread may return first.
// The shared pointer keeps the manager alive while the operation runs.
void worker_body(std::shared_ptr<Manager> manager, Action action, std::shared_ptr<std::thread> previous,
                 std::shared_ptr<const std::atomic<bool>> cancel) {
    // The previous operation releases the folder lock before this one takes it.
    if (previous->joinable()) previous->join();
    std::optional<std::string> failure;
    // An exception that left a thread's function would end the whole process, so it becomes a
    // failure message instead.
    try {
        failure = run_worker_operation(manager, action, std::move(cancel));
    } catch (...) {
        failure = std::string(kUnexpected);
    }
    // Without a message, the phase and text stay as the operation left them.
    if (failure) set_status(*manager, Phase::failed, std::move(*failure));
}

}  // namespace

// The starting phase depends on the release: present keeps the default, ready; unreadable gives
// failed; absent gives unavailable.
Manager::Manager(fs::path root, ManagerOptions options) : root_(std::move(root)), options_(std::move(options)) {
    state_.message = "Play checks your Quillrock setup.";
    if (options_.release != nullptr) {
        state_.version = options_.release->version;
    } else if (options_.release_unreadable) {
        state_.phase = Phase::failed;
        state_.message = std::string(kUnexpected);
    } else {
        // Nothing to install: no version, no sentence, every action refused.
        state_.phase = Phase::unavailable;
        state_.message.clear();
    }
}

// Destroying a joinable std::thread terminates the process. The last reference can be the worker's
// own, so this may run on that very thread, where a join could not succeed; detaching works in
// either case.
Manager::~Manager() {
    // Only reached once no worker holds the manager: a thread left here was
    // never joined by shutdown.
    if (state_.worker && state_.worker->thread.joinable()) state_.worker->thread.detach();
}

Snapshot Manager::snapshot() const {
    // The fields are copied under one lock, so phase, message and lists belong to the same moment.
    std::lock_guard lock(mutex_);
    return Snapshot{state_.phase, state_.version, state_.folder, state_.message, state_.missing, state_.removable};
}

bool is_busy(Phase phase) {
    switch (phase) {
    case Phase::checking:
    case Phase::downloading:
    case Phase::installing:
    case Phase::launching:
    case Phase::running:
    case Phase::removing: return true;
    // A phase added later counts as idle, and so lets new actions in, unless it is listed above.
    default: return false;
    }
}

std::shared_ptr<Manager> new_mods_manager(const fs::path& data_dir) {
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist yet, so a data folder still to
    // be made is no error. If resolving fails, the path is used as given.
    fs::path base = fs::weakly_canonical(data_dir, error);
    if (error) base = data_dir;
    // The manifest this build holds, through its one reader, which the
    // configure ran on it too.
    ManagerOptions options{std::string(kDownloadOrigin), system_programs(), reviewed_release_manifest(),
                           std::chrono::seconds(2), reviewed_release_unreadable()};
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (const auto* stand_in = stand_in_release()) {
        options.download_origin = stand_in->origin;
        options.release = stand_in->release ? &*stand_in->release : nullptr;
        options.release_unreadable = !stand_in->release;
    }
#endif
    return std::make_shared<Manager>(base / "mods" / "quillrock", std::move(options));
}

void set_status(Manager& manager, Phase phase, std::string message) {
    manager.with_state([&](State& state) {
        state.phase = phase;
        state.message = std::move(message);
    });
}

std::expected<Snapshot, std::string> handle_mod_command(std::shared_ptr<Manager> manager, const Action& action) {
    // Status is answered in any phase, including busy and unavailable, and starts no thread.
    if (std::holds_alternative<Status>(action)) return manager->snapshot();
    // The lock is held from the phase check until the new phase is stored, so two commands cannot
    // both pass the check and start a worker.
    return manager->with_state([&](State& state) -> std::expected<Snapshot, std::string> {
        if (state.phase == Phase::unavailable) return std::unexpected(std::string(kUnavailable));
        if (is_busy(state.phase))
            return std::unexpected("Wait for Quillrock to finish, or close Minecraft and its launcher first.");
        // Stays empty when the action does not fit the phase. Install while installed, for
        // example, matches its branch but sets nothing, and is refused below with the state
        // unchanged.
        std::optional<Phase> next;
        if (std::holds_alternative<Check>(action) || std::holds_alternative<Remove>(action)) {
            next = std::holds_alternative<Check>(action) ? Phase::checking : Phase::removing;
        } else if (std::holds_alternative<Install>(action)) {
            if (state.phase == Phase::ready || state.phase == Phase::failed) next = Phase::downloading;
        } else if (std::holds_alternative<Play>(action)) {
            if (state.phase == Phase::installed) next = Phase::launching;
        } else if (const auto* prerequisite = std::get_if<InstallPrerequisite>(&action)) {
            // Only a game currently listed as missing is accepted, and the work is shown as
            // checking.
            if (std::ranges::find(state.missing, prerequisite->game) != state.missing.end()) next = Phase::checking;
        }
        if (!next) return std::unexpected(std::string(kPrecondition));
        // Builds the snapshot from the state already in hand, since calling snapshot() here would
        // lock the mutex a second time.
        const auto answer = [&state] {
            return Snapshot{state.phase, state.version, state.folder, state.message, state.missing, state.removable};
        };
        // The new worker joins the previous thread. Shared, so that a thread
        // that cannot be made hands it back instead of destroying it joinable.
        auto previous = std::make_shared<std::thread>();
        // The phase is idle here, but the old thread may still be finishing. Moving it out also
        // leaves the stored thread empty, which the later assignment to state.worker needs:
        // assigning over a joinable thread terminates the process.
        if (state.worker) *previous = std::move(state.worker->thread);
        Worker worker;
        try {
            worker.thread = std::thread(worker_body, manager, action, previous, worker.cancel.receiver());
        } catch (const std::system_error&) {
            // The old thread goes back into the state so that a later command or stop_worker can
            // still join it. The caller receives a snapshot in the failed phase, not a refusal.
            if (state.worker) state.worker->thread = std::move(*previous);
            state.phase = Phase::failed;
            state.message = std::string(kCannotStart);
            return answer();
        }
        // The new thread may already be running, but its status updates wait for the mutex, so
        // this cannot overwrite a later phase that it reports.
        state.phase = *next;
        state.message = "Preparing Quillrock\u2026";
        // The old sender fires as it is replaced.
        state.worker = std::move(worker);
        return answer();
    });
}

boost::asio::awaitable<void> stop_worker(Manager& manager) {
    // The worker is taken out under the lock but joined without it, because the thread may need
    // the same lock to report its status before it can end. A second call finds nothing and
    // returns at once.
    std::optional<Worker> worker =
        manager.with_state([](State& state) { return std::exchange(state.worker, std::nullopt); });
    if (!worker || !worker->thread.joinable()) co_return;
    // Signalled before the join, so that the wait is for a cancelled operation rather than a full
    // one.
    worker->cancel.fire();
    std::thread thread = std::move(worker->thread);
    // The join runs through run_blocking so that it does not hold up the coroutine's own thread.
    // Since a worker joins its predecessor first, this one join covers both.
    co_await runtime::run_blocking([&thread] {
        thread.join();
        return true;
    });
}

}  // namespace vantor::mods
