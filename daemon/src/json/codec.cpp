#include "json/codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "json/scan.h"
#include "json/secret_writer.h"
#include "json/source.h"
#include "json/value.h"
#include "json/writer.h"

namespace vantor::json {

namespace {

// ---- How errors name what they found ----

std::string quote_debug(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u{";
                if (u >= 0x10) out += kHex[u >> 4];
                out += kHex[u & 0xF];
                out += '}';
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

double number_value(std::string_view text) {
    std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// A float as errors show it: the shortest digits that read back as the same
// value, written out without an exponent, always with a decimal point.
std::string float_text(double value) {
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    // digits = d1 d2 d3 ..., value = d1.d2d3... x 10^exponent
    int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// Consumes the current value and names it.
Result<std::string> found(Source& source) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    switch (*kind) {
    case Kind::null:
        if (auto ok = source.take_null(); !ok) return std::unexpected(ok.error());
        return std::string(source.dialect().null_text);
    case Kind::boolean: {
        auto b = source.take_bool();
        if (!b) return std::unexpected(b.error());
        return std::string(*b ? "boolean `true`" : "boolean `false`");
    }
    case Kind::number: {
        auto n = source.take_number();
        if (!n) return std::unexpected(n.error());
        if (source.dialect().numbers_as_text) return std::string("number");
        switch (n->cls) {
        case NumberClass::unsigned_integer: return "integer `" + std::to_string(n->u) + "`";
        case NumberClass::signed_integer: return "integer `" + std::to_string(n->i) + "`";
        case NumberClass::negative_zero:
            if (source.dialect().negative_zero_is_integer) return std::string("integer `0`");
            return std::string("floating point `-0.0`");
        case NumberClass::other: {
            double value = number_value(n->text);
            if (!std::isfinite(value)) return std::unexpected(source.error("number out of range"));
            return "floating point `" + float_text(value) + "`";
        }
        }
        return std::string("number");
    }
    case Kind::string: {
        std::string text;
        if (auto ok = source.take_string(text); !ok) return std::unexpected(ok.error());
        return "string " + quote_debug(text);
    }
    case Kind::array:
        if (auto ok = source.skip(); !ok) return std::unexpected(ok.error());
        return std::string("sequence");
    case Kind::object:
        if (auto ok = source.skip(); !ok) return std::unexpected(ok.error());
        return std::string("map");
    }
    return std::string("value");
}

std::unexpected<Error> invalid_type(Source& source, std::string_view expected) {
    auto what = found(source);
    if (!what) return std::unexpected(what.error());
    return std::unexpected(source.error("invalid type: " + *what + ", expected " + std::string(expected)));
}

std::unexpected<Error> fail_at(Source& source, std::string message) {
    return std::unexpected(source.error(std::move(message)));
}

std::string elements(std::size_t n) { return n == 1 ? "1 element" : std::to_string(n) + " elements"; }

// ---- Integers ----

struct IntKind {
    std::string_view name;
    bool is_signed;
    std::uint64_t max;  // largest value
    std::int64_t min;   // smallest (signed kinds)
    std::size_t size;   // bytes of the member
};

void store_integer(void* out, const IntKind& k, std::uint64_t u, std::int64_t i) {
    switch (k.size) {
    case 1: *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(u); break;
    case 2: *static_cast<std::uint16_t*>(out) = static_cast<std::uint16_t>(u); break;
    case 4:
        if (k.is_signed)
            *static_cast<std::int32_t*>(out) = static_cast<std::int32_t>(i);
        else
            *static_cast<std::uint32_t*>(out) = static_cast<std::uint32_t>(u);
        break;
    default:
        if (k.is_signed)
            *static_cast<std::int64_t*>(out) = i;
        else
            *static_cast<std::uint64_t*>(out) = u;
    }
}

// A value tree keeps numbers as text; the field converts the text.
Status read_integer_text(Source& source, std::string_view text, const IntKind& k, void* out) {
    bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    bool plain =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::uint64_t magnitude = 0;
    if (!plain || (negative && !k.is_signed) ||
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec != std::errc{}) {
        return fail_at(source, "invalid number");
    }
    if (!negative) {
        if (magnitude > k.max) return fail_at(source, "invalid number");
        store_integer(out, k, magnitude, static_cast<std::int64_t>(magnitude));
        return {};
    }
    // "-0" is no integer where the text reading refuses it either.
    if (magnitude == 0 && !source.dialect().negative_zero_is_integer) return fail_at(source, "invalid number");
    auto limit = static_cast<std::uint64_t>(-(k.min + 1)) + 1;
    if (magnitude > limit) return fail_at(source, "invalid number");
    std::int64_t value = magnitude == limit ? k.min : -static_cast<std::int64_t>(magnitude);
    store_integer(out, k, static_cast<std::uint64_t>(value), value);
    return {};
}

std::unexpected<Error> unsigned_out_of_range(Source& source, std::uint64_t value, std::string_view name) {
    return fail_at(source, "invalid value: integer `" + std::to_string(value) + "`, expected " + std::string(name));
}

Status read_integer(Source& source, void* out, const IntKind& k) {
    auto out_of_range = [&](std::string value) {
        return fail_at(source, "invalid value: integer `" + value + "`, expected " + std::string(k.name));
    };
    if (std::uint64_t plain = 0; !source.dialect().numbers_as_text && source.take_plain_unsigned(plain)) {
        if (plain > k.max) return unsigned_out_of_range(source, plain, k.name);
        store_integer(out, k, plain, static_cast<std::int64_t>(plain));
        return {};
    }
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind != Kind::number) return invalid_type(source, k.name);
    auto n = source.take_number();
    if (!n) return std::unexpected(n.error());
    if (source.dialect().numbers_as_text) return read_integer_text(source, n->text, k, out);
    switch (n->cls) {
    case NumberClass::unsigned_integer:
        if (n->u > k.max) return out_of_range(std::to_string(n->u));
        store_integer(out, k, n->u, static_cast<std::int64_t>(n->u));
        return {};
    case NumberClass::signed_integer:
        if (!k.is_signed || n->i < k.min) return out_of_range(std::to_string(n->i));
        store_integer(out, k, static_cast<std::uint64_t>(n->i), n->i);
        return {};
    case NumberClass::negative_zero:
        if (source.dialect().negative_zero_is_integer) {
            store_integer(out, k, 0, 0);
            return {};
        }
        return fail_at(source, "invalid type: floating point `-0.0`, expected " + std::string(k.name));
    case NumberClass::other: {
        double value = number_value(n->text);
        if (!std::isfinite(value)) return fail_at(source, "number out of range");
        return fail_at(source,
                       "invalid type: floating point `" + float_text(value) + "`, expected " + std::string(k.name));
    }
    }
    return {};
}

template <typename T>
constexpr IntKind int_kind(std::string_view name) {
    return IntKind{name, std::is_signed_v<T>, static_cast<std::uint64_t>(std::numeric_limits<T>::max()),
                   static_cast<std::int64_t>(std::numeric_limits<T>::min()), sizeof(T)};
}

template <typename T>
const Codec& integer_codec(std::string_view name) {
    static const IntKind kind = int_kind<T>(name);
    static const Codec codec{[](Source& source, void* out) { return read_integer(source, out, kind); },
                             [](std::string& out, const void* in) {
                                 if constexpr (std::is_signed_v<T>)
                                     write_i64(out, *static_cast<const T*>(in));
                                 else
                                     write_u64(out, *static_cast<const T*>(in));
                             },
                             [](const void*) { return false; },
                             [](const void* in) { return *static_cast<const T*>(in) == 0; }};
    return codec;
}

// ---- Names ----

std::optional<std::size_t> match_name(const std::vector<std::string_view>& names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].size() == name.size() && names[i] == name) return i;
    }
    return std::nullopt;
}

std::unexpected<Error> unknown_variant(Source& source, std::string_view name,
                                       const std::vector<std::string_view>& names) {
    std::string message = "unknown variant `" + std::string(name) + "`, ";
    message += names.empty() ? "there are no variants" : "expected " + name_list(names);
    return fail_at(source, std::move(message));
}

}  // namespace

