#pragma once

// Codecs of values that carry a check of their own on reading: unit enums
// that stand straight in the request text, and secrets that must pass a test
// before they are kept.

#include <string_view>

#include "json/codec.h"

namespace vantor::json {

// Reads a unit enum that stands straight in the request text: a name, or
// {"name": null}; an empty object under the name is refused.
Status read_direct_enum(Source& source, const EnumSpec& spec, std::size_t& index);

template <typename E>
const Codec& direct_enum_codec() {
    static const Codec codec{[](Source& source, void* out) -> Status {
                                 std::size_t index = 0;
                                 if (auto ok = read_direct_enum(source, json_enum(Tag<E>{}), index); !ok) return ok;
                                 *static_cast<E*>(out) = static_cast<E>(index);
                                 return {};
                             },
                             [](std::string& out, const void* in) {
                                 codecs::write_enum(out, json_enum(Tag<E>{}),
                                                    static_cast<std::size_t>(*static_cast<const E*>(in)));
                             },
                             [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

// Reads a secret into `holder.text`, then checks it; a refused secret is
// wiped with its holder.
Status read_checked_secret(Source& source, SecretText& text, bool (*check)(std::string_view), std::string_view message);

}  // namespace vantor::json
