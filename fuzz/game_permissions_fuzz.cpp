// A game build's permission record from any bytes, read by one of its two
// readers (chosen at build time), in both JSON forms and for the game build
// the record names as well as for another: either reader answers without
// fault, agrees with the checks both share, and gives only what its rules
// allow. The game identifier's path is tried on the same texts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "consent/game_permissions.h"
#include "library/sandbox_permissions.h"
#include "text/identifiers.h"

namespace {

using namespace vantor;

// The input is tried as a game identifier and, where it parses as JSON, as a permission record.
// read_record takes the game and build from the record, falls back to fixed names, and passes them
// to the reader compiled in. Each reader's answer is held against the shared
// check_permission_record and the library's lookup functions, so the two must agree on what is
// valid and declared. A disagreement aborts through check.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "game_permissions_fuzz: %s\n", what);
    std::abort();
}

// A missing member and one that is not a string both give the fallback. The result is a view,
// which read_record copies into a string of its own.
std::string_view text_or(const json::Value& record, std::string_view key, std::string_view otherwise) {
    const json::Value* member = record.find(key);
    return member && member->kind() == json::Kind::string ? std::string_view(member->as_string()) : otherwise;
}

// A refusal must be invalid_request. An accepted identifier must appear unchanged after the fixed
// path and stay a single segment: "a/b" would add a segment and ".." would climb out, so neither
// may be given a key.
void try_key(std::string_view id) {
    auto key = consent::permission_key(id);
    if (!key) {
        check(key.error() == social::Problem::invalid_request, "a key refused with another problem");
        return;
    }
    check(*key == std::string(consent::kGamePermissionsPath) + std::string(id), "a key that is not the path");
    check(!id.empty() && id.size() <= 128, "a key of the wrong length");
    check(id.find_first_of("/\\?#%: ") == std::string_view::npos, "a key that leaves its path segment");
    check(id.find_first_not_of('.') != std::string_view::npos, "a key of dots only");
}

// True only if trimming changes nothing: " a" trims to "a", which differs, and a text of blanks
// trims to an empty one, which differs too.
bool trimmed_text(std::string_view text) { return !text.empty() && vantor::text::trim_white_space(text) == text; }

// Three results are possible: a refusal, a success without a state, and a success with one. Only
// the reader chosen by VANTOR_FUZZ_MICROPHONE is called, hence maybe_unused.
[[maybe_unused]] void read_microphone(const json::Value& record, std::string_view game_id, std::string_view build_id) {
    auto common = library::check_permission_record(record, game_id, build_id);
    auto read = consent::read_microphone_state(record, game_id, build_id);
    if (!common) {
        check(!read && read.error() == social::Problem::invalid_response, "a record for another build reads");
        return;
    }
    const json::Value* entry = library::find_microphone_entry(*common->permissions);
    const bool declared = entry && library::permission_declared(*entry);
    // The shared checks have passed by now, so only a declared microphone entry can still be a
    // reason to refuse.
    if (!read) {
        check(read.error() == social::Problem::invalid_response, "a refusal other than invalid_response");
        check(declared, "an undeclared microphone refused");
        return;
    }
    // Beyond the next line a state exists, so declared is true and entry is not null, which the
    // comparison with the entry's own state relies on.
    check(read->has_value() == declared, "a declared microphone without a state, or the other way");
    if (!*read) return;
    const std::string& state = (*read)->state;
    check(state == "denied" || state == "missing" || state == "granted" || state == "revoked", "an unknown state");
    check(state == entry->find("state")->as_string(), "a state other than the first microphone's");
    check((*read)->revision == common->revision, "another revision");
}

