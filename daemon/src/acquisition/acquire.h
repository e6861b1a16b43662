#pragma once

// Brings the release the platform offers for one game onto this computer:
// the offer recorded as the game's receipt, its parts fetched and checked
// into the game's contents folder, and the record marked complete with the
// new installed build. Queuing, retries and the status a failure leaves are
// the install task's.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "library/game_contents.h"
#include "library/release_check.h"
#include "library/release_records.h"
#include "library/sessions.h"
#include "library/state.h"

namespace vantor::runtime {
template <typename T>
class Watch;
}

namespace vantor::library {

class Library;

// The one part of a store download or program release: its 64 hex digits,
// size and archive kind (none when a download's file name has no known
// ending). A receipt has no single part.
struct SinglePart {
    std::string hex;
    std::uint64_t size = 0;
    std::optional<ArchiveKind> kind;
};
std::optional<SinglePart> single_file_part(const Installation& release);

// Marks the record complete with `release` installed: whether the installed
// build changed, and the trigger the update counts under.
std::tuple<bool, UpdateTrigger> mark_complete(Record& record, RunTime& run, const Installation& release);

// The entry in front, then nothing older than 30 days, newest first, 30 at
// most.
void push_update_record(std::vector<UpdateRecord>& history, UpdateRecord entry, std::int64_t now_ms);

// The last step: the task's session must still stand, then the record is
// completed and saved; a failed save puts the record and history back.
boost::asio::awaitable<std::optional<Problem>> finish_acquisition(std::shared_ptr<Library> library, std::string key,
                                                                  Session task, const runtime::Watch<bool>& stop,
                                                                  Installation release);

}  // namespace vantor::library

namespace vantor::acquisition {

// `record` is the record as the task found it (only its legacy flag is
// read); `force` fetches and unpacks a build whose install folder is there.
boost::asio::awaitable<std::optional<library::Problem>> acquire_download(
    library::Offer offer, std::shared_ptr<library::Library> library, std::string key, library::Session task,
    const runtime::Watch<bool>& stop, library::GameContents contents, library::Record record, bool force);

}  // namespace vantor::acquisition