// ---- Shared helpers ----

std::string name_list(const std::vector<std::string_view>& names) {
    auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
    if (names.size() == 1) return quoted(names[0]);
    if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) out += ", ";
        out += quoted(names[i]);
    }
    return out;
}

std::string name_list(const std::vector<FieldSpec>& fields) {
    std::vector<std::string_view> names;
    names.reserve(fields.size());
    for (const auto& f : fields) names.push_back(f.key);
    return name_list(names);
}

std::string detail::upper_camel(std::string_view snake) {
    std::string out;
    bool upper = true;
    for (char c : snake) {
        if (c == '_' || c == '-') {
            upper = true;
            continue;
        }
        out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return out;
}

// ---- Records ----

namespace {

// A common value read straight from the text (true), or false with nothing
// consumed when it is not of the usual form, which the field's codec then
// reads with all its rules (and errors).
bool read_shaped(TextReader& text, Source& source, const FieldSpec& f, void* member, Status& status) {
    switch (f.shape) {
    case detail::text_shape:
    case detail::optional_text_shape: {
        if (text.next_byte() != '"') return false;
        std::string& out = f.shape == detail::text_shape ? *static_cast<std::string*>(member)
                                                         : static_cast<std::optional<std::string>*>(member)->emplace();
        if (auto taken = text.read_text(out); !taken) status = std::unexpected(taken.error());
        return true;
    }
    case detail::boolean_shape: {
        const char c = text.next_byte();
        if (c != 't' && c != 'f') return false;
        auto b = text.read_bool();
        if (b)
            *static_cast<bool*>(member) = *b;
        else
            status = std::unexpected(b.error());
        return true;
    }
    case detail::u8_shape:
    case detail::u16_shape:
    case detail::u32_shape:
    case detail::u64_shape: {
        std::uint64_t value = 0;
        if (source.dialect().numbers_as_text || !text.read_plain_unsigned(value)) return false;
        switch (f.shape) {
        case detail::u8_shape:
            if (value > UINT8_MAX)
                status = unsigned_out_of_range(source, value, "u8");
            else
                *static_cast<std::uint8_t*>(member) = static_cast<std::uint8_t>(value);
            break;
        case detail::u16_shape:
            if (value > UINT16_MAX)
                status = unsigned_out_of_range(source, value, "u16");
            else
                *static_cast<std::uint16_t*>(member) = static_cast<std::uint16_t>(value);
            break;
        case detail::u32_shape:
            if (value > UINT32_MAX)
                status = unsigned_out_of_range(source, value, "u32");
            else
                *static_cast<std::uint32_t*>(member) = static_cast<std::uint32_t>(value);
            break;
        default: *static_cast<std::uint64_t*>(member) = value;
        }
        return true;
    }
    default: return false;
    }
}

// The members of a record's object, begun already; a member named
// `skip_key` is passed over (the tag of a tagged record read again).
Status read_record_members(Source& source, const RecordSpec& spec, void* out, std::string_view skip_key) {
    const FieldSpec* const fields = spec.fields.data();
    const std::size_t count = spec.fields.size();
    // Which fields were met: a word for the usual record, more for a large one.
    std::uint64_t seen_small = 0;
    std::vector<bool> seen_large(count > 64 ? count : 0);
    auto seen = [&](std::size_t i) { return count > 64 ? bool(seen_large[i]) : ((seen_small >> i) & 1) != 0; };
    auto mark = [&](std::size_t i) {
        if (count > 64)
            seen_large[i] = true;
        else
            seen_small |= std::uint64_t{1} << i;
    };
    std::string scratch;
    std::string_view key;
    std::size_t next = 0;  // members usually come in the fields' order
    // Read from text, the keys and the common values go to the reader
    // itself: the same calls, without the codecs' indirect ones per member.
    TextSource* const text_source = source.text_source();
    TextReader* const text = text_source ? &text_source->reader() : nullptr;
    for (;;) {
        const std::string_view expected =
            next < count && fields[next].plain_key ? fields[next].key : std::string_view{};
        auto more = text ? text->next_key(key, scratch, expected) : source.next_key(key, scratch, expected);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        if (!skip_key.empty() && key == skip_key) {
            if (auto ok = source.skip(); !ok) return ok;
            continue;
        }
        std::size_t index = count;
        auto matches = [&](std::size_t i) {
            return fields[i].key.size() == key.size() &&
                   detail::same_bytes(fields[i].key.data(), key.data(), key.size());
        };
        if (next < count && (key.data() == fields[next].key.data() || matches(next))) {
            index = next;
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                if (matches(i)) {
                    index = i;
                    break;
                }
            }
        }
        if (index == count) {
            if (spec.unknown == UnknownKeys::refuse || source.refuse_unknown_keys()) {
                std::string message = "unknown field `" + std::string(key) + "`, ";
                message += count == 0 ? "there are no fields" : "expected " + name_list(spec.fields);
                return fail_at(source, std::move(message));
            }
            if (auto ok = source.skip(); !ok) return ok;
            continue;
        }
        if (seen(index)) return fail_at(source, "duplicate field `" + std::string(key) + "`");
        mark(index);
        next = index + 1;
        const FieldSpec& f = fields[index];
        void* const member = f.get(out);
        if (Status status; text && f.shape != detail::other_shape && read_shaped(*text, source, f, member, status)) {
            if (!status) return status;
            continue;
        }
        if (auto ok = f.reader().read(source, member); !ok) return ok;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!seen(i) && fields[i].presence == Presence::required) {
            return fail_at(source, "missing field `" + std::string(fields[i].key) + "`");
        }
    }
    return {};
}

