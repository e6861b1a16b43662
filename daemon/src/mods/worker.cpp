// The worker's operation: one action's steps in order, on a run time of the
// worker's own, under the folder lock. The download and the game monitor
// are its only waits, and cancellation takes effect there.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>

#include "mods/download.h"
#include "mods/files.h"
#include "mods/install.h"
#include "mods/instance.h"
#include "mods/mods.h"
#include "mods/session.h"
#include "platform/file_lock.h"
#include "runtime/either.h"

namespace vantor::mods {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

using Outcome = std::expected<void, Message>;

// The timer lives in the coroutine's frame for the length of the wait. Should the wait be
// cancelled, use_awaitable reports it as an exception and not as a normal return.
asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// Holds its own share of the flag, so the flag outlives each sleep. A flag set 10 ms into a sleep
// is noticed about 40 ms later.
asio::awaitable<void> wait_cancelled(std::shared_ptr<const std::atomic<bool>> cancel) {
    while (!cancel->load()) co_await sleep_for(std::chrono::milliseconds(50));
}

// Carries what one action needs from step to step: the folder lock and the install record found by
// the prologue. The action methods rely on both, so they are reached through run, which fills them
// first. The lock is held until the object is destroyed, across the waits as well.
class Operation {
public:
    Operation(std::shared_ptr<Manager> manager, const Release& release)
        : manager_(std::move(manager)), release_(release), root_(manager_->root()), programs_(manager_->programs()) {}

    // The lock comes first, so the steps after it have the folder to themselves; leftovers are
    // cleared next, and then the action runs. The action is held by reference across suspensions
    // and must outlive the call, which run_mod_operation ensures with its own copy.
    asio::awaitable<Outcome> run(const Action& action) {
        if (auto ok = take_folder(); !ok) co_return ok;
        // With the game open, a Check waits here until it closes, while an Install passes straight
        // through and is refused by finish_prologue.
        if (auto ok = co_await prologue_wait(std::holds_alternative<Check>(action)); !ok) co_return ok;
        if (auto ok = finish_prologue(); !ok) co_return ok;
        if (std::holds_alternative<Check>(action)) co_return check();
        if (std::holds_alternative<Install>(action)) co_return co_await install();
        if (std::holds_alternative<Play>(action)) co_return co_await play();
        if (std::holds_alternative<Remove>(action)) co_return remove();
        // Opening Steam does not wait for the installation, so the action ends at
        // needs_prerequisites and a later one looks for the game again.
        if (const auto* prerequisite = std::get_if<InstallPrerequisite>(&action)) {
            if (auto ok = programs_.open_steam(prerequisite->game); !ok) co_return ok;
            status(Phase::needs_prerequisites,
                   "Finish the installation in Steam, then continue. Use the default Source SDK version, with no beta "
                   "selected.");
        }
        // A Status action also arrives here: the prologue has refreshed the folder and removable,
        // and there is nothing more to do.
        co_return Outcome{};
    }

private:
    void status(Phase phase, std::string message) { set_status(*manager_, phase, std::move(message)); }

    // Asks the system on each call and keeps no answer, because a player can open the game during
    // a download.
    Outcome refuse_running() {
        auto running = programs_.running_instance(root_);
        if (!running) return std::unexpected(running.error());
        if (running->any()) return std::unexpected(std::string(kInstanceRunning));
        return {};
    }

    // Ownership, the folder lock, the game folder shown.
    Outcome take_folder() {
        // Ownership and path are checked before the lock is tried, since locking already touches a
        // file in the folder.
        if (auto ok = check_folder_ownership(root_); !ok) return ok;
        const fs::path lock_path = root_ / "operation.lock";
        if (auto ok = check_install_path(lock_path); !ok) return ok;
        // Does not wait for the lock. WouldBlock means another holder and gets its own message;
        // other errors carry the system's text.
        auto lock = platform::FileLock::try_lock_exclusive(lock_path);
        if (!lock) {
            if (lock.error().kind() == platform::ErrorKind::WouldBlock)
                return std::unexpected("Another Vantor instance is already managing Quillrock.");
            return std::unexpected(with_error("Could not lock the mod folder", lock.error().to_string()));
        }
        // Moved into the member, as a local lock would be released on return from this method.
        lock_.emplace(std::move(*lock));
        const std::string folder = display_path(root_ / kInstanceGameFolder);
        manager_->with_state([&](State& state) { state.folder = folder; });
        return {};
    }

