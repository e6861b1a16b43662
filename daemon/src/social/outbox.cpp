/*
 * Keeps the messages a player has not got delivered in one file and brings them back later. A
 * restore resolves the path, reads the file under several checks and gets a verdict, which decides
 * whether the messages are filtered and returned, the file is moved aside or further saves are
 * refused. A save replaces the file or removes it. Both take the path from the same function, so
 * they agree on the name.
 */
#include "social/outbox.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "library/record_file.h"
#include "platform/unique_fd.h"
#include "store/purchase_files.h"
#include "text/identifiers.h"

namespace vantor::social {

using namespace json;

const RecordSpec& json_record(Tag<OutboxRecord>) {
    static const RecordSpec spec =
        record<OutboxRecord>("Record", UnknownKeys::refuse,
                             {field<&OutboxRecord::version>("version"), field<&OutboxRecord::player_id>("playerId"),
                              field<&OutboxRecord::messages>("messages")});
    return spec;
}

std::optional<std::string> messages::validate_message_text(std::string_view text) {
    const std::string_view trimmed = text::trim_white_space(text);
    // Texts here are well-formed UTF-8: a character is a byte that does not
    // continue another.
    const auto characters = std::ranges::count_if(trimmed, [](char c) { return (c & 0xC0) != 0x80; });
    // The limit counts characters, not bytes: "é" is C3 A9, and A9 masked with C0 gives 80, so the
    // pair adds one. Trimming comes first, so a text of white space alone is refused as empty.
    if (trimmed.empty() || characters > 4000 || trimmed.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(trimmed);
}

bool is_valid_outgoing(const Outgoing& message) {
    if (!is_social_id(message.id) || !is_social_id(message.peer_id)) return false;
    auto text = messages::validate_message_text(message.text);
    // Validation trims, so a stored text with white space at either end comes back different and
    // is refused, not repaired.
    return text && *text == message.text;
}

std::vector<Outgoing> restorable_messages(std::vector<Outgoing> stored, std::size_t limit) {
    std::vector<Outgoing> kept;
    for (auto& message : stored) {
        // Only kept messages count towards the limit: with a limit of 2 and four messages of which
        // the first is invalid, the second and third are kept and the fourth is dropped.
        if (kept.size() >= limit) break;
        if (!is_valid_outgoing(message)) continue;
        if (message.failure == SendFailure::retryable) message.failure.reset();
        kept.push_back(std::move(message));
    }
    return kept;
}

std::expected<std::filesystem::path, Problem> outbox_path(const std::filesystem::path& data_dir,
                                                          std::string_view player) {
    auto path = store::purchase_file_path(data_dir, kOutboxFolder, player);
    if (!path) return std::unexpected(Problem::storage_unavailable);
    return std::move(*path);
}

namespace {

// `unusable` is a file that was judged and rejected, which may be moved aside; `unreadable` means
// an error prevented the judgement, so the file stays where it is.
enum class Found : std::uint8_t { missing, record, unusable, unreadable };

struct ReadOutbox {
    Found found = Found::missing;
    OutboxRecord record{};
};

// Never through a link and without waiting on a fifo; whatever is there and
// is not a regular file of at most the cap is unusable.
ReadOutbox read_outbox(const std::filesystem::path& path, std::string_view player) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {errno == ENOENT ? Found::missing : Found::unreadable, {}};
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > library::kRecordFileLimit)
        return {Found::unusable, {}};
    // The path may change between lstat and open, so the open itself refuses a link (ELOOP) and
    // fstat repeats the type check on the file actually held.
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file) return {errno == ELOOP ? Found::unusable : Found::unreadable, {}};
    if (::fstat(file.get(), &st) != 0) return {Found::unreadable, {}};
    if (!S_ISREG(st.st_mode)) return {Found::unusable, {}};
    // One byte past the cap tells a file that grew since it was measured.
    std::string bytes(library::kRecordFileLimit + 1, '\0');
    std::size_t total = 0;
    // One read may return less than was asked for, so the loop goes on until the end of the file
    // or a full buffer.
    while (total < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + total, bytes.size() - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {Found::unreadable, {}};
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    if (total > library::kRecordFileLimit) return {Found::unusable, {}};
    bytes.resize(total);
    auto record = json::read_text<OutboxRecord>(bytes);
    // The player id inside the record must match as well; the file name alone does not prove whose
    // messages these are.
    if (!record || record->version != 1 || record->player_id != player) return {Found::unusable, {}};
    return {Found::record, std::move(*record)};
}

// A name beside the file that nothing else uses, never taken over.
bool set_aside(const std::filesystem::path& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::array<unsigned char, 12> random{};
        if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) return false;
        std::string name = path.filename().string() + ".unreadable-";
        for (unsigned char byte : random) {
            constexpr std::string_view kHex = "0123456789abcdef";
            name += kHex[byte >> 4];
            name += kHex[byte & 0x0F];
        }
        const auto target = path.parent_path() / name;
        // The kernel refuses an existing target with EEXIST, in one step with the rename. Only
        // that error is worth a fresh random name; for others the loop gives up.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

RestoredOutbox restore_outgoing_messages(const std::filesystem::path& data_dir, std::string_view player) {
    auto path = outbox_path(data_dir, player);
    if (!path) return {.messages = {}, .problem = Problem::storage_unavailable, .saves_refused = true};
    auto read = read_outbox(*path, player);
    switch (read.found) {
    case Found::missing: return {};
    case Found::record:
        return {.messages = restorable_messages(std::move(read.record.messages), kRestoredMessageLimit),
                .problem = {},
                .saves_refused = false};
    case Found::unusable:
        // Moved out of the way so the next save has the name; kept, since
        // the messages in it may be all the player has.
        if (set_aside(*path)) return {.messages = {}, .problem = Problem::storage_unavailable, .saves_refused = false};
        // The file could not be moved and still holds the name, so this ends like an unreadable
        // one, with saves refused.
        [[fallthrough]];
    case Found::unreadable: break;
    }
    return {.messages = {}, .problem = Problem::storage_unavailable, .saves_refused = true};
}

std::expected<void, Problem> save_outgoing_messages(const std::filesystem::path& data_dir, std::string_view player,
                                                    const std::vector<Outgoing>& messages) {
    auto path = outbox_path(data_dir, player);
    if (!path) return std::unexpected(Problem::storage_unavailable);
    if (messages.empty()) {
        // A file that is already gone is the wanted result, so ENOENT counts as success.
        if (::unlink(path->c_str()) != 0 && errno != ENOENT) return std::unexpected(Problem::storage_unavailable);
        return {};
    }
    auto written = library::write_record_file(
        *path, OutboxRecord{.version = 1, .player_id = std::string(player), .messages = messages});
    if (!written) return std::unexpected(Problem::storage_unavailable);
    return {};
}

}  // namespace vantor::social
