#pragma once

// The product-analytics event catalogue: the one list of events any client
// may send, with their properties and surfaces, embedded in the program and
// loaded once. Every event a caller hands over is checked against it.

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "json/value.h"

namespace vantor::analytics {

// A compiled pattern: $ matches only at the very end, matches are searched
// (every pattern is anchored), and each match attempt is bounded.
class Pattern {
public:
    static std::expected<std::shared_ptr<const Pattern>, std::string> compile(std::string_view text);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    bool matches(std::string_view text) const;

private:
    Pattern() = default;
    struct Code;
    Code* code_ = nullptr;
};

enum class PropertyKind { boolean, string };

struct PropertySpec {
    PropertyKind kind = PropertyKind::string;
    bool required = false;
    std::optional<std::set<std::string>> allowed;
    std::shared_ptr<const Pattern> pattern;
    bool screen = false;
};

struct EventSpec {
    std::map<std::string, PropertySpec> properties;
    std::set<std::string> surfaces;
};

// A caller's properties, ordered by name.
using Properties = std::map<std::string, json::Value>;

class EventCatalog {
public:
    // Success, or the failure text naming the event (and property).
    std::expected<void, std::string> check_event(std::string_view event, std::string_view surface,
                                                 const Properties& properties) const;

    std::unordered_map<std::string, EventSpec> events;
    std::set<std::string> screens;
    std::set<std::string> never_send;
    std::set<std::string> stamped;
};

// Builds a catalogue from its JSON text, or gives the first problem met.
std::expected<EventCatalog, std::string> parse_catalog(std::string_view text);

// The embedded catalogue, loaded on first use; a build whose catalogue does
// not load stops there.
const EventCatalog& embedded_catalog();
std::string_view embedded_catalog_text();

// 32-bit FNV-1a over the bytes.
std::uint32_t fnv1a(std::string_view bytes);

}  // namespace vantor::analytics
