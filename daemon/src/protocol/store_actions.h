#pragma once

// The actions of the store's commands (item purchases, Sparks, settings, the
// assistant, the game page, discovery, purchases, referrals) and the store
// events. Each action is tagged by "kind"; the clients write it with "kind"
// first and every field in order, an absent optional as null.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "json/codec.h"
#include "json/value.h"
#include "protocol/command_enums.h"

namespace vantor::protocol {

namespace item_purchase {
struct Read {
    bool operator==(const Read&) const = default;
};
struct Review {
    std::string game_id;
    std::string offer_id;
    std::optional<std::uint64_t> expected_sparks;  // none is not 0
    bool operator==(const Review&) const = default;
};
struct ReviewBundle {
    std::string game_id;
    std::string key;
    std::string version;
    std::uint64_t expected_sparks = 0;
    bool operator==(const ReviewBundle&) const = default;
};
struct Accept {
    std::string request_id;
    std::uint64_t version = 0;
    bool operator==(const Accept&) const = default;
};
struct Decline {
    std::string request_id;
    bool operator==(const Decline&) const = default;
};
struct Finish {
    std::string request_id;
    bool operator==(const Finish&) const = default;
};
using Action = std::variant<Read, Review, ReviewBundle, Accept, Decline, Finish>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace item_purchase

namespace sparks {
struct Read {
    bool operator==(const Read&) const = default;
};
struct Buy {
    std::string pack_id;
    bool operator==(const Buy&) const = default;
};
struct Resume {
    bool operator==(const Resume&) const = default;
};
struct Cancel {
    bool operator==(const Cancel&) const = default;
};
struct Finish {
    bool operator==(const Finish&) const = default;
};
using Action = std::variant<Read, Buy, Resume, Cancel, Finish>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace sparks

namespace settings {
struct Preferences {
    bool operator==(const Preferences&) const = default;
};
struct SavePreferences {
    std::string language;
    std::string content_region;
    std::uint64_t expected_version = 0;
    bool operator==(const SavePreferences&) const = default;
};
struct IdeaEmail {
    bool operator==(const IdeaEmail&) const = default;
};
struct SetIdeaEmail {
    bool enabled = false;
    std::string key;
    bool operator==(const SetIdeaEmail&) const = default;
};
using Action = std::variant<Preferences, SavePreferences, IdeaEmail, SetIdeaEmail>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace settings

namespace assistant {
struct Status {
    bool operator==(const Status&) const = default;
};
struct Thread {
    std::string thread_id;
    bool operator==(const Thread&) const = default;
};
struct ClearHistory {
    std::string key;
    bool operator==(const ClearHistory&) const = default;
};
using Action = std::variant<Status, Thread, ClearHistory>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace assistant

namespace game_page {
struct Read {
    bool operator==(const Read&) const = default;
};
struct Save {
    bool saved = false;
    bool operator==(const Save&) const = default;
};
struct Like {
    bool liked = false;
    bool operator==(const Like&) const = default;
};
struct Comment {
    std::string body;
    std::string key;
    bool operator==(const Comment&) const = default;
};
using Action = std::variant<Read, Save, Like, Comment>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace game_page

namespace discovery {
struct Start {
    bool operator==(const Start&) const = default;
};
struct Feedback {
    std::string queue_id;
    std::string game_id;
    FeedbackAction action = FeedbackAction::impression;
    bool operator==(const Feedback&) const = default;
};
}  // namespace discovery
using DiscoveryAction = std::variant<discovery::Start, discovery::Feedback>;
namespace discovery {
const json::TaggedSpec& json_tagged(json::Tag<DiscoveryAction>);
}  // namespace discovery

namespace purchases {
struct Page {
    std::optional<std::string> cursor;
    bool operator==(const Page&) const = default;
};
struct Refund {
    std::string command_id;
    bool operator==(const Refund&) const = default;
};
using Action = std::variant<Page, Refund>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace purchases

namespace referrals {
struct Read {
    bool operator==(const Read&) const = default;
};
struct Invite {
    std::string email;
    bool operator==(const Invite&) const = default;
};
using Action = std::variant<Read, Invite>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace referrals

// What a player did with a game in the store, sent on in batches.
struct Event {
    EventAction action = EventAction::impression;
    std::string game_id;
    Surface surface = Surface::front_page;
    std::optional<std::string> served_id;
    std::optional<std::string> row;
    std::optional<std::string> list;
    std::optional<std::uint16_t> position;
    bool operator==(const Event&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Event>);

// The event as the platform's store service takes it: absent fields left
// out, keys in byte order.
json::Value platform_event(const Event& event);

}  // namespace vantor::protocol