// The elements of a record's array form, begun already.
Status read_record_elements(Source& source, const RecordSpec& spec, void* out) {
    const auto& fields = spec.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto more = source.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) {
            // The array ended: only defaulted fields may be left off.
            for (std::size_t j = i; j < fields.size(); ++j) {
                if (fields[j].presence != Presence::defaulted) {
                    return fail_at(source, "invalid length " + std::to_string(j) + ", expected " + spec.expecting +
                                               " with " + elements(fields.size()));
                }
            }
            return {};
        }
        if (auto ok = fields[i].reader().read(source, fields[i].get(out)); !ok) return ok;
    }
    auto more = source.next_element();
    if (!more) return std::unexpected(more.error());
    if (*more) {
        // Too long: count the whole array for the message.
        std::size_t total = fields.size();
        do {
            ++total;
            if (auto ok = source.skip(); !ok) return ok;
            more = source.next_element();
            if (!more) return std::unexpected(more.error());
        } while (*more);
        if (source.dialect().numbers_as_text) {
            return fail_at(source, "invalid length " + std::to_string(total) + ", expected fewer elements in array");
        }
        return fail_at(source, "invalid length " + std::to_string(total) + ", expected " + elements(fields.size()) +
                                   " in sequence");
    }
    return {};
}

}  // namespace

