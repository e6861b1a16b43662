// The runtime and package installers on any bytes taken as a ZIP (the pinned
// size and digest made to match the input, so every archive check runs):
// either it installs, or nothing is left behind, neither the runtime folder
// nor a staging folder nor a mod file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "mods/files.h"
#include "mods/install.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "mod_archive_fuzz: %s\n", what);
    std::abort();
}

const fs::path& scratch() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "mod-archive-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        return fs::canonical(pattern);
    }();
    return path;
}

bool empty_or_missing(const fs::path& folder) {
    std::error_code error;
    return !fs::exists(folder, error) || fs::is_empty(folder, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor::mods;
    const std::string archive(reinterpret_cast<const char*>(data), size);
    const fs::path root = scratch() / "root";
    std::error_code ignored;
    fs::remove_all(root, ignored);

    Runtime runtime;
    runtime.size = archive.size();
    runtime.sha256 = sha256_hex(archive);
    // No pinned files: any archive with a file differs, after the whole walk.
    auto installed = install_runtime(archive, root / "runtimes/java", runtime);
    if (!installed) check(empty_or_missing(root / "runtimes"), "runtime left files behind");

    Release release;
    release.version = "v";
    release.package = Blob{runtime.sha256, archive.size()};
    release.files = {Entry{"a", "mods/a", sha256_hex("a"), 1}};
    auto package = install_package(root, release, archive);
    if (!package) check(empty_or_missing(root / kInstanceGameFolder), "package left files behind");
    return 0;
}
