#pragma once

// Records that show how a type is declared to the codec: a struct and a
// table of its fields. They stand for the shapes the product's records take.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "json/flattened.h"
#include "json/value.h"

namespace vantor::json::samples {

// A record that refuses keys it does not know.
struct Space {
    std::uint64_t needed_bytes = 0;
    std::uint64_t available_bytes = 0;
    std::string disk;
    friend bool operator==(const Space&, const Space&) = default;
};
const RecordSpec& json_record(Tag<Space>);

// A record that skips unknown keys, with defaulted and optional fields.
struct Variant {
    std::uint64_t size = 0;
    std::string url;
    friend bool operator==(const Variant&, const Variant&) = default;
};
const RecordSpec& json_record(Tag<Variant>);

struct Media {
    std::optional<std::string> asset_id;  // optional, may be left off the array form
    std::string kind;
    std::optional<std::string> url;  // optional: null or absent
    std::vector<Variant> variants;   // absent: empty
    friend bool operator==(const Media&, const Media&) = default;
};
const RecordSpec& json_record(Tag<Media>);

// Integers of every width the records use.
struct Widths {
    std::uint8_t a = 0;
    std::uint16_t b = 0;
    std::uint32_t c = 0;
    std::int64_t d = 0;
    double e = 0;
    friend bool operator==(const Widths&, const Widths&) = default;
};
const RecordSpec& json_record(Tag<Widths>);

enum class InstallStatus : std::uint8_t { not_installed, queued, downloading, verifying, paused, failed, complete };
const EnumSpec& json_enum(Tag<InstallStatus>);

// Writing rules side by side: null when absent, left out when absent.
struct Profile {
    std::string display_name;
    std::optional<std::string> handle;     // null when absent
    std::optional<std::uint32_t> version;  // left out when absent
    std::vector<std::string> tags;         // left out when empty
    bool verified = false;
    InstallStatus status = InstallStatus::queued;
    Value extra;  // any value, kept as given
    friend bool operator==(const Profile&, const Profile&) = default;
};
const RecordSpec& json_record(Tag<Profile>);

// Dates and secrets as record fields.
struct Credentials {
    std::string email;
    SecretText password;
    DateTime issued_at;
    std::optional<DateTime> expires_at;
};
const RecordSpec& json_record(Tag<Credentials>);

// An action enum tagged by "kind": a struct variant and a unit variant.
struct Finish {
    std::string request_id;
    friend bool operator==(const Finish&, const Finish&) = default;
};
struct Read {
    friend bool operator==(const Read&, const Read&) = default;
};
struct Cancel {  // a struct variant without fields
    friend bool operator==(const Cancel&, const Cancel&) = default;
};
using Action = std::variant<Finish, Read, Cancel>;
const TaggedSpec& json_tagged(Tag<Action>);

// An externally tagged enum: a bare name, or {"name": fields}.
struct StatusCommand {
    friend bool operator==(const StatusCommand&, const StatusCommand&) = default;
};
struct CatalogCommand {
    std::optional<std::string> cursor;
    std::optional<InstallStatus> shelf;  // may be left off the array form
    friend bool operator==(const CatalogCommand&, const CatalogCommand&) = default;
};
using Command = std::variant<StatusCommand, CatalogCommand>;
const TaggedSpec& json_tagged(Tag<Command>);

// A record whose object holds another record's keys beside its own.
struct Order {
    Variant variant;
    std::string id;
    std::optional<std::string> note;  // left out when absent
    friend bool operator==(const Order&, const Order&) = default;
};
const FlattenedSpec& json_flattened(Tag<Order>);

}  // namespace vantor::json::samples
