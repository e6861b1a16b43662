/*
 * Maps the social types to their JSON form: strings for enums, keys for records and a "kind" tag
 * for the Action, Subject and Reply variants. A table is picked by the Tag argument of its
 * overload, so that signature is what joins a type to its JSON. An Action travels inside the
 * Social command and its variants with fields refuse unknown keys, while most records used for
 * snapshots and replies skip them. Apart from command_fields, which builds a list on each call,
 * the functions return a static table built on first use. A string changed here changes the format
 * for whoever reads or writes it.
 */
#include "social/records.h"

namespace vantor::social {

VANTOR_LARGE_VARIANT_MEMBERS(Action);
VANTOR_LARGE_VARIANT_MEMBERS(Reply);

using namespace json;

// The strings are the JSON form and the enumerators are not, so an enumerator can be renamed
// freely while its string has to stay. A new enumerator needs its own pair here.
const json::EnumSpec& json_enum(json::Tag<ConsentDecision>) {
    // A function-local static is built on the first call, once even when threads race for it, so
    // the table does not depend on the order in which source files are initialised. The reference
    // returned stays valid after the call.
    static const json::EnumSpec spec =
        json::enum_spec(json::enum_names<ConsentDecision>({{ConsentDecision::allow, "allow"},
                                                           {ConsentDecision::decline, "decline"},
                                                           {ConsentDecision::dismiss, "dismiss"}}));
    return spec;
}

// A party's id together with a version. Unknown keys are refused here, so adding a key to what is
// sent means adding it to this list first, or the reader turns the whole record down.
const RecordSpec& json_record(Tag<PartyRef>) {
    // The member pointer is checked by the compiler but the key string is not: a renamed member
    // fails to build, while a mistyped key builds and shows up only when JSON is read or written.
    static const RecordSpec spec = record<PartyRef>(
        "PartyRef", UnknownKeys::refuse, {field<&PartyRef::party_id>("partyId"), field<&PartyRef::version>("version")});
    return spec;
}

// The kinds of thing a report can point at. "comment" and "idea_comment" are separate values, as
// are "direct_message" and "channel_message", so an id has to be read together with its kind.
const EnumSpec& json_enum(Tag<ReportTargetKind>) {
    static const EnumSpec spec =
        enum_spec(enum_names<ReportTargetKind>({{ReportTargetKind::user, "user"},
                                                {ReportTargetKind::direct_message, "direct_message"},
                                                {ReportTargetKind::channel_message, "channel_message"},
                                                {ReportTargetKind::idea, "idea"},
                                                {ReportTargetKind::idea_comment, "idea_comment"},
                                                {ReportTargetKind::game, "game"},
                                                {ReportTargetKind::comment, "comment"},
                                                {ReportTargetKind::assistant_turn, "assistant_turn"}}));
    return spec;
}

// Both parts are needed to find the target, because the id alone does not say which kind of thing
// it belongs to. Like PartyRef it refuses unknown keys, in keeping with the report action, which
// has a target among its fields.
const RecordSpec& json_record(Tag<ReportTarget>) {
    static const RecordSpec spec = record<ReportTarget>(
        "ReportTarget", UnknownKeys::refuse, {field<&ReportTarget::kind>("kind"), field<&ReportTarget::id>("id")});
    return spec;
}

// Separate from ConsentDecision although both have "decline": this one has "accept" and "cancel"
// where the other has "allow" and "dismiss", so the strings of one are not all valid for the
// other.
const EnumSpec& json_enum(Tag<Answer>) {
    static const EnumSpec spec = enum_spec(
        enum_names<Answer>({{Answer::accept, "accept"}, {Answer::decline, "decline"}, {Answer::cancel, "cancel"}}));
    return spec;
}

namespace action {
namespace {

// Every variant with fields refuses a key outside its own list.
template <typename Alt>
VariantSpec with_fields(std::string_view name, std::vector<FieldSpec> fields) {
    // Passing the refusal here, and not at each call, means a new action with fields cannot be
    // added through this helper with looser reading. The list is taken by value and moved on, so
    // the caller's temporary is not copied again.
    return struct_variant<Action, Alt>(name, std::move(fields), UnknownKeys::refuse);
}

// For an action that is complete with its kind alone, such as "refresh". Once such an action gains
// a field it has to move to with_fields, since no field list is taken here.
template <typename Alt>
VariantSpec unit(std::string_view name) {
    return unit_variant<Action, Alt>(name);
}

}  // namespace

// The table stands inside namespace action because several alternatives share a name with a record
// outside it. Party here is the request with a party_id, and not the record with a leader and
// members; PartyInvitation, Thread and the others likewise resolve to this namespace first.
const TaggedSpec& tagged_spec() {
    // The "kind" key selects the alternative, and the remaining keys are that alternative's
    // fields: kind "block" goes with "playerId", and kind "mark_read" with "playerId" and
    // "sequence". Changes to a party or an invitation carry the version the sender acted on, while
    // "party_chat" and "send_party_message" name the party without one. Three actions have an
    // "expectedRevision": "rotate_friend_code", "set_share_activity" and "set_game_microphone";
    // "revoke_friend_code" calls its number plain "revision". A new action needs both an
    // alternative in the variant and an entry here.
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {
            unit<Refresh>("refresh"),
            with_fields<RequestFriend>("request_friend", {field<&RequestFriend::player_id>("playerId")}),
            with_fields<AnswerFriendRequest>(
                "answer_friend_request",
                {field<&AnswerFriendRequest::player_id>("playerId"), field<&AnswerFriendRequest::answer>("answer")}),
            with_fields<RemoveFriend>("remove_friend", {field<&RemoveFriend::player_id>("playerId")}),
            with_fields<Block>("block", {field<&Block::player_id>("playerId")}),
            with_fields<Unblock>("unblock", {field<&Unblock::player_id>("playerId")}),
            with_fields<LookupHandle>("lookup_handle", {field<&LookupHandle::handle>("handle")}),
            with_fields<ResolveFriendCode>("resolve_friend_code", {field<&ResolveFriendCode::code>("code")}),
            unit<FriendCode>("friend_code"),
            with_fields<RotateFriendCode>("rotate_friend_code",
                                          {field<&RotateFriendCode::expected_revision>("expectedRevision")}),
            with_fields<RevokeFriendCode>("revoke_friend_code", {field<&RevokeFriendCode::revision>("revision")}),
            with_fields<SetShareActivity>("set_share_activity",
                                          {field<&SetShareActivity::share_activity>("shareActivity"),
                                           field<&SetShareActivity::expected_revision>("expectedRevision")}),
            unit<Rivals>("rivals"),
            with_fields<RequestRival>("request_rival", {field<&RequestRival::player_id>("playerId"),
                                                        field<&RequestRival::game_id>("gameId")}),
            with_fields<AnswerRivalRequest>("answer_rival_request", {field<&AnswerRivalRequest::player_id>("playerId"),
                                                                     field<&AnswerRivalRequest::answer>("answer")}),
            with_fields<EndRivalry>("end_rivalry", {field<&EndRivalry::player_id>("playerId")}),
            with_fields<CompareRival>("compare_rival", {field<&CompareRival::player_id>("playerId")}),
            unit<CreateParty>("create_party"),
            with_fields<InviteToParty>("invite_to_party", {field<&InviteToParty::player_ids>("playerIds")}),
            with_fields<AcceptPartyInvitation>(
                "accept_party_invitation",
                {field<&AcceptPartyInvitation::invitation_id>("invitationId"),
                 field<&AcceptPartyInvitation::version>("version"), field<&AcceptPartyInvitation::leave>("leave")}),
            with_fields<DeclinePartyInvitation>("decline_party_invitation",
                                                {field<&DeclinePartyInvitation::invitation_id>("invitationId"),
                                                 field<&DeclinePartyInvitation::version>("version")}),
            with_fields<WithdrawPartyInvitation>("withdraw_party_invitation",
                                                 {field<&WithdrawPartyInvitation::invitation_id>("invitationId"),
                                                  field<&WithdrawPartyInvitation::version>("version")}),
            with_fields<PartyInvitation>("party_invitation", {field<&PartyInvitation::invitation_id>("invitationId")}),
            with_fields<JoinFriendParty>("join_friend_party", {field<&JoinFriendParty::player_id>("playerId"),
                                                               field<&JoinFriendParty::leave>("leave")}),
            unit<CurrentParty>("current_party"),
            with_fields<Party>("party", {field<&Party::party_id>("partyId")}),
            with_fields<LeaveParty>("leave_party",
                                    {field<&LeaveParty::party_id>("partyId"), field<&LeaveParty::version>("version")}),
            with_fields<DisbandParty>(
                "disband_party", {field<&DisbandParty::party_id>("partyId"), field<&DisbandParty::version>("version")}),
            with_fields<KickPartyMember>("kick_party_member", {field<&KickPartyMember::party_id>("partyId"),
                                                               field<&KickPartyMember::version>("version"),
                                                               field<&KickPartyMember::member_id>("memberId")}),
            with_fields<TransferPartyLeader>(
                "transfer_party_leader",
                {field<&TransferPartyLeader::party_id>("partyId"), field<&TransferPartyLeader::version>("version"),
                 field<&TransferPartyLeader::member_id>("memberId")}),
            with_fields<SetPartyActivity>("set_party_activity", {field<&SetPartyActivity::party_id>("partyId"),
                                                                 field<&SetPartyActivity::version>("version"),
                                                                 field<&SetPartyActivity::game_id>("gameId")}),
            with_fields<PartyChat>("party_chat",
                                   {field<&PartyChat::party_id>("partyId"), field<&PartyChat::after>("after")}),
            with_fields<SendPartyMessage>("send_party_message", {field<&SendPartyMessage::party_id>("partyId"),
                                                                 field<&SendPartyMessage::text>("text")}),
            with_fields<Thread>("thread", {field<&Thread::player_id>("playerId"), field<&Thread::cursor>("cursor")}),
            with_fields<ThreadAfter>("thread_after",
                                     {field<&ThreadAfter::player_id>("playerId"), field<&ThreadAfter::after>("after")}),
            with_fields<SendMessage>("send_message",
                                     {field<&SendMessage::player_id>("playerId"), field<&SendMessage::text>("text")}),
            with_fields<RetryMessage>("retry_message", {field<&RetryMessage::id>("id")}),
            with_fields<DiscardMessage>("discard_message", {field<&DiscardMessage::id>("id")}),
            with_fields<MarkRead>("mark_read",
                                  {field<&MarkRead::player_id>("playerId"), field<&MarkRead::sequence>("sequence")}),
            with_fields<Notifications>("notifications", {field<&Notifications::cursor>("cursor")}),
            with_fields<ReadNotification>("read_notification", {field<&ReadNotification::id>("id")}),
            with_fields<DismissNotification>("dismiss_notification", {field<&DismissNotification::id>("id")}),
            with_fields<Report>("report", {field<&Report::target>("target"), field<&Report::reason>("reason"),
                                           field<&Report::details>("details")}),
            with_fields<PartyPresented>("party_presented", {field<&PartyPresented::request_id>("requestId"),
                                                            field<&PartyPresented::presented>("presented")}),
            with_fields<DecideConsent>("decide_consent", {field<&DecideConsent::request_id>("requestId"),
                                                          field<&DecideConsent::decision>("decision")}),
            with_fields<GameMicrophone>("game_microphone", {field<&GameMicrophone::game_id>("gameId")}),
            with_fields<SetGameMicrophone>(
                "set_game_microphone",
                {field<&SetGameMicrophone::game_id>("gameId"), field<&SetGameMicrophone::on>("on"),
                 field<&SetGameMicrophone::expected_revision>("expectedRevision")}),
        });
    return spec;
}

}  // namespace action

