#pragma once

// The records of a game's release as the platform hands it out and the
// library journal keeps it: the receipt of an acquired release with its
// runtime template, a store download, a program release with its program,
// the installation value that holds one of the three, and the answers of the
// release request (acquired, offered, offered program) with their deliveries.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "json/date_time.h"
#include "json/flattened.h"
#include "json/untagged.h"

namespace vantor::library {

struct Product {
    std::string key;  // the client target, "windows-amd64-client"
    std::string manifest_sha256;
    std::string archive_sha256;
    std::uint64_t archive_size_bytes = 0;
    std::string executable_path;
    std::string executable_sha256;
    bool operator==(const Product&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Product>);

struct Template {
    std::string template_set_id;
    std::string vantor_version;
    std::string source_sha;
    std::string index_sha256;
    std::vector<Product> products;
    bool operator==(const Template&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Template>);

struct ExportStamp {
    std::string schema;
    std::string vantor_version;
    std::string engine_sha;
    bool operator==(const ExportStamp&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ExportStamp>);

struct Runtime {
    Template template_;
    ExportStamp export_stamp;
    bool operator==(const Runtime&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Runtime>);

// The receipt of an acquired release. Its readers judge kinds only; the
// release check judges the values.
struct Receipt {
    std::string audience = "public";
    std::string environment_id;
    std::string game_id;
    std::string release_id;
    std::string build_id;
    std::string qualification_id;
    std::string config_revision_id;
    std::string execution_mode;
    std::string platform;
    std::string client_sha256;
    std::uint64_t client_size = 0;
    Runtime runtime;
    bool operator==(const Receipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Receipt>);

// A store download; the only record here that refuses keys it does not know.
struct Download {
    std::string game_id;
    std::string version_id;
    std::string label;
    std::string platform;
    std::string file_name;
    std::uint64_t size_bytes = 0;
    std::string sha256;
    bool operator==(const Download&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Download>);

struct ProgramClient {
    std::string entry;
    std::string executable;
    std::vector<std::string> architectures;
    std::uint32_t host_interface = 0;
    std::string inventory_sha256;
    std::string evidence_level;
    bool operator==(const ProgramClient&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ProgramClient>);

struct ProgramRelease {
    std::string audience = "public";
    std::string environment_id;
    std::string game_id;
    std::string release_id;
    std::string build_id;
    std::string qualification_id;
    std::string config_revision_id;
    std::string execution_mode;
    std::string platform;
    std::string client_sha256;
    std::uint64_t client_size = 0;
    ProgramClient program;
    bool operator==(const ProgramRelease&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ProgramRelease>);

// Which release the library means: written as the bare record of its form,
// read by trying the three forms in this order.
struct Installation {
    using Acquired = Receipt;
    using Offered = Download;
    using OfferedProgram = ProgramRelease;
    std::variant<Acquired, Offered, OfferedProgram> form;

    // The bytes that acquiring it brings: the download's size, the program's
    // client, or the receipt's client plus its runtime archive.
    std::uint64_t download_bytes() const;
    bool operator==(const Installation&) const = default;
};
const json::UntaggedSpec& json_untagged(json::Tag<Installation>);

// ---- The answer of the release request ----

struct Delivery {
    std::string url;  // judged by the downloader, not here
    json::DateTime expires_at;
    bool operator==(const Delivery&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Delivery>);

struct NativeHost {
    std::string composition_id;
    std::string schema_sha256;
    std::string protocol_version;
    bool operator==(const NativeHost&) const = default;
};
const json::RecordSpec& json_record(json::Tag<NativeHost>);

struct Native {
    std::optional<NativeHost> host;
    bool operator==(const Native&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Native>);

// The platform's rating of a release's runtime sandbox; any other name reads
// as enforced.
enum class RuntimeSandbox : std::uint8_t { reviewed, trusted, enforced };
const json::EnumSpec& json_enum(json::Tag<RuntimeSandbox>);

struct Offered {
    Download store_download;
    Delivery delivery;
    std::optional<RuntimeSandbox> runtime_sandbox;
    bool operator==(const Offered&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Offered>);

// The receipt's keys stand beside the own keys, in one object.
struct Acquired {
    Receipt receipt;
    std::optional<Native> native;
    Delivery artifact_delivery;
    Delivery runtime_delivery;
    std::optional<RuntimeSandbox> runtime_sandbox;
    std::vector<std::string> player_permissions;
    bool operator==(const Acquired&) const = default;
};
const json::FlattenedSpec& json_flattened(json::Tag<Acquired>);

// The program release's keys stand beside the own keys, in one object.
struct OfferedProgram {
    ProgramRelease release;
    Delivery artifact_delivery;
    std::optional<RuntimeSandbox> runtime_sandbox;
    bool operator==(const OfferedProgram&) const = default;
};
const json::FlattenedSpec& json_flattened(json::Tag<OfferedProgram>);

using Offer = std::variant<Acquired, Offered, OfferedProgram>;

// The offer's installation part, copied.
Installation installation_of(const Offer& offer);

}  // namespace vantor::library
