/*
 * Fakes for the two interfaces that answer for sessions and free space, with public fields a test
 * can change between calls. The session is always player-a's: still_current alone follows
 * `current`, and authorize always refuses.
 */
#pragma once

// The account and the volume as the acquisition tests play them: player-a's
// session, which stands while `current` holds, and a volume with room.

#include <filesystem>
#include <string>

#include "library/sessions.h"
#include "library/volumes.h"
#include "runtime/watch.h"

namespace vantor::acquisition::testing_support {

inline library::Session session_of(std::string player) {
    // Static, so the sessions share one watch that outlives this call; nothing publishes to it, so
    // its value stays false.
    static runtime::Watch<bool> ended(false);
    return library::Session{std::move(player), host::SessionGate("Player"), ended.subscribe(), 1};
}

class FakeSessions : public library::SessionSource {
public:
    bool current = true;
    boost::asio::awaitable<std::optional<library::Session>> current_session() override {
        co_return session_of("player-a");
    }
    boost::asio::awaitable<bool> still_current(const library::Session&) override { co_return current; }
    boost::asio::awaitable<std::expected<library::Offer, library::Problem>> authorize(std::string_view,
                                                                                      std::optional<std::string_view>,
                                                                                      library::Session&) override {
        co_return std::unexpected(library::Problem::release_unavailable);
    }
};

class FakeVolumes : public library::Volumes {
public:
    // This is 1 TiB, far above what the tests serve; a test lowers it to provoke a lack of space.
    std::uint64_t free_bytes = std::uint64_t{1} << 40;
    std::expected<library::VolumeSpace, library::Problem> space_of(const std::filesystem::path&) const override {
        return library::VolumeSpace{free_bytes, "disk"};
    }
};

}  // namespace vantor::acquisition::testing_support
