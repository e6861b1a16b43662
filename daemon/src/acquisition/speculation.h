#pragma once

// An archive unpacked while it downloads, into a "<hex>.unpack-" folder of
// its own, from the bytes as the download writes them. It is a guess: it
// goes into place as "<hex>.game" only once the archive's digest matched
// the bytes it read and, for a ZIP, the archive's central directory lists
// exactly what it unpacked (a gzip-compressed tar, read front to back as
// the ordinary unpack reads it, needs only the digest). Otherwise it is
// thrown away and the verified
// archive is unpacked the ordinary way, so the outcome is never its own.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "library/game_contents.h"
#include "library/records.h"
#include "library/release_check.h"

namespace vantor::runtime {
template <typename T>
class Watch;
}

namespace vantor::download {
class WrittenExtent;
}

namespace vantor::acquisition {

class SpeculativeUnpack {
public:
    struct Shared;

    // Starts following the download of the archive `hex` (`size` bytes);
    // none when no speculation runs (too many already running): then the
    // ordinary unpack alone.
    static boost::asio::awaitable<std::unique_ptr<SpeculativeUnpack>> start(const library::GameContents& contents,
                                                                            std::string hex, std::uint64_t size,
                                                                            library::ArchiveKind kind,
                                                                            const runtime::Watch<bool>& stop);
    explicit SpeculativeUnpack(std::shared_ptr<Shared> shared);
    ~SpeculativeUnpack();
    SpeculativeUnpack(const SpeculativeUnpack&) = delete;
    SpeculativeUnpack& operator=(const SpeculativeUnpack&) = delete;

    // What the download tells of its partial file.
    std::shared_ptr<download::WrittenExtent> extent() const;
    // The download ended; complete: with the whole file in place.
    void download_ended(bool complete);
    // File bytes written into the folder so far: space already taken.
    std::uint64_t bytes_written() const;

    // Waits for the speculation and checks it against the archive at
    // `archive`: the digest of every byte it read must be the archive's,
    // and a ZIP's central directory must list exactly what it unpacked.
    // False when it does not stand: its folder is then gone, and the caller
    // unpacks the ordinary way. Runs beside the archive's own check.
    boost::asio::awaitable<bool> proven(std::filesystem::path archive);
    // Once the archive is verified and the speculation proven: its folder
    // in place of "<hex>.game" (the commit's problem, or none); a stop
    // raised before is cancelled, as in the ordinary unpack.
    boost::asio::awaitable<std::optional<library::Problem>> commit(const runtime::Watch<bool>& stop);
    // Waits for the speculation to end and removes its folder.
    boost::asio::awaitable<void> discard();

private:
    std::shared_ptr<Shared> shared_;
};

// How many speculations may run at once (2 unless set): each holds a
// thread of the blocking pool for as long as its download lasts. 0 turns
// them off.
void set_speculations_at_once(int count);

}  // namespace vantor::acquisition
