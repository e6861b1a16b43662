#pragma once

// A map from text keys to values, in JSON an object whose member names are
// the keys, taken unchanged. Held and written in ascending byte order of the
// keys; a key met twice keeps its last value, as a value tree does.

#include <map>
#include <string>

#include "json/codec.h"

namespace vantor::json {

namespace codecs {
// Reads an object, each member through `insert`, which gives the value's
// place under the key; anything else is refused as "a map".
Status read_map(Source& source, void* out, const Codec& value, void* (*insert)(void* map, std::string&& key));
void write_map_key(std::string& out, const std::string& key);
}  // namespace codecs

template <typename T>
struct CodecFor<std::map<std::string, T>> {
    using Map = std::map<std::string, T>;
    static const Codec& get() {
        static const Codec codec{
            [](Source& source, void* out) {
                return codecs::read_map(source, out, codec_of<T>(), [](void* map, std::string&& key) -> void* {
                    auto [slot, inserted] = static_cast<Map*>(map)->try_emplace(std::move(key));
                    if (!inserted) slot->second = T{};  // read again from its default
                    return &slot->second;
                });
            },
            [](std::string& out, const void* in) {
                const auto& map = *static_cast<const Map*>(in);
                out += '{';
                bool first = true;
                for (const auto& [key, value] : map) {
                    if (!first) out += ',';
                    first = false;
                    codecs::write_map_key(out, key);
                    codec_of<T>().write(out, &value);
                }
                out += '}';
            },
            [](const void*) { return false; }, [](const void* in) { return static_cast<const Map*>(in)->empty(); }};
        return codec;
    }
};

}  // namespace vantor::json