    // check only: an open game is waited for, not refused.
    asio::awaitable<Outcome> prologue_wait(bool check) {
        if (!check) co_return Outcome{};
        auto running = programs_.running_instance(root_);
        if (!running) co_return std::unexpected(running.error());
        if (!running->any()) co_return Outcome{};
        status(Phase::running, "Quillrock or its Minecraft launcher is already open.");
        // Without a launcher handle, monitor goes by the process query alone. Whether the game was
        // seen does not matter to a check, so that answer is dropped.
        std::unique_ptr<LauncherProcess> none;
        auto seen = co_await monitor(std::move(none));
        if (!seen) co_return std::unexpected(seen.error());
        co_return Outcome{};
    }

    // Nothing may run from here on, as the steps below can delete files. The order matters: the
    // old hand-off goes first, then an unfinished removal, and the record is read for the action
    // last.
    Outcome finish_prologue() {
        if (auto ok = refuse_running(); !ok) return ok;
        if (auto ok = finish_session(root_, programs_); !ok) return ok;
        auto record = read_install_record(root_, release_);
        if (!record) return std::unexpected(record.error());
        // A record still marked removing means an earlier uninstall began but did not finish, so
        // it is carried through before the action starts.
        if (*record && (*record)->receipt.phase == InstallPhase::removing) {
            if (auto ok = uninstall(root_, release_); !ok) return ok;
        }
        // Read again because the uninstall above may have changed the record; the first reading
        // could describe files that are gone.
        record = read_install_record(root_, release_);
        if (!record) return std::unexpected(record.error());
        record_ = *record ? std::optional<Receipt>((*record)->receipt) : std::nullopt;
        // A record in whatever phase makes the mod removable, so an installation that did not
        // complete can still be removed.
        const bool removable = record_.has_value();
        manager_->with_state([&](State& state) { state.removable = removable; });
        return {};
    }

    // Missing titles end the action with needs_prerequisites.
    std::expected<std::optional<Games>, Message> prerequisites() {
        auto games = programs_.steam_folders();
        if (!games) return std::unexpected(games.error());
        std::vector<Prerequisite> missing;
        if (!games->tf2) missing.push_back(Prerequisite::tf2);
        if (!games->sdk) missing.push_back(Prerequisite::source_sdk);
        // Taken before the list is moved into the state, since a moved-from vector no longer tells
        // whether it was empty.
        const bool complete = missing.empty();
        // Set even when nothing is missing, which clears the list left by an earlier action.
        manager_->with_state([&](State& state) { state.missing = std::move(missing); });
        if (complete) return std::optional<Games>(std::move(*games));
        status(Phase::needs_prerequisites, "Install the missing free Steam games, then continue.");
        // An empty optional inside a success: the callers end without an error, so the status just
        // set is the action's result.
        return std::optional<Games>{};
    }

    // An older installation does not count: with "1.2" recorded as installed and a release "1.3"
    // this is false, so check offers the setup and play refuses.
    bool current() const {
        return record_ && record_->phase == InstallPhase::installed && record_->version == release_.version;
    }

    // Downloads and installs nothing. It ends in needs_prerequisites, ready or installed, or in an
    // error when installed files fail their verification.
    Outcome check() {
        auto games = prerequisites();
        if (!games) return std::unexpected(games.error());
        if (!*games) return {};
        if (!current()) {
            status(Phase::ready,
                   "Vantor will set up Quillrock and its Minecraft launcher. Your existing games and worlds stay "
                   "where they are.");
            return {};
        }
        if (auto ok = verify_mod_files(root_, release_); !ok) return ok;
        if (auto ok = inspect_runtimes(root_, release_); !ok) return ok;
        status(Phase::installed, "Quillrock is ready to play.");
        return {};
    }

