/*
 * Sets up the launcher's data folder for a private instance and confirms that the instance is
 * still on its pinned versions. write_launcher_instance drives the work: it refuses while one of
 * the instance's programs runs, makes the folders, passes three preference files through the merge
 * and ends with the version record. Preferences are rewritten on each run with the player's other
 * lines carried over, whereas an existing version record is only compared. No state is held
 * between calls, and the first error ends the run, leaving in place what was already written.
 */
#include "mods/instance.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "json/value.h"
#include "mods/files.h"
#include "text/utf8.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPreferencesLimit = 256'000;
constexpr std::size_t kVersionRecordLimit = 64'000;
// A merge removes these keys from whichever section holds them, so an old command or Java argument
// does not survive. Settings are appended after this filtering, which is how the instance can
// still pass its own JvmArgs and OverrideJavaArgs.
constexpr std::string_view kDroppedKeys[] = {"JvmArgs", "WrapperCommand", "PostExitCommand", "PreLaunchCommand",
                                             "OverrideJavaArgs"};

// The result is a view into the argument and lives only as long as that text. Blank or empty text
// gives an empty view before npos can enter the length arithmetic.
std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_dropped(std::string_view key) {
    for (auto dropped : kDroppedKeys) {
        if (key == dropped) return true;
    }
    return false;
}

}  // namespace

// Lines are sorted into two buffers, [General] and the rest, which are joined with the settings
// last, so several [General] sections become one. For example,
// "[General]\nName=a\nLanguage=de\n[UI]\nx=1" merged with Language=en_US gives
// "[UI]\nx=1\n\n[General]\nName=a\nLanguage=en_US\n".
std::expected<std::string, Message> merge_preferences(std::string_view existing, const Settings& settings) {
    std::string outside;
    std::string general;
    bool in_general = false;
    std::size_t start = 0;
    while (start < existing.size()) {
        std::size_t end = existing.find('\n', start);
        std::string_view line = existing.substr(start, end == std::string_view::npos ? existing.npos : end - start);
        // The position moves on before any continue below, so a skipped line cannot stall the
        // loop.
        start = end == std::string_view::npos ? existing.size() : end + 1;
        // The last line counts as ended too, so that a second merge keeps it as it is.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = trim(line);
        if (trimmed == "[General]") {
            // The heading itself is not copied, because it is written once when the buffers are
            // joined.
            in_general = true;
            continue;
        }
        std::string& out = in_general ? general : outside;
        if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
            in_general = false;
            outside.append(line).push_back('\n');
            continue;
        }
        if (const auto equals = trimmed.find('='); equals != std::string_view::npos) {
            const std::string key(trim(trimmed.substr(0, equals)));
            // A setting replaces its key only inside [General]; the same name in another section
            // is a different preference and stays. The comparison is case-sensitive and uses the
            // trimmed key, so " Language = de" matches Language.
            if (is_dropped(key) || (in_general && settings.contains(key))) continue;
        }
        // The untrimmed line is kept, so indentation survives, but a file with CRLF endings comes
        // out with plain LF.
        out.append(line).push_back('\n');
    }
    // The blank line written before [General] last time is not kept, or
    // each merge would add one.
    while (outside.size() >= 2 && outside.ends_with("\n\n")) outside.pop_back();
    // The loop above stops at one character, so a lone blank line is cleared here. Empty input
    // gives a blank line, [General] and the settings, and merging that text again gives the same
    // text.
    if (outside == "\n") outside.clear();
    std::string result = std::move(outside);
    result += "\n[General]\n";
    result += general;
    for (const auto& [key, value] : settings) {
        // A line break in a value would be read back as a further line, perhaps as another key or
        // section. The partly built result is discarded.
        if (value.find_first_of("\r\n") != std::string::npos) return std::unexpected("Invalid launcher preference.");
        result += key + "=" + value + "\n";
    }
    return result;
}

std::expected<void, Message> update_minecraft_preferences(const fs::path& path, const Settings& settings) {
    if (auto ok = check_install_path(path); !ok) return ok;
    std::string existing;
    // An error that holds no code is taken as nothing there yet: existing stays empty and the file
    // starts out with the settings alone. An error with a code stops here, before the write, so
    // unread preferences are not replaced.
    if (auto bytes = read_limited(path, kPreferencesLimit)) {
        existing = std::move(*bytes);
    } else if (bytes.error()) {
        return std::unexpected(with_error("Could not read Minecraft preferences", *bytes.error()));
    }
    if (!text::is_valid_utf8(existing)) return std::unexpected("Minecraft preferences are not UTF-8.");
    auto merged = merge_preferences(existing, settings);
    if (!merged) return std::unexpected(merged.error());
    return write_mod_file(path, *merged);
}

