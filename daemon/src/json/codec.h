#pragma once

// The record codec: a record is a struct plus a table of its fields, and one
// generic reader and one generic writer walk that table.
//
//   struct Space { std::uint64_t needed_bytes = 0; std::uint64_t available_bytes = 0; std::string disk; };
//   const json::RecordSpec& json_record(json::Tag<Space>) {
//       static const auto spec = json::record<Space>("Space", json::UnknownKeys::refuse,
//           {json::field<&Space::needed_bytes>("neededBytes"),
//            json::field<&Space::available_bytes>("availableBytes"),
//            json::field<&Space::disk>("disk")});
//       return spec;
//   }
//
// Unit enums (enum class with values 0..n-1 in declaration order) declare
// `json_enum(Tag<E>)`, tagged enums (std::variant of one struct per variant)
// `json_tagged(Tag<V>)`. The declarations are found by argument-dependent
// lookup, so they live beside the types they describe; for a variant that is
// the namespace of its alternatives.
//
// The same table reads a record from text (in one pass, errors with line and
// column), from buffered content and from a value tree; the dialect decides
// the details that differ between those readings (see Dialect).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/date_time.h"
#include "json/error.h"
#include "json/secret_text.h"
#include "json/text_reader.h"

namespace vantor::json {

class Source;
class Value;

template <typename T>
struct Tag {};

// The details in which the readings of one record differ.
struct Dialect {
    // How a number reads: kept typed (integers as such, any other number
    // named "floating point" in errors), or as its text (a value tree: any
    // number is named "number", a bad integer text is "invalid number").
    bool numbers_as_text = false;
    // "-0" reads as the integer 0 (else it is a floating-point value).
    bool negative_zero_is_integer = false;
    // A tag may name its variant by position.
    bool integer_tags = true;
    // {"name": {}} reads as a unit enum value, beside {"name": null}.
    bool unit_enum_empty_object = true;
    // How null is named in errors.
    std::string_view null_text = "null";
    // A date-time also takes the clients' lenient forms (client_date_time.h).
    bool client_date_time = false;
};

// Records read straight from text: web answers, stored files.
inline constexpr Dialect kTextDialect{
    .negative_zero_is_integer = false, .integer_tags = true, .unit_enum_empty_object = false};
// Requests from the desktop clients, and the actions they carry.
inline constexpr Dialect kRequestDialect{
    .negative_zero_is_integer = true, .integer_tags = false, .unit_enum_empty_object = true};
// Responses, read after the whole response was buffered.
inline constexpr Dialect kContentDialect{
    .negative_zero_is_integer = true, .integer_tags = true, .unit_enum_empty_object = true, .client_date_time = true};
// Records read from a parsed value tree: "-0" is no integer, as on the text
// road.
inline constexpr Dialect kTreeDialect{
    .numbers_as_text = true, .negative_zero_is_integer = false, .integer_tags = false, .unit_enum_empty_object = false};
// The Player Host's wire values, read from a parsed value tree: its integer
// readers take a sign before any digits, so "-0" is the signed integer 0.
inline constexpr Dialect kHostWireDialect{
    .numbers_as_text = true, .negative_zero_is_integer = true, .integer_tags = false, .unit_enum_empty_object = false};
// Arguments handed over by the web view.
inline constexpr Dialect kArgsDialect{
    .negative_zero_is_integer = false, .integer_tags = true, .unit_enum_empty_object = true, .null_text = "unit value"};

struct ReadOptions {
    const Dialect* dialect = &kTextDialect;
    // Every record refuses unknown keys, whatever its own rule (commands).
    bool refuse_unknown_keys = false;
    unsigned depth = kDefaultDepth;
};

// How the Player Host's readers read its wire values from a tree.
inline constexpr ReadOptions kHostWireReading{.dialect = &kHostWireDialect};

// How one C++ type is read and written.
struct Codec {
    Status (*read)(Source& source, void* out);
    void (*write)(std::string& out, const void* in);
    // Whether the value counts as absent (an empty optional) or empty (also
    // "", [], false) for the writing rules of a field.
    bool (*is_absent)(const void* in);
    bool (*is_empty)(const void* in);
};

enum class Presence : std::uint8_t {
    required,   // must be there (and not null, unless the type is optional)
    optional,   // absent or null: none; the array form still holds its place
    defaulted,  // absent: the member's default; the array form may end before it
};

enum class Write : std::uint8_t {
    always,            // written every time (an empty optional as null)
    omit_when_absent,  // an empty optional leaves the key out
    omit_when_empty,   // an empty optional, text or list, false or 0 leaves it out
    // A value equal to the member's default leaves it out.
    omit_when_default,
};

enum class UnknownKeys : std::uint8_t { skip, refuse };
// The rule of most request records, which know every member they may have.
inline constexpr UnknownKeys kRefuse = UnknownKeys::refuse;

struct FieldSpec {
    std::string_view key;
    Presence presence = Presence::required;
    Write write = Write::always;
    const Codec& (*codec)() = nullptr;
    void* (*get)(void* record) = nullptr;
    const void* (*get_const)(const void* record) = nullptr;
    // Whether the record's member holds its default (Write::omit_when_default).
    bool (*is_default)(const void* record) = nullptr;
    // The key is written as its own bytes (no quote, backslash or control
    // byte): a reader may look for it in the text as it stands.
    bool plain_key = false;
    // Which of the common value kinds `resolved` reads (detail::ValueShape),
    // so that a reader of text can take it without the codec's calls.
    std::uint8_t shape = 0;
    // `codec()` once called, where the record was built: no call per read.
    const Codec* resolved = nullptr;
    const Codec& reader() const { return resolved ? *resolved : codec(); }
};

namespace detail {
enum ValueShape : std::uint8_t {
    other_shape,
    text_shape,
    optional_text_shape,
    boolean_shape,
    u8_shape,
    u16_shape,
    u32_shape,
    u64_shape
};
ValueShape shape_of(const Codec& codec);

// Codecs build their tables lazily, so resolving them while a record's
// table is built never reaches back into that table.
inline std::vector<FieldSpec> resolved(std::vector<FieldSpec> fields) {
    for (auto& f : fields) {
        f.resolved = &f.codec();
        f.shape = shape_of(*f.resolved);
    }
    return fields;
}
}  // namespace detail

namespace detail {
constexpr bool is_plain_key(std::string_view key) {
    for (char c : key) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}
}  // namespace detail

struct RecordSpec {
    std::string expecting;  // "struct Space", "struct variant Action::Finish"
    std::vector<FieldSpec> fields;
    UnknownKeys unknown = UnknownKeys::skip;
    bool array_form = true;
};

struct VariantSpec {
    std::string_view name;
    // A unit variant ignores the other members of its object; a struct
    // variant (even one without fields) reads them as its record.
    bool unit = false;
    RecordSpec record;
    void* (*emplace)(void* variant) = nullptr;
    const void* (*get)(const void* variant) = nullptr;
};

struct TaggedSpec {
    std::string name;
    std::string_view tag;  // "kind", "state", "type"; empty: externally tagged
    std::vector<VariantSpec> variants;
    std::size_t (*index)(const void* variant) = nullptr;
    // The tag must be a string even where the dialect takes positions.
    bool string_tag_only = false;
    std::string expecting;
    std::vector<std::string_view> names;  // the variants' names, in order
};

struct EnumSpec {
    std::vector<std::string_view> names;
    // The value that any other name reads as; none: other names are refused.
    std::optional<std::size_t> fallback = std::nullopt;
};

// A unit enum's wire names as (value, "name") pairs:
//   static const EnumSpec spec = enum_spec<Shelf>({{Shelf::in_development, "in_development"}, ...});
// The pairs must list the values in declaration order from 0, which the
// compiler checks, so a name can never sit beside the wrong value.
template <typename E>
struct EnumName {
    E value;
    std::string_view name;
};

template <typename E, std::size_t N>
consteval std::array<std::string_view, N> enum_names(const EnumName<E> (&pairs)[N]) {
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        // Not a constant expression: the pairs are out of declaration order.
        if (static_cast<std::size_t>(pairs[i].value) != i) throw "enum names out of declaration order";
        names[i] = pairs[i].name;
    }
    return names;
}