Status read_record(Source& source, const RecordSpec& spec, void* out) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::object) {
        if (auto ok = source.begin_object(); !ok) return ok;
        return read_record_members(source, spec, out, {});
    }
    if (*kind == Kind::array && spec.array_form) {
        if (auto ok = source.begin_array(); !ok) return ok;
        return read_record_elements(source, spec, out);
    }
    return invalid_type(source, spec.expecting);
}

namespace {

// A member's key and its colon. Field names are short and plain, and are
// written as they stand; any other goes through the string writer.
void write_key(std::string& out, std::string_view key) {
    for (char c : key) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
            write_string(out, key);
            out += ':';
            return;
        }
    }
    out += '"';
    out.append(key);
    out.append("\":", 2);
}

}  // namespace

void write_record(std::string& out, const RecordSpec& spec, const void* in, std::string_view tag_key,
                  std::string_view tag) {
    out += '{';
    bool first = true;
    if (!tag_key.empty()) {
        write_key(out, tag_key);
        write_string(out, tag);
        first = false;
    }
    for (const FieldSpec& f : spec.fields) {
        const void* value = f.get_const(in);
        const Codec& codec = f.reader();
        if (f.write == Write::omit_when_absent && codec.is_absent(value)) continue;
        if (f.write == Write::omit_when_empty && codec.is_empty(value)) continue;
        if (f.write == Write::omit_when_default && f.is_default(in)) continue;
        if (!first) out += ',';
        first = false;
        write_key(out, f.key);
        codec.write(out, value);
    }
    out += '}';
}

// ---- Tagged enums ----

namespace {

Result<std::size_t> read_tag(Source& source, const TaggedSpec& spec) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::string) {
        std::string name;
        if (auto ok = source.take_string(name); !ok) return std::unexpected(ok.error());
        auto index = match_name(spec.names, name);
        if (!index) return unknown_variant(source, name, spec.names);
        return *index;
    }
    if (*kind == Kind::number && source.dialect().integer_tags && !spec.string_tag_only) {
        auto n = source.take_number();
        if (!n) return std::unexpected(n.error());
        std::uint64_t index = 0;
        bool is_index = source.dialect().numbers_as_text
                            ? std::from_chars(n->text.data(), n->text.data() + n->text.size(), index).ptr ==
                                  n->text.data() + n->text.size()
                            : n->cls == NumberClass::unsigned_integer;
        if (!source.dialect().numbers_as_text) index = n->u;
        if (is_index) {
            if (index < spec.variants.size()) return static_cast<std::size_t>(index);
            return fail_at(source, "invalid value: integer `" + std::to_string(index) +
                                       "`, expected variant index 0 <= i < " + std::to_string(spec.variants.size()));
        }
        if (n->cls == NumberClass::signed_integer) {
            return fail_at(source, "invalid type: integer `" + std::to_string(n->i) + "`, expected variant identifier");
        }
        double value = number_value(n->text);
        return fail_at(source, "invalid type: floating point `" + float_text(value) + "`, expected variant identifier");
    }
    return invalid_type(source, "variant identifier");
}

