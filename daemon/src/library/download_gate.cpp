/*
 * Decides whether a record's download may run at this minute and, when the daily window holds it,
 * how long to wait. A DownloadGateHandle ties a library, a key and a clock to download_gate, which
 * reads the journal under the state lock. The same pass compares the published snapshot with the
 * current waiting reasons, so asking the gate also refreshes what watchers see as the clock moves
 * on.
 */
#include "library/download_gate.h"

#include <ctime>

#include "library/journal.h"
#include "library/library.h"
#include "library/policy.h"
#include "library/snapshot.h"

namespace vantor::library {

LocalTime local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // 23:30 gives 23 * 60 + 30 = 1410. A leap second, 60, is held to 59.
    return LocalTime{static_cast<std::uint16_t>(local.tm_hour * 60 + local.tm_min),
                     static_cast<std::uint8_t>(std::min(local.tm_sec, 59))};
}

namespace policy {

namespace {

std::optional<WaitReason> expected_waiting(const LibraryState& state, const std::string& key, const Record& record,
                                           std::uint16_t minute) {
    // Only queued and downloading records can wait; for other states a waiting reason left in the
    // snapshot is stale.
    if (record.status != Status::queued && record.status != Status::downloading) return std::nullopt;
    return download_window(state, key, minute);
}

}  // namespace

DownloadGate download_gate(Library& library, const std::string& key, LocalTime now) {
    return library.with_state([&](LibraryState& state) {
        const auto& records = state.journal.records;
        std::optional<WaitReason> waiting;
        if (records.contains(key)) waiting = download_window(state, key, now.minute);

        bool stale = false;
        for (const Item& item : library.snapshot().items) {
            auto record_key = library::record_key(item.game_id);
            auto found = records.find(record_key);
            if (found == records.end()) continue;
            if (item.waiting != expected_waiting(state, record_key, found->second, now.minute)) {
                stale = true;
                break;
            }
        }
        if (stale) {
            // One mismatch is enough, since the whole snapshot is rebuilt. The raised count also
            // wakes the tasks that wait on changes.
            library.changes().publish(library.changes().current() + 1);
            library.snapshots().publish(
                protocol::response::Library{.library = build_snapshot(library.snapshot(), state, now.minute)});
        }

        DownloadGate gate;
        if (waiting == WaitReason::schedule) {
            const auto start = state.journal.preferences.schedule_start;
            // Adding a day before the remainder carries the count across midnight: start 120 at
            // minute 1410 gives (120 + 1440 - 1410) % 1440 = 150 minutes. At 10 seconds past, the
            // wait is 9000 - 10 = 8990 seconds; the least is 1.
            const std::uint64_t minutes = (start + 1440 - now.minute % 1440) % 1440;
            const std::uint64_t seconds = minutes * 60;
            gate.wait = seconds > now.second + 1u ? seconds - now.second : 1;
        }
        gate.bytes_per_second = state.journal.preferences.bytes_per_second;
        // A key without a record has no waiting reason, so its gate is open.
        gate.open = !waiting;
        return gate;
    });
}

}  // namespace policy

DownloadGateHandle::DownloadGateHandle(std::shared_ptr<Library> library, std::string key, LocalClock clock)
    : library_(std::move(library)),
      key_(std::move(key)),
      clock_(clock ? std::move(clock) : LocalClock(&local_time_now)),
      changes_(library_->changes().subscribe()) {}

runtime::Watch<std::uint64_t>::Receiver DownloadGateHandle::subscribe() const {
    return library_->changes().subscribe();
}

policy::DownloadGate DownloadGateHandle::evaluate() { return policy::download_gate(*library_, key_, clock_()); }

std::shared_ptr<DownloadGateHandle> new_download_gate(std::shared_ptr<Library> library, std::string key,
                                                      LocalClock clock) {
    return std::make_shared<DownloadGateHandle>(std::move(library), std::move(key), std::move(clock));
}

}  // namespace vantor::library
