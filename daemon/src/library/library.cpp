/*
 * Opens a game library from its journal, repairs records left by the last run, and publishes every
 * noted change to watchers. Opening checks and repairs the loaded journal, writes it back, builds
 * the library around it and measures the storage. Shared state is read and changed inside
 * with_state, and note_change then moves the change counter and publishes a new snapshot. Disk
 * walks run in three steps: copy the state, measure without touching it, then apply the result to
 * whatever the state has become. Long-lived tasks sit in slots that abort the previous task, while
 * game tasks are told to end through their stop watches. Signing out waits a limited time for
 * running games; closing waits for every task that reports its end.
 */
#include "library/library.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>

#include "acquisition/contents.h"
#include "auth/auth.h"
#include "library/game_contents.h"
#include "library/migration.h"
#include "library/policy.h"
#include "library/record_checks.h"
#include "library/record_file.h"
#include "library/sessions.h"
#include "library/snapshot.h"
#include "runtime/blocking.h"
#include "runtime/either.h"
#include "text/utf8.h"

namespace vantor::library {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// A journal with more records than this is refused at opening with storage_unavailable, not cut
// down to fit.
constexpr std::size_t kMaxRecords = kJournalMaxRecords;

// What watchers read between construction and the first note_change: the stored preferences, with
// no games or storage figures filled in yet.
Snapshot initial_snapshot(const Preferences& preferences) {
    Snapshot snapshot;
    snapshot.preferences = preferences;
    snapshot.target = Platform::windows_amd64;
    return snapshot;
}

// Wall-clock time, which can jump when the system clock is set; here it serves to prune the update
// history, not to measure durations.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Lossy: a path that is not valid Unicode gets replacement characters, so this text is for showing
// and must not be turned back into a path.
std::string location_text(const fs::path& root) { return text::to_utf8_lossy(root.native()); }

// The repairs of a loaded record: a complete one whose build is gone is
// paused, work cut short by the last exit is paused, and what that work
// left behind and no release of the record owns (an unpack killed half-way)
// is removed. A clean-up that fails leaves the folder as it was; the
// storage figures then show the problem. An unfinished download shows the
// bytes its files hold, which a resume does not fetch again; for a repair
// the build it replaces is not among them, and its archive is never whole.
std::optional<Problem> repair_record(const std::optional<fs::path>& root, const std::string& key, Record& record,
                                     const GameContents& legacy, const std::shared_ptr<const Volumes>& volumes,
                                     std::uint64_t& received) {
    // Stays empty when the stored location fails its check. A complete record then counts as
    // present only if it is a legacy one whose build lies in the data directory.
    std::optional<GameContents> contents;
    if (root) {
        auto opened = open_game_content(*root, key, volumes);
        if (!opened) return opened.error();
        contents = std::move(*opened);
    }
    // A journal that kept no mark: unfinished work on the installed release
    // itself can only have been a repair (a build found missing is paused
    // with storage_unavailable instead).
    if (!record.repair && record.status != Status::complete && record.installed && record.receipt == record.installed &&
        record.problem != Problem::storage_unavailable) {
        record.repair = true;
    }
    // The mark means unfinished work on a release already installed, so it is dropped for a record
    // with nothing installed or with nothing left to do.
    if (!record.installed || record.status == Status::complete) record.repair = false;
    if (record.status == Status::complete) {
        // A complete record must carry a receipt by now, since it is dereferenced here. The game's
        // own folder is asked first and the shared legacy folder after it, for records marked
        // legacy.
        bool present = contents && acquisition::has_downloaded_build(*contents, *record.receipt);
        if (!present && record.legacy) present = acquisition::has_downloaded_build(legacy, *record.receipt);
        if (!present) {
            record.status = Status::paused;
            record.problem = Problem::storage_unavailable;
        }
    }
    // No problem is set here, so work cut short by an exit can be told from a build that is gone,
    // which is paused with storage_unavailable above.
    if (record.status == Status::queued || record.status == Status::downloading || record.status == Status::verifying) {
        record.status = Status::paused;
    }
    if (contents) {
        // Both releases are kept because they differ during an update: installed is the build
        // still in place, receipt the one being fetched. Passing just one would let the clean-up
        // take the other's files.
        const std::optional<Installation> owned[] = {record.installed, record.receipt};
        (void)acquisition::clean_content_dir(*contents, owned);
        // Queued, downloading and verifying records became paused above, so they are counted too.
        // For the rest `received` keeps the caller's zero.
        if ((record.status == Status::paused || record.status == Status::failed) && record.receipt)
            received = acquisition::bytes_held(*contents, *record.receipt, record.repair);
    }
    return std::nullopt;
}

}  // namespace