Status read_external(Source& source, const TaggedSpec& spec, void* out) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    const auto& names = spec.names;
    if (*kind == Kind::string) {
        std::string name;
        if (auto ok = source.take_string(name); !ok) return ok;
        auto index = match_name(names, name);
        if (!index) return unknown_variant(source, name, names);
        const VariantSpec& variant = spec.variants[*index];
        if (!variant.unit) return fail_at(source, "invalid type: unit variant, expected " + variant.record.expecting);
        variant.emplace(out);
        return {};
    }
    if (*kind != Kind::object) return invalid_type(source, spec.expecting);
    if (auto ok = source.begin_object(); !ok) return ok;
    std::string name;
    auto more = source.next_member(name);
    if (!more) return std::unexpected(more.error());
    if (!*more) return fail_at(source, "invalid value: map, expected map with a single key");
    auto index = match_name(names, name);
    if (!index) return unknown_variant(source, name, names);
    const VariantSpec& variant = spec.variants[*index];
    void* alternative = variant.emplace(out);
    if (variant.unit) {
        auto value_kind = source.peek();
        if (!value_kind) return std::unexpected(value_kind.error());
        if (*value_kind != Kind::null) return invalid_type(source, "unit");
        if (auto ok = source.take_null(); !ok) return ok;
    } else if (auto ok = read_record(source, variant.record, alternative); !ok) {
        return ok;
    }
    more = source.next_member(name);
    if (!more) return std::unexpected(more.error());
    if (*more) return fail_at(source, "invalid value: map, expected map with a single key");
    return {};
}

}  // namespace

namespace {

// Reads a tagged object or array over to find its tag. Each other member (its
// key) or element (an empty key) goes to `other`, which consumes its value;
// `on_tag` is called right after the tag of the array form.
template <typename OnTag, typename Other>
Result<std::size_t> scan_tagged(Source& source, const TaggedSpec& spec, Kind kind, OnTag on_tag, Other other) {
    std::optional<std::size_t> index;
    std::string key;
    if (kind == Kind::object) {
        if (auto ok = source.begin_object(); !ok) return std::unexpected(ok.error());
        for (;;) {
            auto more = source.next_member(key);
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
            if (key == spec.tag) {
                if (index) return fail_at(source, "duplicate field `" + std::string(spec.tag) + "`");
                auto tag = read_tag(source, spec);
                if (!tag) return std::unexpected(tag.error());
                index = *tag;
                continue;
            }
            if (auto ok = other(key); !ok) return std::unexpected(ok.error());
        }
        if (!index) return fail_at(source, "missing field `" + std::string(spec.tag) + "`");
        return *index;
    }
    if (auto ok = source.begin_array(); !ok) return std::unexpected(ok.error());
    auto more = source.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return fail_at(source, "missing field `" + std::string(spec.tag) + "`");
    auto tag = read_tag(source, spec);
    if (!tag) return std::unexpected(tag.error());
    on_tag();
    for (;;) {
        more = source.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return *tag;
        key.clear();
        if (auto ok = other(key); !ok) return std::unexpected(ok.error());
    }
}

// From text, the members around the tag are not held in memory: the value is
// read over once to find the tag and check its syntax, then read again from
// its start as the variant's record. A hostile frame with millions of members
// before the tag costs two passes, not a tree of millions of nodes. Errors of
// the second reading stand where the value ends, as they do for a record read
// from a held value.
Status read_tagged_text(Source& source, TextSource& text, const TaggedSpec& spec, void* out, Kind kind) {
    TextReader& reader = text.reader();
    const TextReader start = reader;
    TextReader after_tag = reader;
    std::size_t rest = 0;  // elements after the tag, in the array form
    auto index = scan_tagged(
        source, spec, kind, [&] { after_tag = reader; },
        [&](std::string&) -> Status {
            if (kind == Kind::array) ++rest;
            return source.skip();
        });
    if (!index) return std::unexpected(index.error());

    const VariantSpec& variant = spec.variants[*index];
    void* alternative = variant.emplace(out);
    if (variant.unit) {
        // Other members are ignored; the array form holds the tag alone.
        if (rest != 0)
            return fail_at(source, "invalid length " + std::to_string(rest) + ", expected 0 elements in sequence");
        return {};
    }
    if (kind == Kind::array && !variant.record.array_form) {
        return fail_at(source, "invalid type: sequence, expected " + variant.record.expecting);
    }
    const TextReader end = reader;
    Status read;
    {
        TextSource::Replay replay(text);
        if (kind == Kind::object) {
            reader = start;
            read = source.begin_object();
            if (read) read = read_record_members(source, variant.record, alternative, spec.tag);
        } else {
            reader = after_tag;
            read = read_record_elements(source, variant.record, alternative);
        }
    }
    if (!read) {
        std::string message = std::move(read.error().message);
        reader = end;
        return fail_at(source, std::move(message));
    }
    return {};
}

}  // namespace