// The overload has to be out here with a Tag<Action> parameter, while the table it returns needs
// the names of namespace action, hence the one-line step between them.
const TaggedSpec& json_tagged(Tag<Action>) { return action::tagged_spec(); }

// ---- The snapshot, the replies and their records ----

const EnumSpec& json_enum(Tag<Availability>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Availability>({{Availability::signed_out, "signed_out"},
                                            {Availability::loading, "loading"},
                                            {Availability::available, "available"},
                                            {Availability::age_restricted, "age_restricted"},
                                            {Availability::social_restricted, "social_restricted"},
                                            {Availability::failed, "failed"}}));
    return spec;
}

// One list of failure reasons serves several places: InviteFailure, the snapshot and the consent
// presentation each have a "problem" key. A new reason has to be added to this table as well as to
// the enum, or it has no string to be written as.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::age_restricted, "age_restricted"},
                                                                {Problem::social_restricted, "social_restricted"},
                                                                {Problem::not_found, "not_found"},
                                                                {Problem::forbidden, "forbidden"},
                                                                {Problem::gone, "gone"},
                                                                {Problem::conflict, "conflict"},
                                                                {Problem::idempotency_conflict, "idempotency_conflict"},
                                                                {Problem::already_in_party, "already_in_party"},
                                                                {Problem::party_full, "party_full"},
                                                                {Problem::party_locked, "party_locked"},
                                                                {Problem::not_party_leader, "not_party_leader"},
                                                                {Problem::game_not_found, "game_not_found"},
                                                                {Problem::text_not_allowed, "text_not_allowed"},
                                                                {Problem::rejected, "rejected"},
                                                                {Problem::rate_limited, "rate_limited"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::not_supported, "not_supported"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_response, "invalid_response"},
                                                                {Problem::storage_unavailable, "storage_unavailable"},
                                                                {Problem::outbox_full, "outbox_full"}}));
    return spec;
}

