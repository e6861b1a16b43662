#pragma once

// The game library: the journal opened, checked and repaired at start-up,
// the state under one lock, the snapshot published on every change, the
// signed-in player followed, and the storage figures kept from the disk.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "library/state.h"
#include "library/volumes.h"
#include "platform/io_error.h"
#include "protocol/response.h"
#include "runtime/async_mutex.h"
#include "runtime/watch.h"

namespace vantor::auth {
class AuthService;
}
namespace vantor::social {
class Social;
}
namespace vantor::game_checkout {
class Store;
}

namespace vantor::library {

class SessionSource;
struct LaunchServices;

// Why the library could not open; the daemon does not start.
struct InstallationError {
    Problem problem;
    // "desktop installation: StorageUnavailable"
    std::string text() const;
};
// storage_unavailable as StorageUnavailable.
std::string upper_camel_name(Problem problem);

class Library : public std::enable_shared_from_this<Library> {
public:
    using JournalWriter = std::function<std::expected<void, Problem>(const std::filesystem::path&, std::string_view)>;

    // Opens DATA/library/journal.json, checks and repairs it, writes it
    // back, measures the storage and starts following the account (when one
    // is given) on `executor`.
    static std::expected<std::shared_ptr<Library>, InstallationError> open_library(
        const std::filesystem::path& data_dir, std::shared_ptr<auth::AuthService> account,
        const boost::asio::any_io_executor& executor, std::shared_ptr<const Volumes> volumes = nullptr);
    // The same, its refusal as an I/O failure carrying the text.
    static platform::IoResult<std::shared_ptr<Library>> open(const std::filesystem::path& data_dir,
                                                             std::shared_ptr<auth::AuthService> account,
                                                             const boost::asio::any_io_executor& executor);

    runtime::Watch<protocol::Response>& snapshots() { return snapshots_; }
    const Snapshot& snapshot() const;
    // Raised by one on every change of the state.
    runtime::Watch<std::uint64_t>& changes() { return changes_; }
    runtime::AsyncMutex& command_gate() { return command_gate_; }
    // One download or verification at a time: an install task holds it
    // from its queue turn to the end of its attempt.
    runtime::AsyncMutex& download_turn() { return download_turn_; }

    // Runs `f` on the state under the state lock.
    template <typename F>
    decltype(auto) with_state(F&& f) {
        std::lock_guard lock(state_lock_);
        return std::forward<F>(f)(state_);
    }

    // Writes the state's journal; the caller holds the state lock and puts
    // its change back when this fails.
    std::optional<Problem> save_journal(const LibraryState& state);
    // Counts the change and publishes the snapshot; under the state lock.
    void note_change(const LibraryState& state);

    const std::filesystem::path& default_root() const { return default_root_; }
    std::filesystem::path current_root();
    const std::shared_ptr<const Volumes>& volumes() const { return volumes_; }

    // Measures every contents folder (on the blocking pool) and publishes
    // the figures; paused records whose build is back become complete.
    boost::asio::awaitable<std::optional<Problem>> reconcile_storage();
    // The same on the caller's thread.
    std::optional<Problem> reconcile_storage_here();

    // The library's step of signing out: running games are told to stop,
    // and the step waits (5 s at most) for the library to change.
    boost::asio::awaitable<void> handle_sign_out();
    // At shutdown: every task stopped and awaited, the slots emptied.
    boost::asio::awaitable<void> close();

    // Where journal writes go; a test puts a failing writer here.
    void set_journal_writer(JournalWriter writer) { writer_ = std::move(writer); }

    // The player of the account's live session, none when nobody is signed
    // in or the session's gate has closed.
    using SessionLookup = std::function<boost::asio::awaitable<std::optional<std::string>>()>;
    boost::asio::awaitable<std::optional<std::string>> signed_in_player();
    void set_session_lookup(SessionLookup lookup) { session_lookup_ = std::move(lookup); }

