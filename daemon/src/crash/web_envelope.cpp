// Frontend envelopes: read strictly, since the page is not trusted.

#include <algorithm>

#include "crash/event.h"

namespace vantor::crash {

namespace {

using json::Kind;
using json::Value;

// Thrown by the readers at any depth and caught in read_web_envelope, which turns it into the
// error value, so the nested readers need no error results of their own.
struct Malformed {};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Accepts 32 hexadecimal digits, bare or hyphenated as 8-4-4-4-12, and on success rewrites the
// text to the bare lower-case form. On failure the text is left unchanged.
bool is_uuid(std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == '-') continue;
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
        hex += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    bool hyphenated = text.size() == 36 && text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-';
    // With 36 characters and exactly 32 digits there is room for just the four hyphens checked
    // above; with 32 characters there is room for none. Hyphens in other places are therefore
    // refused.
    if (hex.size() != 32 || (text.size() != 32 && !hyphenated)) return false;
    text = hex;
    return true;
}

// Each member of `from` once; a repeat of a member we read is a fault.
class Reader {
public:
    explicit Reader(Value& from) : from_(from) {
        if (from.kind() != Kind::object) throw Malformed{};
    }
    // Returns a pointer into the source object, or null when the member is absent or holds JSON
    // null. Callers move the value out, so each key should be taken once.
    Value* take(std::string_view key) {
        Value* found = nullptr;
        for (auto& m : from_.as_object()) {
            if (m.key != key) continue;
            // The scan goes on after the first hit to find repeats. A repeat counts even if one of
            // the two is null, since null is mapped to absent only after the loop.
            if (found != nullptr) throw Malformed{};
            found = &m.value;
        }
        if (found != nullptr && found->is_null()) return nullptr;
        return found;
    }

private:
    Value& from_;
};

// An absent or null member leaves the output without the key; a value of another kind refuses the
// envelope.
void copy_text(Reader& in, Value& out, std::string_view key) {
    if (Value* v = in.take(key)) {
        if (v->kind() != Kind::string) throw Malformed{};
        set_member(out, key, std::move(*v));
    }
}

void copy_kind(Reader& in, Value& out, std::string_view key, Kind kind) {
    if (Value* v = in.take(key)) {
        if (v->kind() != kind) throw Malformed{};
        set_member(out, key, std::move(*v));
    }
}

// Goes by the number class the parser assigned, so a line number of -1 is a fault and not a value
// to be dropped.
void copy_unsigned(Reader& in, Value& out, std::string_view key) {
    if (Value* v = in.take(key)) {
        if (v->kind() != Kind::number || v->as_number().cls != json::NumberClass::unsigned_integer) throw Malformed{};
        set_member(out, key, std::move(*v));
    }
}

Value empty_object() { return Value(json::Object{}); }

Value read_frame(Value& from) {
    Reader in(from);
    Value out = empty_object();
    for (auto key : {"filename", "abs_path", "function", "raw_function", "module", "package", "platform",
                     "instruction_addr", "symbol_addr", "image_addr"})
        copy_text(in, out, key);
    copy_unsigned(in, out, "lineno");
    copy_unsigned(in, out, "colno");
    copy_kind(in, out, "in_app", Kind::boolean);
    return out;
}

Value read_stacktrace(Value& from) {
    Reader in(from);
    Value out = empty_object();
    json::Array frames;
    if (Value* list = in.take("frames")) {
        if (list->kind() != Kind::array) throw Malformed{};
        for (Value& frame : list->as_array()) frames.push_back(read_frame(frame));
    }
    // Set even when the source has no frames, so that scrub_stacktrace later finds an array and
    // takes its per-frame path.
    set_member(out, "frames", Value(std::move(frames)));
    return out;
}

void copy_stacktrace(Reader& in, Value& out) {
    if (Value* trace = in.take("stacktrace")) set_member(out, "stacktrace", read_stacktrace(*trace));
}

// A list given as {"values": [...]} or as the array itself.
json::Array* values_of(Value& v) {
    if (v.kind() == Kind::array) return &v.as_array();
    Reader in(v);
    Value* values = in.take("values");
    if (values == nullptr) return nullptr;
    if (values->kind() != Kind::array) throw Malformed{};
    return &values->as_array();
}

Value read_exception(Value& from) {
    Reader in(from);
    Value out = empty_object();
    copy_text(in, out, "type");
    copy_text(in, out, "value");
    copy_text(in, out, "module");
    if (Value* mechanism = in.take("mechanism")) {
        Reader m(*mechanism);
        Value kept = empty_object();
        copy_text(m, kept, "type");
        copy_kind(m, kept, "handled", Kind::boolean);
        copy_kind(m, kept, "synthetic", Kind::boolean);
        set_member(out, "mechanism", std::move(kept));
    }
    copy_stacktrace(in, out);
    return out;
}

Value read_thread(Value& from) {
    Reader in(from);
    Value out = empty_object();
    // The one member here that may be either text or a number; it keeps the kind it came with.
    if (Value* id = in.take("id")) {
        if (id->kind() != Kind::string && id->kind() != Kind::number) throw Malformed{};
        set_member(out, "id", std::move(*id));
    }
    copy_text(in, out, "name");
    copy_kind(in, out, "crashed", Kind::boolean);
    copy_kind(in, out, "current", Kind::boolean);
    copy_stacktrace(in, out);
    return out;
}

Value read_image(Value& from) {
    Reader in(from);
    Value out = empty_object();
    for (auto key : {"type", "name", "debug_file", "code_file", "debug_id", "code_id", "arch", "uuid", "image_addr",
                     "image_vmaddr"})
        copy_text(in, out, key);
    // The size must be an unsigned number, whereas the addresses above are copied as text.
    copy_unsigned(in, out, "image_size");
    return out;
}

// Tags as an object or as [key, value] pairs; numbers and booleans as text.
Value read_tags(Value& from) {
    Value out = empty_object();
    // Brings each value to text: {"retry": 3} and [["retry", 3]] both give "retry" = "3". Null is
    // a fault here, unlike in the members read through Reader.
    auto add = [&](std::string key, Value& v) {
        std::string text;
        switch (v.kind()) {
        case Kind::string: text = std::move(v.as_string()); break;
        case Kind::number: text = v.as_number().text; break;
        case Kind::boolean: text = v.as_bool() ? "true" : "false"; break;
        default: throw Malformed{};
        }
        set_member(out, key, Value(std::move(text)));
    };
    if (from.kind() == Kind::object) {
        for (auto& m : from.as_object()) add(m.key, m.value);
    } else if (from.kind() == Kind::array) {
        for (Value& pair : from.as_array()) {
            // The size is tested before the elements are touched, so a short pair is refused and
            // not read past its end.
            if (pair.kind() != Kind::array || pair.as_array().size() != 2 || pair.as_array()[0].kind() != Kind::string)
                throw Malformed{};
            add(pair.as_array()[0].as_string(), pair.as_array()[1]);
        }
    } else {
        throw Malformed{};
    }
    return out;
}

// The members of a frontend event that we know; the rest is dropped.
Value read_event(Value& from) {
    Reader in(from);
    Value out = empty_object();
    if (Value* id = in.take("event_id")) {
        // The check also normalises the identifier in place, so the value moved out on the next
        // line is already the bare lower-case form.
        if (id->kind() != Kind::string || !is_uuid(id->as_string())) throw Malformed{};
        set_member(out, "event_id", std::move(*id));
    }
    if (Value* level = in.take("level")) {
        static constexpr std::string_view kLevels[] = {"debug", "info", "warning", "error", "fatal"};
        if (level->kind() != Kind::string ||
            std::find(std::begin(kLevels), std::end(kLevels), level->as_string()) == std::end(kLevels))
            throw Malformed{};
        set_member(out, "level", std::move(*level));
    }
    for (auto key : {"platform", "logger", "transaction", "culprit", "server_name", "release", "dist", "environment"})
        copy_text(in, out, key);
    // An object under "message" is the structured form and is stored as "logentry"; a plain string
    // stays "message". A separate "logentry" member is handled afterwards and writes the same key.
    if (Value* message = in.take("message")) {
        if (message->kind() == Kind::object) {
            Reader m(*message);
            Value entry = empty_object();
            copy_text(m, entry, "message");
            copy_text(m, entry, "formatted");
            set_member(out, "logentry", std::move(entry));
        } else if (message->kind() == Kind::string) {
            set_member(out, "message", std::move(*message));
        } else {
            throw Malformed{};
        }
    }
    if (Value* entry = in.take("logentry")) {
        Reader m(*entry);
        Value kept = empty_object();
        copy_text(m, kept, "message");
        copy_text(m, kept, "formatted");
        // Kept at this stage although scrub_crash_event removes the parameters later; here they
        // need only be an array.
        copy_kind(m, kept, "params", Kind::array);
        set_member(out, "logentry", std::move(kept));
    }
    if (Value* tags = in.take("tags")) set_member(out, "tags", read_tags(*tags));
    if (Value* fingerprint = in.take("fingerprint")) {
        if (fingerprint->kind() != Kind::array) throw Malformed{};
        // All parts are checked before the list is moved over whole, and a null part is a fault as
        // well.
        for (const Value& part : fingerprint->as_array()) {
            if (part.kind() != Kind::string) throw Malformed{};
        }
        set_member(out, "fingerprint", std::move(*fingerprint));
    }
    if (Value* contexts = in.take("contexts")) {
        if (contexts->kind() != Kind::object) throw Malformed{};
        // Only the outer shape is checked: each context must be an object, but its members are
        // carried over as they are, unknown ones included.
        for (const auto& m : contexts->as_object()) {
            if (m.value.kind() != Kind::object) throw Malformed{};
        }
        set_member(out, "contexts", std::move(*contexts));
    }
    if (Value* exception = in.take("exception")) {
        json::Array kept;
        if (json::Array* values = values_of(*exception)) {
            for (Value& e : *values) kept.push_back(read_exception(e));
        }
        // Both accepted input shapes end up as {"values": [...]}, the list being empty when the
        // source object had none; scrub_exception is reached through this shape.
        set_member(out, "exception", Value(json::Object{{"values", Value(std::move(kept))}}));
    }
    copy_stacktrace(in, out);
    if (Value* threads = in.take("threads")) {
        json::Array kept;
        if (json::Array* values = values_of(*threads)) {
            for (Value& t : *values) kept.push_back(read_thread(t));
        }
        set_member(out, "threads", Value(json::Object{{"values", Value(std::move(kept))}}));
    }
    if (Value* meta = in.take("debug_meta")) {
        Reader m(*meta);
        json::Array kept;
        if (Value* images = m.take("images")) {
            if (images->kind() != Kind::array) throw Malformed{};
            for (Value& image : images->as_array()) kept.push_back(read_image(image));
        }
        set_member(out, "debug_meta", Value(json::Object{{"images", Value(std::move(kept))}}));
    }
    // Records the scrub removes in any case: only their shape is checked.
    for (auto key : {"user", "request", "extra", "modules", "sdk"}) {
        // Taking the member also refuses a repeated one. Nothing is copied, so a well-formed
        // record is dropped from the result.
        if (Value* v = in.take(key); v != nullptr && v->kind() != Kind::object) throw Malformed{};
    }
    return out;
}

// Leaves the position on the line feed, or at the end of the text when there is none. Callers have
// to step over the feed themselves.
std::string_view line_at(std::string_view text, std::size_t& at) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end;
    return line;
}

}  // namespace