// Who somebody is, without presence or relationship: Friend adds the presence beside it, and the
// player reply adds the relationship. Keeping those out lets requests, blocks, rivals and notices
// use a "player" key without carrying data they have no value for.
const RecordSpec& json_record(Tag<Player>) {
    static const RecordSpec spec = record<Player>(
        "Player", UnknownKeys::skip,
        {field<&Player::id>("id"), field<&Player::display_name>("displayName"), field<&Player::handle>("handle")});
    return spec;
}

// How a player appears to others. The strings are apart from Availability, which is about the
// local player's access to the feature and not about being online.
const EnumSpec& json_enum(Tag<PresenceState>) {
    static const EnumSpec spec = enum_spec(enum_names<PresenceState>(
        {{PresenceState::playing, "playing"}, {PresenceState::online, "online"}, {PresenceState::offline, "offline"}}));
    return spec;
}

// The list puts no tie between the state and the two game keys, so it is up to the code that fills
// the record to keep a game and the state "playing" in step.
const RecordSpec& json_record(Tag<Presence>) {
    static const RecordSpec spec =
        record<Presence>("Presence", UnknownKeys::skip,
                         {field<&Presence::state>("state"), field<&Presence::game_id>("gameId"),
                          field<&Presence::game_title>("gameTitle")});
    return spec;
}

