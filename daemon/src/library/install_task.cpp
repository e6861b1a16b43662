/*
 * Runs one game's download from the queue to its result and settles the record. run_install
 * repeats Attempts::attempt while retry_pause grants another try; an attempt passes the gate, the
 * queue and the library's download turn, then has the release authorized and acquired. Tasks meet
 * in the journal: a record that is downloading or verifying keeps the others waiting until a
 * change lets them look again. One stop signal, fed by the tasks map and by the session's end,
 * interrupts the waits. Last, the task leaves the map and raises its done flag under one lock.
 */
#include "library/install_task.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <tuple>

#include "acquisition/acquire.h"
#include "acquisition/contents.h"
#include "download/content_client.h"
#include "download/gate_waits.h"
#include "library/game_contents.h"
#include "library/library.h"
#include "library/operations.h"
#include "library/policy.h"
#include "library/session_forwarder.h"
#include "library/state.h"
#include "runtime/either.h"

namespace vantor::library {

namespace asio = boost::asio;

namespace {

constexpr std::uint32_t kDeliveryRetries = 5;

// A record in either state occupies the queue, see queue_busy.
bool in_transfer(Status status) { return status == Status::downloading || status == Status::verifying; }

asio::awaitable<void> wait_until(asio::steady_timer::time_point when) {
    asio::steady_timer timer(co_await asio::this_coro::executor, when);
    // The error goes into ec, so a cancelled timer ends the wait without an exception.
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> real_sleep(std::chrono::seconds pause) {
    co_await wait_until(asio::steady_timer::clock_type::now() + pause);
}

// One setting for the whole process, built at first use; set_install_timing replaces it.
InstallTiming& configured_timing() {
    static InstallTiming timing;
    return timing;
}

InstallTiming current_timing() {
    // A copy with the gaps filled in. A task takes it once at its start, so a later change of the
    // setting does not reach a running task.
    InstallTiming timing = configured_timing();
    if (!timing.sleep) timing.sleep = real_sleep;
    if (!timing.clock) timing.clock = local_time_now;
    return timing;
}

// One install task's attempts.
class Attempts {
public:
    // The session is kept by reference and must outlive this object; in run_install both live in
    // the same coroutine frame.
    Attempts(std::shared_ptr<Library> library, std::string key, Session& session,
             std::shared_ptr<runtime::Watch<bool>> stop, bool repair, InstallTiming timing)
        : library_(std::move(library)),
          key_(std::move(key)),
          session_(session),
          stop_(std::move(stop)),
          repair_(repair),
          timing_(std::move(timing)) {}

    // The order is gate, queue, turn. The queue marks the record as downloading, so from there on
    // each way out must lead to requeue or settle_record, or the others would keep waiting.
    asio::awaitable<std::optional<Problem>> attempt() {
        // The gate is asked again before the queue after every change.
        policy::QueueTurn turn = policy::QueueTurn::changed;
        while (turn == policy::QueueTurn::changed) {
            if (auto problem = co_await wait_for_gate()) co_return problem;
            turn = co_await policy::wait_for_queue(*library_, key_, *stop_, timing_.clock);
        }
        if (turn == policy::QueueTurn::cancelled) co_return Problem::cancelled;

        auto won = co_await runtime::either(download::wait_for_change(*stop_), library_->download_turn().lock());
        // The stop is asked again even when the lock won, because both may be ready together.
        // Returning here gives the turn back.
        if (won.index() == 0 || stop_->current()) co_return Problem::cancelled;
        // Held to the end of the attempt.
        runtime::AsyncMutex::Guard turn_held = std::get<1>(std::move(won));
        co_return co_await with_turn();
    }

    const Session& session() const { return session_; }

private:
    asio::awaitable<std::optional<Problem>> wait_for_gate() {
        auto gate = new_download_gate(library_, key_, timing_.clock);
        for (;;) {
            if (stop_->current()) co_return Problem::cancelled;
            // Marked before the evaluation, so a change that arrives during it still wakes the
            // wait below. That includes the one evaluate publishes for a stale snapshot, which
            // costs one more round.
            gate->mark_seen();
            const policy::DownloadGate decision = gate->evaluate();
            if (decision.open) co_return std::nullopt;
            // Without a wait only a change of the library opens it.
            const auto woke = co_await runtime::either(download::wait_for_change(*stop_), gate->changes().changed(),
                                                       pause_or_never(decision.wait));
            if (woke.index() == 0 || stop_->current()) co_return Problem::cancelled;
        }
    }

    asio::awaitable<void> pause_or_never(std::optional<std::uint64_t> seconds) {
        if (!seconds) {
            // Never fires by itself; the stop signal or a change of the library ends the wait
            // around it.
            co_await wait_until(asio::steady_timer::time_point::max());
        } else {
            co_await timing_.sleep(std::chrono::seconds(*seconds));
        }
    }

    asio::awaitable<std::optional<Problem>> with_turn() {
        if (stop_->current()) co_return Problem::cancelled;
        // The attempt works on a copy, since it awaits for long and cannot hold the state lock
        // meanwhile. A record that has gone counts as cancelled.
        auto copied = library_->with_state([&](LibraryState& state) -> std::optional<Record> {
            auto found = state.journal.records.find(key_);
            if (found == state.journal.records.end()) return std::nullopt;
            return found->second;
        });
        if (!copied) co_return Problem::cancelled;
        const Record record = std::move(*copied);

        auto opened = open_game_content(library_->current_root(), key_, library_->volumes());
        if (!opened) co_return opened.error();
        GameContents contents = std::move(*opened);
        // Made by the first attempt that gets this far and reused by later ones.
        if (!client_) client_ = download::content_client(download::override_ca_bundle());
        contents.client = client_;
        contents.gate = new_download_gate(library_, key_, timing_.clock);

        auto offer = co_await release_check(record, contents);
        if (!offer) co_return offer.error();
        // Taken now because the offer is moved into the acquisition on the next step, and
        // record_space may still need the release.
        const Installation release = installation_of(*offer);
        auto result = co_await acquisition::acquire_download(std::move(*offer), library_, key_, session_, *stop_,
                                                             contents, record, repair_);
        // A failure to measure the space replaces not_enough_space as the result.
        if (result == Problem::not_enough_space) {
            if (auto problem = record_space(contents, release)) co_return problem;
        }
        co_return result;
    }

    asio::awaitable<std::expected<Offer, Problem>> release_check(const Record& record, const GameContents& contents) {
        const auto& sessions = library_->sessions();
        if (!sessions) co_return std::unexpected(Problem::sign_in_required);
        // The view and the pointer below refer into record, which stays alive in with_turn for the
        // whole call.
        std::optional<std::string_view> release_id;
        if (record.private_release_id) release_id = *record.private_release_id;
        const Installation* known = record.receipt ? &*record.receipt : nullptr;
        auto answered = co_await runtime::either(
            download::wait_for_change(*stop_), sessions->authorize_known(record.game_id, release_id, known, session_));
        if (answered.index() == 0 || stop_->current()) co_return std::unexpected(Problem::cancelled);
        auto offer = std::get<1>(std::move(answered));
        // Without a receipt it is not known which partial files belong to the old release, so none
        // are removed. If removal fails, its problem is returned in place of release_changed.
        if (!offer && offer.error() == Problem::release_changed && record.receipt) {
            // The old release's partial files can never be completed now.
            if (auto removed = acquisition::remove_partial_files(contents, *record.receipt); !removed)
                co_return std::unexpected(removed.error());
        }
        if (offer && stop_->current()) co_return std::unexpected(Problem::cancelled);
        co_return offer;
    }

    // After not_enough_space: what the release needs and what the volume
    // has go into the record, with the release as its receipt.
    std::optional<Problem> record_space(const GameContents& contents, const Installation& release) {
        auto needed = acquisition::bytes_needed(contents, release, repair_);
        if (!needed) return needed.error();
        auto volume = contents.volumes->space_of(contents.path);
        if (!volume) return volume.error();
        library_->with_state([&](LibraryState& state) {
            auto found = state.journal.records.find(key_);
            if (found == state.journal.records.end()) return;
            // Held in memory at first; the save in run_install, after settle_record, writes it
            // out.
            found->second.receipt = release;
            found->second.space = space_record(*needed, *volume);
        });
        return std::nullopt;
    }

    std::shared_ptr<Library> library_;
    std::string key_;
    Session& session_;
    std::shared_ptr<runtime::Watch<bool>> stop_;
    bool repair_;
    InstallTiming timing_;
    std::shared_ptr<http::Client> client_;
};

// Back in the queue for the next attempt.
void requeue(Library& library, const std::string& key) {
    // The attempt has returned by now and with it the download turn, so another game may be picked
    // before this one. The noted change wakes the waiting tasks.
    library.with_state([&](LibraryState& state) {
        if (auto found = state.journal.records.find(key); found != state.journal.records.end()) {
            found->second.status = Status::queued;
            state.run[key].bytes_per_second = 0;
        }
        library.note_change(state);
    });
}

}  // namespace

namespace policy {

bool queue_busy(const LibraryState& state) {
    for (const auto& [key, record] : state.journal.records) {
        if (in_transfer(record.status)) return true;
    }
    return false;
}

std::optional<std::string> queue_pick(const LibraryState& state, std::uint16_t minute_of_day) {
    // With no current player nothing is picked, and the waiting tasks stay queued.
    if (!state.player) return std::nullopt;
    std::optional<std::string> pick;
    std::tuple<bool, std::int64_t> best{};
    // In key order: of equal sort keys the first, the smaller key, stays.
    for (const auto& [key, record] : state.journal.records) {
        if (record.status != Status::queued || !record.players.contains(*state.player)) continue;
        if (download_window(state, key, minute_of_day)) continue;
        // False sorts before true, so a game whose launch waits for its update comes first
        // whatever its priority: (false, 900) beats (true, 50). Among the rest the smaller
        // priority wins.
        const std::tuple<bool, std::int64_t> sort{state.run_of(key).launch != LaunchPhase::updating, record.priority};
        if (!pick || sort < best) {
            pick = key;
            best = sort;
        }
    }
    return pick;
}

asio::awaitable<QueueTurn> wait_for_queue(Library& library, const std::string& key, const runtime::Watch<bool>& stop,
                                          const LocalClock& clock) {
    // Subscribed before the decision: a change right after it is seen.
    auto changes = library.changes().subscribe();
    const bool admitted = library.with_state([&](LibraryState& state) {
        // Check and claim share one lock, so two tasks cannot both find the queue free. An empty
        // pick equals no key and admits nobody.
        if (queue_busy(state) || queue_pick(state, clock().minute) != key) return false;
        state.journal.records.at(key).status = Status::downloading;
        library.note_change(state);
        return true;
    });
    if (admitted) co_return QueueTurn::admitted;
    const auto woke = co_await runtime::either(download::wait_for_change(stop), changes.changed());
    if (woke.index() == 0 || stop.current()) co_return QueueTurn::cancelled;
    co_return QueueTurn::changed;
}

}  // namespace policy

// Retries 0 to 4 pause for 2, 4, 8, 16 and 32 seconds, 62 in all; at 5 delivery_unavailable
// becomes final. A deferred download goes again without a pause and without using up a retry.
// Success and other problems end the loop.
std::optional<std::chrono::seconds> retry_pause(std::optional<Problem> result, std::uint32_t retries) {
    if (result == Problem::download_deferred) return std::chrono::seconds(0);
    if (result == Problem::delivery_unavailable && retries < kDeliveryRetries)
        return std::chrono::seconds(std::int64_t{2} << retries);
    return std::nullopt;
}

void settle_record(Record& record, RunTime& run, Problem problem) {
    // These three are for the player to resolve or resume, so the record is paused, not failed.
    const bool pause =
        problem == Problem::sign_in_required || problem == Problem::not_enough_space || problem == Problem::cancelled;
    record.status = pause ? Status::paused : Status::failed;
    // The launch waited for this update, which did not come through, so it is dropped.
    if (run.launch == LaunchPhase::updating) run.launch = LaunchPhase::idle;
    // A stop is the player's or the session's doing and leaves no problem on the record.
    if (problem == Problem::cancelled) {
        record.problem.reset();
    } else {
        record.problem = problem;
    }
    if (problem == Problem::release_changed) {
        // What is offered now replaces every file: no repair of the old build is left.
        record.receipt.reset();
        record.repair = false;
        run.received = 0;
    }
    run.bytes_per_second = 0;
}

Space space_record(std::uint64_t needed, const VolumeSpace& volume) {
    // The margin is part of what the player is told is needed. The sum stops at the largest value,
    // so a huge need cannot wrap round to a small one.
    return Space{.needed_bytes = saturating_add(needed, kSpaceMargin),
                 .available_bytes = volume.free_bytes,
                 .disk = volume.name};
}

void set_install_timing(InstallTiming timing) { configured_timing() = std::move(timing); }

asio::awaitable<void> run_install(Session session, runtime::Watch<bool>::Receiver stop_signal,
                                  std::shared_ptr<Library> library, std::string key, bool repair,
                                  std::shared_ptr<bool> done) {
    const auto executor = co_await asio::this_coro::executor;
    const InstallTiming timing = current_timing();
    // Starts from the signal's present value, so a stop raised before the task first ran is not
    // lost.
    auto stop = std::make_shared<runtime::Watch<bool>>(stop_signal.peek());
    // Named: g++ 12 destroys a temporary argument of a coroutine twice.
    std::function<void()> raise = [stop] {
        // Both forwarders may raise the stop; publishing once is enough.
        if (!stop->current()) stop->publish(true);
    };
    // The task's own stop follows the one kept in the tasks map; that one
    // closing (its entry dropped) stops nothing.
    Companion mirror;
    mirror.start(executor, forward_stop(std::move(stop_signal), raise));
    Companion forwarder;
    forwarder.start(executor, forward_session_end(session.ended, std::move(raise)));

    Attempts attempts(library, key, session, stop, repair, timing);
    std::optional<Problem> result;
    try {
        std::uint32_t retries = 0;
        for (;;) {
            result = co_await attempts.attempt();
            const auto pause = retry_pause(result, retries);
            if (!pause) break;
            // The record must leave the downloading state before the next attempt, or queue_busy
            // would count it and the task would wait for itself.
            requeue(*library, key);
            if (pause->count() == 0) continue;
            ++retries;
            // A stop during the pause is seen by the next attempt's first step.
            co_await runtime::either(download::wait_for_change(*stop), timing.sleep(*pause));
        }
    } catch (const std::exception&) {
        // Whatever an attempt throws ends the task as a storage problem, with no retry, so the
        // record is still settled and the done flag still raised.
        result = Problem::storage_unavailable;
    }
    forwarder.abort();
    mirror.abort();

    // Nothing above waits once the acquisition has recorded its end: the
    // entry leaves in the same turn of the run time that published it.
    bool launch_waits = false;
    library->with_state([&](LibraryState& state) {
        if (auto found = state.journal.records.find(key); found != state.journal.records.end()) {
            RunTime& run = state.run[key];
            // Read before settle_record, which resets an updating launch to idle.
            launch_waits = run.launch == LaunchPhase::updating;
            if (result) {
                settle_record(found->second, run, *result);
                // When the save fails too, its problem takes the place of the one just settled.
                if (auto problem = library->save_journal(state)) {
                    found->second.status = Status::failed;
                    found->second.problem = problem;
                }
            }
        }
        // Only its own entry: a command that took it out waits for `done`.
        if (auto entry = state.tasks.find(key); entry != state.tasks.end() && entry->second.done == done)
            state.tasks.erase(entry);
        *done = true;
        // Comes after the flag is set: pause_or_cancel checks the flag again on this change and
        // would miss it in the other order.
        library->note_change(state);
    });
    co_await library->reconcile_storage();
    // A launch that waited for the update goes on only after success. If it is refused,
    // finish_task receives the problem.
    if (!result && launch_waits) {
        if (auto problem = request_launch(*library, key, session)) finish_task(*library, key, problem);
    }
}

}  // namespace vantor::library