std::optional<std::size_t> TextSource::container_size() {
    if (replaying_ == 0) return std::nullopt;
    // Read ahead on a copy: the text was checked by the first reading.
    TextReader ahead = reader_;
    auto kind = ahead.peek();
    if (!kind || (*kind != Kind::array && *kind != Kind::object)) return std::nullopt;
    std::size_t count = 0;
    if (*kind == Kind::object) {
        if (!ahead.begin_object()) return std::nullopt;
        std::string key;
        for (;;) {
            auto more = ahead.next_member(key);
            if (!more) return std::nullopt;
            if (!*more) return count;
            if (!ahead.skip_value()) return std::nullopt;
            ++count;
        }
    }
    if (!ahead.begin_array()) return std::nullopt;
    for (;;) {
        auto more = ahead.next_element();
        if (!more) return std::nullopt;
        if (!*more) return count;
        if (!ahead.skip_value()) return std::nullopt;
        ++count;
    }
}

Status read_tagged(Source& source, const TaggedSpec& spec, void* out) {
    if (spec.tag.empty()) return read_external(source, spec, out);
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (TextSource* text = source.text_source(); text && (*kind == Kind::object || *kind == Kind::array)) {
        return read_tagged_text(source, *text, spec, out, *kind);
    }

    if (*kind != Kind::object && *kind != Kind::array) return invalid_type(source, spec.expecting);
    // Held in memory already: the members around the tag are taken as they are.
    Object members;
    Array elements_rest;
    auto index = scan_tagged(
        source, spec, *kind, [] {},
        [&](std::string& key) -> Status {
            auto value = source.take_value();
            if (!value) return std::unexpected(value.error());
            if (*kind == Kind::object)
                members.push_back(Member{std::move(key), std::move(*value)});
            else
                elements_rest.push_back(std::move(*value));
            return {};
        });
    if (!index) return std::unexpected(index.error());
    Value rest = *kind == Kind::object ? Value(std::move(members)) : Value(std::move(elements_rest));

    const VariantSpec& variant = spec.variants[*index];
    void* alternative = variant.emplace(out);
    if (variant.unit) {
        // Other members are ignored; the array form holds the tag alone.
        if (rest.kind() == Kind::array && !rest.as_array().empty()) {
            return fail_at(source, "invalid length " + std::to_string(rest.as_array().size()) +
                                       ", expected 0 elements in sequence");
        }
        return {};
    }
    ValueSource held(rest, source.dialect(), source.refuse_unknown_keys());
    if (auto ok = read_record(held, variant.record, alternative); !ok) {
        return fail_at(source, ok.error().message);
    }
    return {};
}

void write_tagged(std::string& out, const TaggedSpec& spec, const void* in) {
    const VariantSpec& variant = spec.variants[spec.index(in)];
    const void* alternative = variant.get(in);
    if (spec.tag.empty()) {
        if (variant.unit) {
            write_string(out, variant.name);
            return;
        }
        out += '{';
        write_string(out, variant.name);
        out += ':';
        write_record(out, variant.record, alternative);
        out += '}';
        return;
    }
    write_record(out, variant.record, alternative, spec.tag, variant.name);
}

// ---- Unit enums ----

Status read_unit_enum(Source& source, const EnumSpec& spec, std::size_t& index) {
    return codecs::read_enum_index(source, spec, index);
}

namespace codecs {

Status read_enum_index(Source& source, const EnumSpec& spec, std::size_t& index) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::string) {
        std::string held;
        std::string_view name;
        // Names are short and plain: from text, matched where they stand.
        if (TextSource* text = source.text_source()) {
            if (auto taken = text->reader().read_text_view(name, held); !taken) return std::unexpected(taken.error());
        } else if (auto ok = source.take_string(held); !ok) {
            return ok;
        } else {
            name = held;
        }
        auto match = match_name(spec.names, name);
        if (!match) match = spec.fallback;
        if (!match) return unknown_variant(source, name, spec.names);
        index = *match;
        return {};
    }
    if (*kind != Kind::object) return invalid_type(source, "string or map");
    if (auto size = source.container_size(); size && *size != 1) {
        if (auto ok = source.skip(); !ok) return ok;
        return fail_at(source, "invalid value: map, expected map with a single key");
    }
    if (auto ok = source.begin_object(); !ok) return ok;
    std::string name;
    auto more = source.next_member(name);
    if (!more) return std::unexpected(more.error());
    if (!*more) return fail_at(source, "invalid value: map, expected map with a single key");
    auto match = match_name(spec.names, name);
    if (!match) match = spec.fallback;
    if (!match) return unknown_variant(source, name, spec.names);
    auto value_kind = source.peek();
    if (!value_kind) return std::unexpected(value_kind.error());
    bool empty_object = false;
    if (*value_kind == Kind::object && source.dialect().unit_enum_empty_object) {
        auto size = source.container_size();
        if (!size || *size == 0) {
            if (auto ok = source.begin_object(); !ok) return ok;
            std::string inner;
            auto any = source.next_member(inner);
            if (!any) return std::unexpected(any.error());
            if (*any) return fail_at(source, "invalid type: map, expected unit");
            empty_object = true;
        }
    }
    if (!empty_object) {
        if (*value_kind != Kind::null) return invalid_type(source, "unit");
        if (auto ok = source.take_null(); !ok) return ok;
    }
    more = source.next_member(name);
    if (!more) return std::unexpected(more.error());
    if (*more) return fail_at(source, "invalid value: map, expected map with a single key");
    index = *match;
    return {};
}