    // The account's sessions for installs and downloads; none: nobody can
    // sign in, and every such command is sign_in_required.
    const std::shared_ptr<SessionSource>& sessions() const { return sessions_; }
    void set_sessions(std::shared_ptr<SessionSource> sessions) { sessions_ = std::move(sessions); }
    // Where the library's tasks run.
    const boost::asio::any_io_executor& executor() const { return executor_; }
    // The storage move's slot: the running move's stop flag and whether its
    // task has ended (none: started, not yet handed over).
    struct StorageMoveSlot {
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<const bool> done;
    };
    StorageMoveSlot& storage_move_slot() { return storage_move_; }
    // A background task of the library: the signal that aborts it and
    // whether it has ended. Empty until a task is started in it.
    struct TaskSlot {
        std::shared_ptr<boost::asio::cancellation_signal> abort;
        std::shared_ptr<const bool> done;
        bool running() const { return done && !*done; }
    };
    TaskSlot& update_check_slot() { return update_check_; }
    TaskSlot& periodic_slot() { return periodic_; }
    // Starts `task` on the library's executor in `slot`, aborting the task
    // the slot held.
    void start_in_slot(TaskSlot& slot, boost::asio::awaitable<void> task);
    // Aborts the slot's task, if any, and empties the slot.
    static void abort_slot(TaskSlot& slot);
    // The account the library follows; none when it follows none.
    std::shared_ptr<auth::AuthService> account() const { return account_.lock(); }

    // What game launches use (the launcher, the clock); none: the built-in ones.
    const std::shared_ptr<const LaunchServices>& launch_services() const { return launch_services_; }
    void set_launch_services(std::shared_ptr<const LaunchServices> services) { launch_services_ = std::move(services); }
    // The services a launched game reaches through the library, each set
    // once at start-up: a second install keeps the first. None until set.
    bool install_social(std::shared_ptr<social::Social> social);
    bool install_checkout(std::shared_ptr<game_checkout::Store> checkout);
    std::shared_ptr<social::Social> social_hook() const;
    std::shared_ptr<game_checkout::Store> checkout_hook() const;

    // The minute of the local day by which published snapshots show their
    // waits: the download gates' clock, which tests set.
    void set_minute_of_day(std::function<std::uint16_t()> clock) { minute_of_day_ = std::move(clock); }

    Library(std::filesystem::path data_dir, std::shared_ptr<const Volumes> volumes, LibraryState state);
    ~Library();

    // One storage walk: what it reads, and what it finds.
    struct Walk;
    struct Measured;

private:
    Walk prepare_walk();
    std::optional<Problem> finish_walk(std::expected<Measured, Problem> measured);
    void start_following(std::shared_ptr<auth::AuthService> account);

    std::filesystem::path default_root_;
    std::filesystem::path library_dir_;
    std::shared_ptr<const Volumes> volumes_;
    runtime::Watch<protocol::Response> snapshots_;
    runtime::Watch<std::uint64_t> changes_{0};
    std::mutex state_lock_;
    LibraryState state_;
    runtime::AsyncMutex command_gate_;
    runtime::AsyncMutex download_turn_;
    JournalWriter writer_;
    SessionLookup session_lookup_;
    std::shared_ptr<SessionSource> sessions_;
    boost::asio::any_io_executor executor_;
    TaskSlot following_;
    TaskSlot update_check_;
    TaskSlot periodic_;
    StorageMoveSlot storage_move_;
    std::weak_ptr<auth::AuthService> account_;
    std::shared_ptr<const LaunchServices> launch_services_;
    std::function<std::uint16_t()> minute_of_day_;
    mutable std::mutex hooks_lock_;
    std::shared_ptr<social::Social> social_;
    std::shared_ptr<game_checkout::Store> checkout_;
};

// Start-up's hooks: the social service, then the game-checkout store. Each
// sets its hook when it is empty; otherwise the new reference is dropped.
void install_observer(Library& library, std::shared_ptr<social::Social> social);
void install_observer_2(Library& library, std::shared_ptr<game_checkout::Store> checkout);

// Keeps the library's player in step with the account's signed-in player,
// or while there is none the player whose saved sign-in is being restored;
// ends when the account's channel goes away.
boost::asio::awaitable<void> follow_account_task(runtime::Watch<protocol::Response>::Receiver account,
                                                 runtime::Watch<std::optional<std::string>>::Receiver restoring,
                                                 std::weak_ptr<Library> library);

// The library's step of signing out, for the account's sign-out to call.
boost::asio::awaitable<void> handle_sign_out(std::shared_ptr<Library> library);

// The signed-in player of an account snapshot: its userId while signed in.
std::optional<std::string> signed_in_player(const protocol::Response& account);

}  // namespace vantor::library
