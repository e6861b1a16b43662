/*
 * Models an in-app destination as a closed set of small value types joined in one std::variant, so
 * a consumer picks the destination by alternative and reads its argument from that alternative's
 * field. A navigation request pairs one such value with an id, and the json_* declarations tie the
 * types to the codec by overload on a Tag.
 */
#pragma once

// A place in the frontend that a deep link or a navigation request opens.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "json/codec.h"

namespace vantor::environment {

enum class AppPage : std::uint8_t {
    home,
    games,
    upcoming,
    shop,
    mods,
    ideas,
    library,
    downloads,
    account,
    sparks,
    passport,
    friends,
    party,
    messages,
    inbox,
};
const json::EnumSpec& json_enum(json::Tag<AppPage>);

enum class SettingsSection : std::uint8_t { appearance, downloads, storage, computer, about };
const json::EnumSpec& json_enum(json::Tag<SettingsSection>);

namespace link {
struct PrivateTest {
    std::uint64_t request_id = 0;
    bool operator==(const PrivateTest&) const = default;
};
// Game and Mod both hold one string but stay separate types, so a Game and a Mod with the same
// text are unequal once held in a Link.
struct Game {
    std::string game;
    bool operator==(const Game&) const = default;
};
struct Mod {
    std::string slug;
    bool operator==(const Mod&) const = default;
};
struct Invite {
    std::string invitation_id;
    bool operator==(const Invite&) const = default;
};
struct Party {
    std::string party_id;
    bool operator==(const Party&) const = default;
};
struct Profile {
    std::string handle;
    bool operator==(const Profile&) const = default;
};
struct Page {
    AppPage page = AppPage::home;
    bool operator==(const Page&) const = default;
};
struct Settings {
    // Empty means no section was named, which differs from naming appearance, the enum's zero
    // value.
    std::optional<SettingsSection> section;
    bool operator==(const Settings&) const = default;
};
struct Conversation {
    std::string player_id;
    bool operator==(const Conversation&) const = default;
};
}  // namespace link

using Link = std::variant<link::PrivateTest, link::Game, link::Mod, link::Invite, link::Party, link::Profile,
                          link::Page, link::Settings, link::Conversation>;
namespace link {
// Found through the alternatives' namespace, as for every variant.
const json::TaggedSpec& json_tagged(json::Tag<Link>);
}  // namespace link

struct Navigation {
    std::string request_id;
    // Link's first alternative is PrivateTest, so a default-constructed Navigation holds a
    // PrivateTest with request_id 0, not an empty link.
    Link link;
    bool operator==(const Navigation&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Navigation>);

}  // namespace vantor::environment