template <std::size_t N>
EnumSpec enum_spec(const std::array<std::string_view, N>& names) {
    return EnumSpec{{names.begin(), names.end()}};
}

// An enum that reads every name it does not know as `fallback`.
template <typename E, std::size_t N>
EnumSpec enum_spec_with_fallback(const std::array<std::string_view, N>& names, E fallback) {
    return EnumSpec{{names.begin(), names.end()}, static_cast<std::size_t>(fallback)};
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(const std::vector<std::string_view>& names);
std::string name_list(const std::vector<FieldSpec>& fields);

// ---- Declaring records ----

template <typename T>
concept DeclaredRecord = requires {
    { json_record(Tag<T>{}) } -> std::same_as<const RecordSpec&>;
};
template <typename T>
concept DeclaredEnum = std::is_enum_v<T> && requires {
    { json_enum(Tag<T>{}) } -> std::same_as<const EnumSpec&>;
};
template <typename T>
concept DeclaredTagged = requires {
    { json_tagged(Tag<T>{}) } -> std::same_as<const TaggedSpec&>;
};

template <typename T>
const Codec& codec_of();

namespace detail {
template <typename>
struct member_traits;
template <typename C, typename M>
struct member_traits<M C::*> {
    using record = C;
    using type = M;
};
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
std::string upper_camel(std::string_view snake);
}  // namespace detail

template <auto Member>
FieldSpec field(std::string_view key,
                Presence presence = detail::is_optional<typename detail::member_traits<decltype(Member)>::type>::value
                                        ? Presence::optional
                                        : Presence::required,
                Write write = Write::always) {
    using C = typename detail::member_traits<decltype(Member)>::record;
    using M = typename detail::member_traits<decltype(Member)>::type;
    return FieldSpec{key,
                     presence,
                     write,
                     &codec_of<M>,
                     [](void* r) -> void* { return &(static_cast<C*>(r)->*Member); },
                     [](const void* r) -> const void* { return &(static_cast<const C*>(r)->*Member); },
                     nullptr,
                     detail::is_plain_key(key)};
}

// A defaulted field that is written only when it differs from its default,
// the member's value in a record made by default.
template <auto Member>
FieldSpec field_omitted_at_default(std::string_view key) {
    using C = typename detail::member_traits<decltype(Member)>::record;
    FieldSpec f = field<Member>(key, Presence::defaulted, Write::omit_when_default);
    f.is_default = [](const void* r) {
        static const C defaults{};
        return static_cast<const C*>(r)->*Member == defaults.*Member;
    };
    return f;
}

// The field read and written by another codec than its type's.
inline FieldSpec with_codec(FieldSpec f, const Codec& (*codec)()) {
    f.codec = codec;
    f.resolved = nullptr;
    f.shape = detail::other_shape;
    return f;
}

template <typename T>
RecordSpec record(std::string_view name, UnknownKeys unknown, std::vector<FieldSpec> fields, bool array_form = true) {
    return RecordSpec{"struct " + std::string(name), detail::resolved(std::move(fields)), unknown, array_form};
}

template <typename V, typename Alt>
VariantSpec variant_entry(std::string_view name, bool unit, std::vector<FieldSpec> fields, UnknownKeys unknown) {
    VariantSpec v;
    v.name = name;
    v.unit = unit;
    v.record.fields = detail::resolved(std::move(fields));
    v.record.unknown = unknown;
    v.emplace = [](void* var) -> void* { return &static_cast<V*>(var)->template emplace<Alt>(); };
    v.get = [](const void* var) -> const void* { return std::get_if<Alt>(static_cast<const V*>(var)); };
    return v;
}

// A variant that carries nothing.
template <typename V, typename Alt>
VariantSpec unit_variant(std::string_view name) {
    return variant_entry<V, Alt>(name, true, {}, UnknownKeys::skip);
}

// A variant with fields (possibly none).
template <typename V, typename Alt>
VariantSpec struct_variant(std::string_view name, std::vector<FieldSpec> fields,
                           UnknownKeys unknown = UnknownKeys::skip) {
    return variant_entry<V, Alt>(name, false, std::move(fields), unknown);
}

// An enum whose tag member ("kind", "state", "type") stands beside the
// variant's own members.
template <typename V>
TaggedSpec tagged(std::string_view name, std::string_view tag, std::vector<VariantSpec> variants,
                  bool string_tag_only = false) {
    TaggedSpec spec;
    spec.name = std::string(name);
    spec.tag = tag;
    spec.variants = std::move(variants);
    spec.index = [](const void* v) { return static_cast<const V*>(v)->index(); };
    spec.string_tag_only = string_tag_only;
    spec.expecting = "internally tagged enum " + spec.name;
    for (auto& variant : spec.variants) {
        variant.record.expecting = "struct variant " + spec.name + "::" + detail::upper_camel(variant.name);
        spec.names.push_back(variant.name);
    }
    return spec;
}

// An enum written as its variant's name alone (unit variants) or as a
// one-key object {"name": fields}.
template <typename V>
TaggedSpec externally_tagged(std::string_view name, std::vector<VariantSpec> variants) {
    TaggedSpec spec = tagged<V>(name, "", std::move(variants), true);
    spec.expecting = "enum " + spec.name;
    return spec;
}

// ---- The generic reader and writer ----

Status read_record(Source& source, const RecordSpec& spec, void* out);
void write_record(std::string& out, const RecordSpec& spec, const void* in, std::string_view tag_key = {},
                  std::string_view tag = {});
Status read_tagged(Source& source, const TaggedSpec& spec, void* out);
void write_tagged(std::string& out, const TaggedSpec& spec, const void* in);
Status read_unit_enum(Source& source, const EnumSpec& spec, std::size_t& index);

Status read_text_erased(std::string_view text, const Codec& codec, void* out, const ReadOptions& options);
Status read_value_erased(Value&& value, const Codec& codec, void* out, const ReadOptions& options);
Status read_borrowed_erased(const Value& value, const Codec& codec, void* out, const ReadOptions& options);

// Reads a whole document; only white space may follow the value.
template <typename T>
Result<T> read_text(std::string_view text, const ReadOptions& options = {}) {
    T out{};
    if (auto ok = read_text_erased(text, codec_of<T>(), &out, options); !ok) return std::unexpected(ok.error());
    return out;
}

// Reads from a parsed value, which is consumed.
template <typename T>
Result<T> read_value(Value&& value, const ReadOptions& options = {.dialect = &kTreeDialect}) {
    T out{};
    if (auto ok = read_value_erased(std::move(value), codec_of<T>(), &out, options); !ok) {
        return std::unexpected(ok.error());
    }
    return out;
}

// Reads from a parsed value that stays as it was: the record copies its
// texts, and nothing else of the value is copied.
template <typename T>
Result<T> read_borrowed(const Value& value, const ReadOptions& options = {.dialect = &kTreeDialect}) {
    T out{};
    if (auto ok = read_borrowed_erased(value, codec_of<T>(), &out, options); !ok) return std::unexpected(ok.error());
    return out;
}

template <typename T>
void write(std::string& out, const T& value) {
    codec_of<T>().write(out, &value);
}

template <typename T>
std::string to_json(const T& value) {
    // The last text of the type is a good guess at this one's size: one
    // allocation, not a dozen growing copies of a large snapshot.
    static thread_local std::size_t last = 0;
    std::string out;
    out.reserve(last + last / 8);
    write(out, value);
    last = out.size();
    return out;
}

// ---- Codecs of the value kinds ----

namespace codecs {
const Codec& text();
const Codec& boolean();
const Codec& u8();
const Codec& u16();
const Codec& u32();
const Codec& u64();
const Codec& i32();
const Codec& i64();
const Codec& f64();
const Codec& value();
const Codec& date_time();
const Codec& secret_text();
// A std::filesystem::path whose wrong kinds expect a "path string".
const Codec& path_string();
// A DateTime, strict RFC 3339, whose wrong kinds expect "an RFC 3339
// formatted date and time string".
const Codec& rfc3339_string();

// Lists and optionals are generic over their element; these do the work.
Status read_list(Source& source, void* out, const Codec& element, void* (*append)(void* list),
                 void (*reserve)(void* list, std::size_t n), std::size_t element_size);
Status read_optional(Source& source, void* out, const Codec& inner, void* (*engage)(void* opt),
                     void (*reset)(void* opt));
Status read_enum_index(Source& source, const EnumSpec& spec, std::size_t& index);
void write_enum(std::string& out, const EnumSpec& spec, std::size_t index);
// Consumes the current value and refuses it as of the wrong type.
Status refuse_type(Source& source, std::string_view expected);
}  // namespace codecs

template <typename T>
struct CodecFor;

template <>
struct CodecFor<std::string> {
    static const Codec& get() { return codecs::text(); }
};
template <>
struct CodecFor<bool> {
    static const Codec& get() { return codecs::boolean(); }
};
template <>
struct CodecFor<std::uint8_t> {
    static const Codec& get() { return codecs::u8(); }
};
template <>
struct CodecFor<std::uint16_t> {
    static const Codec& get() { return codecs::u16(); }
};
template <>
struct CodecFor<std::uint32_t> {
    static const Codec& get() { return codecs::u32(); }
};
template <>
struct CodecFor<std::uint64_t> {
    static const Codec& get() { return codecs::u64(); }
};
template <>
struct CodecFor<std::int32_t> {
    static const Codec& get() { return codecs::i32(); }
};
template <>
struct CodecFor<std::int64_t> {
    static const Codec& get() { return codecs::i64(); }
};
template <>
struct CodecFor<double> {
    static const Codec& get() { return codecs::f64(); }
};
template <>
struct CodecFor<Value> {
    static const Codec& get() { return codecs::value(); }
};
template <>
struct CodecFor<DateTime> {
    // Strict, or the clients' forms where the dialect takes them.
    static const Codec& get();
};
template <>
struct CodecFor<SecretText> {
    static const Codec& get() { return codecs::secret_text(); }
};
// A path travels as its text, unchanged.
template <>
struct CodecFor<std::filesystem::path> {
    static const Codec& get();
};

template <typename T>
struct CodecFor<std::vector<T>> {
    static const Codec& get() {
        static const Codec codec{
            [](Source& source, void* out) {
                return codecs::read_list(
                    source, out, codec_of<T>(),
                    [](void* list) -> void* { return &static_cast<std::vector<T>*>(list)->emplace_back(); },
                    [](void* list, std::size_t n) { static_cast<std::vector<T>*>(list)->reserve(n); }, sizeof(T));
            },
            [](std::string& out, const void* in) {
                const auto& list = *static_cast<const std::vector<T>*>(in);
                out += '[';
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (i != 0) out += ',';
                    codec_of<T>().write(out, &list[i]);
                }
                out += ']';
            },
            [](const void*) { return false; },
            [](const void* in) { return static_cast<const std::vector<T>*>(in)->empty(); }};
        return codec;
    }
};

