#pragma once

// A record whose object holds another record's keys at its own level, beside
// its own keys:
//
//   struct Checkout { Pack pack; std::string order_id; ... };
//   const json::FlattenedSpec& json_flattened(json::Tag<Checkout>) {
//       static const auto spec = json::flattened<&Checkout::pack>("Checkout", {json::field<...>(...), ...});
//       return spec;
//   }
//
// Written as the inner record's keys, then the record's own. Read from an
// object only: the own keys are read as they come and every other member is
// set aside; once the own keys are settled, the inner record is read from the
// members set aside, by its own table (its unknown-key rule, duplicates,
// missing keys).

#include <string>
#include <vector>

#include "json/codec.h"

namespace vantor::json {

struct FlattenedSpec {
    RecordSpec own;  // the record's own keys; array_form is false
    const RecordSpec& (*inner)() = nullptr;
    void* (*inner_get)(void* record) = nullptr;
    const void* (*inner_get_const)(const void* record) = nullptr;
};

template <auto Inner>
FlattenedSpec flattened(std::string_view name, std::vector<FieldSpec> own) {
    using C = typename detail::member_traits<decltype(Inner)>::record;
    using M = typename detail::member_traits<decltype(Inner)>::type;
    FlattenedSpec spec;
    spec.own = record<C>(name, UnknownKeys::skip, std::move(own), false);
    spec.inner = []() -> const RecordSpec& { return json_record(Tag<M>{}); };
    spec.inner_get = [](void* r) -> void* { return &(static_cast<C*>(r)->*Inner); };
    spec.inner_get_const = [](const void* r) -> const void* { return &(static_cast<const C*>(r)->*Inner); };
    return spec;
}

Status read_flattened(Source& source, const FlattenedSpec& spec, void* out);
void write_flattened(std::string& out, const FlattenedSpec& spec, const void* in);

template <typename T>
concept DeclaredFlattened = requires {
    { json_flattened(Tag<T>{}) } -> std::same_as<const FlattenedSpec&>;
};

template <DeclaredFlattened T>
struct CodecFor<T> {
    static const Codec& get() {
        static const Codec codec{
            [](Source& source, void* out) { return read_flattened(source, json_flattened(Tag<T>{}), out); },
            [](std::string& out, const void* in) { write_flattened(out, json_flattened(Tag<T>{}), in); },
            [](const void*) { return false; }, [](const void*) { return false; }};
        return codec;
    }
};

}  // namespace vantor::json
