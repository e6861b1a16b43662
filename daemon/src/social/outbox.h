#pragma once

// The message outbox: one file per player in "social" of the data
// directory, holding the direct messages not delivered yet, so that they
// survive a restart.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "social/ids.h"
#include "social/records.h"

namespace vantor::social {

inline constexpr std::string_view kOutboxFolder = "social";
inline constexpr std::size_t kRestoredMessageLimit = 25;

struct OutboxRecord {
    std::uint32_t version = 1;
    std::string player_id;
    std::vector<Outgoing> messages;
    bool operator==(const OutboxRecord&) const = default;
};
const json::RecordSpec& json_record(json::Tag<OutboxRecord>);

namespace messages {
// The text trimmed of white space, when that is 1 to 4,000 characters
// without a NUL.
std::optional<std::string> validate_message_text(std::string_view text);
}  // namespace messages

// Ids that pass, and a text already in its validated form.
bool is_valid_outgoing(const Outgoing& message);

// The stored messages that pass the check, in stored order, at most
// `limit`; a retryable failure is cleared so the message is pending again.
std::vector<Outgoing> restorable_messages(std::vector<Outgoing> stored, std::size_t limit);

// The player's outbox file; its folder is made when missing and proven real.
std::expected<std::filesystem::path, Problem> outbox_path(const std::filesystem::path& data_dir,
                                                          std::string_view player);

struct RestoredOutbox {
    std::vector<Outgoing> messages;
    std::optional<Problem> problem;
    // The file is still there but could not be read: the session must not
    // write over it.
    bool saves_refused = false;
    bool operator==(const RestoredOutbox&) const = default;
};
// The outbox step of taking up a player: no file is no message and no
// problem. A file that is not a readable outbox of this player (another
// player's, another version, too large, not a regular file, not the
// record) is moved aside in the same folder under a fresh name, kept for
// whoever wants to look at it; a file that cannot be read at all stays,
// and the session's saves are refused. Both give no message and
// storage_unavailable.
RestoredOutbox restore_outgoing_messages(const std::filesystem::path& data_dir, std::string_view player);

// The player's outbox as one file, written whole; an empty list removes it.
std::expected<void, Problem> save_outgoing_messages(const std::filesystem::path& data_dir, std::string_view player,
                                                    const std::vector<Outgoing>& messages);

}  // namespace vantor::social
