/*
 * Type-erased helpers behind the map codec: read_map pulls the members of an object from a Source
 * and has value read each one straight into the place that insert gives.
 */
#include "json/text_map.h"

#include "json/source.h"
#include "json/writer.h"

namespace vantor::json::codecs {

Status read_map(Source& source, void* out, const Codec& value, void* (*insert)(void* map, std::string&& key)) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind != Kind::object) return refuse_type(source, "a map");
    if (auto ok = source.begin_object(); !ok) return ok;
    for (;;) {
        std::string key;
        auto more = source.next_member(key);
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        // The place is made before its value is read, so a failure leaves the entry in out.
        if (auto ok = value.read(source, insert(out, std::move(key))); !ok) return ok;
    }
}

void write_map_key(std::string& out, const std::string& key) {
    write_string(out, key);
    out += ':';
}

}  // namespace vantor::json::codecs