// The player and the presence are nested objects, so a presence can be replaced as a whole without
// touching the identity next to it.
const RecordSpec& json_record(Tag<Friend>) {
    static const RecordSpec spec = record<Friend>(
        "Friend", UnknownKeys::skip,
        {field<&Friend::player>("player"), field<&Friend::presence>("presence"), field<&Friend::since>("since")});
    return spec;
}

// Seen from the local player: "incoming" was sent to them and "outgoing" by them. FriendRequest
// and Invitation both have a "direction" key, so an entry still tells its side when taken out of
// its list.
const EnumSpec& json_enum(Tag<Direction>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Direction>({{Direction::incoming, "incoming"}, {Direction::outgoing, "outgoing"}}));
    return spec;
}

// The other player and the direction together say who asked whom. The time is "updatedAt" and not
// a creation time, so it should not be shown as the moment the request was first made.
const RecordSpec& json_record(Tag<FriendRequest>) {
    static const RecordSpec spec =
        record<FriendRequest>("FriendRequest", UnknownKeys::skip,
                              {field<&FriendRequest::player>("player"), field<&FriendRequest::direction>("direction"),
                               field<&FriendRequest::updated_at>("updatedAt")});
    return spec;
}

// A record of its own and not a Friend with a flag, so a blocked player has no presence or
// friendship date to fill in.
const RecordSpec& json_record(Tag<BlockedPlayer>) {
    static const RecordSpec spec = record<BlockedPlayer>(
        "BlockedPlayer", UnknownKeys::skip,
        {field<&BlockedPlayer::player>("player"), field<&BlockedPlayer::blocked_at>("blockedAt")});
    return spec;
}

// The code and its revision go together because the actions that rotate or revoke a code send a
// revision and not the code. Not to be confused with the action and the reply of the same name,
// which live in their own namespaces.
const RecordSpec& json_record(Tag<FriendCode>) {
    static const RecordSpec spec = record<FriendCode>(
        "FriendCode", UnknownKeys::skip, {field<&FriendCode::code>("code"), field<&FriendCode::revision>("revision")});
    return spec;
}

// The set_share_activity action has to name an expected revision, and this is the record that
// pairs the switch with one. A holder that keeps the switch but drops the revision has nothing to
// send back.
const RecordSpec& json_record(Tag<PresenceSettings>) {
    static const RecordSpec spec = record<PresenceSettings>(
        "PresenceSettings", UnknownKeys::skip,
        {field<&PresenceSettings::share_activity>("shareActivity"), field<&PresenceSettings::revision>("revision")});
    return spec;
}

// "joinedOrder" keeps the order of joining as data, so it does not depend on the position in the
// party's list. "inActivityGame" is about the game the party has set, and not about whether the
// member is playing something else.
const RecordSpec& json_record(Tag<PartyMember>) {
    static const RecordSpec spec =
        record<PartyMember>("PartyMember", UnknownKeys::skip,
                            {field<&PartyMember::player>("player"), field<&PartyMember::joined_order>("joinedOrder"),
                             field<&PartyMember::in_activity_game>("inActivityGame")});
    return spec;
}

// What the party is set to play, and who set it. The title comes with the id, so it can be shown
// without looking the game up.
const RecordSpec& json_record(Tag<Activity>) {
    static const RecordSpec spec =
        record<Activity>("Activity", UnknownKeys::skip,
                         {field<&Activity::game_id>("gameId"), field<&Activity::game_title>("gameTitle"),
                          field<&Activity::set_by>("setBy")});
    return spec;
}

// The leader is given by id and not as a flag on a member, so a change of leader is one field and
// there cannot be two. "version" is what the leave, disband, kick, transfer and activity actions
// send along with the party's id, so it has to be replaced together with the rest of the record.
const RecordSpec& json_record(Tag<Party>) {
    static const RecordSpec spec = record<Party>(
        "Party", UnknownKeys::skip,
        {field<&Party::id>("id"), field<&Party::leader_id>("leaderId"), field<&Party::member_limit>("memberLimit"),
         field<&Party::version>("version"), field<&Party::locked>("locked"), field<&Party::members>("members"),
         field<&Party::activity>("activity")});
    return spec;
}

