#pragma once

// The store's JSON answers as the game page, saved games, remix and
// discovery read them. Pure: the values are what the platform sent.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_page/records.h"
#include "json/value.h"

namespace vantor::game_page {

inline constexpr std::size_t kLibraryPageLimit = 5;

struct LibraryEntry {
    std::string game_id;
    bool favorite = false;
};
struct LibraryPage {
    std::vector<LibraryEntry> entries;
    std::optional<std::string> next_cursor;
};

// Every item an object with a string "/game/gameId" and a boolean
// "favorite"; "nextCursor" absent, null or 1 to 2,048 bytes.
std::expected<LibraryPage, Problem> read_library_page(const json::Value& answer);

inline constexpr std::size_t kQueueItemLimit = 100;
inline constexpr std::size_t kQueueGames = 12;

// The created queue's id ("queueId", an opaque key).
std::expected<std::string, Problem> read_created_queue(const json::Value& answer);
// "items" (at most 100): each string "gameId" that is a bounded key, first
// occurrence only, the first 12 of them.
std::expected<std::vector<std::string>, Problem> read_queue_games(const json::Value& answer);

inline constexpr std::size_t kRemixPromptLimit = 16000;

// A 200 answer for `platform`: the remix source, or the artifact delivery
// with its digest (without "sha256:") and size.
std::expected<json::Value, Problem> read_remix_grant(const json::Value& answer, std::string_view game_id,
                                                     std::string_view platform);

}  // namespace vantor::game_page
