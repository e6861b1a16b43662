#pragma once

// A game's install, update or repair carried from "queued" to its end: the
// download gate, the library's download queue and its one download turn,
// the release check, the acquisition, the retries of a deferred or
// unavailable delivery, and the state the record is left in.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "library/download_gate.h"
#include "library/records.h"
#include "library/sessions.h"
#include "library/volumes.h"
#include "runtime/watch.h"

namespace vantor::library {

class Library;
struct LibraryState;
struct RunTime;
struct Record;

namespace policy {

// Whether any record of the library, whoever's it is, downloads or
// verifies.
bool queue_busy(const LibraryState& state);
// The queued record of the current player that downloads next: an update
// that runs right before play first, then the smaller priority, then the
// smaller key; none when no player is set or no record qualifies.
std::optional<std::string> queue_pick(const LibraryState& state, std::uint16_t minute_of_day);

enum class QueueTurn : std::uint8_t { admitted, changed, cancelled };
// admitted (the record now downloads) when nothing else downloads and the
// key heads the queue; otherwise waits for a change of the library
// (changed) or the stop signal (cancelled).
boost::asio::awaitable<QueueTurn> wait_for_queue(Library& library, const std::string& key,
                                                 const runtime::Watch<bool>& stop, const LocalClock& clock);

}  // namespace policy

// The pause before the next attempt after one that ended with `result`
// when `retries` pauses came before; none when the result is final.
std::optional<std::chrono::seconds> retry_pause(std::optional<Problem> result, std::uint32_t retries);

// The record after its task ended with `problem`: paused or failed, the
// problem kept (cancelled as none), a waiting launch given up, a changed
// release forgotten.
void settle_record(Record& record, RunTime& run, Problem problem);

// What a game that found no room records: the bytes it needs with the
// 256 MiB margin (held at 2^64 - 1) and what the volume had.
Space space_record(std::uint64_t needed, const VolumeSpace& volume);

// The task's pauses and its local clock; tests put their own here, the
// daemon keeps the real ones.
struct InstallTiming {
    std::function<boost::asio::awaitable<void>(std::chrono::seconds)> sleep;
    LocalClock clock;
};
void set_install_timing(InstallTiming timing);

// The task itself. `done` is set the moment the end is recorded, before
// anyone woken by that change runs.
boost::asio::awaitable<void> run_install(Session session, runtime::Watch<bool>::Receiver stop,
                                         std::shared_ptr<Library> library, std::string key, bool repair,
                                         std::shared_ptr<bool> done);

}  // namespace vantor::library
