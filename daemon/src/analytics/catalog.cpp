/*
 * Turns the catalogue's JSON text into an EventCatalog and checks events against it. Parsing
 * resolves shared property definitions and compiles their patterns with PCRE2 up front, so a bad
 * pattern fails the load and not a later event. The embedded catalogue is parsed once and then
 * shared as a constant. A check needs a known event, a permitted surface, the required properties,
 * and a declared, fitting value for each property given; the first failure is returned as text.
 */
#include "analytics/catalog.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vantor::analytics {

namespace {

// Bounds on one match attempt: every value is the caller's.
constexpr std::uint32_t kMatchLimit = 100'000;
// Going over a limit makes pcre2_match return a negative code, which Pattern::matches reports as
// no match, so a costly value is refused.
constexpr std::uint32_t kDepthLimit = 1'000;

pcre2_match_context* match_limits() {
    // Built once, even when threads race to the first call, and only read after that, so all
    // matches share it. It lives until the process ends.
    static pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, kMatchLimit);
        pcre2_set_depth_limit(c, kDepthLimit);
        return c;
    }();
    return context;
}

// A missing or non-array value gives an empty set, and entries that are not strings are skipped.
// For an event's surfaces, empty means that no surface may send it.
std::set<std::string> strings_of(const json::Value* value) {
    std::set<std::string> out;
    if (value == nullptr || value->kind() != json::Kind::array) return out;
    for (const json::Value& v : value->as_array()) {
        if (v.kind() == json::Kind::string) out.insert(v.as_string());
    }
    return out;
}

bool is_true(const json::Value* v) { return v != nullptr && v->kind() == json::Kind::boolean && v->as_bool(); }
bool is_text(const json::Value* v, std::string_view text) {
    return v != nullptr && v->kind() == json::Kind::string && v->as_string() == text;
}

// The definition after "ref" merging: the named value first, own members over it.
json::Object merged(const json::Value& definition, const json::Value* values) {
    // With a named value {"type": "string"} and an own definition {"ref": "id", "required": true},
    // the result holds all three members. Only one level is followed: a "ref" inside the named
    // value is not looked up. An unknown name leaves just the own members.
    json::Object out;
    const json::Value* ref = definition.find("ref");
    if (ref != nullptr && ref->kind() == json::Kind::string && values != nullptr) {
        const json::Value* base = values->find(ref->as_string());
        if (base != nullptr && base->kind() == json::Kind::object) out = base->as_object();
    }
    if (definition.kind() != json::Kind::object) return out;
    for (const auto& m : definition.as_object()) {
        auto it = std::find_if(out.begin(), out.end(), [&](const json::Member& o) { return o.key == m.key; });
        if (it != out.end())
            it->value = m.value;
        else
            out.push_back(m);
    }
    return out;
}

}  // namespace

// Defined here so that the header needs no PCRE2 types.
struct Pattern::Code {
    pcre2_code* code = nullptr;
};

Pattern::~Pattern() {
    if (code_ != nullptr) pcre2_code_free(code_->code);
    delete code_;
}

std::expected<std::shared_ptr<const Pattern>, std::string> Pattern::compile(std::string_view text) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // By default $ also matches before a final newline, so "^abc$" would accept "abc\n";
    // PCRE2_DOLLAR_ENDONLY rules that out. PCRE2_UTF makes a character in the pattern a code point
    // instead of a byte.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                     PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        return std::unexpected(std::string(reinterpret_cast<const char*>(message)) + " at offset " +
                               std::to_string(offset));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // the interpreter serves without JIT
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<Pattern> pattern(new Pattern());
    pattern->code_ = new Code{code};
    return pattern;
}

bool Pattern::matches(std::string_view text) const {
    // One block per thread, with room for the groups of every pattern
    // (PCRE2 keeps what fits; only whether it matched is read).
    struct Data {
        pcre2_match_data* data = pcre2_match_data_create(16, nullptr);
        ~Data() { pcre2_match_data_free(data); }
    };
    thread_local Data block;
    // A value that is not UTF-8 fails the match (PCRE2 checks it).
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, block.data,
                         match_limits());
    // Zero is a match too: it means the groups did not all fit the block. Negative codes cover no
    // match, a limit reached and invalid UTF-8.
    return rc >= 0;
}

std::uint32_t fnv1a(std::string_view bytes) {
    std::uint32_t hash = 0x811C9DC5u;
    for (char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the
        // hash. The multiplication wraps modulo 2^32 by design; "a" hashes to 0xE40C292C, and
        // empty input returns the starting value.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x01000193u;
    }
    return hash;
}