void write_enum(std::string& out, const EnumSpec& spec, std::size_t index) { write_string(out, spec.names.at(index)); }

// ---- Scalars, lists, optionals ----

const Codec& text() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto taken = source.take_text(*static_cast<std::string*>(out));
            if (!taken) return std::unexpected(taken.error());
            if (!*taken) return invalid_type(source, "a string");
            return {};
        },
        [](std::string& out, const void* in) { write_string(out, *static_cast<const std::string*>(in)); },
        [](const void*) { return false; }, [](const void* in) { return static_cast<const std::string*>(in)->empty(); }};
    return codec;
}

const Codec& boolean() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            if (*kind != Kind::boolean) return invalid_type(source, "a boolean");
            auto b = source.take_bool();
            if (!b) return std::unexpected(b.error());
            *static_cast<bool*>(out) = *b;
            return {};
        },
        [](std::string& out, const void* in) { out += *static_cast<const bool*>(in) ? "true" : "false"; },
        [](const void*) { return false; }, [](const void* in) { return !*static_cast<const bool*>(in); }};
    return codec;
}

const Codec& u8() { return integer_codec<std::uint8_t>("u8"); }
const Codec& u16() { return integer_codec<std::uint16_t>("u16"); }
const Codec& u32() { return integer_codec<std::uint32_t>("u32"); }
const Codec& u64() { return integer_codec<std::uint64_t>("u64"); }
const Codec& i32() { return integer_codec<std::int32_t>("i32"); }
const Codec& i64() { return integer_codec<std::int64_t>("i64"); }

const Codec& f64() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            if (*kind != Kind::number) return invalid_type(source, "f64");
            auto n = source.take_number();
            if (!n) return std::unexpected(n.error());
            double value = number_value(n->text);
            // Text refuses what no double holds; a parsed tree keeps infinity.
            if (!std::isfinite(value) && !source.dialect().numbers_as_text)
                return fail_at(source, "number out of range");
            *static_cast<double*>(out) = value;
            return {};
        },
        [](std::string& out, const void* in) { write_double(out, *static_cast<const double*>(in)); },
        [](const void*) { return false; }, [](const void* in) { return *static_cast<const double*>(in) == 0; }};
    return codec;
}

const Codec& value() {
    static const Codec codec{[](Source& source, void* out) -> Status {
                                 auto v = source.take_value();
                                 if (!v) return std::unexpected(v.error());
                                 *static_cast<Value*>(out) = std::move(*v);
                                 return {};
                             },
                             [](std::string& out, const void* in) { write_value(out, *static_cast<const Value*>(in)); },
                             [](const void* in) { return static_cast<const Value*>(in)->is_null(); },
                             [](const void* in) { return static_cast<const Value*>(in)->is_null(); }};
    return codec;
}

const Codec& date_time() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            if (*kind != Kind::string) return invalid_type(source, "an RFC 3339 date and time");
            std::string text;
            if (auto ok = source.take_string(text); !ok) return ok;
            auto parsed = DateTime::parse_rfc3339(text);
            if (!parsed) {
                return fail_at(source,
                               "invalid value: string " + quote_debug(text) + ", expected an RFC 3339 date and time");
            }
            *static_cast<DateTime*>(out) = *parsed;
            return {};
        },
        [](std::string& out, const void* in) { write_string(out, static_cast<const DateTime*>(in)->to_rfc3339()); },
        [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

const Codec& secret_text() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            if (*kind != Kind::string) return invalid_type(source, "a string");
            // Decoded straight into the secret's own buffer, sized once.
            std::string& buffer = static_cast<SecretText*>(out)->buffer_for_writing(0);
            return source.take_secret(buffer);
        },
        [](std::string& out, const void* in) { write_secret(out, *static_cast<const SecretText*>(in)); },
        [](const void*) { return false; }, [](const void* in) { return static_cast<const SecretText*>(in)->empty(); }};
    return codec;
}

