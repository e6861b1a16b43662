/*
 * Reads and writes one JSON object shared by two records. Reading fills the record's own fields
 * directly and gathers the other members in memory, then replays those through a ValueSource into
 * the inner record. Writing produces the two objects separately and joins them at their braces.
 */
#include "json/flattened.h"

#include "json/source.h"
#include "json/value.h"

namespace vantor::json {

Status read_flattened(Source& source, const FlattenedSpec& spec, void* out) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    // Anything but an object is refused as the record, by the record's name.
    if (*kind != Kind::object) return read_record(source, spec.own, out);

    const auto& fields = spec.own.fields;
    // Runs parallel to `fields`: it catches a repeated own key during the loop and a missing one
    // after it.
    std::vector<bool> seen(fields.size());
    Object rest;
    if (auto ok = source.begin_object(); !ok) return ok;
    std::string key;
    for (;;) {
        auto more = source.next_member(key);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        std::size_t index = 0;
        while (index < fields.size() && fields[index].key != key) ++index;
        if (index == fields.size()) {
            auto value = source.take_value();
            if (!value) return std::unexpected(value.error());
            // Repeated keys are all kept here, so the inner table still sees the duplicates.
            rest.push_back(Member{std::move(key), std::move(*value)});
            continue;
        }
        if (seen[index]) return std::unexpected(source.error("duplicate field `" + key + "`"));
        seen[index] = true;
        const FieldSpec& f = fields[index];
        if (auto ok = f.codec().read(source, f.get(out)); !ok) return ok;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i] && fields[i].presence == Presence::required) {
            return std::unexpected(source.error("missing field `" + std::string(fields[i].key) + "`"));
        }
    }

    // `inner` points into `held` and moves texts out of it, so `held` must outlive the reading.
    Value held(std::move(rest));
    ValueSource inner(held, source.dialect(), source.refuse_unknown_keys());
    if (auto ok = read_record(inner, spec.inner(), spec.inner_get(out)); !ok) {
        // A ValueSource error carries no text position; raising it again through `source` adds one
        // where there is text.
        return std::unexpected(source.error(ok.error().message));
    }
    return {};
}

void write_flattened(std::string& out, const FlattenedSpec& spec, const void* in) {
    write_record(out, spec.inner(), spec.inner_get_const(in));
    out.pop_back();  // the inner record's closing brace
    std::string own;
    write_record(own, spec.own, in);
    // More than two characters means more than `{}`. With inner `{"a":1}` and own `{"b":2}`, `out`
    // holds `{"a":1`, then gains a comma and `"b":2}`. An empty inner record leaves just `{`,
    // which takes no comma.
    if (own.size() > 2) {
        if (out.back() != '{') out += ',';
        out.append(own, 1);
    } else {
        out += '}';
    }
}

}  // namespace vantor::json
