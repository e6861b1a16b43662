/*
 * Tells the JSON codec how each messaging type looks on the wire, by tying every struct member to
 * its JSON name. The codec picks a table by the Tag argument; each is built on the first call and
 * kept in a function static for the rest of the run. Only shape is settled here, while lengths,
 * ranges and rules between members are left to operations.cpp. The names of the request records
 * have a second use there: is_canonical_request copies query keys and body members into an object
 * that is read through these tables.
 */
#include "host/messaging/records.h"

#include <array>

namespace vantor::messaging {

using namespace json;

namespace {
// The optional members of these records may also be left off the array form.
constexpr auto kLeftOut = Presence::defaulted;
}  // namespace

// The texts are what goes over the wire, so renaming an enumerator must not change them. `names`
// is static so that it lives as long as `spec`.
const EnumSpec& json_enum(Tag<FriendStatus>) {
    static constexpr auto names = enum_names<FriendStatus>({{FriendStatus::offline, "offline"},
                                                            {FriendStatus::online, "online"},
                                                            {FriendStatus::in_this_game, "in_this_game"},
                                                            {FriendStatus::in_other_game, "in_other_game"}});
    static const EnumSpec spec = enum_spec(names);
    return spec;
}

// A friend without handle or status still reads, leaving the optionals empty.
// map_upstream_response then tests the handle only when there is one.
const RecordSpec& json_record(Tag<Friend>) {
    static const RecordSpec spec =
        record<Friend>("Friend", kRefuse,
                       {field<&Friend::player_id>("playerId"), field<&Friend::display_name>("displayName"),
                        field<&Friend::handle>("handle", kLeftOut), field<&Friend::status>("status", kLeftOut)});
    return spec;
}

// Also used inside Conversation, so a change here alters both the messages page and the
// conversations page.
const RecordSpec& json_record(Tag<DirectMessage>) {
    static const RecordSpec spec =
        record<DirectMessage>("DirectMessage", kRefuse,
                              {field<&DirectMessage::id>("id"), field<&DirectMessage::sequence>("sequence"),
                               field<&DirectMessage::sender_id>("senderId"), field<&DirectMessage::text>("text"),
                               field<&DirectMessage::created_at>("createdAt")});
    return spec;
}

// lastMessage is not marked kLeftOut and its member is no optional, so the type cannot express a
// conversation without a message.
const RecordSpec& json_record(Tag<Conversation>) {
    static const RecordSpec spec = record<Conversation>(
        "Conversation", kRefuse,
        {field<&Conversation::player_id>("playerId"), field<&Conversation::display_name>("displayName"),
         field<&Conversation::last_message>("lastMessage"),
         field<&Conversation::last_read_sequence>("lastReadSequence"), field<&Conversation::unread>("unread")});
    return spec;
}

// One static spec exists per T, though all share the name "Page". The body is visible only in this
// source file, so other files depend on the instantiations below.
template <typename T>
const RecordSpec& json_record(Tag<Page<T>>) {
    static const RecordSpec spec = record<Page<T>>(
        "Page", kRefuse, {field<&Page<T>::items>("items"), field<&Page<T>::next_cursor>("nextCursor", kLeftOut)});
    return spec;
}
// A further page type needs a line here and a matching extern template in the header; without this
// one its use elsewhere would fail to link.
template const RecordSpec& json_record(Tag<Page<Friend>>);
template const RecordSpec& json_record(Tag<Page<Conversation>>);
template const RecordSpec& json_record(Tag<Page<DirectMessage>>);

// The members of a DirectMessage except the text.
const RecordSpec& json_record(Tag<SendReceipt>) {
    static const RecordSpec spec =
        record<SendReceipt>("SendReceipt", kRefuse,
                            {field<&SendReceipt::id>("id"), field<&SendReceipt::sequence>("sequence"),
                             field<&SendReceipt::sender_id>("senderId"), field<&SendReceipt::created_at>("createdAt")});
    return spec;
}

// map_upstream_response tests only playerId further; lastReadSequence is taken as read.
const RecordSpec& json_record(Tag<ReadReceipt>) {
    static const RecordSpec spec = record<ReadReceipt>(
        "ReadReceipt", kRefuse,
        {field<&ReadReceipt::player_id>("playerId"), field<&ReadReceipt::last_read_sequence>("lastReadSequence")});
    return spec;
}

// Both members may be left out, so {} is a full request and gets the default page size. The names
// equal the query keys written by apply_page_query and have to stay equal, or is_canonical_request
// could not rebuild a page request.
const RecordSpec& json_record(Tag<PageRequest>) {
    static const RecordSpec spec = record<PageRequest>(
        "PageRequest", kRefuse,
        {field<&PageRequest::cursor>("cursor", kLeftOut), field<&PageRequest::limit>("limit", kLeftOut)});
    return spec;
}

// Only playerId is needed. That cursor and after exclude each other cannot be said in a field
// table; build_upstream_request enforces it.
const RecordSpec& json_record(Tag<HistoryRequest>) {
    static const RecordSpec spec = record<HistoryRequest>(
        "HistoryRequest", kRefuse,
        {field<&HistoryRequest::player_id>("playerId"), field<&HistoryRequest::cursor>("cursor", kLeftOut),
         field<&HistoryRequest::after>("after", kLeftOut), field<&HistoryRequest::limit>("limit", kLeftOut)});
    return spec;
}

// The two members part ways upstream: playerId goes into the path and text into the body.
// is_canonical_request joins them again under these names.
const RecordSpec& json_record(Tag<SendRequest>) {
    static const RecordSpec spec = record<SendRequest>(
        "SendRequest", kRefuse, {field<&SendRequest::player_id>("playerId"), field<&SendRequest::text>("text")});
    return spec;
}

// As with SendRequest, "sequence" is also the member name in the upstream body, and the two must
// agree.
const RecordSpec& json_record(Tag<ReadRequest>) {
    static const RecordSpec spec =
        record<ReadRequest>("ReadRequest", kRefuse,
                            {field<&ReadRequest::player_id>("playerId"), field<&ReadRequest::sequence>("sequence")});
    return spec;
}

// filter_permissions never drops an entry for its state, so a state text not listed here gets as
// far as the reader.
const EnumSpec& json_enum(Tag<PermissionState>) {
    static constexpr auto names = enum_names<PermissionState>({{PermissionState::missing, "missing"},
                                                               {PermissionState::granted, "granted"},
                                                               {PermissionState::denied, "denied"},
                                                               {PermissionState::revoked, "revoked"},
                                                               {PermissionState::undeclared, "undeclared"}});
    static const EnumSpec spec = enum_spec(names);
    return spec;
}

// "permission" is read through the host's own Permission type, after filter_permissions has
// removed the names unknown here.
const RecordSpec& json_record(Tag<PermissionStatus>) {
    static const RecordSpec spec = record<PermissionStatus>(
        "PermissionStatus", kRefuse,
        {field<&PermissionStatus::permission>("permission"), field<&PermissionStatus::state>("state"),
         field<&PermissionStatus::declared>("declared")});
    return spec;
}

// gameId and buildId are compared with the binding after reading; revision is not checked.
const RecordSpec& json_record(Tag<GamePermissions>) {
    static const RecordSpec spec = record<GamePermissions>(
        "GamePermissions", kRefuse,
        {field<&GamePermissions::game_id>("gameId"), field<&GamePermissions::build_id>("buildId"),
         field<&GamePermissions::revision>("revision"), field<&GamePermissions::permissions>("permissions")});
    return spec;
}

// The list may read as empty or with repeats; build_consent_request refuses both.
const RecordSpec& json_record(Tag<ConsentRequest>) {
    static const RecordSpec spec =
        record<ConsentRequest>("ConsentRequest", kRefuse, {field<&ConsentRequest::permissions>("permissions")});
    return spec;
}

}  // namespace vantor::messaging