// ---- Errors ----

std::string upper_camel_name(Problem problem) {
    // The enum's value is the index into its JSON names; at() throws for a value beyond the table
    // instead of reading past it.
    std::string_view name = json_enum(json::Tag<Problem>{}).names.at(static_cast<std::size_t>(problem));
    std::string out;
    bool upper = true;
    for (char c : name) {
        if (c == '_') {
            upper = true;
            continue;
        }
        // The first character after an underscore uses up the capital even if it is not a
        // lower-case letter: "storage_unavailable" gives "StorageUnavailable", and "a_1b" gives
        // "A1b".
        out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return out;
}

std::string InstallationError::text() const { return "desktop installation: " + upper_camel_name(problem); }

// ---- Opening ----

Library::Library(fs::path data_dir, std::shared_ptr<const Volumes> volumes, LibraryState state)
    : default_root_(std::move(data_dir)),
      library_dir_(default_root_ / "library"),
      volumes_(std::move(volumes)),
      snapshots_(protocol::response::Library{.library = initial_snapshot(state.journal.preferences)}),
      state_(std::move(state)),
      writer_([](const fs::path& target, std::string_view bytes) { return write_file_atomically(target, bytes); }) {}

// The following task holds the library weakly, so it does not keep it alive. Without the abort it
// would linger until the next account change woke it and it found the library gone.
Library::~Library() { abort_slot(following_); }

// The first observer stays: a later call returns false and drops its argument. A null pointer does
// not count as installed, so a real one can still follow it.
bool Library::install_social(std::shared_ptr<social::Social> social) {
    std::lock_guard lock(hooks_lock_);
    if (social_) return false;
    social_ = std::move(social);
    return true;
}

// Same rule as install_social, under the same lock: the first store stays.
bool Library::install_checkout(std::shared_ptr<game_checkout::Store> checkout) {
    std::lock_guard lock(hooks_lock_);
    if (checkout_) return false;
    checkout_ = std::move(checkout);
    return true;
}

// Returns a copy of the pointer, so the caller uses the observer after the lock is released and
// still shares its ownership.
std::shared_ptr<social::Social> Library::social_hook() const {
    std::lock_guard lock(hooks_lock_);
    return social_;
}

std::shared_ptr<game_checkout::Store> Library::checkout_hook() const {
    std::lock_guard lock(hooks_lock_);
    return checkout_;
}

// Whether the observer was taken is dropped: a second one is ignored without a sign to the caller.
void install_observer(Library& library, std::shared_ptr<social::Social> social) {
    (void)library.install_social(std::move(social));
}

void install_observer_2(Library& library, std::shared_ptr<game_checkout::Store> checkout) {
    (void)library.install_checkout(std::move(checkout));
}

// The old task is asked to end but not waited for, so it may still be unwinding when the new one
// starts. An exception that ends the task is swallowed by the handler, which just marks it done.
void Library::start_in_slot(TaskSlot& slot, asio::awaitable<void> task) {
    abort_slot(slot);
    auto abort = std::make_shared<asio::cancellation_signal>();
    auto done = std::make_shared<bool>(false);
    slot = {abort, done};
    // The signal lives until the task has ended: its slot is the task's.
    asio::co_spawn(executor_, std::move(task),
                   asio::bind_cancellation_slot(abort->slot(), [abort, done](std::exception_ptr) { *done = true; }));
}

// Clearing the slot does not destroy the signal of a task still unwinding, because its completion
// handler shares ownership. Calling this on an empty or finished slot is harmless.
void Library::abort_slot(TaskSlot& slot) {
    if (slot.running()) slot.abort->emit(asio::cancellation_type::terminal);
    slot = {};
}

// Runs on the calling thread, disk walk included. Damaged or unreadable storage found before the
// library is built refuses the opening; a problem found by the storage walk afterwards is recorded
// in an open library.
std::expected<std::shared_ptr<Library>, InstallationError> Library::open_library(
    const fs::path& data_dir, std::shared_ptr<auth::AuthService> account, const asio::any_io_executor& executor,
    std::shared_ptr<const Volumes> volumes) {
    auto refuse = [](Problem problem) { return std::unexpected(InstallationError{problem}); };
    if (!volumes) volumes = std::make_shared<Volumes>();

    // Legacy builds lie in the data directory itself, whatever location the journal names, so this
    // folder is opened even when the games live elsewhere.
    auto legacy = open_content_dir(data_dir, volumes);
    if (!legacy) return refuse(legacy.error());
    const fs::path library_dir = data_dir / "library";
    if (auto made = ensure_real_directory(library_dir); !made) return refuse(made.error());
    auto loaded = load_journal(library_dir / "journal.json", data_dir, volumes);
    if (!loaded) return refuse(loaded.error());
    Journal& journal = loaded->journal;

    if (journal.records.size() > kMaxRecords) return refuse(Problem::storage_unavailable);
    if (auto problem = check_preferences(journal.preferences)) return refuse(*problem);
    const std::optional<fs::path> root = library_root(journal.location, data_dir);
    std::map<std::string, RunTime> run;
    for (auto& [key, record] : journal.records) {
        // The check precedes the repair, so a record that fails it is refused before its folders
        // are touched.
        if (auto problem = check_stored_record(key, record)) return refuse(*problem);
        std::uint64_t received = 0;
        if (auto problem = repair_record(root, key, record, *legacy, volumes, received)) return refuse(*problem);
        // Entries are made just for records with bytes on disk; a key without an entry has no
        // run-time state yet.
        if (received > 0) run[key].received = received;
    }
    for (const UpdateRecord& update : journal.updates) {
        if (auto problem = validate_entry_fields(update.game_id, update.title, update.artwork)) return refuse(*problem);
    }
    // Pruned before the journal is turned into bytes, so expired entries neither reach the file
    // nor count towards its size.
    prune_update_history(journal.updates, now_ms());

    // The journal is written in the current format, whichever version was loaded.
    journal.version = kJournalVersion;
    auto bytes = journal_bytes(journal);
    bool too_large = false;
    if (!bytes && bytes.error() == Problem::library_full) {
        // It keeps working in memory; the older folders stay until a write.
        too_large = true;
    } else if (!bytes) {
        return refuse(bytes.error());
    } else {
        // Written directly, as there is no library with a writer yet. This comes after all records
        // and updates have passed, so a refusal by any of those checks does not rewrite the
        // journal here.
        if (auto written = write_file_atomically(library_dir / "journal.json", *bytes); !written) {
            return refuse(written.error());
        }
        // Reached once the new journal is on disk, and skipped when no valid root exists to hold
        // the folders.
        if (root) open_existing_contents(*root, loaded->older_keys, volumes);
    }

    LibraryState state;
    state.journal = std::move(journal);
    state.run = std::move(run);
    // Must be owned by a shared_ptr before start_following, which calls weak_from_this; that is
    // why the following cannot start in the constructor.
    auto library = std::make_shared<Library>(data_dir, volumes, std::move(state));
    // Set before start_following, which spawns its task on this executor.
    library->executor_ = executor;
    if (account) {
        library->set_sessions(account_sessions(account));
        library->account_ = account;
        // The lookup holds its own pointer to the account service, keeping it alive as long as the
        // library keeps the lookup.
        library->set_session_lookup([account]() -> asio::awaitable<std::optional<std::string>> {
            auto session = co_await account->current_session();
            // A session whose gate is closed counts as signed out, even though the object still
            // exists.
            if (!session || session->gate.is_closed()) co_return std::nullopt;
            co_return session->user_id;
        });
        library->start_following(std::move(account));
    }

    // Whatever the walk reports is shown as storage_unavailable, and the library still opens.
    if (library->reconcile_storage_here()) {
        library->with_state([&](LibraryState& s) {
            s.management_problem = Problem::storage_unavailable;
            library->note_change(s);
        });
    }
    if (too_large) {
        library->with_state([&](LibraryState& s) {
            // A storage problem recorded just above is kept: if the walk failed and the journal
            // was too large as well, storage_unavailable is what shows.
            if (!s.management_problem) s.management_problem = Problem::library_full;
            library->note_change(s);
        });
    }
    return library;
}

// The same opening with the default volumes, for callers that work with I/O errors: the problem
// survives only as text in an error of kind Other.
platform::IoResult<std::shared_ptr<Library>> Library::open(const fs::path& data_dir,
                                                           std::shared_ptr<auth::AuthService> account,
                                                           const asio::any_io_executor& executor) {
    auto library = open_library(data_dir, std::move(account), executor);
    if (!library) return std::unexpected(platform::IoError::custom(platform::ErrorKind::Other, library.error().text()));
    return std::move(*library);
}

// ---- Journal and publication ----

const Snapshot& Library::snapshot() const {
    // A reference into the watch's current value, not a copy. std::get relies on the watch holding
    // a library response, which is what the constructor and note_change put there.
    return std::get<protocol::response::Library>(snapshots_.current()).library;
}

// Writes the state it is given and changes nothing in it. A journal that cannot be turned into
// bytes returns its problem before the writer is called; nullopt means it was saved.
std::optional<Problem> Library::save_journal(const LibraryState& state) {
    auto bytes = journal_bytes(state.journal);
    if (!bytes) return bytes.error();
    if (auto written = writer_(library_dir_ / "journal.json", *bytes); !written) return written.error();
    return std::nullopt;
}

// Call it inside with_state after the change is complete, since it builds the snapshot from the
// state as it stands. close() waits on the counter and handle_sign_out on the snapshots, so both
// must be published.
void Library::note_change(const LibraryState& state) {
    changes_.publish(changes_.current() + 1);
    snapshots_.publish(protocol::response::Library{
        .library =
            build_snapshot(snapshot(), state, minute_of_day_ ? minute_of_day_() : policy::local_minute_of_day())});
}

fs::path Library::current_root() {
    return with_state([this](LibraryState& state) {
        // A location that fails the check holds no game: the data directory
        // stands in for it.
        return library_root(state.journal.location, default_root_).value_or(default_root_);
    });
}

// ---- Storage ----

struct Library::Walk {
    fs::path root;
    // Kept beside the root because the legacy folder is measured here even when the games live at
    // another location.
    fs::path default_root;
    // A copy, not a reference: the walk may run on another thread while the library goes on
    // changing its records.
    std::map<std::string, Record> records;
    std::shared_ptr<const Volumes> volumes;
};

struct Library::Measured {
    std::uint64_t used = 0;
    std::uint64_t reclaimable = 0;
    // Keys of records paused for a lost build whose files were found again.
    std::vector<std::string> repair;
    // Kept apart from the walk's own error, so that found builds are restored even when the
    // volume's free space cannot be read.
    std::expected<VolumeSpace, Problem> space;
};

namespace {

// Adds one folder's bytes, with the releases in `kept` not counted as reclaimable. On an error the
// total is unchanged; sums stop at the largest value instead of wrapping to a small one.
std::expected<void, Problem> add(acquisition::FolderBytes& total, const GameContents& contents,
                                 std::span<const std::optional<Installation>> kept) {
    auto bytes = acquisition::reclaimable_bytes(contents, kept);
    if (!bytes) return std::unexpected(bytes.error());
    total.used = saturating_add(total.used, bytes->used);
    total.reclaimable = saturating_add(total.reclaimable, bytes->reclaimable);
    return {};
}

}  // namespace

Library::Walk Library::prepare_walk() {
    fs::path root = current_root();
    return with_state([&](LibraryState& state) {
        // Not published here: watchers see the new location with the next note_change, which
        // finish_walk makes when the measuring succeeds.
        state.storage.location = location_text(root);
        return Walk{root, default_root_, state.journal.records, volumes_};
    });
}

// The disk work, on whichever thread runs it; touches no state.
static std::expected<Library::Measured, Problem> measure(const Library::Walk& walk) {
    // The first folder that cannot be opened or measured ends the walk with its problem, so no
    // partial totals are passed on.
    acquisition::FolderBytes total;
    Library::Measured measured{.repair = {}, .space = std::unexpected(Problem::storage_unavailable)};
    std::vector<std::optional<Installation>> legacy_receipts;
    for (const auto& [key, record] : walk.records) {
        auto contents = open_game_content(walk.root, key, walk.volumes);
        if (!contents) return std::unexpected(contents.error());
        const std::optional<Installation> kept[] = {record.installed, record.receipt};
        if (auto added = add(total, *contents, kept); !added) return std::unexpected(added.error());
        // Matches a record paused because its installed build was gone, say with its drive
        // unplugged at the last start. An update cut short has a receipt that differs from the
        // installed release and is left alone, and so is a marked repair.
        if (record.status == Status::paused && record.problem == Problem::storage_unavailable && !record.repair &&
            record.receipt && record.installed && *record.receipt == *record.installed &&
            acquisition::has_downloaded_build(*contents, *record.installed)) {
            measured.repair.push_back(key);
        }
        // Legacy builds share one folder, so their receipts are gathered and the folder is
        // measured once after the loop; measuring it for each record would count it several times.
        if (record.legacy) legacy_receipts.push_back(record.receipt);
    }
    auto legacy = open_content_dir(walk.default_root, walk.volumes);
    if (!legacy) return std::unexpected(legacy.error());
    if (auto added = add(total, *legacy, legacy_receipts); !added) return std::unexpected(added.error());
    measured.used = total.used;
    measured.reclaimable = total.reclaimable;
    measured.space = walk.volumes->space_of(walk.root);
    return measured;
}

// A failed walk returns its problem before the state is touched, leaving the earlier figures in
// place.
std::optional<Problem> Library::finish_walk(std::expected<Measured, Problem> measured) {
    if (!measured) return measured.error();
    return with_state([&](LibraryState& state) -> std::optional<Problem> {
        for (const std::string& key : measured->repair) {
            auto found = state.journal.records.find(key);
            // The records were copied before the walk, so the entry may have been removed since.
            if (found == state.journal.records.end()) continue;
            Record& record = found->second;
            // Looked at again for the same reason: a record that has since moved on, for instance
            // to downloading, must not be set to complete by an old finding.
            if (record.status == Status::paused && record.problem == Problem::storage_unavailable) {
                record.status = Status::complete;
                record.problem.reset();
            }
        }
        // Comes after the restored records on purpose: they stay restored, while all three byte
        // figures keep their old values.
        if (!measured->space) return measured->space.error();
        state.storage.used_bytes = measured->used;
        state.storage.available_bytes = measured->space->free_bytes;
        state.storage.reclaimable_bytes = measured->reclaimable;
        note_change(state);
        return std::nullopt;
    });
}

// Blocks the calling thread for the whole walk; opening uses it so that the library is returned
// with its figures.
std::optional<Problem> Library::reconcile_storage_here() { return finish_walk(measure(prepare_walk())); }

// The state may change during the wait, which finish_walk allows for. The library itself is used
// again afterwards, so the caller must keep it alive until this completes.
asio::awaitable<std::optional<Problem>> Library::reconcile_storage() {
    auto walk = std::make_shared<Walk>(prepare_walk());
    // Off the run time's thread: a large library takes a while to walk.
    // Named: g++ 12 destroys a lambda temporary of a co_await twice.
    auto work = [walk] { return measure(*walk); };
    auto measured = co_await runtime::run_blocking(std::move(work));
    co_return finish_walk(std::move(measured));
}

// ---- The account ----

std::optional<std::string> signed_in_player(const protocol::Response& response) {
    // Nothing for another kind of response, for any status but signed_in, and for a signed-in
    // account that has no player yet.
    const auto* account = std::get_if<protocol::response::Account>(&response);
    if (!account || account->account.status != auth::AccountStatus::signed_in || !account->account.player) {
        return std::nullopt;
    }
    return account->account.player->user_id;
}

asio::awaitable<void> follow_account_task(runtime::Watch<protocol::Response>::Receiver account,
                                          runtime::Watch<std::optional<std::string>>::Receiver restoring,
                                          std::weak_ptr<Library> weak) {
    for (;;) {
        // Both watches are read and marked seen before the wait below, so a change made while the
        // state is being updated wakes that wait at once.
        std::optional<std::string> player = signed_in_player(account.borrow_and_update());
        // Signed in or still being restored, the player's games are theirs:
        // a restore that brings them back changes nothing here.
        const std::optional<std::string>& restored = restoring.borrow_and_update();
        if (!player) player = restored;
        {
            // The strong pointer lives just for this block. Held across the wait, it would keep
            // the library from ever being destroyed while the account service lives.
            auto library = weak.lock();
            if (!library) co_return;
            library->with_state([&](LibraryState& state) {
                // The same player again, as when a restore ends in a sign-in, must not stop that
                // player's tasks.
                if (state.player == player) return;
                // Another player, or none, stops every game task that has a stop watch, downloads
                // as well as launches, before the new player is recorded.
                for (auto& [key, task] : state.tasks) {
                    if (task.stop) task.stop->publish(true);
                }
                state.player = player;
                library->note_change(state);
            });
        }
        auto woke = co_await runtime::either(account.changed(), restoring.changed());
        // Either watch reporting false instead of a change ends the following.
        if (!std::visit([](bool changed) { return changed; }, woke)) co_return;
    }
}

void Library::start_following(std::shared_ptr<auth::AuthService> account) {
    start_in_slot(following_, follow_account_task(account->account().subscribe(),
                                                  account->restoring_player().subscribe(), weak_from_this()));
}

asio::awaitable<std::optional<std::string>> Library::signed_in_player() {
    // A library opened without an account has no lookup and answers that nobody is signed in.
    if (!session_lookup_) co_return std::nullopt;
    co_return co_await session_lookup_();
}

// ---- Signing out and closing ----

asio::awaitable<void> Library::handle_sign_out() {
    // Subscribed before the stops are sent, so a game that ends at once is still noticed.
    auto receiver = snapshots_.subscribe();
    bool stopped = with_state([](LibraryState& state) {
        bool any = false;
        for (const auto& [key, run] : state.run) {
            // Only entries with a launch under way are stopped here; a download with an idle
            // launch is left running by this function.
            if (run.launch == LaunchPhase::idle) continue;
            auto task = state.tasks.find(key);
            if (task != state.tasks.end() && task->second.stop) {
                task->second.stop->publish(true);
                any = true;
            }
        }
        return any;
    });
    // Nothing was told to stop: nothing will change, and no one should wait.
    if (!stopped) co_return;
    // Until no game runs, 5 s at most: another entry's progress is a change
    // too, but not the one waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline is a fixed time, not a wait per pass: if another game's progress wakes the loop
    // after 2 s, 3 s remain, not 5.
    asio::steady_timer deadline(co_await asio::this_coro::executor, until);
    auto launching = [](LibraryState& state) {
        return std::any_of(state.run.begin(), state.run.end(),
                           [](const auto& entry) { return entry.second.launch != LaunchPhase::idle; });
    };
    for (;;) {
        // Only a publication after this look wakes the wait.
        receiver.borrow_and_update();
        // The state is looked at after the snapshot is marked seen; the other way round, a game
        // ending between the two would be missed and the wait would run to the deadline.
        if (!with_state(launching) || std::chrono::steady_clock::now() >= until) co_return;
        auto woke = co_await runtime::either(receiver.changed(), deadline.async_wait(asio::use_awaitable));
        // Index 1 is the deadline; a false from the receiver means no further snapshot will come.
        if (woke.index() == 1 || !std::get<0>(woke)) co_return;
    }
}

// The pointer in this coroutine's frame keeps the library alive through the wait, which the member
// function does not do for itself.
asio::awaitable<void> handle_sign_out(std::shared_ptr<Library> library) { co_await library->handle_sign_out(); }

asio::awaitable<void> Library::close() {
    // A storage move holds the command gate until it ends: it is told first.
    if (storage_move_.stop) storage_move_.stop->store(true);
    // Held until closing is finished, so a command that needs the gate cannot run among the steps
    // below.
    auto gate = co_await command_gate_.lock();
    std::vector<TaskEntry> tasks;
    with_state([&](LibraryState& state) {
        state.closing = true;
        for (auto& [key, task] : state.tasks) {
            if (task.stop) task.stop->publish(true);
            // Moved out before the map is cleared, so the `done` flags can still be read by the
            // wait below.
            tasks.push_back(std::move(task));
        }
        state.tasks.clear();
    });
    // The game tasks end on their stop signals; each says so through its
    // change of the library.
    auto changes = changes_.subscribe();
    for (const TaskEntry& task : tasks) {
        // A task without a `done` flag counts as ended. There is no time limit, unlike at
        // sign-out: closing lasts as long as the slowest task takes to stop.
        const bool ended = co_await changes.until([&] { return !task.done || *task.done; });
        (void)ended;
    }
    // The background tasks are aborted after the game tasks have ended, and are not waited for.
    abort_slot(update_check_);
    abort_slot(periodic_);
    abort_slot(following_);
}

}  // namespace vantor::library
