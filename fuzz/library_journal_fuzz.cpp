// The library journal's reader: any text reads as a journal or is refused
// as storage_unavailable; a journal that reads writes a text that reads back
// to the same journal and is written again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "library/journal.h"
#include "library/record_checks.h"
#include "library/release_check.h"

namespace {

using namespace vantor::library;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "library_journal_fuzz: %s\n", what);
    std::abort();
}

// Found for some older entries, so that both roads of the choice are taken.
bool found(std::string_view older_key, std::string_view, const Receipt& installed) {
    return !older_key.empty() && (older_key.front() < '8') != installed.build_id.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto loaded = read_journal_text(text, found);
    if (!loaded) {
        check(loaded.error() == Problem::storage_unavailable, "a refusal other than storage_unavailable");
        return 0;
    }
    for (const auto& [key, record] : loaded->journal.records) {
        (void)check_stored_record(key, record);
        for (const auto* slot : {&record.receipt, &record.installed, &record.available}) {
            if (*slot) (void)(*slot)->download_bytes();
        }
    }
    auto bytes = journal_bytes(loaded->journal);
    if (!bytes) return 0;  // grown past the limit by the conversion
    auto again = read_journal_text(*bytes, found);
    check(again.has_value(), "a written journal does not read back");
    check(again->journal == loaded->journal, "a written journal reads back to another journal");
    check(again->older_keys.empty(), "a written journal reads as an older one");
    auto rewritten = journal_bytes(again->journal);
    check(rewritten && *rewritten == *bytes, "a journal read back is written to other bytes");
    return 0;
}
