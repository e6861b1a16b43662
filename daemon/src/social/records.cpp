#include "social/records.h"

namespace vantor::social {

using namespace json;

const json::EnumSpec& json_enum(json::Tag<ConsentDecision>) {
    static const json::EnumSpec spec =
        json::enum_spec(json::enum_names<ConsentDecision>({{ConsentDecision::allow, "allow"},
                                                           {ConsentDecision::decline, "decline"},
                                                           {ConsentDecision::dismiss, "dismiss"}}));
    return spec;
}

const RecordSpec& json_record(Tag<PartyRef>) {
    static const RecordSpec spec = record<PartyRef>(
        "PartyRef", UnknownKeys::refuse, {field<&PartyRef::party_id>("partyId"), field<&PartyRef::version>("version")});
    return spec;
}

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

const RecordSpec& json_record(Tag<ReportTarget>) {
    static const RecordSpec spec = record<ReportTarget>(
        "ReportTarget", UnknownKeys::refuse, {field<&ReportTarget::kind>("kind"), field<&ReportTarget::id>("id")});
    return spec;
}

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
    return struct_variant<Action, Alt>(name, std::move(fields), UnknownKeys::refuse);
}

template <typename Alt>
VariantSpec unit(std::string_view name) {
    return unit_variant<Action, Alt>(name);
}

}  // namespace

const TaggedSpec& json_tagged(Tag<Action>) {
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

}  // namespace vantor::social

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Social>) {
    return {field<&Social::player_id>("player_id"), field<&Social::action>("action")};
}

}  // namespace vantor::protocol::command