    // The name picks both the folder under "runtimes" and the label shown. Name and runtime are
    // borrowed across the download; the callers pass literals and members of the release, which
    // outlast it.
    asio::awaitable<Outcome> check_runtime_and_launcher(std::string_view name, const Runtime& runtime) {
        const fs::path folder = root_ / "runtimes" / std::string(name);
        auto present = runtime_present(folder, runtime);
        if (!present) co_return std::unexpected(present.error());
        // A runtime already in place ends the step without a download, so a repeated install
        // fetches just what is missing.
        if (*present == Presence::present) co_return Outcome{};
        const std::string label = name == "prism" ? "launcher" : "Java runtime";
        status(Phase::downloading, "Setting up Minecraft's " + label + " " + runtime.version + "\u2026");
        // Named: g++ 12 destroys a temporary of a co_await expression twice.
        const DownloadRequest request{root_, runtime.url, runtime.sha256, runtime.size, {}};
        auto archive = co_await download_release_file(request);
        if (!archive) co_return std::unexpected(archive.error());
        // The download may have taken minutes, so the prologue's answer is stale; files are not
        // replaced under a running game.
        if (auto ok = refuse_running(); !ok) co_return ok;
        co_return install_runtime(*archive, folder, runtime);
    }

    // The package is downloaded before the launcher instance is written, so a failed download
    // leaves the instance as it was. Runtimes unpacked by then stay and are found present by the
    // next attempt.
    asio::awaitable<Outcome> install() {
        auto games = prerequisites();
        if (!games) co_return std::unexpected(games.error());
        if (!*games) co_return Outcome{};
        if (auto ok = co_await check_runtime_and_launcher("prism", release_.prism); !ok) co_return ok;
        if (auto ok = co_await check_runtime_and_launcher("java", release_.java); !ok) co_return ok;
        // The file is named by the package's own digest, so a package with other bytes has another
        // address.
        const std::string url = manager_->download_origin() + "/desktop/production/mods/" + release_.id + "/" +
                                release_.package.sha256 + ".zip";
        const DownloadRequest request{root_, url, release_.package.sha256, release_.package.size, {}};
        auto package = co_await download_release_file(request);
        if (!package) co_return std::unexpected(package.error());
        if (auto ok = refuse_running(); !ok) co_return ok;
        status(Phase::installing, "Installing Quillrock\u2026");
        if (auto ok = write_launcher_instance(root_, release_, programs_); !ok) co_return ok;
        if (auto ok = install_package(root_, release_, *package); !ok) co_return ok;
        // Set by hand, because the prologue worked out removable before this installation existed.
        manager_->with_state([](State& state) { state.removable = true; });
        status(Phase::installed, "Quillrock is ready. Minecraft may ask you to sign in on first play.");
        co_return Outcome{};
    }

    // Verifies the files before each start and does not repair them. The hand-off is written after
    // the checks have passed, so a refused play leaves none behind.
    asio::awaitable<Outcome> play() {
        auto games = prerequisites();
        if (!games) co_return std::unexpected(games.error());
        if (!*games) co_return Outcome{};
        if (!current()) co_return std::unexpected("Install Quillrock first.");
        if (auto ok = verify_mod_files(root_, release_); !ok) co_return ok;
        if (auto ok = inspect_runtimes(root_, release_); !ok) co_return ok;
        if (auto ok = write_launcher_instance(root_, release_, programs_); !ok) co_return ok;
        if (auto ok = prepare_game_paths(root_, **games, programs_); !ok) co_return ok;
        auto launcher = open_launcher(root_, programs_);
        if (!launcher) {
            // The hand-off is already on disk, so it is cleared before the launcher's failure is
            // reported. If the clearing fails too, that error is returned instead.
            if (auto cleaned = finish_session(root_, programs_); !cleaned) co_return cleaned;
            co_return std::unexpected(launcher.error());
        }
        status(Phase::launching,
               "Opening Minecraft. Finish Microsoft sign-in in its launcher if asked, then Quillrock shows its "
               "progress while both games start.");
        std::unique_ptr<LauncherProcess> process = std::move(*launcher);
        // Takes over the process handle and suspends until launcher and game are gone, which for a
        // play can be hours. The folder lock stays held throughout.
        auto seen = co_await monitor(std::move(process));
        // The next operation's prologue cleans up after a failed watch.
        if (!seen) co_return std::unexpected(seen.error());
        if (auto ok = finish_session(root_, programs_); !ok) co_return ok;
        // A launcher closed without the game having been seen is not a failure: the mod is still
        // installed, and just the message differs.
        status(Phase::installed, *seen
                                     ? "Quillrock has closed. Your world is saved on this PC."
                                     : "Minecraft did not start. Complete sign-in in its launcher and try Play again.");
        co_return Outcome{};
    }