template <typename T>
struct CodecFor<std::optional<T>> {
    static const Codec& get() {
        static const Codec codec{
            [](Source& source, void* out) {
                return codecs::read_optional(
                    source, out, codec_of<T>(),
                    [](void* opt) -> void* { return &static_cast<std::optional<T>*>(opt)->emplace(); },
                    [](void* opt) { static_cast<std::optional<T>*>(opt)->reset(); });
            },
            [](std::string& out, const void* in) {
                const auto& opt = *static_cast<const std::optional<T>*>(in);
                if (opt)
                    codec_of<T>().write(out, &*opt);
                else
                    out += "null";
            },
            [](const void* in) { return !static_cast<const std::optional<T>*>(in)->has_value(); },
            [](const void* in) { return !static_cast<const std::optional<T>*>(in)->has_value(); }};
        return codec;
    }
};

// An optional whose value is read and written by `Inner` (a codec of T).
template <typename T, const Codec& (*Inner)()>
const Codec& optional_with() {
    static const Codec codec{[](Source& source, void* out) {
                                 return codecs::read_optional(
                                     source, out, Inner(),
                                     [](void* opt) -> void* { return &static_cast<std::optional<T>*>(opt)->emplace(); },
                                     [](void* opt) { static_cast<std::optional<T>*>(opt)->reset(); });
                             },
                             [](std::string& out, const void* in) {
                                 const auto& opt = *static_cast<const std::optional<T>*>(in);
                                 if (opt)
                                     Inner().write(out, &*opt);
                                 else
                                     out += "null";
                             },
                             [](const void* in) { return !static_cast<const std::optional<T>*>(in)->has_value(); },
                             [](const void* in) { return !static_cast<const std::optional<T>*>(in)->has_value(); }};
    return codec;
}

