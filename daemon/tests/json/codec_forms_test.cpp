// The codec's forms for stored records: text-keyed maps, untagged enums,
// enums with a fallback name, fields left out at their default, and the
// expectations of paths and RFC 3339 texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "json/codec.h"
#include "json/text_map.h"
#include "json/untagged.h"
#include "json/value.h"

namespace vantor::json {
namespace {

// `other` has a spelling of its own and is also what unknown names are read as.
enum class Shade : std::uint8_t { light, dark, other };
// The codec finds the spec through the Tag overload. The static is built on the first call and
// then shared, so the returned reference stays valid.
const EnumSpec& json_enum(Tag<Shade>) {
    static const EnumSpec spec = enum_spec_with_fallback(
        enum_names<Shade>({{Shade::light, "light"}, {Shade::dark, "dark"}, {Shade::other, "other"}}), Shade::other);
    return spec;
}

struct Pair {
    std::string a;
    std::uint32_t b = 0;
    bool operator==(const Pair&) const = default;
};
// Strict about keys but lenient about `b`, which falls back to 0 when it is missing. Both traits
// decide which texts the untagged enum below takes as a Pair.
const RecordSpec& json_record(Tag<Pair>) {
    static const RecordSpec spec =
        record<Pair>("Pair", kRefuse, {field<&Pair::a>("a"), field<&Pair::b>("b", Presence::defaulted)});
    return spec;
}

struct Single {
    std::string a;
    bool operator==(const Single&) const = default;
};
// Skipping unknown keys is what lets a Single accept objects that Pair refuses.
const RecordSpec& json_record(Tag<Single>) {
    static const RecordSpec spec = record<Single>("Single", UnknownKeys::skip, {field<&Single::a>("a")});
    return spec;
}

// The order of the alternatives matters. With Single first, `{"a":"x","b":2}` would match it and
// `b` would be dropped as an unknown key.
struct Either {
    std::variant<Pair, Single> form;
    bool operator==(const Either&) const = default;
};
const UntaggedSpec& json_untagged(Tag<Either>) {
    static const UntaggedSpec spec = untagged<&Either::form>("Either");
    return spec;
}

// Brings the forms under test together in one record, so that each test can vary one member and
// keep the rest fixed.
struct Holder {
    std::map<std::string, Pair> pairs;
    Shade shade = Shade::light;
    std::optional<Either> either;
    std::optional<std::filesystem::path> place;
    DateTime at;
    bool operator==(const Holder&) const = default;
};
// Wraps the path codec so that null and an empty optional are handled around it; the field takes
// the address of this function.
const Codec& place_codec() { return optional_with<std::filesystem::path, &codecs::path_string>(); }
const RecordSpec& json_record(Tag<Holder>) {
    static const RecordSpec spec =
        record<Holder>("Holder", kRefuse,
                       {field<&Holder::pairs>("pairs"), field_omitted_at_default<&Holder::shade>("shade"),
                        field<&Holder::either>("either"),
                        with_codec(field<&Holder::place>("place", Presence::defaulted), &place_codec),
                        with_codec(field<&Holder::at>("at"), &codecs::rfc3339_string)});
    return spec;
}

// From text and from a value tree alike.
std::string outcome(std::string_view text) {
    // The text is read by both roads, which must agree on success and on the record. When both
    // fail the messages may differ in wording, and the one from the tree is returned, hence
    // "number" in the expectations where text would say "integer `1`".
    auto from_text = read_text<Holder>(text);
    auto tree = parse_tree(text);
    auto from_tree = tree ? read_value<Holder>(std::move(*tree)) : std::unexpected(tree.error());
    if (from_text.has_value() != from_tree.has_value()) return "the two readings differ";
    if (!from_tree) return from_tree.error().message;
    if (*from_text != *from_tree) return "the two readings differ";
    // Returning the written form lets one comparison check reading and writing together.
    return to_json(*from_tree);
}

// `at` is required, so every complete text needs it. It is already in the UTC form that is
// written, and so fits the expected output as well.
constexpr std::string_view kAt = R"("at":"2030-01-01T00:00:00Z")";

TEST(CodecForms, MapsAreWrittenInKeyByteOrder) {
    // Bytes decide the order: `B` is 0x42, `a` 0x61, `b` 0x62, and `é` starts with 0xC3. The pair
    // given as an array is written back as an object, and a missing `b` is written as 0.
    EXPECT_EQ(outcome(R"({"pairs":{"b":{"a":"x"},"a":["y",2],"\u00e9":{"a":""},"B":{"a":"z","b":1}},"either":null,)" +
                      std::string(kAt) + "}"),
              R"({"pairs":{"B":{"a":"z","b":1},"a":{"a":"y","b":2},"b":{"a":"x","b":0},"é":{"a":"","b":0}},)"
              R"("either":null,"place":null,)" +
                  std::string(kAt) + "}");
    EXPECT_EQ(outcome(R"({"pairs":[],"either":null,)" + std::string(kAt) + "}"),
              "invalid type: sequence, expected a map");
    EXPECT_EQ(outcome(R"({"pairs":null,"either":null,)" + std::string(kAt) + "}"),
              "invalid type: null, expected a map");
    EXPECT_EQ(outcome(R"({"pairs":{"k":{"a":"x","z":1}},"either":null,)" + std::string(kAt) + "}"),
              "unknown field `z`, expected `a` or `b`");
    // A repeated key keeps its last value, from text as in a tree.
    EXPECT_EQ(outcome(R"({"pairs":{"k":{"a":"x","b":5},"k":{"a":"y"}},"either":null,)" + std::string(kAt) + "}"),
              R"({"pairs":{"k":{"a":"y","b":0}},"either":null,"place":null,)" + std::string(kAt) + "}");
}

TEST(CodecForms, UntaggedTriesEachAlternativeOnACopy) {
    auto either = [](std::string_view value) {
        return outcome(R"({"pairs":{},"either":)" + std::string(value) + "," + std::string(kAt) + "}");
    };
    auto written = [](std::string_view value) {
        return R"({"pairs":{},"either":)" + std::string(value) + R"(,"place":null,)" + std::string(kAt) + "}";
    };
    // Both alternatives could take this object. The first one wins, which shows in the `b` that is
    // written.
    EXPECT_EQ(either(R"({"a":"x"})"), written(R"({"a":"x","b":0})"));
    // Refused by the first alternative (a key it does not know, a wrong kind)
    // after it read "a", which the second still finds whole.
    EXPECT_EQ(either(R"({"a":"x","c":"y"})"), written(R"({"a":"x"})"));
    EXPECT_EQ(either(R"({"a":"x","b":"two"})"), written(R"({"a":"x"})"));
    // Pair refuses "two" as a number, and Single has one field for two elements. In the array form
    // there is no key to skip, so neither matches.
    EXPECT_EQ(either(R"(["x","two"])"), "data did not match any variant of untagged enum Either");
    EXPECT_EQ(either(R"(["y"])"), written(R"({"a":"y","b":0})"));
    // The message names the enum alone and does not say why each alternative refused.
    for (std::string_view refused : {"{}", "1", "\"x\"", "[]", R"({"a":1})"}) {
        EXPECT_EQ(either(refused), "data did not match any variant of untagged enum Either") << refused;
    }
}

TEST(CodecForms, FallbackNamesAndOmittedDefaults) {
    auto with_shade = [](std::string_view shade) {
        return outcome(R"({"pairs":{},"shade":)" + std::string(shade) + R"(,"either":null,)" + std::string(kAt) + "}");
    };
    // The fragment brings its own trailing comma, so an empty one stands for a field that is left
    // out.
    auto written = [](std::string_view shade) {
        return R"({"pairs":{},)" + std::string(shade) + R"("either":null,"place":null,)" + std::string(kAt) + "}";
    };
    EXPECT_EQ(with_shade(R"("dark")"), written(R"("shade":"dark",)"));
    // Names are compared by case, so "Dark" is unknown and becomes `other` instead of failing.
    EXPECT_EQ(with_shade(R"("Dark")"), written(R"("shade":"other",)"));
    EXPECT_EQ(with_shade(R"({"grey":null})"), written(R"("shade":"other",)"));
    // At its default the field is left out.
    EXPECT_EQ(with_shade(R"("light")"), written(""));
    // The fallback covers unknown names and not wrong shapes: a payload other than null, an empty
    // object and null itself are still refused.
    EXPECT_EQ(with_shade(R"({"grey":1})"), "invalid type: number, expected unit");
    EXPECT_EQ(with_shade("{}"), "invalid value: map, expected map with a single key");
    EXPECT_EQ(with_shade("null"), "invalid type: null, expected string or map");
}

TEST(CodecForms, PathAndDateExpectations) {
    auto holder = [](std::string_view rest) {
        return outcome(R"({"pairs":{},"either":null,)" + std::string(rest) + "}");
    };
    EXPECT_EQ(holder(R"("place":1,)" + std::string(kAt)), "invalid type: number, expected path string");
    EXPECT_EQ(holder(R"("place":"/a b/c",)" + std::string(kAt)),
              R"({"pairs":{},"either":null,"place":"/a b/c",)" + std::string(kAt) + "}");
    EXPECT_EQ(holder(R"("at":7)"), "invalid type: number, expected an RFC 3339 formatted date and time string");
    EXPECT_EQ(holder(R"("at":"2030-01-01")"), "input is not an RFC 3339 date and time");
    // 02:00 at +02:00 is midnight in UTC, so the instant is written exactly as in kAt.
    EXPECT_EQ(holder(R"("at":"2030-01-01T02:00:00+02:00")"),
              R"({"pairs":{},"either":null,"place":null,)" + std::string(kAt) + "}");
}

}  // namespace
}  // namespace vantor::json
