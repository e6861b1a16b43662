/*
 * Turns the feed's JSON text into a checked manifest and answers a check's questions from the
 * arguments alone, with no lock, clock or network here. parse_manifest comes first; the document
 * it keeps is what is_required and highlights read afterwards. take_attempt and note_attempt
 * bracket a check and change a Schedule that the caller owns and must guard against concurrent
 * use.
 */
#include "native/update/rules.h"

#include <algorithm>

#include "native/app_context.h"
#include "text/url.h"

namespace vantor::ui::update {

namespace {

// The pointer leads into `object`, so it is valid only while that value is neither moved nor
// destroyed. A missing key, another kind of value and a non-object parent all give null.
const std::string* string_member(const json::Value& object, std::string_view key) {
    if (object.kind() != json::Kind::object) return nullptr;
    auto* value = object.find(key);
    return value != nullptr && value->kind() == json::Kind::string ? &value->as_string() : nullptr;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Unicode white space that may surround a note, in UTF-8.
std::size_t space_prefix(std::string_view s) {
    // The result is a length in bytes, and 0 means nothing to strip, which is what ends the
    // trimming loops in highlights. An empty view gives 0 too.
    if (!s.empty() && is_space(s.front())) return 1;
    for (std::string_view space :
         {"\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
          "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\u0085"})
        if (s.starts_with(space)) return space.size();
    return 0;
}

std::size_t space_suffix(std::string_view s) {
    if (!s.empty() && is_space(s.back())) return 1;
    // This list must stay the same as the one in space_prefix, or a note would be trimmed
    // differently at its two ends.
    for (std::string_view space :
         {"\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
          "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\u0085"})
        if (s.ends_with(space)) return space.size();
    return 0;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as one.
std::size_t scalar_count(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view text) {
    auto document = json::parse_content(text);
    if (!document || document->kind() != json::Kind::object)
        return std::unexpected("the manifest is not a JSON object");
    Manifest manifest;
    auto* version = string_member(*document, "version");
    if (version == nullptr || !parse_semantic_version(*version))
        return std::unexpected("the manifest's version is not a version");
    manifest.version = *version;
    auto* platforms = document->find("platforms");
    auto* entry =
        platforms != nullptr && platforms->kind() == json::Kind::object ? platforms->find(kPlatformKey) : nullptr;
    // An entry that is present but not an object passes here and is refused below, because
    // string_member finds no url or signature in it.
    if (entry == nullptr) return std::unexpected("the manifest has no entry for " + std::string(kPlatformKey));
    auto* url = string_member(*entry, "url");
    auto* signature = string_member(*entry, "signature");
    if (url == nullptr || signature == nullptr) return std::unexpected("the platform entry lacks its url or signature");
    auto parsed = text::parse_url(*url);
    if (!parsed || parsed->scheme != "https" || !parsed->host || parsed->host->empty())
        return std::unexpected("the package address is not https");
    // The address as parsed, not as written: lenient spellings such as
    // "https:host/p" come out in their one canonical form.
    manifest.package_url = parsed->href();
    manifest.signature = *signature;
    // Moved last: `version`, `url` and `signature` point into the document, and their strings had
    // to be copied out first.
    manifest.document = std::move(*document);
    return manifest;
}

// If either version fails to parse the answer is false, so an unreadable running version is never
// offered an update.
bool is_newer(const Manifest& manifest, std::string_view running_version) {
    auto offered = parse_semantic_version(manifest.version);
    auto running = parse_semantic_version(running_version);
    return offered && running && compare_precedence(*offered, *running) > 0;
}

bool is_required(const json::Value& manifest, std::string_view running_version) {
    if (manifest.kind() != json::Kind::object) return false;
    if (auto* required = manifest.find("required");
        required != nullptr && required->kind() == json::Kind::boolean && required->as_bool())
        return true;
    auto* minimum_text = string_member(manifest, "minimumRequiredVersion");
    auto minimum = minimum_text != nullptr ? parse_semantic_version(*minimum_text) : std::nullopt;
    // A minimum that is absent or does not parse requires nothing. With a minimum of 1.3.0, a
    // running 1.2.9 is required to update and 1.3.0 itself is not.
    if (!minimum) return false;
    auto running = parse_semantic_version(running_version);
    if (!running) return true;
    return compare_precedence(*running, *minimum) < 0;
}

bool should_check(std::string_view running_version) {
    auto version = parse_semantic_version(running_version);
    // Only the three numbers are tested, so a pre-release of 0.0.0 is not checked either.
    return version && (version->major != 0 || version->minor != 0 || version->patch != 0);
}

std::vector<std::string> highlights(const json::Value& manifest) {
    std::vector<std::string> out;
    auto* list = manifest.kind() == json::Kind::object ? manifest.find("highlights") : nullptr;
    if (list == nullptr || list->kind() != json::Kind::array) return out;
    for (const auto& item : list->as_array()) {
        // Counts accepted notes, not items read: entries skipped below do not use up one of the
        // three places.
        if (out.size() == 3) break;
        if (item.kind() != json::Kind::string) continue;
        std::string_view note = item.as_string();
        while (auto n = space_prefix(note)) note.remove_prefix(n);
        while (auto n = space_suffix(note)) note.remove_suffix(n);
        // An overlong note is dropped whole rather than cut. The length is taken after trimming,
        // so surrounding space does not count against the 80.
        if (note.empty() || scalar_count(note) > 80) continue;
        out.emplace_back(note);
    }
    return out;
}

bool take_attempt(Schedule& schedule, std::chrono::system_clock::time_point now, bool forced) {
    if (schedule.last_check && now >= *schedule.last_check) {
        // Whole seconds, rounded down: 59.9 s after the last check counts as 59, which is still
        // too early for a wait of 60.
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *schedule.last_check).count();
        std::int64_t wait = 0;
        // Forcing shortens the wait only while no failure is on record; after a failure a forced
        // check obeys the same backoff as an ordinary one.
        if (forced && schedule.failures == 0) {
            wait = 60;
        } else {
            // Doubles from 15 minutes per failure in a row, up to 6 hours: 0 failures wait 900 s,
            // 1 waits 1800, 4 wait 14400, and 5 would give 28800 but are held to 21600. Limiting
            // the shift to 16 keeps the product far inside 64 bits whatever the failure count.
            wait = std::min<std::int64_t>(std::int64_t{900} << std::min<std::uint32_t>(schedule.failures, 16), 21600);
        }
        if (elapsed < wait) return false;
    }
    schedule.last_check = now;
    return true;
}

void note_attempt(Schedule& schedule, bool succeeded) {
    if (succeeded) {
        schedule.failures = 0;
    } else if (schedule.failures != UINT32_MAX) {
        // Wrapping round to 0 would end the backoff, hence the test for the maximum above.
        ++schedule.failures;
    }
}

json::Value view_json(const std::optional<UpdateView>& view) {
    if (!view) return nullptr;
    json::Array notes;
    for (const auto& note : view->highlights) notes.emplace_back(note);
    std::string_view phase = view->phase == Phase::downloading ? "downloading"
                             : view->phase == Phase::ready     ? "ready"
                                                               : "failed";
    json::Object out;
    out.push_back({"version", view->version});
    out.push_back({"highlights", std::move(notes)});
    out.push_back({"required", view->required});
    out.push_back({"phase", std::string(phase)});
    out.push_back({"received", json::Value::from_u64(view->received)});
    // The key is present even when the size is unknown, with null as its value.
    out.push_back({"total", view->total ? json::Value::from_u64(*view->total) : json::Value(nullptr)});
    return out;
}

}  // namespace vantor::ui::update
