#pragma once

// The catalogue reads' commands: shelves, comment and idea queries.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/checked_codecs.h"
#include "json/codec.h"

namespace vantor::catalog {

enum class Shelf : std::uint8_t { in_development, discounted, under_ten };
const json::EnumSpec& json_enum(json::Tag<Shelf>);

// The same two names as `IdeaSort`, in the other order.
enum class CommentSort : std::uint8_t { new_, top };
const json::EnumSpec& json_enum(json::Tag<CommentSort>);

struct CommentsQuery {
    CommentSort sort = CommentSort::new_;
    std::optional<std::string> cursor;
    std::optional<std::string> parent;
    bool operator==(const CommentsQuery&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CommentsQuery>);

}  // namespace vantor::catalog

namespace vantor::ideas {

enum class IdeaStatus : std::uint8_t { open, being_made, made };
const json::EnumSpec& json_enum(json::Tag<IdeaStatus>);

enum class IdeaSort : std::uint8_t { top, new_ };
const json::EnumSpec& json_enum(json::Tag<IdeaSort>);

struct List {
    IdeaSort sort = IdeaSort::top;
    std::optional<IdeaStatus> status;
    std::optional<std::string> cursor;
    bool operator==(const List&) const = default;
};
struct One {
    std::string id;
    bool operator==(const One&) const = default;
};
using IdeasQuery = std::variant<List, One>;
const json::TaggedSpec& json_tagged(json::Tag<IdeasQuery>);

}  // namespace vantor::ideas

// Read straight from the request text: only null may stand under the name.
namespace vantor::json {

template <>
struct CodecFor<catalog::Shelf> {
    static const Codec& get() { return direct_enum_codec<catalog::Shelf>(); }
};
template <>
struct CodecFor<catalog::CommentSort> {
    static const Codec& get() { return direct_enum_codec<catalog::CommentSort>(); }
};

}  // namespace vantor::json

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Catalog {
    std::optional<std::string> cursor{};
    std::optional<catalog::Shelf> shelf{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Catalog>);
struct Artwork {
    std::string path{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Artwork>);
struct GameDetail {
    std::string game{};
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GameDetail>);
struct Ideas {
    ideas::IdeasQuery query{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Ideas>);
struct GameComments {
    std::string game{};
    catalog::CommentsQuery query{};
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GameComments>);
struct GameUpdates {
    std::string game{};
    std::optional<std::string> cursor{};
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GameUpdates>);
struct StoreItems {
    std::optional<std::string> cursor{};
    std::optional<std::string> game{};
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<StoreItems>);
struct PassportArtwork {
    std::string url{};
    std::string digest{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<PassportArtwork>);

}  // namespace vantor::protocol::command