// An id and a title, the same two keys as RivalGame. They are separate types, so one can gain a
// field without changing the other's JSON.
const RecordSpec& json_record(Tag<InvitedGame>) {
    static const RecordSpec spec = record<InvitedGame>(
        "InvitedGame", UnknownKeys::skip, {field<&InvitedGame::id>("id"), field<&InvitedGame::title>("title")});
    return spec;
}

// The party appears here as a few flat keys and not as a Party record, which is enough to show "3
// of 8" from "memberCount" and "memberLimit" without a list of members. The invitation has its own
// "version", the one that accepting, declining or withdrawing it sends; it is not the party's.
// "game" may be missing when read and is left out when there is none, and the prefix on
// json::Presence is needed because plain Presence is the social record here.
const RecordSpec& json_record(Tag<Invitation>) {
    static const RecordSpec spec = record<Invitation>(
        "Invitation", UnknownKeys::skip,
        {field<&Invitation::id>("id"), field<&Invitation::version>("version"),
         field<&Invitation::direction>("direction"), field<&Invitation::player>("player"),
         field<&Invitation::party_id>("partyId"), field<&Invitation::leader_id>("leaderId"),
         field<&Invitation::member_count>("memberCount"), field<&Invitation::member_limit>("memberLimit"),
         field<&Invitation::expires_at>("expiresAt"), field<&Invitation::created_at>("createdAt"),
         field<&Invitation::game>("game", json::Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

// An invite_to_party action names several players at once, so one problem for the whole action
// would not do. An entry ties a problem to one player, and the invited reply carries them as
// "failures".
const RecordSpec& json_record(Tag<InviteFailure>) {
    static const RecordSpec spec = record<InviteFailure>(
        "InviteFailure", UnknownKeys::skip,
        {field<&InviteFailure::player_id>("playerId"), field<&InviteFailure::problem>("problem")});
    return spec;
}

// The sender is "playerId" here but "senderId" in DirectMessage, and only this record has a
// conversation id and an expiry. The two are therefore not interchangeable, even though both have
// an id, a sequence, a text and a creation time.
const RecordSpec& json_record(Tag<ChannelMessage>) {
    static const RecordSpec spec = record<ChannelMessage>(
        "ChannelMessage", UnknownKeys::skip,
        {field<&ChannelMessage::id>("id"), field<&ChannelMessage::conversation_id>("conversationId"),
         field<&ChannelMessage::sequence>("sequence"), field<&ChannelMessage::player_id>("playerId"),
         field<&ChannelMessage::text>("text"), field<&ChannelMessage::created_at>("createdAt"),
         field<&ChannelMessage::expires_at>("expiresAt")});
    return spec;
}

// "sequence" is the number to compare with a conversation's "lastReadSequence" and to send with
// mark_read; "id" names the message and gives no order. The other party to the conversation is not
// in the record, so it has to be known from the surrounding thread or conversation.
const RecordSpec& json_record(Tag<DirectMessage>) {
    static const RecordSpec spec =
        record<DirectMessage>("DirectMessage", UnknownKeys::skip,
                              {field<&DirectMessage::id>("id"), field<&DirectMessage::sequence>("sequence"),
                               field<&DirectMessage::sender_id>("senderId"), field<&DirectMessage::text>("text"),
                               field<&DirectMessage::created_at>("createdAt")});
    return spec;
}

// The unread value is a key of its own beside "lastReadSequence". A change that moves one has to
// update the other too, because nothing in this table works one out from the other.
const RecordSpec& json_record(Tag<Conversation>) {
    static const RecordSpec spec = record<Conversation>(
        "Conversation", UnknownKeys::skip,
        {field<&Conversation::player>("player"), field<&Conversation::last_message>("lastMessage"),
         field<&Conversation::last_read_sequence>("lastReadSequence"), field<&Conversation::unread>("unread")});
    return spec;
}

// A shorter list than Problem, and apart from it: it sorts a failed message by what can be done
// next, so "retryable" stands against the two outcomes that name the recipient or a refusal.
const EnumSpec& json_enum(Tag<SendFailure>) {
    static const EnumSpec spec =
        enum_spec(enum_names<SendFailure>({{SendFailure::retryable, "retryable"},
                                           {SendFailure::recipient_unavailable, "recipient_unavailable"},
                                           {SendFailure::refused, "refused"}}));
    return spec;
}

// A message on its way out, known by an id of its own, since it has no sequence like a
// DirectMessage. Unlike the records around it this one refuses unknown keys: JSON with an extra
// field is turned down whole, so a new field has to be listed here before anything writes it.
const RecordSpec& json_record(Tag<Outgoing>) {
    static const RecordSpec spec = record<Outgoing>(
        "Outgoing", UnknownKeys::refuse,
        {field<&Outgoing::id>("id"), field<&Outgoing::peer_id>("peerId"), field<&Outgoing::text>("text"),
         field<&Outgoing::created_at>("createdAt"), field<&Outgoing::failure>("failure")});
    return spec;
}

// Only what is needed to name the game a rivalry is about; playing time and rankings belong to
// ComparedGame.
const RecordSpec& json_record(Tag<RivalGame>) {
    static const RecordSpec spec = record<RivalGame>("RivalGame", UnknownKeys::skip,
                                                     {field<&RivalGame::id>("id"), field<&RivalGame::title>("title")});
    return spec;
}

// Has no direction key, unlike FriendRequest. The rivals reply keeps standing rivalries, incoming
// and outgoing ones under three separate keys, so the list an entry came from is what tells its
// state.
const RecordSpec& json_record(Tag<Rival>) {
    static const RecordSpec spec = record<Rival>(
        "Rival", UnknownKeys::skip,
        {field<&Rival::player>("player"), field<&Rival::game>("game"), field<&Rival::updated_at>("updatedAt")});
    return spec;
}

// One side's standing in one ranking. "position" means little without "players" next to it: place
// 3 among 4 and place 3 among 4'000 differ only in that last field.
const RecordSpec& json_record(Tag<RankingPlace>) {
    static const RecordSpec spec =
        record<RankingPlace>("RankingPlace", UnknownKeys::skip,
                             {field<&RankingPlace::rating>("rating"), field<&RankingPlace::games>("games"),
                              field<&RankingPlace::position>("position"), field<&RankingPlace::players>("players")});
    return spec;
}

// Sets the two sides' places next to each other under "you" and "rival". ComparedGame and Stamps
// use the same two keys, so the sides have to be filled in the same way round at all three levels.
const RecordSpec& json_record(Tag<Ranking>) {
    static const RecordSpec spec = record<Ranking>(
        "Ranking", UnknownKeys::skip,
        {field<&Ranking::ranking_id>("rankingId"), field<&Ranking::you>("you"), field<&Ranking::rival>("rival")});
    return spec;
}

// One side's history with a game, with the time counted in seconds, as the key says; turning it
// into hours is left to whoever shows it.
const RecordSpec& json_record(Tag<Played>) {
    static const RecordSpec spec = record<Played>(
        "Played", UnknownKeys::skip,
        {field<&Played::playtime_seconds>("playtimeSeconds"), field<&Played::last_played_at>("lastPlayedAt")});
    return spec;
}

// Here "you" and "rival" are about having played the game, while the places are one level down
// under "rankings", where the same two keys appear again. The slug is carried besides the id and
// the title.
const RecordSpec& json_record(Tag<ComparedGame>) {
    static const RecordSpec spec =
        record<ComparedGame>("ComparedGame", UnknownKeys::skip,
                             {field<&ComparedGame::game_id>("gameId"), field<&ComparedGame::title>("title"),
                              field<&ComparedGame::slug>("slug"), field<&ComparedGame::you>("you"),
                              field<&ComparedGame::rival>("rival"), field<&ComparedGame::rankings>("rankings")});
    return spec;
}

// The stamps of both sides, held under the comparison's "passportStamps" and not under a single
// game.
const RecordSpec& json_record(Tag<Stamps>) {
    static const RecordSpec spec =
        record<Stamps>("Stamps", UnknownKeys::skip, {field<&Stamps::you>("you"), field<&Stamps::rival>("rival")});
    return spec;
}

// The top of the comparison. Its "rival" key has no "you" beside it, unlike the same key in the
// levels below, because the reader already knows who they are.
const RecordSpec& json_record(Tag<Comparison>) {
    static const RecordSpec spec =
        record<Comparison>("Comparison", UnknownKeys::skip,
                           {field<&Comparison::rival>("rival"), field<&Comparison::since>("since"),
                            field<&Comparison::games>("games"), field<&Comparison::passport_stamps>("passportStamps")});
    return spec;
}

namespace subject {

// What a notice is about. The ten alternatives all have "playerId", and the others add the ids
// needed to open the right place: a comment reply has the game and the comment, a party invitation
// its own id. FriendRequest and DirectMessage here are the alternatives of namespace subject, with
// ids only, and not the fuller records above. No rule for unknown keys is passed, so the default
// of struct_variant holds.
const TaggedSpec& json_tagged(Tag<Subject>) {
    static const TaggedSpec spec = tagged<Subject>(
        "Subject", "kind",
        {
            struct_variant<Subject, FriendRequest>("friend_request", {field<&FriendRequest::player_id>("playerId")}),
            struct_variant<Subject, FriendAccepted>("friend_accepted", {field<&FriendAccepted::player_id>("playerId")}),
            struct_variant<Subject, DirectMessage>("direct_message", {field<&DirectMessage::player_id>("playerId")}),
            struct_variant<Subject, CommentReply>(
                "comment_reply", {field<&CommentReply::player_id>("playerId"), field<&CommentReply::game_id>("gameId"),
                                  field<&CommentReply::comment_id>("commentId")}),
            struct_variant<Subject, PartyInvite>("party_invite", {field<&PartyInvite::player_id>("playerId"),
                                                                  field<&PartyInvite::invitation_id>("invitationId")}),
            struct_variant<Subject, PartyInviteAccepted>(
                "party_invite_accepted",
                {field<&PartyInviteAccepted::player_id>("playerId"), field<&PartyInviteAccepted::party_id>("partyId")}),
            struct_variant<Subject, RivalRequest>("rival_request", {field<&RivalRequest::player_id>("playerId")}),
            struct_variant<Subject, RivalAccepted>("rival_accepted", {field<&RivalAccepted::player_id>("playerId")}),
            struct_variant<Subject, IdeaClaimed>(
                "idea_claimed", {field<&IdeaClaimed::player_id>("playerId"), field<&IdeaClaimed::idea_id>("ideaId")}),
            struct_variant<Subject, IdeaMade>(
                "idea_made", {field<&IdeaMade::player_id>("playerId"), field<&IdeaMade::idea_id>("ideaId"),
                              field<&IdeaMade::game_id>("gameId")}),
        });
    return spec;
}

}  // namespace subject

// The subject has bare ids, while "player" and "game" beside it hold what can be shown. Both game
// options work together: a notice without a game is written without the key, and so the key has to
// be allowed to be missing when that text is read back.
const RecordSpec& json_record(Tag<Notice>) {
    static const RecordSpec spec = record<Notice>(
        "Notice", UnknownKeys::skip,
        {field<&Notice::id>("id"), field<&Notice::subject>("subject"), field<&Notice::created_at>("createdAt"),
         field<&Notice::read>("read"), field<&Notice::player>("player"),
         field<&Notice::game>("game", json::Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

// Which view a party presentation opens. "profile" and "chat" are about one player, which is where
// the presentation's optional "player" comes in.
const EnumSpec& json_enum(Tag<Sheet>) {
    static const EnumSpec spec = enum_spec(enum_names<Sheet>({{Sheet::invite_friends, "invite_friends"},
                                                              {Sheet::room, "room"},
                                                              {Sheet::friends, "friends"},
                                                              {Sheet::profile, "profile"},
                                                              {Sheet::chat, "chat"}}));
    return spec;
}

// The request id comes back in the party_presented action with whether the sheet was shown, so it
// has to be kept until that answer is sent. "player" is left out of the JSON when the sheet has
// none.
const RecordSpec& json_record(Tag<PartyPresentation>) {
    static const RecordSpec spec = record<PartyPresentation>(
        "PartyPresentation", UnknownKeys::skip,
        {field<&PartyPresentation::request_id>("requestId"), field<&PartyPresentation::game_id>("gameId"),
         field<&PartyPresentation::sheet>("sheet"),
         field<&PartyPresentation::player>("player", json::Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

// The words shown for one permission. The text comes with the id, so a reader can show a
// permission it has no wording of its own for.
const RecordSpec& json_record(Tag<PermissionCopy>) {
    static const RecordSpec spec =
        record<PermissionCopy>("PermissionCopy", UnknownKeys::skip,
                               {field<&PermissionCopy::id>("id"), field<&PermissionCopy::title>("title"),
                                field<&PermissionCopy::description>("description")});
    return spec;
}

// The question put to the player before a game gets its permissions. The decide_consent action
// answers with the same request id and a ConsentDecision, so an answer to an earlier question can
// be told from one to this. "problem" is part of the presentation itself, apart from the
// snapshot's own.
const RecordSpec& json_record(Tag<ConsentPresentation>) {
    static const RecordSpec spec = record<ConsentPresentation>(
        "ConsentPresentation", UnknownKeys::skip,
        {field<&ConsentPresentation::request_id>("requestId"), field<&ConsentPresentation::game_id>("gameId"),
         field<&ConsentPresentation::game_name>("gameName"), field<&ConsentPresentation::permissions>("permissions"),
         field<&ConsentPresentation::problem>("problem"), field<&ConsentPresentation::microphone>("microphone")});
    return spec;
}

// The revision stands beside the state because set_game_microphone asks for an expected one. The
// action and the reply named GameMicrophone are other types: the first has only a game id, and the
// second wraps a value under "microphone".
const RecordSpec& json_record(Tag<GameMicrophone>) {
    static const RecordSpec spec =
        record<GameMicrophone>("GameMicrophone", UnknownKeys::skip,
                               {field<&GameMicrophone::state>("state"), field<&GameMicrophone::revision>("revision")});
    return spec;
}

// The whole social state in one object. The overall "revision" is apart from "messagesRevision",
// "partyChatRevision" and "inboxRevision", which let a reader see that messages, party chat or
// inbox moved on without comparing their contents; party chat and notices themselves are not in
// here and come by their own actions. Only "navigation" is marked to be left out when absent, so a
// new optional field has to be given the same two options if it is to behave that way.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec = record<Snapshot>(
        "Snapshot", UnknownKeys::skip,
        {field<&Snapshot::revision>("revision"),
         field<&Snapshot::availability>("availability"),
         field<&Snapshot::player_id>("playerId"),
         field<&Snapshot::problem>("problem"),
         field<&Snapshot::live>("live"),
         field<&Snapshot::friends>("friends"),
         field<&Snapshot::incoming_requests>("incomingRequests"),
         field<&Snapshot::outgoing_requests>("outgoingRequests"),
         field<&Snapshot::blocked>("blocked"),
         field<&Snapshot::presence_settings>("presenceSettings"),
         field<&Snapshot::party>("party"),
         field<&Snapshot::incoming_invitations>("incomingInvitations"),
         field<&Snapshot::outgoing_invitations>("outgoingInvitations"),
         field<&Snapshot::conversations>("conversations"),
         field<&Snapshot::outbox>("outbox"),
         field<&Snapshot::messages_unread>("messagesUnread"),
         field<&Snapshot::inbox_unread>("inboxUnread"),
         field<&Snapshot::messages_revision>("messagesRevision"),
         field<&Snapshot::party_chat_revision>("partyChatRevision"),
         field<&Snapshot::inbox_revision>("inboxRevision"),
         field<&Snapshot::presentation>("presentation"),
         field<&Snapshot::consent>("consent"),
         field<&Snapshot::navigation>("navigation", json::Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

namespace reply {

// Inside namespace reply for the same reason as the action table: Player, Party and Invitation
// here are wrappers that hold the record of that name in one field. Several kinds are also kinds
// of Action with other fields: "party" has "partyId" as an action and "party" as a reply, and
// "thread" asks with a player and a cursor but answers with messages, a cursor and "complete". A
// reader therefore has to know which of the two it holds before it looks at the kind.
const TaggedSpec& tagged_spec() {
    static const TaggedSpec spec = tagged<Reply>(
        "Reply", "kind",
        {
            unit_variant<Reply, Done>("done"),
            struct_variant<Reply, Player>(
                "player", {field<&Player::player>("player"), field<&Player::relationship>("relationship")}),
            struct_variant<Reply, FriendCode>("friend_code", {field<&FriendCode::code>("code")}),
            struct_variant<Reply, Invited>("invited", {field<&Invited::failures>("failures")}),
            struct_variant<Reply, Invitation>("invitation", {field<&Invitation::invitation>("invitation")}),
            struct_variant<Reply, Party>("party", {field<&Party::party>("party")}),
            struct_variant<Reply, PartyChat>("party_chat", {field<&PartyChat::conversation_id>("conversationId"),
                                                            field<&PartyChat::messages>("messages")}),
            struct_variant<Reply, PartyMessage>("party_message", {field<&PartyMessage::message>("message")}),
            struct_variant<Reply, Thread>("thread",
                                          {field<&Thread::messages>("messages"), field<&Thread::cursor>("cursor"),
                                           field<&Thread::complete>("complete")}),
            struct_variant<Reply, Sent>("sent", {field<&Sent::message>("message")}),
            struct_variant<Reply, Queued>("queued", {field<&Queued::id>("id")}),
            struct_variant<Reply, Read>("read", {field<&Read::last_read_sequence>("lastReadSequence")}),
            struct_variant<Reply, Notifications>(
                "notifications", {field<&Notifications::items>("items"), field<&Notifications::cursor>("cursor")}),
            struct_variant<Reply, Reported>("reported", {field<&Reported::already_open>("alreadyOpen")}),
            struct_variant<Reply, Rivals>("rivals",
                                          {field<&Rivals::rivals>("rivals"), field<&Rivals::incoming>("incoming"),
                                           field<&Rivals::outgoing>("outgoing")}),
            struct_variant<Reply, Comparison>("comparison", {field<&Comparison::comparison>("comparison")}),
            struct_variant<Reply, GameMicrophone>("game_microphone",
                                                  {field<&GameMicrophone::microphone>("microphone")}),
        });
    return spec;
}

}  // namespace reply

// Gives the table the signature that lookup by Tag<Reply> expects, as the overload for Action
// does.
const TaggedSpec& json_tagged(Tag<Reply>) { return reply::tagged_spec(); }

}  // namespace vantor::social

namespace vantor::protocol::command {

using namespace json;

// These keys are in snake_case, while the records and actions above use camelCase, so the outer
// "player_id" and an action's own "playerId" can stand in the same message and mean different
// players. The list is returned by value and not as a static, so the caller owns it and may add to
// it.
std::vector<FieldSpec> command_fields(Tag<Social>) {
    return {field<&Social::player_id>("player_id"), field<&Social::action>("action")};
}

}  // namespace vantor::protocol::command
