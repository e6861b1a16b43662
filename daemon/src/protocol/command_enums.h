#pragma once

// The enumerations that commands and their actions carry, each read by name
// (those of the social actions stand beside them).
//
// Most of them stand inside a "kind"-tagged action, whose rest is held in
// memory before its fields are read; there {"name": {}} reads like
// {"name": null}. Six are read straight from the request text instead
// (`SignInProvider`, `Shelf`, `CommentSort`, `DownloadAction`, `EventAction`,
// `Surface`), and there only null may stand under the name, whatever the
// dialect allows elsewhere: their codecs are declared at the end.

#include <cstdint>

#include "json/codec.h"

namespace vantor::protocol {

enum class SignInProvider : std::uint8_t { apple, google };
const json::EnumSpec& json_enum(json::Tag<SignInProvider>);

enum class Shelf : std::uint8_t { in_development, discounted, under_ten };
const json::EnumSpec& json_enum(json::Tag<Shelf>);

// The same two names as `IdeaSort`, in the other order.
enum class CommentSort : std::uint8_t { new_, top };
const json::EnumSpec& json_enum(json::Tag<CommentSort>);

enum class DownloadAction : std::uint8_t {
    pause, resume, retry, cancel, repair, play, stop, update, uninstall, prioritize,
};
const json::EnumSpec& json_enum(json::Tag<DownloadAction>);

enum class EventAction : std::uint8_t {
    impression, open, view, play, download, install, save, hide, not_interested,
};
const json::EnumSpec& json_enum(json::Tag<EventAction>);

enum class Surface : std::uint8_t {
    front_page, discovery, browse, search, tag, library, game_shelf, creator, social, direct,
};
const json::EnumSpec& json_enum(json::Tag<Surface>);

enum class IdeaStatus : std::uint8_t { open, being_made, made };
const json::EnumSpec& json_enum(json::Tag<IdeaStatus>);

enum class IdeaSort : std::uint8_t { top, new_ };
const json::EnumSpec& json_enum(json::Tag<IdeaSort>);

enum class UpdateMode : std::uint8_t { automatic, on_play };
const json::EnumSpec& json_enum(json::Tag<UpdateMode>);

enum class BoardList : std::uint8_t { likes, claims };
const json::EnumSpec& json_enum(json::Tag<BoardList>);

enum class FeedbackAction : std::uint8_t { impression, open, skip, not_interested };
const json::EnumSpec& json_enum(json::Tag<FeedbackAction>);

enum class Prerequisite : std::uint8_t { tf2, source_sdk };
const json::EnumSpec& json_enum(json::Tag<Prerequisite>);

// Reads a unit enum that stands straight in the request text: a name, or
// {"name": null}; an empty object under the name is refused.
json::Status read_direct_enum(json::Source& source, const json::EnumSpec& spec, std::size_t& index);

template <typename E>
const json::Codec& direct_enum_codec() {
    static const json::Codec codec{
        [](json::Source& source, void* out) -> json::Status {
            std::size_t index = 0;
            if (auto ok = read_direct_enum(source, json_enum(json::Tag<E>{}), index); !ok) return ok;
            *static_cast<E*>(out) = static_cast<E>(index);
            return {};
        },
        [](std::string& out, const void* in) {
            json::codecs::write_enum(out, json_enum(json::Tag<E>{}), static_cast<std::size_t>(*static_cast<const E*>(in)));
        },
        [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

}  // namespace vantor::protocol

namespace vantor::json {

template <>
struct CodecFor<protocol::SignInProvider> {
    static const Codec& get() { return protocol::direct_enum_codec<protocol::SignInProvider>(); }
};
template <>
struct CodecFor<protocol::Shelf> {
    static const Codec& get() { return protocol::direct_enum_codec<protocol::Shelf>(); }
};
template <>
struct CodecFor<protocol::CommentSort> {
    static const Codec& get() { return protocol::direct_enum_codec<protocol::CommentSort>(); }
};
template <>
struct CodecFor<protocol::DownloadAction> {
    static const Codec& get() { return protocol::direct_enum_codec<protocol::DownloadAction>(); }
};
template <>
struct CodecFor<protocol::EventAction> {
    static const Codec& get() { return protocol::direct_enum_codec<protocol::EventAction>(); }
};
template <>
struct CodecFor<protocol::Surface> {
    static const Codec& get() { return protocol::direct_enum_codec<protocol::Surface>(); }
};

}  // namespace vantor::json
