/*
 * Parses the release offers a server answers with and decides, rule by rule, whether one may be
 * used for a game. The text goes through read_offer, which picks one of three shapes, and
 * accept_release then applies check_offered_program and the request's private or public scope.
 * recheck_installations puts the forms already stored in a record through the same field rules,
 * without the caller's target. The rules keep no state: a check returns no value when it passes
 * and otherwise the first Problem met, so the order of the tests decides which problem is
 * reported.
 */
#include "library/release_check.h"

#include <algorithm>
#include <array>

#include "environment/environment.h"
#include "json/value.h"
#include "library/journal.h"
#include "paths/paths.h"
#include "text/identifiers.h"

namespace vantor::library {

namespace {

// The byte limits are 40 GiB for a receipt's client, 20 GiB for a program's client and for a store
// download, and 4 GiB for a runtime archive. The last is 2^32, one more than 32 bits can hold, so
// sizes must stay 64 bits wide.
constexpr std::uint64_t kMaxReceiptClientBytes = 42'949'672'960;
constexpr std::uint64_t kMaxProgramClientBytes = 21'474'836'480;
constexpr std::uint64_t kMaxDownloadBytes = 21'474'836'480;
constexpr std::uint64_t kMaxArchiveBytes = 4'294'967'296;
constexpr std::uint32_t kHostInterface = 6;
constexpr std::string_view kExportSchema = "vantor.export.v1";

// Capital A to F is refused, so equal digests also have equal text and can be compared as strings.
bool is_lower_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool is_digest_text(std::string_view text) { return sha256_digest_hex(text).has_value(); }

bool byte_length_within(std::string_view text, std::size_t min, std::size_t max) {
    return text.size() >= min && text.size() <= max;
}

// For identifiers that may be left out: empty passes, anything else must be a simple identifier.
bool is_empty_or_id(std::string_view text) { return text.empty() || text::is_simple_id(text); }

// A runtime's executable: at most 512 bytes of "/"-separated parts, each
// non-empty, not "." or "..", of ASCII letters, digits, "-", "." and "_".
bool is_executable_path(std::string_view path) {
    if (path.size() > 512) return false;
    std::size_t start = 0;
    for (;;) {
        // Cuts one part per turn. For "bin/game" the first turn takes "bin" and moves start to 4;
        // the second finds no further "/" and takes "game". An empty path, a leading or trailing
        // "/" and "a//b" each give an empty part and are refused, so the path can't be absolute.
        std::size_t end = path.find('/', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
            if (!ok) return false;
        }
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// The runtime rules, with the target's product key.
bool runtime_acceptable(const Runtime& runtime, ClientTarget target) {
    const Template& t = runtime.template_;
    const ExportStamp& stamp = runtime.export_stamp;
    // Exactly one product must be present; the call to front() below relies on it.
    if (t.products.size() != 1) return false;
    if (!is_digest_text(t.index_sha256) || !is_lower_hex(t.source_sha, 40) || !is_lower_hex(stamp.engine_sha, 40)) {
        return false;
    }
    if (stamp.schema != kExportSchema) return false;
    if (!byte_length_within(t.vantor_version, 1, 64) || !byte_length_within(stamp.vantor_version, 1, 64)) return false;
    const Product& p = t.products.front();
    // The key must be the one of the target asked about, so a runtime for another platform or
    // processor fails even when its digests are well formed.
    if (p.key != client_target_key(target)) return false;
    if (!is_digest_text(p.manifest_sha256) || !is_digest_text(p.archive_sha256) ||
        !is_digest_text(p.executable_sha256)) {
        return false;
    }
    if (p.archive_size_bytes < 1 || p.archive_size_bytes > kMaxArchiveBytes) return false;
    return is_executable_path(p.executable_path);
}

// Both Mac targets give "macos", so this text can't tell their processors apart. Receipts settle
// that by the product key, programs by their architecture list.
std::string_view platform_of(ClientTarget target) {
    return target == ClientTarget::windows_amd64 ? "windows" : "macos";
}

// An acquired release's receipt.
bool receipt_acceptable(const Receipt& r, std::string_view game_id, ClientTarget target) {
    if (r.audience != "private" && r.audience != "public") return false;
    if (r.game_id != game_id || r.platform != platform_of(target)) return false;
    if (!text::check_identifier_list({r.game_id, r.release_id, r.build_id, r.environment_id, r.qualification_id,
                                      r.runtime.template_.template_set_id})) {
        // Identifiers that may not be empty are tested together here; config_revision_id is tested
        // apart because it may be.
        return false;
    }
    if (!is_empty_or_id(r.config_revision_id)) return false;
    if (r.execution_mode != "standalone" && r.execution_mode != "hosted") return false;
    if (!is_lower_hex(r.client_sha256, 64)) return false;
    if (r.client_size < 1 || r.client_size > kMaxReceiptClientBytes) return false;
    return runtime_acceptable(r.runtime, target);
}

// The first character must be a letter or digit, so names such as ".zip" or "-a.zip" fail, and the
// ending must be one that archive_kind knows.
bool file_name_acceptable(std::string_view name) {
    if (name.empty() || name.size() > 128 || !text::has_only_file_name_chars(name)) return false;
    char first = name.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9'))) {
        return false;
    }
    return archive_kind(name).has_value();
}

bool label_acceptable(std::string_view label) {
    if (label.size() > 64 || text::contains_control_character(label)) return false;
    // An empty label is allowed and must return here, since it has no first or last character for
    // the next test to look at.
    if (label.empty()) return true;
    return !text::is_white_space(text::first_character(label)) && !text::is_white_space(text::last_character(label));
}

// A store download.
bool download_acceptable(const Download& d, std::string_view game_id, std::optional<ClientTarget> target) {
    if (d.game_id != game_id) return false;
    if (d.version_id.size() < 3 || !d.version_id.starts_with("sv_") || !text::is_simple_id(d.version_id)) return false;
    if (!label_acceptable(d.label)) return false;
    if (d.platform != "windows-x64" && d.platform != "macos-universal") return false;
    // Without a target, as when a stored record is rechecked, either of the two platforms passes.
    // Both Mac targets accept the same "macos-universal" download.
    if (target && d.platform != (*target == ClientTarget::windows_amd64 ? "windows-x64" : "macos-universal")) {
        return false;
    }
    if (!file_name_acceptable(d.file_name)) return false;
    if (d.size_bytes < 1 || d.size_bytes > kMaxDownloadBytes) return false;
    return is_lower_hex(d.sha256, 64);
}

// An offered program's fields, before its host interface and sandbox.
bool program_fields_acceptable(const ProgramRelease& r, std::string_view game_id, std::optional<ClientTarget> target) {
    const ProgramClient& p = r.program;
    if (r.audience != "public" || r.game_id != game_id) return false;
    if (r.platform != "windows" && r.platform != "macos") return false;
    if (target) {
        if (r.platform != platform_of(*target)) return false;
        // The Windows and Intel Mac targets both look for "x86_64"; only the Apple silicon target
        // looks for "arm64".
        std::string_view arch = *target == ClientTarget::macos_arm64 ? "arm64" : "x86_64";
        if (std::find(p.architectures.begin(), p.architectures.end(), arch) == p.architectures.end()) return false;
    }
    if (!text::check_identifier_list({r.game_id, r.release_id, r.build_id, r.environment_id, r.qualification_id})) {
        return false;
    }
    if (!is_empty_or_id(r.config_revision_id) || r.execution_mode != "hosted") return false;
    if (!is_lower_hex(r.client_sha256, 64)) return false;
    if (r.client_size < 1 || r.client_size > kMaxProgramClientBytes) return false;
    if (!paths::is_safe_relative_path(p.entry) || !paths::is_safe_relative_path(p.executable)) return false;
    // The executable is the entry itself or lies beneath it. With entry "Game.app",
    // "Game.app/Contents/MacOS/Game" passes because the character at index 8 is "/", while
    // "Game.app2/run" fails on "2". The index is in range because a text that starts with the
    // entry and differs from it must be longer.
    if (p.executable != p.entry && !(p.executable.starts_with(p.entry) && p.executable[p.entry.size()] == '/')) {
        return false;
    }
    if (p.architectures.empty() || p.architectures.size() > 4) return false;
    if (!is_digest_text(p.inventory_sha256)) return false;
    return byte_length_within(p.evidence_level, 1, 64);
}

// A receipt of the private release asked for, in `environment`; or, without
// one, a public receipt.
bool in_release_scope(const Receipt& r, std::optional<std::string_view> private_release_id,
                      environment::Environment environment) {
    if (!private_release_id) return r.audience == "public";
    // All three must hold: the very release asked for, a private audience, and the environment
    // identifier that belongs to private versions.
    return r.release_id == *private_release_id && r.audience == "private" &&
           r.environment_id == environment::private_version_environment_id(environment);
}

std::optional<Problem> check(bool acceptable) {
    if (acceptable) return std::nullopt;
    return Problem::invalid_release;
}

// A stored download or program belongs to no private release and no
// converted record.
std::optional<Problem> offered_only(const Record& record) {
    // The fields were fine but the record contradicts its form, so this reports
    // storage_unavailable rather than invalid_release.
    if (record.private_release_id || record.legacy) return Problem::storage_unavailable;
    return std::nullopt;
}

std::optional<Problem> recheck(const Record& record, const Installation& installation,
                               environment::Environment environment) {
    struct Recheck {
        const Record& record;
        environment::Environment environment;
        std::optional<Problem> operator()(const Download& d) const {
            // No target is passed, so the platform only has to be a known one, not the one this
            // computer uses.
            if (!download_acceptable(d, record.game_id, std::nullopt)) return Problem::invalid_release;
            return offered_only(record);
        }
        std::optional<Problem> operator()(const ProgramRelease& p) const {
            if (!program_fields_acceptable(p, record.game_id, std::nullopt)) return Problem::invalid_release;
            return offered_only(record);
        }
        std::optional<Problem> operator()(const Receipt& r) const {
            // A receipt names its own target through its platform and product key. If the two
            // don't fit together, as with "windows" and a Mac key, no target results and the
            // record is reported as storage_unavailable.
            auto target = client_target_for(r);
            if (!target) return Problem::storage_unavailable;
            if (!receipt_acceptable(r, record.game_id, *target)) return Problem::invalid_release;
            if (!in_release_scope(r, record.private_release_id, environment)) return Problem::storage_unavailable;
            return std::nullopt;
        }
    };
    return std::visit(Recheck{record, environment}, installation.form);
}

}  // namespace

// These texts are matched exactly by both runtime_acceptable and client_target_for, so a change
// here alters which stored receipts are still recognised.
std::string_view client_target_key(ClientTarget target) {
    switch (target) {
    case ClientTarget::windows_amd64: return "windows-amd64-client";
    case ClientTarget::macos_arm64: return "macos-arm64-client";
    case ClientTarget::macos_amd64: return "macos-amd64-client";
    }
    return {};
}

std::optional<ArchiveKind> archive_kind(std::string_view name) {
    std::string lower;
    // Lowers ASCII letters only, independent of the locale, so "Game.TAR.GZ" counts as tar_gz. A
    // bare ".gz" or ".tar" has no kind.
    for (char c : name) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower.ends_with(".zip")) return ArchiveKind::zip;
    if (lower.ends_with(".tar.gz") || lower.ends_with(".tgz")) return ArchiveKind::tar_gz;
    return std::nullopt;
}

// Looks at the first product only and ignores any others; the demand for exactly one is made in
// runtime_acceptable.
std::optional<ClientTarget> client_target_for(const Receipt& receipt) {
    const auto& products = receipt.runtime.template_.products;
    if (products.empty()) return std::nullopt;
    const std::string& key = products.front().key;
    if (receipt.platform == "windows" && key == client_target_key(ClientTarget::windows_amd64)) {
        return ClientTarget::windows_amd64;
    }
    if (receipt.platform == "macos") {
        if (key == client_target_key(ClientTarget::macos_arm64)) return ClientTarget::macos_arm64;
        if (key == client_target_key(ClientTarget::macos_amd64)) return ClientTarget::macos_amd64;
    }
    return std::nullopt;
}

// Accepts exactly 71 characters, the 7 of the prefix and 64 lower-case digits. The result is a
// view into the argument, so it must not outlive that text.
std::optional<std::string_view> sha256_digest_hex(std::string_view text) {
    constexpr std::string_view kPrefix = "sha256:";
    if (text.size() != kPrefix.size() + 64 || !text.starts_with(kPrefix)) return std::nullopt;
    std::string_view digits = text.substr(kPrefix.size());
    if (!is_lower_hex(digits, 64)) return std::nullopt;
    return digits;
}

std::expected<Offer, Problem> read_offer(std::string_view body) {
    constexpr auto invalid = std::unexpected(Problem::invalid_release);
    auto tree = json::parse_tree(body);
    if (!tree) return invalid;
    bool object = tree->kind() == json::Kind::object;
    // Moves the parsed tree into the typed reader, so it may run only once; each path below
    // returns straight after its call.
    auto read = [&]<typename T>() -> std::expected<Offer, Problem> {
        auto offer = json::read_value<T>(std::move(*tree));
        if (!offer) return invalid;
        return Offer{std::move(*offer)};
    };
    // The shape is told by which member is present, with storeDownload taking precedence over
    // program. Everything else, including text that is not an object, is read as an Acquired,
    // whose reader decides whether it fits.
    if (object && tree->find("storeDownload")) return read.template operator()<Offered>();
    if (object && tree->find("program")) return read.template operator()<OfferedProgram>();
    return read.template operator()<Acquired>();
}

std::string offer_text(const Offer& offer) {
    // Writes the held shape itself and adds no mark of which alternative it was; read_offer goes
    // by the members when it reads such text.
    return std::visit([](const auto& shape) { return json::to_json(shape); }, offer);
}

std::optional<Problem> check_offered_program(const Offer& offer, std::string_view game_id,
                                             std::optional<ClientTarget> target, const Installation* expected) {
    struct Rules {
        std::string_view game_id;
        std::optional<ClientTarget> target;
        std::optional<Problem> operator()(const Acquired& a) const {
            // Without a target no product key can match: refused.
            if (!target) return Problem::invalid_release;
            return check(receipt_acceptable(a.receipt, game_id, *target));
        }
        std::optional<Problem> operator()(const Offered& o) const {
            return check(download_acceptable(o.store_download, game_id, target));
        }
        std::optional<Problem> operator()(const OfferedProgram& p) const {
            // Field errors come before the host interface, so a malformed program is reported as
            // invalid_release whatever interface it names.
            if (!program_fields_acceptable(p.release, game_id, target)) return Problem::invalid_release;
            const std::uint32_t host = p.release.program.host_interface;
            // The interface must be exactly 6: a program for 5 is no longer available to this
            // build, and one for 7 asks for a newer app. The sandbox is looked at only once the
            // interface matches.
            if (host < kHostInterface) return Problem::release_unavailable;
            if (host > kHostInterface) return Problem::app_update_required;
            return check(p.runtime_sandbox == RuntimeSandbox::reviewed);
        }
    };
    if (auto problem = std::visit(Rules{game_id, target}, offer)) return problem;
    // Runs only after the offer has passed its own rules. A caller that named no expected
    // installation accepts any valid offer; otherwise the smallest difference in the installation
    // counts as a changed release.
    if (expected && installation_of(offer) != *expected) return Problem::release_changed;
    return std::nullopt;
}

std::optional<Problem> check_release_request(const ReleaseRequest& request) {
    if (!text::is_simple_id(request.game_id)) return Problem::invalid_release;
    if (request.private_release_id) {
        if (!text::is_simple_id(*request.private_release_id)) return Problem::invalid_release;
        // An expected installation for a private release must be an acquired receipt with that
        // same release identifier; a store download or hosted program can't stand in for it. For a
        // public request only the game identifier is tested.
        if (request.expected) {
            const auto* receipt = std::get_if<Installation::Acquired>(&request.expected->form);
            if (!receipt || receipt->release_id != *request.private_release_id) return Problem::invalid_release;
        }
    }
    return std::nullopt;
}

std::optional<Problem> accept_release(const ReleaseRequest& request, const Offer& offer, ClientTarget target) {
    const bool private_release = request.private_release_id.has_value();
    // Tested before the fields, so a hosted program offered for a private release gives
    // release_unavailable even if it is malformed.
    if (private_release && std::holds_alternative<OfferedProgram>(offer)) return Problem::release_unavailable;
    if (auto problem = check_offered_program(offer, request.game_id, target, request.expected)) return problem;
    if (const auto* offered = std::get_if<Offered>(&offer)) {
        if (private_release) return Problem::invalid_release;
        // A download needs the sandbox value reviewed, while a receipt below is turned away only
        // for the value trusted. Hosted programs had their sandbox tested in
        // check_offered_program, with invalid_release as the answer.
        if (offered->runtime_sandbox != RuntimeSandbox::reviewed) return Problem::desktop_access_review_pending;
    }
    if (const auto* acquired = std::get_if<Acquired>(&offer)) {
        if (acquired->runtime_sandbox == RuntimeSandbox::trusted) return Problem::desktop_access_review_pending;
        // Field rules accept both audiences, so this is where a private receipt is kept from
        // answering a public request, and the reverse.
        if (!in_release_scope(acquired->receipt, request.private_release_id, request.environment))
            return Problem::invalid_release;
    }
    return std::nullopt;
}

std::optional<Problem> recheck_installations(const Record& record, environment::Environment environment) {
    // Goes through pointers to avoid copying the three slots; empty ones are skipped. The first
    // problem found ends the check, so a bad receipt hides one in installed or available, and a
    // record with all three empty passes.
    for (const auto* slot : {&record.receipt, &record.installed, &record.available}) {
        if (!*slot) continue;
        if (auto problem = recheck(record, **slot, environment)) return problem;
    }
    return std::nullopt;
}

}  // namespace vantor::library
