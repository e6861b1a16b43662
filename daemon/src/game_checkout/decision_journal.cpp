#include "game_checkout/decision_journal.h"

#include <algorithm>

#include "store/purchase_files.h"
#include "text/identifiers.h"

namespace vantor::consent {

using namespace json;

const EnumSpec& json_enum(Tag<Verdict>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Verdict>({{Verdict::accept, "accept"}, {Verdict::decline, "decline"}}));
    return spec;
}

const RecordSpec& json_record(Tag<Decision>) {
    static const RecordSpec spec = record<Decision>(
        "Decision", UnknownKeys::refuse,
        {field<&Decision::game_id>("gameId"), field<&Decision::request_id>("requestId"),
         field<&Decision::version>("version"), field<&Decision::decision>("decision"),
         field<&Decision::confirmed_version>("confirmedVersion", Presence::optional, Write::omit_when_absent)});
    return spec;
}

const RecordSpec& json_record(Tag<Journal>) {
    static const RecordSpec spec =
        record<Journal>("Journal", UnknownKeys::refuse,
                        {field<&Journal::version>("version"), field<&Journal::player>("player"),
                         field<&Journal::decisions>("decisions")});
    return spec;
}

}  // namespace vantor::consent

namespace vantor::game_checkout {

namespace fs = std::filesystem;

std::expected<fs::path, Problem> decisions_path(const fs::path& data_dir, std::string_view player) {
    auto path = store::purchase_file_path(data_dir, kDecisionsFolder, player);
    if (!path) return std::unexpected(Problem::storage_unavailable);
    return std::move(*path);
}

std::expected<consent::Journal, Problem> load_decisions(const fs::path& data_dir, std::string_view player) {
    auto path = decisions_path(data_dir, player);
    if (!path) return std::unexpected(path.error());
    auto stored = library::read_record_file<consent::Journal>(*path);
    if (!stored) return std::unexpected(Problem::storage_unavailable);
    if (!*stored) return consent::Journal{.version = 1, .player = std::string(player), .decisions = {}};
    consent::Journal journal = std::move(**stored);
    const bool sound = journal.version == 1 && journal.player == player && journal.decisions.size() <= kMaxDecisions &&
                       std::ranges::all_of(journal.decisions, [](const consent::Decision& d) {
                           return text::is_id_token(d.game_id) && text::is_id_token(d.request_id) && d.version >= 1;
                       });
    if (!sound) return std::unexpected(Problem::storage_unavailable);
    return journal;
}

}  // namespace vantor::game_checkout