    // Does not ask for the Steam games, so the mod can be removed after they are gone. The
    // prologue has already refused a running game.
    Outcome remove() {
        if (auto ok = uninstall(root_, release_); !ok) return ok;
        manager_->with_state([](State& state) { state.removable = false; });
        status(Phase::ready, "Quillrock was uninstalled. Your worlds and Minecraft sign-in were kept.");
        return {};
    }

    // Whether Minecraft was seen running.
    asio::awaitable<std::expected<bool, Message>> monitor(std::unique_ptr<LauncherProcess> launcher) {
        // Remembers a sighting for good, so the running status is set once and the answer survives
        // the game's exit. A launcher that opens the game and then closes gives true; one closed
        // at sign-in gives false.
        bool seen = false;
        for (;;) {
            auto running = programs_.running_instance(root_);
            if (!running) co_return std::unexpected(running.error());
            if (running->minecraft && !seen) {
                seen = true;
                status(Phase::running,
                       "Minecraft is open. Quillrock shows its startup progress and opens your world when TF2 is "
                       "ready.");
            }
            // A launcher that has ended is dropped, and its handle is not asked again in later
            // rounds.
            if (launcher) {
                auto ended = launcher->ended();
                if (!ended) co_return std::unexpected(ended.error());
                if (*ended) launcher.reset();
            }
            // Both conditions are needed: the game may outlive the launcher we started, and that
            // launcher may be open before the query reports anything.
            if (!launcher && !running->any()) co_return seen;
            co_await sleep_for(manager_->poll_interval());
        }
    }

    // Declared before the root and programs, which are initialised through it; members are
    // initialised in declaration order. The shared pointer also keeps the manager alive for the
    // whole operation.
    std::shared_ptr<Manager> manager_;
    const Release& release_;
    fs::path root_;
    Programs& programs_;
    std::optional<platform::FileLock> lock_;
    // Empty when nothing is installed. It is the prologue's reading and is not updated by install
    // or remove.
    std::optional<Receipt> record_;
};

// Takes its arguments by value, because a coroutine's reference parameters could dangle once it
// suspends. It turns the outcome round: a message means failure and an empty optional success.
asio::awaitable<std::optional<Message>> run_mod_operation(std::shared_ptr<Manager> manager, Action action) {
    const Release* release = manager->release();
    if (release == nullptr) co_return Message("Quillrock setup stopped unexpectedly. Try again.");
    Operation operation(manager, *release);
    auto outcome = co_await operation.run(action);
    if (!outcome) co_return std::move(outcome.error());
    co_return std::nullopt;
}

}  // namespace

// Blocks the calling thread until the action ends or is cancelled. An empty result covers both
// success and cancellation, so a caller that must tell them apart looks at the flag.
std::optional<std::string> run_worker_operation(std::shared_ptr<Manager> manager, const Action& action,
                                                std::shared_ptr<const std::atomic<bool>> cancel) {
    // The hint of 1 says that a single thread runs this context, which holds as run is called here
    // alone.
    asio::io_context io(1);
    std::optional<Message> failure;
    std::exception_ptr fault;
    // The coroutine uses the lambda's captures after its first suspension, so the lambda is a
    // named local that outlives io.run.
    auto body = [&]() -> asio::awaitable<void> {
        // An action cancelled before its start does not even take the folder lock.
        if (cancel->load()) co_return;
        // Index 0 is the cancel watch and index 1 the operation. When the watch wins, failure
        // stays empty.
        auto raced = co_await runtime::either(wait_cancelled(cancel), run_mod_operation(manager, action));
        if (raced.index() == 1) failure = std::get<1>(std::move(raced));
    };
    // An exception is stored here, so it does not leave through io.run and reaches the caller as a
    // plain message.
    asio::co_spawn(io, body(), [&](std::exception_ptr error) { fault = error; });
    io.run();
    if (fault) return std::string("Quillrock setup stopped unexpectedly. Try again.");
    return failure;
}

}  // namespace vantor::mods