// The conversion is character for character, so C:\Data\runtimes becomes C:/Data/runtimes.
std::string java_path(const fs::path& root, const Release& release) {
    std::string path = display_path(root / "runtimes/java" / release.java_executable);
    for (auto& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

namespace {

// An empty flag leaves that member out, as for the loader, which is neither "important" nor
// "dependencyOnly".
json::Value component(std::string_view flag, std::string uid, std::string version) {
    json::Object object;
    if (!flag.empty()) object.push_back(json::Member{std::string(flag), json::Value(true)});
    object.push_back(json::Member{"uid", json::Value(std::move(uid))});
    object.push_back(json::Member{"version", json::Value(std::move(version))});
    return json::Value(std::move(object));
}

// Used only when an instance has no record yet. These versions must agree with what
// instance_record_unchanged accepts, or a record written by one run would be refused by the next.
json::Value pinned_pack() {
    json::Array components;
    components.push_back(component("important", "net.minecraft", "26.3"));
    components.push_back(component("dependencyOnly", "net.fabricmc.intermediary", "26.3"));
    components.push_back(component({}, "net.fabricmc.fabric-loader", "0.19.5"));
    json::Object pack;
    pack.push_back(json::Member{"components", json::Value(std::move(components))});
    pack.push_back(json::Member{"formatVersion", json::Value::from_u64(1)});
    return json::Value(std::move(pack));
}

std::expected<void, Message> check_version_record(const fs::path& path) {
    if (auto ok = check_install_path(path); !ok) return ok;
    auto bytes = read_limited(path, kVersionRecordLimit);
    if (!bytes && !bytes.error()) return encode_record(path, pinned_pack());
    if (!bytes) return std::unexpected(with_error("Could not read the Minecraft version", *bytes.error()));
    auto value = json::parse_tree(*bytes);
    if (!value) return std::unexpected("Minecraft's version record is damaged.");
    // A root that is not an object gives a null pointer here, so it is refused in the same way as
    // a missing components member.
    const json::Value* components = value->kind() == json::Kind::object ? value->find("components") : nullptr;
    if (components == nullptr || components->kind() != json::Kind::array)
        return std::unexpected("Minecraft's version record has no components.");
    // Only the components array is compared, so a change to another member, such as formatVersion,
    // does not count. On a mismatch the file is left as the player has it.
    if (!instance_record_unchanged(*components))
        return std::unexpected("This Quillrock instance's Minecraft version was changed; it was kept.");
    return {};
}

}  // namespace

std::expected<void, Message> write_launcher_instance(const fs::path& root, const Release& release, Programs& programs) {
    auto running = programs.running_instance(root);
    // Not being able to tell whether something runs also stops the setup, before any folder or
    // file is touched.
    if (!running) return std::unexpected(running.error());
    if (running->any()) return std::unexpected(std::string(kInstanceRunning));
    const std::string java = java_path(root, release);
    const fs::path data = root / "minecraft";
    const fs::path instance = data / "instances/vantor-quillrock";
    const fs::path game = instance / "minecraft";
    // The game folder's path runs through both data and instance, the folders that receive the
    // files written below.
    if (auto ok = check_install_path(game); !ok) return ok;
    if (auto made = create_mod_folders(game); !made)
        return std::unexpected(with_error("Could not create the Quillrock instance", made.error()));
    const Settings launcher = {{"InstanceDir", "instances"},
                               {"Language", "en_US"},
                               {"JavaPath", java},
                               {"IgnoreJavaWizard", "true"},
                               {"AutomaticJavaSwitch", "false"},
                               {"AutomaticJavaDownload", "false"},
                               {"UserAskedAboutAutomaticJavaDownload", "true"},
                               {"CloseAfterLaunch", "false"},
                               {"QuitAfterGameStop", "true"}};
    const Settings update = {{"auto_check", "false"}};
    // The Java path is the same string as in the launcher's own settings, so both levels name the
    // same runtime.
    const Settings instance_settings = {{"InstanceType", "OneSix"},
                                        {"name", "Quillrock - Vantor"},
                                        {"iconKey", "default"},
                                        {"OverrideJavaLocation", "true"},
                                        {"AutomaticJava", "false"},
                                        {"JavaPath", java},
                                        {"OverrideMiscellaneous", "true"},
                                        {"OverrideCommands", "false"},
                                        {"CloseAfterLaunch", "false"},
                                        {"QuitAfterGameStop", "true"},
                                        {"OverrideJavaArgs", "true"},
                                        {"JvmArgs", "--enable-native-access=ALL-UNNAMED"}};
    // If a later step fails, the whole function can be run again: merging an already merged file
    // with the same settings does not change it.
    if (auto ok = update_minecraft_preferences(data / "prismlauncher.cfg", launcher); !ok) return ok;
    if (auto ok = update_minecraft_preferences(data / "prismlauncher_update.cfg", update); !ok) return ok;
    if (auto ok = update_minecraft_preferences(instance / "instance.cfg", instance_settings); !ok) return ok;
    return check_version_record(instance / "mmc-pack.json");
}

}  // namespace vantor::mods
