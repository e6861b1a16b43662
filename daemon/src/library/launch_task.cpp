/*
 * Takes one launch from the command to the recorded end of the game. run_launch_task drives
 * prepare_and_launch, which asks whether the installed release may still run, opens the content
 * folder, prepares a process for that kind of installation and leaves it to supervise until the
 * game ends. One LaunchStop is shared by these steps and is raised by the task's own signal or by
 * the end of the session. Journal and run data are changed only inside with_state, which is not
 * held across a wait, so each step finds the record by key again and must expect it gone.
 */
#include "library/launch_task.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "acquisition/contents.h"
#include "download/stoppable.h"
#include "download/transfer.h"
#include "download/verify.h"
#include "game/launcher.h"
#include "game/process_task.h"
#include "host/launch_settings.h"
#include "library/game_contents.h"
#include "library/journal.h"
#include "library/library.h"
#include "library/operations.h"
#include "library/record_file.h"
#include "library/session_forwarder.h"
#include "library/volumes.h"
#include "paths/paths.h"
#include "runtime/blocking.h"
#include "runtime/either.h"

namespace vantor::library {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Two clocks for two uses: the steady one measures limits and play time, which a change of the
// system's time must not stretch or shrink, and the UTC one only dates the last play.
class SystemLaunchClock final : public LaunchClock {
public:
    Clock::time_point now() override { return Clock::now(); }
    std::int64_t utc_ms() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // The wait's error lands in `ignored`, so a cancelled timer does not throw from it. A time
    // already past ends the wait at once.
    asio::awaitable<void> sleep_until(Clock::time_point when) override {
        asio::steady_timer timer(co_await asio::this_coro::executor, when);
        boost::system::error_code ignored;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
};

// Both pointers are set once services_of has filled this.
struct Services {
    std::shared_ptr<game::Launcher> launcher;
    std::shared_ptr<LaunchClock> clock;
};

// Launcher and clock are filled in separately, so a library may replace just one of them. The
// shared pointers keep what the launch began with alive until it ends.
Services services_of(const Library& library) {
    const auto& set = library.launch_services();
    Services services{set ? set->launcher : nullptr, set ? set->clock : nullptr};
    if (!services.launcher) services.launcher = game::placeholder_launcher();
    if (!services.clock) services.clock = system_launch_clock();
    return services;
}

// The journal saved under the state lock; a failure is shown as the
// library's management problem. The change is published either way.
void save_and_publish(Library& library, LibraryState& state) {
    // Only a failure writes the problem; a save that succeeds does not clear an earlier one here.
    if (auto problem = library.save_journal(state)) state.management_problem = problem;
    library.note_change(state);
}

// ---- Forwarding the task's stop and the session's end ----

// The launch's stop raised by the task's signal and by the session's end.
class Forwarders {
public:
    Forwarders(const asio::any_io_executor& executor, runtime::Watch<bool>::Receiver task_stop,
               runtime::Watch<bool>::Receiver session_end, const std::shared_ptr<LaunchStop>& stop) {
        // Named: g++ 12 destroys a temporary argument of a coroutine twice.
        std::function<void()> raise = [stop] { stop->raise(); };
        task_.start(executor, forward_stop(std::move(task_stop), raise));
        session_.start(executor, forward_session_end(std::move(session_end), std::move(raise)));
    }
    // Called when the launch has ended, so that neither forwarder goes on waiting for a signal
    // that no longer concerns anyone.
    void abort() {
        task_.abort();
        session_.abort();
    }

private:
    Companion task_;
    Companion session_;
};

// ---- The release check ----

asio::awaitable<std::expected<Offer, Problem>> check_release(Library& library, Session& session, const Record& record,
                                                             const Installation& installed, LaunchStop& stop,
                                                             LaunchClock& clock) {
    // One deadline covers all attempts and the pauses between them; a retry does not get a fresh
    // limit.
    const auto deadline = clock.now() + kReleaseCheckLimit;
    unsigned retries = 0;
    std::optional<std::string_view> release;
    // A view into the caller's record, which therefore has to outlive this coroutine.
    if (record.private_release_id) release = *record.private_release_id;
    for (;;) {
        // The stop is tested before the deadline, so a launch that was cancelled and also ran out
        // of time ends as cancelled.
        if (stop.raised()) co_return std::unexpected(Problem::cancelled);
        if (clock.now() >= deadline) co_return std::unexpected(Problem::delivery_unavailable);
        // Fetched anew for each attempt, because the player may have signed out during the pause.
        const auto sessions = library.sessions();
        if (!sessions) co_return std::unexpected(Problem::sign_in_required);
        auto check = sessions->authorize_known(record.game_id, release, &installed, session);
        // The index names the winner: 0 the stop, 1 the deadline, 2 the answer.
        auto raced = co_await runtime::either(stop.wait(), clock.sleep_until(deadline), std::move(check));
        // Tested apart from the index, since the stop can be raised while the answer wins the
        // race.
        if (stop.raised()) co_return std::unexpected(Problem::cancelled);
        // An answer that came too late counts as none.
        if (clock.now() >= deadline || raced.index() != 2) co_return std::unexpected(Problem::delivery_unavailable);
        auto answer = std::get<2>(std::move(raced));
        // Only an unavailable delivery is tried again, and at most twice. The third answer is
        // returned whatever it is, and any other problem is final at once.
        if (answer || answer.error() != Problem::delivery_unavailable || retries >= 2) co_return answer;
        // 2 s, then 4 s.
        const auto pause = std::chrono::seconds(2) * (1u << retries);
        ++retries;
        auto paused =
            co_await runtime::either(stop.wait(), clock.sleep_until(deadline), clock.sleep_until(clock.now() + pause));
        if (paused.index() == 0 || stop.raised()) co_return std::unexpected(Problem::cancelled);
        // When the deadline falls within a pause there is no further attempt.
        if (paused.index() == 1) co_return std::unexpected(Problem::delivery_unavailable);
    }
}

// ---- Preparing each kind of release ----

// What every kind of launch shares.
struct Launch {
    std::shared_ptr<Library> library;
    Services services;
    Session session;
    std::string key;
    // A copy from the start of the launch. Later changes to the journal do not show in it, and
    // changes to the game's record have to go through the library.
    Record record;
    GameContents contents;
    std::optional<fs::path> log_file;
    std::shared_ptr<LaunchStop> stop;
    asio::any_io_executor executor;
    // The process gets senders for both reports, and supervise reads them: `started` decides
    // whether play time begins, `crashed` is looked at after the end.
    game::StartReport started;
    game::CrashReport crashed;
};

using Prepared = std::expected<game::ProcessTask, Problem>;

// Asks the launcher which program in the installed folder to run. One match goes on to a process
// task, none ends as program_missing, and several are kept for the player to choose from.
asio::awaitable<Prepared> prepare_download(Launch& launch, const Download& download, const Offered& offer) {
    // Decided from the offer alone, before the folder is searched.
    if (offer.runtime_sandbox != RuntimeSandbox::reviewed)
        co_return std::unexpected(Problem::desktop_access_review_pending);
    // The job owns copies of what it needs, so it refers to nothing in `launch` while it runs
    // elsewhere. The record's `program` goes along as the choice already made, if there is one.
    auto search = [launcher = launch.services.launcher,
                   folder = acquisition::install_dir_path(launch.contents, download.sha256),
                   chosen = launch.record.program,
                   title = launch.record.title] { return launcher->find_game_executable(folder, chosen, title); };
    auto found = co_await runtime::run_blocking(std::move(search));
    if (!found) co_return std::unexpected(found.error());
    if (std::holds_alternative<game::NoExecutable>(*found)) co_return std::unexpected(Problem::program_missing);
    if (const auto* several = std::get_if<game::Candidates>(&*found)) {
        // A choice is kept in the journal, which takes only safe relative paths.
        std::vector<std::string> programs;
        std::copy_if(several->programs.begin(), several->programs.end(), std::back_inserter(programs),
                     [](const std::string& program) { return paths::is_safe_relative_path(program); });
        // Candidates that are all unusable as a choice count the same as no candidate.
        if (programs.empty()) co_return std::unexpected(Problem::program_missing);
        launch.library->with_state([&](LibraryState& state) {
            // The test comes first because operator[] would create run data for a game that has
            // been removed in the meantime.
            if (state.journal.records.contains(launch.key)) state.run[launch.key].programs = std::move(programs);
        });
        co_return std::unexpected(Problem::choose_program);
    }
    auto& executable = std::get<game::FoundExecutable>(*found);
    game::ProcessArguments arguments{.executable = std::move(executable.executable),
                                     .working_dir = std::move(executable.working_dir),
                                     .game_id = launch.record.game_id,
                                     .executor = launch.executor,
                                     .session = launch.session,
                                     .account = launch.library->account(),
                                     .stop = launch.stop->token(),
                                     .log_file = launch.log_file,
                                     .started = launch.started.sender(launch.executor),
                                     .crashed = launch.crashed.sender(launch.executor)};
    co_return game::run_spawn_process(launch.services.launcher, std::move(arguments));
}

// Fills in what program releases and runtime games share. Title and execution mode are left to the
// caller, as are the version, the pin and the sandbox file where the release has them.
game::LaunchArguments launch_arguments(Launch& launch, game::SessionRequest request, std::string audience,
                                       fs::path install_dir, fs::path executable,
                                       std::optional<fs::path> working_dir = std::nullopt) {
    return game::LaunchArguments{.request = std::move(request),
                                 .install_dir = std::move(install_dir),
                                 .executable = std::move(executable),
                                 .working_dir = std::move(working_dir),
                                 .sandbox_file = std::nullopt,
                                 .log_file = launch.log_file,
                                 .stop = launch.stop->token(),
                                 .audience = std::move(audience),
                                 .started = launch.started.sender(launch.executor),
                                 .crashed = launch.crashed.sender(launch.executor),
                                 .social = launch.library->social_hook(),
                                 .checkout = launch.library->checkout_hook()};
}

// The program's path comes from the release itself, so there is no search and no choice as there
// is for a download.
asio::awaitable<Prepared> prepare_program(Launch& launch, const ProgramRelease& release) {
    fs::path folder = acquisition::install_dir_path(launch.contents, release.client_sha256);
    // The folder is copied into the job, not moved, because the launch arguments need it again
    // below.
    auto resolve = [launcher = launch.services.launcher, folder, entry = release.program.entry,
                    executable = release.program.executable] {
        return launcher->resolve_program_executable(folder, entry, executable);
    };
    auto executable = co_await runtime::run_blocking(std::move(resolve));
    if (!executable) co_return std::unexpected(executable.error());
    // The last argument is fixed here, while a runtime game derives it from its execution mode.
    auto settings = host::LaunchSettings::make(release.game_id, release.build_id, true);
    if (!settings) co_return std::unexpected(Problem::invalid_release);
    auto request = make_launch_request(*launch.library, launch.session, *launch.stop, *settings, release.game_id,
                                       release.build_id);
    if (!request) co_return std::unexpected(request.error());
    // make_launch_request leaves these two fields empty; each caller fills them from its own kind
    // of release.
    request->release_id = release.release_id;
    request->artifact_sha256 = release.client_sha256;
    auto arguments = launch_arguments(launch, std::move(*request), release.audience, std::move(folder),
                                      std::move(executable->executable), std::move(executable->working_dir));
    // A program release declares no version and carries no pin.
    arguments.title = launch.record.title;
    arguments.execution_mode = release.execution_mode;
    co_return game::run_launch_game(launch.services.launcher, std::move(arguments));
}

// The name of the player's user-data folder of this game.
std::string user_data_name(const std::string& player, const Record& record) {
    // A private release gets a folder of its own, so its data does not mix with that of the public
    // game with the same identifier. The text hashed is then the player, "private", the game and
    // the release, with a NUL between each two.
    std::string game = record.game_id;
    if (record.private_release_id) {
        game = std::string("private") + '\0' + record.game_id + '\0' + *record.private_release_id;
    }
    // The hash leaves only hex digits, so an identifier cannot bring path characters into the
    // folder name.
    return player_record_key(player, game);
}

// Goes from what the offer settles, through the files on disk, to the session and the journal, and
// builds the launch arguments last. Each failure returns before the process task is made.
asio::awaitable<Prepared> prepare_runtime_game(Launch& launch, const Receipt& receipt, const Acquired& offer) {
    Library& library = *launch.library;
    if (receipt.execution_mode == "hosted" && !offer.native) co_return std::unexpected(Problem::release_unavailable);
    // An offer that says nothing about the sandbox gets the enforced one.
    const RuntimeSandbox sandbox = offer.runtime_sandbox.value_or(RuntimeSandbox::enforced);
    const Installation installed{receipt};

    // Parts left in the shared folder of older versions are taken over.
    if (launch.record.legacy) {
        // The shared folder lies under the default root, even when the library itself is kept
        // somewhere else.
        auto legacy = open_content_dir(library.default_root(), launch.contents.volumes);
        if (!legacy) co_return std::unexpected(legacy.error());
        // A named job: g++ 12 destroys a temporary argument of a coroutine twice.
        auto transfer = [contents = launch.contents, legacy = *legacy, installed](const download::StopFlag& flag) {
            return download::transfer_release_here(contents, legacy, installed, flag);
        };
        // The function returns the problem, so a value means failure. The record is still marked
        // legacy at this point, so after a stopped or failed transfer the next launch tries again.
        if (auto moved = co_await download::run_stoppable(launch.stop->watch(), std::move(transfer)))
            co_return std::unexpected(*moved);
    }

    const fs::path pack = acquisition::content_path(launch.contents, receipt.client_sha256, "pck");
    // Size and hash are compared with the receipt on each launch. The result has two layers: an
    // error when the check itself could not finish, and false when the file is not the expected
    // one.
    auto complete =
        co_await download::file_matches(true, receipt.client_size, pack, receipt.client_sha256, launch.stop->watch());
    if (!complete) co_return std::unexpected(complete.error());
    if (!*complete) co_return std::unexpected(Problem::integrity_failed);
    const auto& products = receipt.runtime.template_.products;
    // front() of an empty list is undefined, so this has to come before it.
    if (products.empty()) co_return std::unexpected(Problem::invalid_release);
    const Product& product = products.front();
    // The digest names the archive file below, so a receipt whose digest cannot be converted is
    // refused before a path is built from it.
    auto archive_hex = download::record_digest(product.archive_sha256);
    if (!archive_hex) co_return std::unexpected(Problem::invalid_release);
    const fs::path archive = acquisition::content_path(launch.contents, *archive_hex, "archive");
    auto executable = co_await download::prepare_runtime_executable(archive, launch.contents, product,
                                                                    receipt.client_sha256, launch.stop->watch());
    if (!executable) co_return std::unexpected(executable.error());

    // The session the launch began under must still stand.
    const auto sessions = library.sessions();
    bool current = false;
    // Checking and moving files can take long, and the player may have signed out meanwhile.
    // Without a session service the answer stays false.
    if (sessions) current = co_await sessions->still_current(launch.session);
    if (!current) co_return std::unexpected(Problem::sign_in_required);
    if (launch.stop->raised()) co_return std::unexpected(Problem::cancelled);

    // The legacy mark goes only now, when the pack has been verified in the game's own folder. A
    // record that is gone ends the launch as cancelled, which is not shown as a problem.
    auto adopted = library.with_state([&](LibraryState& state) -> std::optional<Problem> {
        auto found = state.journal.records.find(launch.key);
        if (found == state.journal.records.end()) return Problem::cancelled;
        const bool was_legacy = found->second.legacy;
        found->second.legacy = false;
        if (auto problem = library.save_journal(state)) {
            // Put back so that memory does not claim a step the journal file lacks; the next
            // launch then looks at the shared folder again.
            found->second.legacy = was_legacy;
            return problem;
        }
        return std::nullopt;
    });
    // `adopted` holds a problem, so a value here means that the step failed.
    if (adopted) co_return std::unexpected(*adopted);

    auto settings =
        host::LaunchSettings::make(receipt.game_id, receipt.build_id, receipt.execution_mode != "standalone");
    if (!settings) co_return std::unexpected(Problem::invalid_release);
    auto request =
        make_launch_request(library, launch.session, *launch.stop, *settings, receipt.game_id, receipt.build_id);
    if (!request) co_return std::unexpected(request.error());
    request->release_id = receipt.release_id;
    request->artifact_sha256 = receipt.client_sha256;

    // Written before the launch arguments are built, because the check for the file further down
    // decides whether they name it. The microphone follows the permissions in the current offer,
    // not those in the stored receipt.
    auto write = [launcher = launch.services.launcher, data = library.default_root(), receipt,
                  name = user_data_name(launch.session.user_id, launch.record), sandbox,
                  microphone = grants_microphone(offer.player_permissions)] {
        return launcher->write_sandbox_file(data, receipt, name, sandbox, microphone);
    };
    if (auto problem = co_await runtime::run_blocking(std::move(write))) co_return std::unexpected(*problem);
    // The game gets the whole content folder here, unlike a program release, which gets the folder
    // of its own hash.
    auto arguments = launch_arguments(launch, std::move(*request), receipt.audience, launch.contents.path, *executable);
    arguments.title = launch.record.title;
    arguments.execution_mode = receipt.execution_mode;
    // The engine version the build was exported with is the version it declares.
    arguments.version = receipt.runtime.export_stamp.vantor_version;
    // An offer without a native host leaves the pin unset.
    if (offer.native && offer.native->host) {
        const NativeHost& host = *offer.native->host;
        arguments.pin = game::CompatibilityPin{host.composition_id, host.schema_sha256, host.protocol_version};
    }
    // A reviewed build may have no file yet; the game then starts without the option.
    const fs::path sandbox_file =
        library.default_root() / "games" / user_data_name(launch.session.user_id, launch.record) / "sandbox.json";
    std::error_code error;
    // symlink_status looks at the entry itself, so a link under this name is not a regular file
    // and is passed over. With the error code a failed look does not throw.
    if (fs::is_regular_file(fs::symlink_status(sandbox_file, error))) arguments.sandbox_file = sandbox_file;
    co_return game::run_launch_game(launch.services.launcher, std::move(arguments));
}

// ---- While the game runs ----

// Waits for the game's end: its start marks it running, and its play time
// goes into the journal every 30 seconds.
asio::awaitable<std::optional<Problem>> supervise(Launch& launch, game::ProcessTask& task) {
    // The references stay good because the caller keeps `launch` and the task in its own frame
    // until this returns.
    Library& library = *launch.library;
    LaunchClock& clock = *launch.services.clock;
    std::optional<game::Outcome> outcome;
    // Index 0 means that the game ended first. No play session is then begun, and the loop below
    // is skipped.
    auto first = co_await runtime::either(task.wait(), launch.started.settled_wait());
    if (first.index() == 0) {
        outcome = std::get<0>(std::move(first));
    } else if (launch.started.value() == 0) {
        // Only a start report of 0 marks the game as running. After any other value the loop still
        // waits for the end, but there is no session to count.
        library.with_state([&](LibraryState& state) {
            auto found = state.journal.records.find(launch.key);
            if (found == state.journal.records.end()) return;
            start_play_session(found->second, state.run[launch.key], launch.session.user_id, clock.now(),
                               clock.utc_ms());
            save_and_publish(library, state);
        });
    }
    while (!outcome) {
        // A wait that lost the race is given up and begun again on the next turn, so task.wait()
        // must bear being repeated.
        auto next = co_await runtime::either(task.wait(), clock.sleep_until(clock.now() + kPlayCheckpoint));
        if (next.index() == 0) {
            outcome = std::get<0>(std::move(next));
            continue;
        }
        library.with_state([&](LibraryState& state) {
            auto found = state.journal.records.find(launch.key);
            if (found == state.journal.records.end()) return;
            // Closes the session and opens the next at the same moment. A game of 95 s adds 30 s
            // three times here, and run_launch_task adds the last 5 s, so an abrupt end of the
            // daemon costs only the time since the last checkpoint.
            finish_play_session(found->second, state.run[launch.key], true, clock.now());
            save_and_publish(library, state);
        });
    }
    if (const auto& crash = launch.crashed.value()) {
        library.with_state([&](LibraryState& state) {
            // Kept in the run data and not published here; the change is announced when
            // run_launch_task records the end.
            if (state.journal.records.contains(launch.key)) state.run[launch.key].crash = *crash;
        });
    }
    co_return *outcome;
}

}  // namespace

// Made on first use and shared by all launches, which works because the clock has no state of its
// own.
std::shared_ptr<LaunchClock> system_launch_clock() {
    static const std::shared_ptr<LaunchClock> clock = std::make_shared<SystemLaunchClock>();
    return clock;
}

// Serves two kinds of listener: coroutines wait on the watch, other code asks the stop token. Both
// forwarders may call this, and the second call publishes nothing new.
void LaunchStop::raise() {
    if (!watch_.current()) watch_.publish(true);
    source_.request_stop();
}

asio::awaitable<void> LaunchStop::wait() {
    // Subscribed before the first look at the value, so a raise between the look and the wait is
    // not missed.
    auto receiver = watch_.subscribe();
    while (!watch_.current()) {
        // A local first: g++ 12 miscompiles `if (!co_await ...)` in a loop.
        const bool changed = co_await receiver.changed();
        // With no further change to come, the wait ends although nothing was raised; whoever must
        // know asks raised().
        if (!changed) co_return;
    }
}

// Takes both times because they serve different ends: `utc_ms` dates the last play, `now` starts
// the measurement. A player the record does not list still gets a running session, but nothing is
// credited to them.
void start_play_session(Record& record, RunTime& run, const std::string& player, Clock::time_point now,
                        std::int64_t utc_ms) {
    run.launch = LaunchPhase::running;
    if (auto personal = record.players.find(player); personal != record.players.end()) {
        personal->second.last_played = utc_ms;
    }
    run.play = PlaySession{now, player};
}

void finish_play_session(Record& record, RunTime& run, bool restart, Clock::time_point now) {
    // A launch that never got as far as running has no session, so the end can be recorded without
    // asking how far it came.
    if (!run.play) return;
    const PlaySession session = std::move(*run.play);
    run.play.reset();
    // Only whole seconds count: 30.9 s gives 30.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - session.start).count();
    // The test for more than zero also keeps a negative count from turning into a huge unsigned
    // one.
    if (auto personal = record.players.find(session.player); personal != record.players.end() && elapsed > 0) {
        // Held at the top of the range instead of wrapping round to a small play time.
        personal->second.play_seconds =
            saturating_add(personal->second.play_seconds, static_cast<std::uint64_t>(elapsed));
    }
    if (restart) run.play = PlaySession{now, session.player};
}

bool grants_microphone(std::span<const std::string> permissions) {
    // The whole name has to match, and an empty list grants nothing.
    return std::find(permissions.begin(), permissions.end(), "device.microphone") != permissions.end();
}

std::expected<game::SessionRequest, Problem> make_launch_request(Library& library, const Session& session,
                                                                 const LaunchStop& stop,
                                                                 const host::LaunchSettings& settings,
                                                                 std::string_view game_id, std::string_view build_id) {
    // Checked before the request exists, so no identifier that fails the check gets into one.
    if (!host::check_launch_ids(game_id, build_id)) return std::unexpected(Problem::invalid_release);
    return game::SessionRequest{.session = session,
                                .settings = settings,
                                .account = library.account(),
                                .stop = stop.token(),
                                .executor = library.executor(),
                                .game_id = std::string(game_id),
                                .build_id = std::string(build_id),
                                .release_id = {},
                                .artifact_sha256 = {}};
}

// The result is what the record will show: empty for no problem, otherwise the problem.
// release_changed is the exception, as run_launch_task turns it into an update.
asio::awaitable<std::optional<Problem>> prepare_and_launch(Session session, std::string key,
                                                           std::shared_ptr<LaunchStop> stop,
                                                           std::shared_ptr<Library> library) {
    const Services services = services_of(*library);
    // Copied inside with_state, so the long steps that follow work without holding the library's
    // state.
    auto copied = library->with_state([&](LibraryState& state) -> std::optional<Record> {
        auto found = state.journal.records.find(key);
        if (found == state.journal.records.end()) return std::nullopt;
        return found->second;
    });
    if (!copied || !copied->installed) co_return Problem::invalid_release;
    // This build is the client for one known computer target.
    const Installation installed = *copied->installed;

    auto offer = co_await check_release(*library, session, *copied, installed, *stop, *services.clock);
    if (!offer) co_return offer.error();

    // A named job: g++ 12 destroys a temporary argument of a coroutine twice.
    auto open = [root = library->current_root(), data = library->default_root(), key,
                 volumes =
                     library->volumes()]() -> std::expected<std::pair<GameContents, std::optional<fs::path>>, Problem> {
        auto contents = open_game_content(root, key, volumes);
        if (!contents) return std::unexpected(contents.error());
        // Without its folder the game runs without a log file.
        std::optional<fs::path> log;
        if (ensure_real_directory(data / "logs")) log = data / "logs" / (key + ".log");
        return std::pair{std::move(*contents), std::move(log)};
    };
    auto opened = co_await runtime::run_blocking(std::move(open));
    if (!opened) co_return opened.error();

    // Both variants list their kinds in the same order, so equal indexes mean the same kind of
    // release. The std::get calls below rely on this and would throw on a mismatch; a kind added
    // to one variant must take the same place in the other.
    if (installed.form.index() != offer->index()) co_return Problem::release_changed;

    // A local first: g++ 12 destroys a co_await in a braced initializer twice.
    auto executor = co_await asio::this_coro::executor;
    Launch launch{.library = library,
                  .services = services,
                  .session = session,
                  .key = key,
                  .record = std::move(*copied),
                  .contents = std::move(opened->first),
                  .log_file = std::move(opened->second),
                  .stop = stop,
                  .executor = executor,
                  .started = {},
                  .crashed = {}};
    // Two layers: the optional is filled by whichever branch runs, and the expected inside it
    // tells success from a problem. Hence `*prepared` is the outcome and `**prepared` the process
    // task.
    std::optional<Prepared> prepared;
    if (const auto* download = std::get_if<Installation::Offered>(&installed.form)) {
        prepared = co_await prepare_download(launch, *download, std::get<Offered>(*offer));
    } else if (const auto* program = std::get_if<Installation::OfferedProgram>(&installed.form)) {
        prepared = co_await prepare_program(launch, *program);
    } else {
        prepared = co_await prepare_runtime_game(launch, std::get<Installation::Acquired>(installed.form),
                                                 std::get<Acquired>(*offer));
    }
    if (!*prepared) co_return prepared->error();
    // Awaited here, not returned as an awaitable, because supervise works on `launch` and the task
    // inside this frame.
    co_return co_await supervise(launch, **prepared);
}

// The outermost part of a launch: it contains failures, records the end and decides what follows.
// `ended` is shared with the entry in state.tasks and serves both as a flag and as this task's
// identity.
asio::awaitable<void> run_launch_task(Session session, std::string key, runtime::Watch<bool>::Receiver stop_signal,
                                      std::shared_ptr<Library> library, std::shared_ptr<bool> ended) {
    // Shared, since the forwarders hold it as well as the launch.
    auto stop = std::make_shared<LaunchStop>();
    Forwarders forwarders(co_await asio::this_coro::executor, std::move(stop_signal), session.ended, stop);
    std::optional<Problem> result;
    try {
        result = co_await prepare_and_launch(session, key, stop, library);
    } catch (...) {
        // Contained: a failed launch must not end the daemon.
        result = Problem::launch_failed;
    }
    // Aborted before the end is recorded, so a late signal does not raise the stop of a finished
    // launch.
    forwarders.abort();

    const Services services = services_of(*library);
    // Play time, status and task entry change in one with_state call, so nobody sees a game that
    // has ended but still has its task.
    library->with_state([&](LibraryState& state) {
        if (auto found = state.journal.records.find(key); found != state.journal.records.end()) {
            Record& record = found->second;
            RunTime& run = state.run[key];
            // Adds the time since the last checkpoint and opens no new session.
            finish_play_session(record, run, false, services.clock->now());
            if (result == Problem::release_changed) {
                // The launch becomes an update that starts the game when it has ended well.
                record.problem.reset();
                // The trigger and the phase mark the update as part of this launch, so the game
                // shows as updating and not as idle.
                run.trigger = UpdateTrigger::play;
                run.launch = LaunchPhase::updating;
                // What was acquired or on offer belongs to the earlier release, so the update
                // starts without it. `installed` stays as it is.
                record.receipt.reset();
                record.available.reset();
                record.repair = false;
                record.status = Status::paused;
            } else {
                run.launch = LaunchPhase::idle;
                // Being signed out or cancelled is not a fault of the game, so neither stays on
                // its record. An empty result clears an earlier problem as well.
                const bool quiet = result == Problem::sign_in_required || result == Problem::cancelled;
                record.problem = quiet ? std::nullopt : result;
            }
        }
        // This task's entry, also when a command that waits for it took its handle.
        if (auto task = state.tasks.find(key);
            task != state.tasks.end() && (!task->second.done || task->second.done.get() == ended.get())) {
            // Another task may have been filed under the same key by now. It carries a different
            // `done` pointer, so its entry stays.
            state.tasks.erase(task);
        }
        // Comes after all the changes, so one save and one notice cover them. `ended` is set
        // within the same call, so whoever enters with_state next finds the flag and the record in
        // agreement.
        save_and_publish(*library, state);
        *ended = true;
    });

    if (result == Problem::release_changed) {
        // Runs after this task's entry has been taken out, since the update belongs under the same
        // key. If it cannot be queued, finish_task gets the problem, as no install task will be
        // there to record an end.
        if (auto problem = queue_install(*library, key, session, false)) finish_task(*library, key, problem);
    } else {
        // An update that waited for the game to close starts now.
        co_await start_automatic_update(library, key, session);
    }
}

}  // namespace vantor::library