std::string_view web_report_error_name(WebReportError error) {
    return error == WebReportError::TooLarge ? "TooLarge" : "Malformed";
}

std::expected<std::vector<json::Value>, WebReportError> read_web_envelope(std::string_view envelope) {
    // Tested before any parsing: 262,144 bytes are still accepted, one more is not.
    if (envelope.size() > kWebEnvelopeLimit) return std::unexpected(WebReportError::TooLarge);
    auto fail = std::unexpected(WebReportError::Malformed);
    std::size_t at = 0;
    // The first line is the envelope's own header; it must parse, but its content is not used. An
    // envelope with nothing after it gives an empty list and no error.
    if (!json::parse_content(line_at(envelope, at))) return fail;
    std::vector<json::Value> events;
    try {
        while (true) {
            while (at < envelope.size() && is_space(envelope[at])) ++at;
            if (at >= envelope.size()) break;
            auto header = json::parse_content(line_at(envelope, at));
            if (!header) return fail;
            // Exactly one byte is skipped, since a payload with a length starts right after the
            // header's line feed and further white space would belong to it.
            if (at < envelope.size()) ++at;  // the line feed
            std::string_view payload;
            const json::Value* length = header->find("length");
            // A missing length, or one that is not an unsigned number, falls back to a payload
            // that ends at the next line feed.
            if (length != nullptr && length->kind() == json::Kind::number &&
                length->as_number().cls == json::NumberClass::unsigned_integer) {
                std::uint64_t n = length->as_number().u;
                // Compared with the bytes left and not as a sum, because at + n could wrap for a
                // huge length. With 10 bytes left, a length of 10 passes and 11 is refused.
                if (n > envelope.size() - at) return fail;
                payload = envelope.substr(at, n);
                at += n;
                if (at < envelope.size() && envelope[at] == '\n') ++at;
            } else {
                payload = line_at(envelope, at);
            }
            const json::Value* type = header->find("type");
            // Other item types are skipped without parsing their payload. The position has already
            // moved past it, so the loop goes on with the next header.
            if (type == nullptr || type->kind() != json::Kind::string || type->as_string() != "event") continue;
            auto event = json::parse_content(payload);
            if (!event) return fail;
            remove_member(*event, "timestamp");
            remove_member(*event, "breadcrumbs");
            events.push_back(read_event(*event));
        }
    } catch (const Malformed&) {
        return fail;
    }
    // Runs after all events have been read, so these values are set last and do not depend on what
    // the frontend sent for the same keys.
    for (json::Value& event : events) {
        set_member(event, "platform", json::Value("javascript"));
        remove_member(event, "release");
        remove_member(event, "environment");
        json::Value* tags = member(event, "tags");
        if (tags == nullptr) {
            set_member(event, "tags", json::Value(json::Object{}));
            // Looked up again because the pointer from the first lookup is null; the tag below
            // needs the object now stored in the event.
            tags = member(event, "tags");
        }
        set_member(*tags, "process", json::Value("window"));
    }
    return events;
}

}  // namespace vantor::crash
