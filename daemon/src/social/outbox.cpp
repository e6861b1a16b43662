#include "social/outbox.h"

#include <algorithm>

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
    if (trimmed.empty() || characters > 4000 || trimmed.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(trimmed);
}

bool is_social_id(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    if (std::ranges::all_of(id, [](char c) { return c == '.'; })) return false;
    return std::ranges::all_of(id, [](char c) {
        return c >= 0x21 && c <= 0x7E && c != '#' && c != '%' && c != '/' && c != ':' && c != '?' && c != '\\';
    });
}

bool is_valid_outgoing(const Outgoing& message) {
    if (!is_social_id(message.id) || !is_social_id(message.peer_id)) return false;
    auto text = messages::validate_message_text(message.text);
    return text && *text == message.text;
}

std::vector<Outgoing> restorable_messages(std::vector<Outgoing> stored, std::size_t limit) {
    std::vector<Outgoing> kept;
    for (auto& message : stored) {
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

RestoredOutbox restore_outgoing_messages(const std::filesystem::path& data_dir, std::string_view player) {
    const RestoredOutbox unusable{.messages = {}, .problem = Problem::storage_unavailable};
    auto path = outbox_path(data_dir, player);
    if (!path) return unusable;
    auto stored = library::read_record_file<OutboxRecord>(*path);
    if (!stored) return unusable;
    if (!*stored) return {};
    OutboxRecord& outbox = **stored;
    if (outbox.version != 1 || outbox.player_id != player) return unusable;
    return {.messages = restorable_messages(std::move(outbox.messages), kRestoredMessageLimit), .problem = {}};
}

}  // namespace vantor::social