const Codec& path_string() {
    static const Codec codec{[](Source& source, void* out) -> Status {
                                 std::string text;
                                 auto taken = source.take_text(text);
                                 if (!taken) return std::unexpected(taken.error());
                                 if (!*taken) return invalid_type(source, "path string");
                                 *static_cast<std::filesystem::path*>(out) = std::move(text);
                                 return {};
                             },
                             codec_of<std::filesystem::path>().write, codec_of<std::filesystem::path>().is_absent,
                             codec_of<std::filesystem::path>().is_empty};
    return codec;
}

const Codec& rfc3339_string() {
    static const Codec codec{[](Source& source, void* out) -> Status {
                                 std::string text;
                                 auto taken = source.take_text(text);
                                 if (!taken) return std::unexpected(taken.error());
                                 if (!*taken) return invalid_type(source, "an RFC 3339 formatted date and time string");
                                 auto parsed = DateTime::parse_rfc3339(text);
                                 if (!parsed) return fail_at(source, "input is not an RFC 3339 date and time");
                                 *static_cast<DateTime*>(out) = *parsed;
                                 return {};
                             },
                             date_time().write, date_time().is_absent, date_time().is_empty};
    return codec;
}

Status read_list(Source& source, void* out, const Codec& element, void* (*append)(void* list),
                 void (*reserve)(void* list, std::size_t n), std::size_t element_size) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind != Kind::array) return invalid_type(source, "a sequence");
    // Room for what is known to come, but never more than about 1 MiB
    // before the elements have been read.
    if (auto size = source.known_size()) reserve(out, std::min(*size, (std::size_t{1} << 20) / element_size));
    if (auto ok = source.begin_array(); !ok) return ok;
    for (;;) {
        auto more = source.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto ok = element.read(source, append(out)); !ok) return ok;
    }
}

Status refuse_type(Source& source, std::string_view expected) { return invalid_type(source, expected); }

Status read_optional(Source& source, void* out, const Codec& inner, void* (*engage)(void* opt),
                     void (*reset)(void* opt)) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::null) {
        reset(out);
        return source.take_null();
    }
    return inner.read(source, engage(out));
}

}  // namespace codecs

const Codec& CodecFor<std::filesystem::path>::get() {
    static const Codec codec{[](Source& source, void* out) -> Status {
                                 std::string text;
                                 if (auto ok = codecs::text().read(source, &text); !ok) return ok;
                                 *static_cast<std::filesystem::path*>(out) = std::move(text);
                                 return {};
                             },
                             [](std::string& out, const void* in) {
                                 write_string(out, static_cast<const std::filesystem::path*>(in)->native());
                             },
                             [](const void*) { return false; },
                             [](const void* in) { return static_cast<const std::filesystem::path*>(in)->empty(); }};
    return codec;
}

detail::ValueShape detail::shape_of(const Codec& codec) {
    if (&codec == &codecs::text()) return text_shape;
    if (&codec == &codec_of<std::optional<std::string>>()) return optional_text_shape;
    if (&codec == &codecs::boolean()) return boolean_shape;
    if (&codec == &codecs::u8()) return u8_shape;
    if (&codec == &codecs::u16()) return u16_shape;
    if (&codec == &codecs::u32()) return u32_shape;
    if (&codec == &codecs::u64()) return u64_shape;
    return other_shape;
}

// ---- Entry points ----

Status read_text_erased(std::string_view text, const Codec& codec, void* out, const ReadOptions& options) {
    TextReader reader(text, options.depth);
    TextSource source(reader, *options.dialect, options.refuse_unknown_keys);
    if (auto ok = codec.read(source, out); !ok) return ok;
    return reader.finish();
}

Status read_value_erased(Value&& value, const Codec& codec, void* out, const ReadOptions& options) {
    Value owned = std::move(value);
    ValueSource source(owned, *options.dialect, options.refuse_unknown_keys);
    return codec.read(source, out);
}

Status read_borrowed_erased(const Value& value, const Codec& codec, void* out, const ReadOptions& options) {
    ValueSource source(value, *options.dialect, options.refuse_unknown_keys, ValueSource::Borrow{});
    return codec.read(source, out);
}

}  // namespace vantor::json
