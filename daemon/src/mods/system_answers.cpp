/*
 * Turns the system's textual answers into typed values and judges whether the launcher instance's
 * component list is still the expected one. The two readers go through the record tables here and
 * replace the codec's reason with one fixed sentence for the user. The component check works on
 * JSON that is already parsed and answers yes or no without a reason.
 */
#include "mods/system_answers.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "mods/receipts.h"

namespace vantor::mods {

using namespace json;

const RecordSpec& json_record(Tag<Games>) {
    // A folder of another JSON type is named as the path it should be.
    constexpr auto path = &optional_with<std::filesystem::path, &codecs::path_string>;
    static const RecordSpec spec =
        record<Games>("Games", UnknownKeys::skip,
                      {with_codec(field<&Games::tf2>("tf2"), path), with_codec(field<&Games::sdk>("sdk"), path)});
    return spec;
}

const RecordSpec& json_record(Tag<Processes>) {
    static const RecordSpec spec =
        record<Processes>("Processes", UnknownKeys::skip,
                          {field<&Processes::launcher>("launcher"), field<&Processes::minecraft>("minecraft"),
                           field<&Processes::companion>("companion")});
    return spec;
}

// A game that is not installed is no error here: its folder stays empty and the caller decides.
// The tf2 folder is checked before sdk, and the first bad path ends the reading.
std::expected<Games, std::string> read_games(std::string_view output) {
    auto games = read_text<Games>(output);
    if (!games) return std::unexpected("Could not read Steam's game folders.");
    for (const auto* folder : {&games->tf2, &games->sdk}) {
        if (!*folder) continue;
        if (auto ok = check_install_path(**folder); !ok) return std::unexpected(ok.error());
    }
    return std::move(*games);
}

// Unreadable output is an error and not three false flags, which would look like an idle instance.
std::expected<Processes, std::string> read_processes(std::string_view output) {
    auto processes = read_text<Processes>(output);
    if (!processes) return std::unexpected("Could not verify the running Quillrock instance.");
    return *processes;
}

// The order of the components does not matter. Three required pairs pass, as do those three with
// the tolerated one; an empty array fails for want of the first required pair.
bool instance_record_unchanged(const Value& components) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kRequired = {{
        {"net.minecraft", "26.3"},
        {"net.fabricmc.intermediary", "26.3"},
        {"net.fabricmc.fabric-loader", "0.19.5"},
    }};
    static constexpr std::pair<std::string_view, std::string_view> kTolerated{"org.lwjgl3", "3.4.3"};
    if (components.kind() != Kind::array) return false;
    std::map<std::string_view, std::string_view> pairs;
    for (const auto& component : components.as_array()) {
        if (component.kind() != Kind::object) continue;
        const Value* uid = component.find("uid");
        const Value* version = component.find("version");
        if (uid == nullptr || version == nullptr || uid->kind() != Kind::string || version->kind() != Kind::string)
            continue;
        // emplace keeps the first version of a repeated uid, so a duplicate adds nothing to the
        // map.
        pairs.emplace(uid->as_string(), version->as_string());
    }
    // Catches entries skipped as malformed and repeated uids at once: four components of which one
    // lacks a version leave three pairs, and 3 < 4 refuses the record.
    if (pairs.size() < components.as_array().size()) return false;
    for (const auto& [uid, version] : kRequired) {
        auto found = pairs.find(uid);
        if (found == pairs.end() || found->second != version) return false;
    }
    // The required pairs are known to be present by now, so this pass looks for extras. The
    // tolerated uid with another version counts as one.
    for (const auto& [uid, version] : pairs) {
        const std::pair<std::string_view, std::string_view> pair{uid, version};
        const bool known = std::ranges::find(kRequired, pair) != kRequired.end() || pair == kTolerated;
        if (!known) return false;
    }
    return true;
}

}  // namespace vantor::mods
