/*
 * Maps the player event records to their JSON form, one `json_record` overload per type, chosen by
 * its `Tag` argument. Each overload returns a reference to a function-local static, so a spec is
 * built on the first call, once even when threads race, and lives on for later callers. The text
 * before each member is tied to a field by member pointer, which makes these strings the wire
 * names: renaming a C++ field leaves the format alone, while editing a string changes it.
 */
#include "host/player_events/records.h"

namespace vantor::player_events {

using namespace json;

namespace {
constexpr auto kDefaulted = Presence::defaulted;
}  // namespace

const RecordSpec& json_record(Tag<PlayerResync>) {
    static const RecordSpec spec =
        record<PlayerResync>("PlayerResync", kRefuse, {field<&PlayerResync::reason>("reason")});
    return spec;
}

const RecordSpec& json_record(Tag<MessagingRevision>) {
    static const RecordSpec spec =
        record<MessagingRevision>("MessagingRevision", kRefuse, {field<&MessagingRevision::revision>("revision")});
    return spec;
}

const RecordSpec& json_record(Tag<ChannelHint>) {
    // Optional, not defaulted: the array form keeps a place for each.
    static const RecordSpec spec = record<ChannelHint>(
        "ChannelHint", kRefuse,
        {field<&ChannelHint::handle_id>("handleId"), field<&ChannelHint::revision>("revision", Presence::optional),
         field<&ChannelHint::reason>("reason", Presence::optional)});
    return spec;
}

const RecordSpec& json_record(Tag<FriendsChanged>) {
    static const RecordSpec spec = record<FriendsChanged>("FriendsChanged", kRefuse, {});
    return spec;
}

const RecordSpec& json_record(Tag<PartyChanged>) {
    static const RecordSpec spec = record<PartyChanged>("PartyChanged", kRefuse, {});
    return spec;
}

// The first seven fields are the header and must be present; the twelve after them are the payload
// members, whose default is an empty optional. The list does not itself tie `type` to its payload
// member or limit a frame to one.
const RecordSpec& json_record(Tag<WirePlayerEventFrame>) {
    using F = WirePlayerEventFrame;
    static const RecordSpec spec = record<F>(
        "WirePlayerEventFrame", kRefuse,
        {field<&F::v>("v"), field<&F::type>("type"), field<&F::cursor>("cursor"), field<&F::player_id>("playerId"),
         field<&F::host_runtime_epoch>("hostRuntimeEpoch"), field<&F::occurred_at_unix_msec>("occurredAtUnixMsec"),
         field<&F::projection_version>("projectionVersion"), field<&F::snapshot>("snapshot", kDefaulted),
         field<&F::resync>("resync", kDefaulted), field<&F::join>("join", kDefaulted),
         field<&F::leave_completion>("leaveCompletion", kDefaulted), field<&F::rating>("rating", kDefaulted),
         field<&F::inventory>("inventory", kDefaulted), field<&F::purchase>("purchase", kDefaulted),
         field<&F::sparks_purchase>("sparksPurchase", kDefaulted), field<&F::dm>("dm", kDefaulted),
         field<&F::channel>("channel", kDefaulted), field<&F::party>("party", kDefaulted),
         field<&F::friends>("friends", kDefaulted)});
    return spec;
}

}  // namespace vantor::player_events