template <DeclaredRecord T>
struct CodecFor<T> {
    static const Codec& get() {
        static const Codec codec{
            [](Source& source, void* out) { return read_record(source, json_record(Tag<T>{}), out); },
            [](std::string& out, const void* in) { write_record(out, json_record(Tag<T>{}), in); },
            [](const void*) { return false; }, [](const void*) { return false; }};
        return codec;
    }
};

template <DeclaredEnum T>
struct CodecFor<T> {
    static const Codec& get() {
        static const Codec codec{[](Source& source, void* out) -> Status {
                                     std::size_t index = 0;
                                     if (auto ok = codecs::read_enum_index(source, json_enum(Tag<T>{}), index); !ok)
                                         return ok;
                                     *static_cast<T*>(out) = static_cast<T>(index);
                                     return {};
                                 },
                                 [](std::string& out, const void* in) {
                                     codecs::write_enum(out, json_enum(Tag<T>{}),
                                                        static_cast<std::size_t>(*static_cast<const T*>(in)));
                                 },
                                 [](const void*) { return false; }, [](const void*) { return false; }};
        return codec;
    }
};

template <DeclaredTagged T>
struct CodecFor<T> {
    static const Codec& get() {
        static const Codec codec{
            [](Source& source, void* out) { return read_tagged(source, json_tagged(Tag<T>{}), out); },
            [](std::string& out, const void* in) { write_tagged(out, json_tagged(Tag<T>{}), in); },
            [](const void*) { return false; }, [](const void*) { return false; }};
        return codec;
    }
};

template <typename T>
const Codec& codec_of() {
    return CodecFor<T>::get();
}

}  // namespace vantor::json