[[maybe_unused]] void read_sandbox(const json::Value& record, std::string_view game_id, std::string_view build_id) {
    // Asked for: every name either list holds, in record order, then each
    // once more.
    std::vector<std::string> requested;
    // The two lists name a permission under different members, "id" in the catalogue and
    // "permission" in the other. Entries without a string there are skipped.
    for (std::string_view list : {"permissions", "catalog"}) {
        const json::Value* entries = record.find(list);
        if (!entries || entries->kind() != json::Kind::array) continue;
        for (const json::Value& entry : entries->as_array()) {
            const json::Value* name = entry.find(list == "catalog" ? "id" : "permission");
            if (name && name->kind() == json::Kind::string) requested.push_back(name->as_string());
        }
    }
    // Taken before the loop because the loop grows the vector. It counts names as collected,
    // repeats included: "a" in both lists gives 2, and 4 names are requested in the end.
    const std::size_t distinct = requested.size();
    for (std::size_t i = 0; i < distinct; ++i) requested.push_back(requested[i]);

    auto common = library::check_permission_record(record, game_id, build_id);
    const json::Value* catalog = record.find("catalog");
    auto read = library::read_sandbox_permissions(record, game_id, build_id, requested);
    // Holds in both directions: the reader must succeed exactly when the shared checks pass and
    // the catalogue is an array. Past the return below, common and catalog can therefore be used
    // without further tests.
    check(read.has_value() == (common && catalog && catalog->kind() == json::Kind::array),
          "the record's checks and the reader disagree");
    if (!read) return;
    check(read->revision == common->revision, "another revision");

    // Position in not_granted, which must list the ungranted permissions in the order of declared.
    // With A granted and B and C not, it must be B, C, and asked ends at 2.
    std::size_t asked = 0;
    for (std::size_t i = 0; i < read->declared.size(); ++i) {
        const social::PermissionCopy& copy = read->declared[i];
        check(std::ranges::find(requested, copy.id) != requested.end(), "a permission not asked for");
        // Looks only at the copies before this one, so names requested several times must still
        // come out once.
        check(!library::permission_listed(std::span(read->declared).first(i), copy.id), "a permission twice");
        const json::Value* entry = library::find_permission_entry(*common->permissions, copy.id);
        check(entry && library::permission_declared(*entry), "an undeclared permission");
        check(library::find_catalog_entry(catalog->as_array(), copy.id), "a permission without its catalogue item");
        check(trimmed_text(copy.title) && trimmed_text(copy.description), "a blank or untrimmed text");
        // A state that is missing or not a string counts as not granted.
        const json::Value* state = entry->find("state");
        const bool granted = state && state->kind() == json::Kind::string && state->as_string() == "granted";
        if (!granted) {
            check(asked < read->not_granted.size() && read->not_granted[asked] == copy,
                  "an ask missing or out of order");
            ++asked;
        }
    }
    // The loop proves that no ask is missing; this proves that none is left over.
    check(asked == read->not_granted.size(), "an ask that is not a declared permission");
}

// Using the record's own identifiers lets the shared checks get past the match on game and build;
// the fixed pair then tries the record against names it may not carry. If it has neither member,
// both rounds use the same pair.
void read_record(const json::Value& record) {
    const std::string game_id(text_or(record, "gameId", "game-1"));
    const std::string build_id(text_or(record, "buildId", "build-1"));
    try_key(game_id);
    for (auto [game, build] :
         {std::pair<std::string_view, std::string_view>{game_id, build_id}, {"game-1", "build-1"}}) {
#ifdef VANTOR_FUZZ_MICROPHONE
        read_microphone(record, game, build);
#else
        read_sandbox(record, game, build);
#endif
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The raw bytes are tried as an identifier first, so input that is not JSON still exercises
    // the key rules.
    try_key(text);
    // Members in text order with repeats (the first one found), and as a
    // tree (the last repeat kept).
    if (auto content = json::parse_content(text)) read_record(*content);
    // For {"gameId":"a","gameId":"b"} the first form reads as game a and this one as game b, so
    // both readings of a repeated member are tried.
    if (auto tree = json::parse_tree(text)) read_record(*tree);
    return 0;
}
