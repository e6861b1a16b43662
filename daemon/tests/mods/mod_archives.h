#pragma once

// ZIP archives for the installer's tests, made by Python's zipfile (and by
// zip -y where an entry must be a real link), with the release records that
// describe them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/files.h"
#include "mods/release.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::mods::testing_archives {

struct ZipItem {
    std::string name;
    std::string data;
    std::uint32_t mode = 0100644;  // 040755 for a folder entry
};

inline std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// The archive's bytes.
inline std::string make_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
    // One line per entry: mode, hex of the content, name (names may hold blanks).
    std::string spec;
    for (const auto& item : items) spec += std::to_string(item.mode) + " " + hex(item.data) + "- " + item.name + "\n";
    const std::filesystem::path spec_path = path.string() + ".spec";
    testing::write_file(spec_path, spec);
    const std::string script = R"(
import sys, zipfile
out, spec = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for line in open(spec, encoding="utf-8").read().split("\n")[:-1]:
        mode, data, name = line.split(" ", 2)
        info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
        info.create_system = 3
        info.external_attr = int(mode) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, bytes.fromhex(data[:-1]))
)";
    testing::shell_output("/usr/bin/python3 -c " + testing::shell_quote(script) + " " +
                          testing::shell_quote(path.string()) + " " + testing::shell_quote(spec_path.string()));
    std::filesystem::remove(spec_path);
    return testing::read_file(path);
}

inline Runtime runtime_of(std::string_view archive, const std::vector<ZipItem>& items) {
    Runtime runtime;
    runtime.version = "1";
    runtime.url = "https://example.invalid/r.zip";
    runtime.size = archive.size();
    runtime.sha256 = sha256_hex(archive);
    for (const auto& item : items) {
        if ((item.mode & 0170000) == 040000) continue;
        runtime.files.push_back(RuntimeFile{item.name, sha256_hex(item.data)});
    }
    return runtime;
}

}  // namespace vantor::mods::testing_archives
