#include "library/storage_move.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "acquisition/contents.h"
#include "auth/auth.h"
#include "download/transfer.h"
#include "download/unpack/copy.h"
#include "library/game_contents.h"
#include "library/library.h"
#include "library/manage.h"
#include "library/operations.h"
#include "library/session_forwarder.h"
#include "library/sessions.h"
#include "runtime/blocking.h"

namespace vantor::library::manage {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

using Result = std::optional<Problem>;
using Stop = std::shared_ptr<std::atomic<bool>>;
constexpr auto kStorage = Problem::storage_unavailable;

// Opens an absolute path one component at a time without following any
// link, so that a link put anywhere in it is refused.
platform::UniqueFd open_dir_no_links(const fs::path& path) {
    platform::UniqueFd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const auto& part : path.relative_path()) {
        if (!dir || part.empty()) continue;
        dir.reset(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

bool starts_with(const fs::path& path, const fs::path& prefix) {
    auto at = path.begin();
    for (const auto& part : prefix) {
        if (part.empty()) continue;  // a trailing separator
        if (at == path.end() || *at != part) return false;
        ++at;
    }
    return true;
}

bool same_folder(const fs::path& a, const fs::path& b) { return starts_with(a, b) && starts_with(b, a); }

// The new root: created in the chosen folder, held open, removed with
// everything in it unless the move switched to it.
struct NewRoot {
    fs::path canonical_target;
    unpack::UnpackDir folder;

    fs::path path() const { return canonical_target / folder.name(); }
    // The folder as the process holds it: work through this path stays in
    // the folder that was made, whatever its name comes to point at.
    fs::path held() const { return fs::path("/proc/self/fd") / std::to_string(folder.fd()); }
};

// Steps up to a new, empty root in the chosen folder; none when the target
// is the current root or its parent, where there is nothing to do.
std::expected<std::optional<NewRoot>, Problem> prepare(const fs::path& target, const fs::path& root) {
    struct stat st {};
    if (!target.is_absolute() || ::stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::unexpected(kStorage);
    }
    // Links in the chosen path are followed once, here; from now on only
    // this canonical form counts.
    char* resolved = ::realpath(target.c_str(), nullptr);
    if (!resolved) return std::unexpected(kStorage);
    const fs::path canonical(resolved);
    ::free(resolved);
    if (same_folder(canonical, root) || same_folder(canonical, root.parent_path())) return std::nullopt;
    if (starts_with(canonical, root)) return std::unexpected(kStorage);

    platform::UniqueFd dir = open_dir_no_links(canonical);
    if (!dir) return std::unexpected(kStorage);
    for (;;) {
        const std::string name = "Vantor Library-" + unpack::detail::random_letters_and_digits(6);
        if (::mkdirat(dir.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(kStorage);
        }
        platform::UniqueFd self(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        unpack::UnpackDir folder(std::move(dir), name, std::move(self));
        if (folder.fd() < 0) return std::unexpected(kStorage);
        return NewRoot{canonical, std::move(folder)};
    }
}

// Whether the new root's name still leads, link-free, to the folder made.
bool still_in_place(const NewRoot& root) {
    platform::UniqueFd dir = open_dir_no_links(root.canonical_target);
    struct stat named {
    }, held{};
    return dir && ::fstatat(dir.get(), root.folder.name().c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(named.st_mode) && ::fstat(root.folder.fd(), &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// One game's releases carried into the new root: the installed release,
// then the receipt; a legacy game's from the shared folder as well.
Result copy_game(const fs::path& old_root, const fs::path& new_root, const fs::path& default_root,
                 const std::string& key, const Record& record, const std::shared_ptr<const Volumes>& volumes,
                 const unpack::StopFlag& stop) {
    auto source = open_game_content(old_root, key, volumes);
    if (!source) return source.error();
    auto destination = open_game_content(new_root, key, volumes);
    if (!destination) return destination.error();
    for (const auto* release : {&record.installed, &record.receipt}) {
        if (!*release) continue;
        if (auto problem = download::transfer_release_here(*destination, *source, **release, stop)) return problem;
        if (record.legacy) {
            auto legacy = open_content_dir(default_root, volumes);
            if (!legacy) return legacy.error();
            if (auto problem = download::transfer_release_here(*destination, *legacy, **release, stop)) {
                return problem;
            }
        }
        if (record.installed && *record.installed == **release &&
            !acquisition::has_downloaded_build(*destination, **release)) {
            return Problem::integrity_failed;
        }
    }
    return std::nullopt;
}

Result empty_old_folders(const StorageSnapshot& snapshot, const std::shared_ptr<const Volumes>& volumes) {
    for (const auto& [key, record] : snapshot.records) {
        auto contents = open_game_content(snapshot.root, key, volumes);
        if (!contents) return contents.error();
        if (auto cleaned = acquisition::clean_content_dir(*contents, {}); !cleaned) return cleaned.error();
    }
    return std::nullopt;
}

// A test build can slow the copy down, so that its tests can act while it
// runs; other builds have no such setting.
asio::awaitable<void> test_pause() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (const char* text = std::getenv("VANTOR_TEST_MOVE_PAUSE_MS")) {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(std::atoi(text)));
        boost::system::error_code ignored;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
#endif
    co_return;
}

// Steps up to the cleaning of the old folders. `new_root` holds the new
// folder made for the move, for the caller to drop off the run time's thread.
asio::awaitable<Result> run_move(std::shared_ptr<Library> library, MoveSession& session, Stop stop, fs::path target,
                                 std::shared_ptr<NewRoot>& new_root) {
    auto snapshot = storage_snapshot(*library);
    if (!snapshot) co_return snapshot.error();
    auto shared = std::make_shared<StorageSnapshot>(std::move(*snapshot));

    auto preparing = [shared, target] { return prepare(target, shared->root); };
    auto prepared = co_await runtime::run_blocking(std::move(preparing));
    if (!prepared) co_return prepared.error();
    if (!*prepared) co_return std::nullopt;
    new_root = std::make_shared<NewRoot>(std::move(**prepared));
    if (stop->load()) co_return Problem::cancelled;

    for (const auto& [key, record] : shared->records) {
        co_await test_pause();
        // The job gets the new folder's path, not the folder: only the task
        // holds it, so that it is removed when the task says, not later.
        auto copying = [shared, held = new_root->held(), stop, game = key, default_root = library->default_root(),
                        volumes = library->volumes()] {
            return copy_game(shared->root, held, default_root, game, shared->records.at(game), volumes, *stop);
        };
        if (auto problem = co_await runtime::run_blocking(std::move(copying))) co_return problem;
    }

    if (const auto awaited = co_await session.still_current(); !awaited) co_return Problem::sign_in_required;
    if (stop->load()) co_return Problem::cancelled;
    // Nothing runs between the session check and the switch: a sign-out
    // cannot come in between.
    if (!still_in_place(*new_root)) co_return kStorage;
    Result saved = library->with_state([&](LibraryState& state) -> Result {
        std::optional<fs::path> old = state.journal.location;
        state.journal.location = new_root->path();
        if (auto problem = library->save_journal(state)) {
            state.journal.location = std::move(old);
            return problem;
        }
        return std::nullopt;
    });
    if (saved) co_return saved;
    new_root->folder.release();

    auto emptying = [shared, volumes = library->volumes()] { return empty_old_folders(*shared, volumes); };
    if (auto problem = co_await runtime::run_blocking(std::move(emptying))) co_return problem;
    co_return co_await library->reconcile_storage();
}

// The session of the signed-in player, as a move needs it.
asio::awaitable<std::optional<MoveSession>> move_session(const std::shared_ptr<Library>& library) {
    auto account = library->account();
    if (!account) co_return std::nullopt;
    auto current = co_await account->current_session();
    if (!current || current->gate.is_closed()) co_return std::nullopt;
    std::weak_ptr<auth::AuthService> weak = account;
    const std::uint64_t generation = current->generation;
    co_return MoveSession{current->ended, [weak, generation]() -> asio::awaitable<bool> {
                              auto held = weak.lock();
                              if (!held) co_return false;
                              co_return co_await held->session_still_current(generation);
                          }};
}

}  // namespace

asio::awaitable<void> move_storage_task(std::shared_ptr<Library> library, MoveSession session, Stop stop,
                                        fs::path target) {
    auto gate = co_await library->command_gate().lock();
    auto executor = co_await asio::this_coro::executor;
    // Named: g++ 12 destroys a temporary argument of a coroutine twice.
    std::function<void()> raise = [stop] { stop->store(true); };
    Companion forwarder;
    forwarder.start(executor, forward_session_end(session.ended, std::move(raise)));

    Result result;
    std::shared_ptr<NewRoot> new_root;
    try {
        result = co_await run_move(library, session, stop, std::move(target), new_root);
    } catch (...) {
        result = kStorage;
    }
    if (new_root) {
        // Unless the move switched to it, the new folder goes with all that
        // was copied: a long delete, off the run time's thread.
        auto dropping = [held = std::move(new_root)]() mutable {
            held.reset();
            return true;
        };
        co_await runtime::run_blocking(std::move(dropping));
    }

    forwarder.abort();
    library->with_state([&](LibraryState& state) {
        state.moving_storage = false;
        state.management_problem = result;
        library->note_change(state);
    });
    // Updates that waited for the move start from the new location.
    if (!stop->load() && library->sessions()) {
        if (auto signed_in = co_await library->sessions()->current_session()) {
            co_await start_automatic_updates(library, std::move(*signed_in));
        }
    }
}

asio::awaitable<Result> start_storage_move(std::shared_ptr<Library> library, fs::path target) {
    auto session = co_await move_session(library);
    if (!session) co_return Problem::sign_in_required;
    Library::StorageMoveSlot& slot = library->storage_move_slot();
    if (slot.stop && (!slot.done || !*slot.done)) co_return Problem::busy;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const bool begun = library->with_state([&](LibraryState& state) {
        if (state.closing || has_live_task(state)) return false;
        state.moving_storage = true;
        state.management_problem.reset();
        library->note_change(state);
        return true;
    });
    if (!begun) co_return Problem::busy;
    auto done = std::make_shared<bool>(false);
    slot = {stop, done};
    auto executor = co_await asio::this_coro::executor;
    auto task = move_storage_task(library, std::move(*session), stop, std::move(target));
    asio::co_spawn(executor, std::move(task), [done](std::exception_ptr) { *done = true; });
    co_return std::nullopt;
}

}  // namespace vantor::library::manage
