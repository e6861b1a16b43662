#pragma once

// The mod release manifest built into the daemon: everything the mods
// feature downloads, unpacks, checks or removes is pinned by it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"

namespace vantor::mods {

struct Blob {
    std::string sha256;
    std::uint64_t size = 0;
    bool operator==(const Blob&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Blob>);

struct RuntimeFile {
    std::string path;
    std::string sha256;
    bool operator==(const RuntimeFile&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RuntimeFile>);

struct Runtime {
    std::string version;
    std::string url;
    std::string sha256;
    std::uint64_t size = 0;
    std::vector<RuntimeFile> files;
    bool operator==(const Runtime&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Runtime>);

struct Entry {
    std::string path;         // inside the package archive
    std::string destination;  // under the instance's game folder
    std::string sha256;
    std::uint64_t size = 0;
    bool operator==(const Entry&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Entry>);

struct PreviousRelease {
    std::string version;
    std::vector<Entry> files;
    bool operator==(const PreviousRelease&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PreviousRelease>);

struct Release {
    std::string id;
    std::string version;
    Blob package;
    std::vector<Entry> files;
    std::vector<PreviousRelease> previous;
    Runtime prism;
    Runtime java;
    std::string java_executable;
    bool operator==(const Release&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Release>);

json::Result<Release> read_release(std::string_view text);

// The manifest text compiled into the daemon; none in a build that names no
// reviewed release.
std::optional<std::string_view> embedded_release_text();

// A built-in manifest's reading: the release, or why its text does not read;
// neither when the build holds none.
struct BuiltInRelease {
    std::optional<Release> release;
    std::optional<std::string> error;
};
BuiltInRelease read_built_in_release(std::optional<std::string_view> text);

// The built-in release, read once on first use (concurrent first callers
// share one reading); null when the build holds none, or when its text does
// not read. The configure refuses such a manifest; should one get in, the
// mods feature fails its every action and the daemon goes on, with
// "reviewed Quillrock release" and the error on standard error once.
const Release* reviewed_release_manifest();
bool reviewed_release_unreadable();

// The files of the release an installation records: the release's own for
// its version, else those of the first earlier release with that version.
const std::vector<Entry>* release_files_for_version(const Release& release, std::string_view version);

}  // namespace vantor::mods