std::expected<EventCatalog, std::string> parse_catalog(std::string_view text) {
    auto document = json::parse_tree(text);
    if (!document) return std::unexpected(document.error().to_string());
    EventCatalog catalog;
    const json::Value* values = document->find("values");
    // A "values" that is not an object counts as absent, so references find nothing and the load
    // goes on.
    if (values != nullptr && values->kind() != json::Kind::object) values = nullptr;
    const json::Value* events = document->find("events");
    if (events == nullptr || events->kind() != json::Kind::object) return std::unexpected("no events");
    for (const auto& [name, definition] : events->as_object()) {
        const json::Value* properties = definition.find("properties");
        // An event that takes no properties still needs an empty object here, or the whole
        // catalogue is refused.
        if (properties == nullptr || properties->kind() != json::Kind::object) return std::unexpected("no properties");
        EventSpec spec;
        for (const auto& [property, own] : properties->as_object()) {
            json::Value merged_definition(merged(own, values));
            PropertySpec p;
            const json::Value* pattern = merged_definition.find("pattern");
            if (pattern != nullptr && pattern->kind() == json::Kind::string) {
                auto compiled = Pattern::compile(pattern->as_string());
                if (!compiled) return std::unexpected(compiled.error());
                p.pattern = *compiled;
            }
            p.required = is_true(merged_definition.find("required"));
            const json::Value* type = merged_definition.find("type");
            // Any type other than "boolean", even a missing one, is treated as string.
            p.kind = is_text(type, "boolean") ? PropertyKind::boolean : PropertyKind::string;
            // Without an "enum" the set stays unset and any text passes this test. An "enum" that
            // is not an array gives an empty set, which accepts nothing.
            if (const json::Value* allowed = merged_definition.find("enum");
                allowed != nullptr && is_text(type, "string"))
                p.allowed = strings_of(allowed);
            p.screen = is_true(merged_definition.find("screen"));
            spec.properties.emplace(property, std::move(p));
        }
        spec.surfaces = strings_of(definition.find("surfaces"));
        catalog.events.emplace(name, std::move(spec));
    }
    catalog.screens = strings_of(document->find("screens"));
    if (const json::Value* never = document->find("never_send"))
        catalog.never_send = strings_of(never->find("properties"));
    if (const json::Value* stamped = document->find("stamped");
        stamped != nullptr && stamped->kind() == json::Kind::object) {
        // Only the member names are kept; their values are not looked at.
        for (const auto& m : stamped->as_object()) catalog.stamped.insert(m.key);
    }
    return catalog;
}

std::expected<void, std::string> EventCatalog::check_event(std::string_view event, std::string_view surface,
                                                           const Properties& properties) const {
    std::string name(event);
    auto found = events.find(name);
    if (found == events.end()) return std::unexpected(name + " is not in the catalog");
    const EventSpec& spec = found->second;
    if (!spec.surfaces.contains(std::string(surface)))
        return std::unexpected(name + " may not be sent from " + std::string(surface));
    for (const auto& [property, p] : spec.properties) {
        if (p.required && !properties.contains(property))
            return std::unexpected(name + "." + property + " is required");
    }
    for (const auto& [property, value] : properties) {
        // Tested before the declaration, so a name on either list is refused even if the event
        // declares it.
        if (never_send.contains(property) || stamped.contains(property))
            return std::unexpected(name + "." + property + " may not be sent");
        auto declared = spec.properties.find(property);
        if (declared == spec.properties.end()) return std::unexpected(name + "." + property + " is not declared");
        const PropertySpec& p = declared->second;
        // Stays false when the value's JSON kind is wrong, such as a number for a string property.
        // For text, the enum, pattern and screen list must all agree where they are set.
        bool fits = false;
        if (p.kind == PropertyKind::boolean) {
            fits = value.kind() == json::Kind::boolean;
        } else if (value.kind() == json::Kind::string) {
            const std::string& text = value.as_string();
            fits = (!p.allowed || p.allowed->contains(text)) && (!p.pattern || p.pattern->matches(text)) &&
                   (!p.screen || screens.contains(text));
        }
        // The message names the property but leaves out the value the caller sent.
        if (!fits) return std::unexpected(name + "." + property + " has an invalid value");
    }
    return {};
}

const EventCatalog& embedded_catalog() {
    static const EventCatalog catalog = [] {
        auto loaded = parse_catalog(embedded_catalog_text());
        // There is no catalogue to fall back on, so the process ends here.
        if (!loaded) {
            std::fprintf(stderr, "the embedded catalog is valid: %s\n", loaded.error().c_str());
            std::abort();
        }
        return std::move(*loaded);
    }();
    return catalog;
}

}  // namespace vantor::analytics
