/*
 * Reads a release manifest from JSON, keeps the built-in one for the whole process and finds the
 * file list that belongs to a version. The embedded text passes through read_built_in_release into
 * one static result, which reviewed_release_manifest and reviewed_release_unreadable both consult.
 * Together those two tell three cases apart: a pointer, null with false when nothing is embedded,
 * and null with true when the text does not read.
 */
#include "mods/release.h"

#include <cstdio>

namespace vantor::mods {

using namespace json;

const RecordSpec& json_record(Tag<Blob>) {
    static const RecordSpec spec =
        record<Blob>("Blob", UnknownKeys::skip, {field<&Blob::sha256>("sha256"), field<&Blob::size>("size")});
    return spec;
}

const RecordSpec& json_record(Tag<RuntimeFile>) {
    static const RecordSpec spec = record<RuntimeFile>(
        "RuntimeFile", UnknownKeys::skip, {field<&RuntimeFile::path>("path"), field<&RuntimeFile::sha256>("sha256")});
    return spec;
}

const RecordSpec& json_record(Tag<Runtime>) {
    static const RecordSpec spec = record<Runtime>(
        "Runtime", UnknownKeys::skip,
        {field<&Runtime::version>("version"), field<&Runtime::url>("url"), field<&Runtime::sha256>("sha256"),
         field<&Runtime::size>("size"), field<&Runtime::files>("files")});
    return spec;
}

// Shared by the current release's file list and those of earlier releases, so a change to these
// names affects both.
const RecordSpec& json_record(Tag<Entry>) {
    static const RecordSpec spec =
        record<Entry>("Entry", UnknownKeys::skip,
                      {field<&Entry::path>("path"), field<&Entry::destination>("destination"),
                       field<&Entry::sha256>("sha256"), field<&Entry::size>("size")});
    return spec;
}

const RecordSpec& json_record(Tag<PreviousRelease>) {
    static const RecordSpec spec =
        record<PreviousRelease>("PreviousRelease", UnknownKeys::skip,
                                {field<&PreviousRelease::version>("version"), field<&PreviousRelease::files>("files")});
    return spec;
}

const RecordSpec& json_record(Tag<Release>) {
    static const RecordSpec spec = record<Release>(
        "Release", UnknownKeys::skip,
        {field<&Release::id>("id"), field<&Release::version>("version"), field<&Release::package>("package"),
         field<&Release::files>("files"), field<&Release::previous>("previous"), field<&Release::prism>("prism"),
         field<&Release::java>("java"), field<&Release::java_executable>("java_executable")});
    return spec;
}

Result<Release> read_release(std::string_view text) { return read_text<Release>(text); }

// Takes the text as an argument, so it can be run on any manifest without touching the
// process-wide one. At most one member of the result is set.
BuiltInRelease read_built_in_release(std::optional<std::string_view> text) {
    BuiltInRelease out;
    if (!text) return out;
    auto read = read_release(*text);
    if (read) {
        out.release = std::move(*read);
    } else {
        out.error = std::move(read.error().message);
    }
    return out;
}

namespace {

// The error is printed inside the initialiser, so repeated calls do not print it again.
const BuiltInRelease& built_in_release() {
    // A function-local static is initialised once, under the runtime's guard.
    static const BuiltInRelease release = [] {
        auto read = read_built_in_release(embedded_release_text());
        if (read.error) std::fprintf(stderr, "reviewed Quillrock release: %s\n", read.error->c_str());
        return read;
    }();
    return release;
}

}  // namespace

// The pointer leads into the static result, so it stays valid between calls and the caller does
// not own it.
const Release* reviewed_release_manifest() {
    const auto& built_in = built_in_release();
    return built_in.release ? &*built_in.release : nullptr;
}

bool reviewed_release_unreadable() { return built_in_release().error.has_value(); }

// Versions are compared as exact text, not ordered. With version "1.3" and earlier releases "1.2"
// and "1.1", asking for "1.1" gives the second earlier list and "1.0" gives null. Null means an
// unknown version, whereas a known one without files gives a pointer to an empty list. The pointer
// lasts as long as the release passed in.
const std::vector<Entry>* release_files_for_version(const Release& release, std::string_view version) {
    if (version == release.version) return &release.files;
    for (const auto& earlier : release.previous) {
        if (earlier.version == version) return &earlier.files;
    }
    return nullptr;
}

}  // namespace vantor::mods
