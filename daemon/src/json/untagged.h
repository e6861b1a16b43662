#pragma once

// An enum without a tag: its value is the bare record of one alternative,
// and the alternatives are tried in declaration order, each on a copy of the
// value, the first that reads winning:
//
//   struct Installation { std::variant<Receipt, Download, ProgramRelease> form; };
//   const json::UntaggedSpec& json_untagged(json::Tag<Installation>) {
//       static const auto spec = json::untagged<&Installation::form>("Installation");
//       return spec;
//   }
//
// When none reads, the value is refused with "data did not match any variant
// of untagged enum Installation"; the alternatives' own errors are dropped.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::json {

struct UntaggedSpec {
    struct Alternative {
        const Codec& (*codec)() = nullptr;
        void* (*emplace)(void* record) = nullptr;
    };
    std::string name;
    std::vector<Alternative> alternatives;
    std::size_t (*index)(const void* record) = nullptr;
    const void* (*get)(const void* record, std::size_t index) = nullptr;
};

namespace detail {
template <auto Member, std::size_t... I>
UntaggedSpec untagged_spec(std::string_view name, std::index_sequence<I...>) {
    using C = typename member_traits<decltype(Member)>::record;
    using V = typename member_traits<decltype(Member)>::type;
    UntaggedSpec spec;
    spec.name = std::string(name);
    spec.alternatives = {UntaggedSpec::Alternative{&codec_of<std::variant_alternative_t<I, V>>, [](void* r) -> void* {
                                                       return &(static_cast<C*>(r)->*Member).template emplace<I>();
                                                   }}...};
    spec.index = [](const void* r) { return (static_cast<const C*>(r)->*Member).index(); };
    spec.get = [](const void* r, std::size_t index) -> const void* {
        const V& v = static_cast<const C*>(r)->*Member;
        const void* found = nullptr;
        ((index == I ? (found = &std::get<I>(v), 0) : 0), ...);
        return found;
    };
    return spec;
}
}  // namespace detail

template <auto Member>
UntaggedSpec untagged(std::string_view name) {
    using V = typename detail::member_traits<decltype(Member)>::type;
    return detail::untagged_spec<Member>(name, std::make_index_sequence<std::variant_size_v<V>>{});
}

Status read_untagged(Source& source, const UntaggedSpec& spec, void* out);
void write_untagged(std::string& out, const UntaggedSpec& spec, const void* in);

template <typename T>
concept DeclaredUntagged = requires {
    { json_untagged(Tag<T>{}) } -> std::same_as<const UntaggedSpec&>;
};

template <DeclaredUntagged T>
struct CodecFor<T> {
    static const Codec& get() {
        static const Codec codec{
            [](Source& source, void* out) { return read_untagged(source, json_untagged(Tag<T>{}), out); },
            [](std::string& out, const void* in) { write_untagged(out, json_untagged(Tag<T>{}), in); },
            [](const void*) { return false; }, [](const void*) { return false; }};
        return codec;
    }
};

}  // namespace vantor::json
