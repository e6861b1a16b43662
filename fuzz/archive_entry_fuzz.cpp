// Archive entry names: any name is accepted, skipped or refused as
// archive_rejected; an accepted one is a safe relative path that stays
// inside its folder and reads back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "library/records.h"
#include "paths/paths.h"

namespace {

using namespace vantor;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "archive_entry_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view name(reinterpret_cast<const char*>(data), size);
    auto entry = paths::normalize_archive_entry(name);
    if (!entry) {
        check(entry.error() == library::Problem::archive_rejected, "a refusal other than archive_rejected");
        return 0;
    }
    if (!*entry) return 0;
    const std::string& path = **entry;
    check(paths::is_safe_relative_path(path), "an accepted entry is no safe relative path");
    check(path.find('\\') == std::string::npos && !path.starts_with('/'), "an accepted entry leaves its folder");
    check(path.size() <= name.size(), "an accepted entry grew");
    auto again = paths::normalize_archive_entry(path);
    check(again && *again == *entry, "an accepted entry does not read back to itself");
    return 0;
}
