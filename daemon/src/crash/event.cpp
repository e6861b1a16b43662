/*
 * Builds crash events as JSON trees and turns them into what the upload needs. A DSN is parsed
 * into parts, from which the upload address and the authorization header are put together. Panics
 * and messages become events, event_key reduces an event to a text that is equal for like events,
 * and envelope_bytes writes the event out with its headers. The member helpers edit the trees in
 * place.
 */
#include "crash/event.h"

#include <sodium.h>

#include <boost/stacktrace.hpp>

#include <charconv>
#include <cstdio>

#include "environment/build.h"
#include "json/date_time.h"

namespace vantor::crash {

namespace {

constexpr std::string_view kClient = "vantor-games-desktop/0.1.0";

// An empty text is not a number, so a DSN that ends in '/' has no valid project.
bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string hex_of(const unsigned char* bytes, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0x4F gives "4f".
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string new_event_id() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // Sets the version and variant bits of a random (version 4) UUID: 0xAB here becomes 0x4B, and
    // 0xFF in byte 8 becomes 0xBF. The id is written as 32 hex digits without dashes.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return hex_of(bytes, sizeof bytes);
}

namespace {

// The elements of an initializer list are const, so each value is copied into the object, even one
// passed with std::move. Keys are not checked for duplicates.
json::Value object(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
    json::Object o;
    for (const auto& [key, value] : members) o.push_back({std::string(key), value});
    return json::Value(std::move(o));
}

}  // namespace

std::optional<Dsn> parse_dsn(std::string_view text) {
    Dsn dsn;
    dsn.text = std::string(text);
    auto colon = text.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    dsn.scheme = std::string(text.substr(0, colon));
    if (dsn.scheme != "https" && dsn.scheme != "http") return std::nullopt;
    std::string_view rest = text.substr(colon + 3);
    auto at = rest.find('@');
    auto slash = rest.find('/');
    // Both marks are required, and the '@' must stand before the first '/', or it would belong to
    // the path.
    if (at == std::string_view::npos || slash == std::string_view::npos || at > slash) return std::nullopt;
    std::string_view user = rest.substr(0, at);
    // The older form "key:secret" is accepted, but only the part before the colon goes into
    // public_key; dsn.text keeps the whole input.
    if (auto secret = user.find(':'); secret != std::string_view::npos) user = user.substr(0, secret);
    if (user.empty()) return std::nullopt;
    dsn.public_key = std::string(user);
    std::string_view authority = rest.substr(at + 1, slash - at - 1);
    // The colons inside a bracketed IPv6 address are not port marks, so an authority with ']' is
    // kept whole as the host, along with any port after it.
    if (auto port = authority.rfind(':');
        port != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        std::string_view digits = authority.substr(port + 1);
        std::uint16_t number = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Refuses "host:" for its missing digits and "host:70000" because it does not fit 16 bits.
        if (!is_digits(digits) || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        dsn.port = number;
        authority = authority.substr(0, port);
    }
    if (authority.empty()) return std::nullopt;
    for (char c : authority) {
        // The host is copied into the upload address as it stands, so blanks, control characters
        // and URL separators are refused. Where char is signed, bytes above 0x7F compare as
        // negative and are refused too.
        if (c <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c == 0x7F) return std::nullopt;
    }
    dsn.host = std::string(authority);
    std::string_view path = rest.substr(slash);
    if (path.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    auto last = path.rfind('/');
    std::string_view project = path.substr(last + 1);
    if (!is_digits(project)) return std::nullopt;
    dsn.project = std::string(project);
    // Keeps the closing '/', which upload_address relies on when it appends "api/".
    dsn.path = std::string(path.substr(0, last + 1));
    return dsn;
}

std::string upload_address(const Dsn& dsn) {
    std::string out = dsn.scheme + "://" + dsn.host;
    // The scheme's own port is left out of the address: https with 443 gives the same text as
    // https with no port.
    bool default_port =
        dsn.port && ((dsn.scheme == "https" && *dsn.port == 443) || (dsn.scheme == "http" && *dsn.port == 80));
    if (dsn.port && !default_port) out += ':' + std::to_string(*dsn.port);
    // With the path "/a/" and project 42 the address ends in "/a/api/42/envelope/".
    out += dsn.path + "api/" + dsn.project + "/envelope/";
    return out;
}

std::string auth_header(const Dsn& dsn, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    char stamp[48];
    // The fraction is padded to six digits, so 1000042 microseconds read "1.000042" and not
    // "1.42".
    std::snprintf(stamp, sizeof stamp, "%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                  static_cast<long long>(micros % 1'000'000));
    return "Sentry sentry_key=" + dsn.public_key + ", sentry_version=7, sentry_timestamp=" + stamp +
           ", sentry_client=" + std::string(kClient);
}

std::string normalize_digits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (!digit) {
            out += text[i];
        } else if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') {
            out += '0';
        }
    }
    return out;
}

std::string rfc3339_millis(std::chrono::system_clock::time_point time) {
    // Rounds down rather than towards zero, so that times before 1970 also fall into the
    // millisecond they belong to.
    auto ms = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return json::DateTime::from_unix_millis(ms).to_rfc3339_millis();
}

// Returns the first member with the key, or null, also when the value is no object. The pointer
// goes into the object's own storage and must not be kept across an added or removed member.
json::Value* member(json::Value& value, std::string_view key) {
    if (value.kind() != json::Kind::object) return nullptr;
    for (auto& m : value.as_object()) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

// Replaces the first member with the key in place, or appends a new one. The value must be an
// object, since the append does not check it.
void set_member(json::Value& value, std::string_view key, json::Value v) {
    if (json::Value* existing = member(value, key)) {
        *existing = std::move(v);
        return;
    }
    value.as_object().push_back({std::string(key), std::move(v)});
}

// Removes every member with the key, duplicates included.
void remove_member(json::Value& value, std::string_view key) {
    if (value.kind() != json::Kind::object) return;
    std::erase_if(value.as_object(), [&](const json::Member& m) { return m.key == key; });
}

json::Value capture_panic(std::string_view text, const std::source_location* location) {
    // Innermost first; the event lists the outermost first. The first frame
    // is this function.
    boost::stacktrace::stacktrace trace(1, 128);
    json::Array frames;
    for (auto it = trace.rbegin(); it != trace.rend(); ++it) {
        char address[32];
        std::snprintf(address, sizeof address, "0x%llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(it->address())));
        json::Value frame = object({{"instruction_addr", json::Value(std::string(address))}});
        std::string name = it->name();
        // A frame whose name cannot be resolved keeps its address alone.
        if (!name.empty()) set_member(frame, "function", json::Value(std::move(name)));
        frames.push_back(std::move(frame));
    }
    json::Value exception = object({
        {"type", json::Value("panic")},
        {"value", json::Value(std::string(text))},
        {"mechanism", object({{"type", json::Value("panic")}, {"handled", json::Value(false)}})},
        {"stacktrace", object({{"frames", json::Value(std::move(frames))}})},
    });
    // The level is set here because the scope would otherwise fill in "error".
    json::Value event = object({
        {"level", json::Value("fatal")},
        {"exception", object({{"values", json::Value(json::Array{std::move(exception)})}})},
    });
    // The tag reads file:line:column, such as "main.cpp:10:5"; without a location the event has no
    // tags of its own.
    if (location != nullptr) {
        std::string where = std::string(location->file_name()) + ':' + std::to_string(location->line()) + ':' +
                            std::to_string(location->column());
        set_member(event, "tags", object({{"panic.location", json::Value(std::move(where))}}));
    }
    return event;
}

json::Value message_event(std::string_view level, std::string_view message,
                          const std::map<std::string, std::string>& tags) {
    json::Object tag_members;
    for (const auto& [key, value] : tags) tag_members.push_back({key, json::Value(value)});
    return object({{"level", json::Value(std::string(level))},
                   {"message", json::Value(std::string(message))},
                   {"tags", json::Value(std::move(tag_members))}});
}

// The key is built from the last exception when there is one, else from the message. A panic with
// the value "index 12" whose last frame is "run" without a line gives "exception +5:panic7:index
// 0@+3:run-".
std::string event_key(const json::Value& event) {
    // Every part carries its length, so no text can pose as a later part; an
    // absent type, function or line is "-", a present one "+" and its text.
    auto text_of = [](const json::Value* v) -> std::optional<std::string_view> {
        if (v == nullptr || v->kind() != json::Kind::string) return std::nullopt;
        return std::string_view(v->as_string());
    };
    auto text = [](std::string& key, std::string_view part) {
        key += std::to_string(part.size());
        key += ':';
        key += part;
    };
    auto maybe = [&](std::string& key, std::optional<std::string_view> part) {
        if (!part) {
            key += '-';
            return;
        }
        key += '+';
        text(key, *part);
    };
    std::string key;
    const json::Value* exceptions = event.find("exception");
    const json::Value* values = exceptions != nullptr ? exceptions->find("values") : nullptr;
    if (values != nullptr && values->kind() == json::Kind::array && !values->as_array().empty()) {
        // The last exception and, below, its last frame are used; in events from capture_panic
        // that frame is the innermost one.
        const json::Value& last = values->as_array().back();
        key = "exception ";
        maybe(key, text_of(last.find("type")));
        // A missing value reads as the empty one.
        text(key, normalize_digits(text_of(last.find("value")).value_or("")));
        const json::Value* trace = last.find("stacktrace");
        const json::Value* frames = trace != nullptr ? trace->find("frames") : nullptr;
        if (frames != nullptr && frames->kind() == json::Kind::array && !frames->as_array().empty()) {
            const json::Value& frame = frames->as_array().back();
            key += '@';
            maybe(key, text_of(frame.find("function")));
            const json::Value* line = frame.find("lineno");
            maybe(key, line != nullptr && line->kind() == json::Kind::number
                           ? std::optional<std::string_view>(line->as_number().text)
                           : std::nullopt);
        }
        return key;
    }
    key = "message ";
    std::optional<std::string_view> message = text_of(event.find("message"));
    if (!message) {
        // The fallback is used only when "message" is absent or not a string; an empty message is
        // kept. With neither text the key is "message 0:".
        if (const json::Value* entry = event.find("logentry")) message = text_of(entry->find("message"));
    }
    text(key, normalize_digits(message.value_or("")));
    return key;
}

std::string envelope_bytes(const json::Value& event, std::string_view dsn, std::string_view sent_at) {
    // Serialized once and kept, because the item header must give the exact byte count of the
    // payload that follows.
    std::string payload = json::to_text(event);
    json::Value header =
        object({{"dsn", json::Value(std::string(dsn))},
                {"sent_at", json::Value(std::string(sent_at))},
                {"sdk", object({{"name", json::Value("vantor-games-desktop")}, {"version", json::Value("0.1.0")}})}});
    // The envelope header repeats the event's id when it has one.
    if (const json::Value* id = event.find("event_id")) set_member(header, "event_id", *id);
    std::string out = json::to_text(header);
    out += '\n';
    // The length counts the payload's bytes alone, without the newline that closes it.
    out += R"({"type":"event","length":)" + std::to_string(payload.size()) + "}\n";
    out += payload;
    out += '\n';
    return out;
}

}  // namespace vantor::crash
