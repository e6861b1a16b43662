#pragma once

// The social commands: the action of `social`, one of 47 variants tagged by
// "kind", and the records its variants carry. The clients write it; the
// daemon reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::social {

// The player's answer to a game's permission prompt.
enum class ConsentDecision : std::uint8_t { allow, decline, dismiss };
const json::EnumSpec& json_enum(json::Tag<ConsentDecision>);

// A party named at the version the player last saw.
struct PartyRef {
    std::string party_id;
    std::uint64_t version = 0;
    bool operator==(const PartyRef&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PartyRef>);

// What a player reports: the sort of thing and its identifier.
enum class ReportTargetKind : std::uint8_t {
    user,
    direct_message,
    channel_message,
    idea,
    idea_comment,
    game,
    comment,
    assistant_turn,
};
const json::EnumSpec& json_enum(json::Tag<ReportTargetKind>);

struct ReportTarget {
    ReportTargetKind kind = ReportTargetKind::user;
    std::string id;
    bool operator==(const ReportTarget&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ReportTarget>);

// The answer to a friend or rival request.
enum class Answer : std::uint8_t { accept, decline, cancel };
const json::EnumSpec& json_enum(json::Tag<Answer>);

// The variants live apart so that their names (Party, Thread,
// GameMicrophone) stay free for the records the daemon sends back.
namespace action {

struct Refresh {
    bool operator==(const Refresh&) const = default;
};
struct RequestFriend {
    std::string player_id;
    bool operator==(const RequestFriend&) const = default;
};
struct AnswerFriendRequest {
    std::string player_id;
    Answer answer = Answer::accept;
    bool operator==(const AnswerFriendRequest&) const = default;
};
struct RemoveFriend {
    std::string player_id;
    bool operator==(const RemoveFriend&) const = default;
};
struct Block {
    std::string player_id;
    bool operator==(const Block&) const = default;
};
struct Unblock {
    std::string player_id;
    bool operator==(const Unblock&) const = default;
};
struct LookupHandle {
    std::string handle;
    bool operator==(const LookupHandle&) const = default;
};
struct ResolveFriendCode {
    std::string code;
    bool operator==(const ResolveFriendCode&) const = default;
};
struct FriendCode {
    bool operator==(const FriendCode&) const = default;
};
struct RotateFriendCode {
    std::int64_t expected_revision = 0;
    bool operator==(const RotateFriendCode&) const = default;
};
struct RevokeFriendCode {
    std::int64_t revision = 0;
    bool operator==(const RevokeFriendCode&) const = default;
};
struct SetShareActivity {
    bool share_activity = false;
    std::int64_t expected_revision = 0;
    bool operator==(const SetShareActivity&) const = default;
};
struct Rivals {
    bool operator==(const Rivals&) const = default;
};
struct RequestRival {
    std::string player_id;
    std::optional<std::string> game_id;
    bool operator==(const RequestRival&) const = default;
};
struct AnswerRivalRequest {
    std::string player_id;
    Answer answer = Answer::accept;
    bool operator==(const AnswerRivalRequest&) const = default;
};
struct EndRivalry {
    std::string player_id;
    bool operator==(const EndRivalry&) const = default;
};
struct CompareRival {
    std::string player_id;
    bool operator==(const CompareRival&) const = default;
};
struct CreateParty {
    bool operator==(const CreateParty&) const = default;
};
struct InviteToParty {
    std::vector<std::string> player_ids;
    bool operator==(const InviteToParty&) const = default;
};
struct AcceptPartyInvitation {
    std::string invitation_id;
    std::uint64_t version = 0;
    std::optional<PartyRef> leave;
    bool operator==(const AcceptPartyInvitation&) const = default;
};
struct DeclinePartyInvitation {
    std::string invitation_id;
    std::uint64_t version = 0;
    bool operator==(const DeclinePartyInvitation&) const = default;
};
struct WithdrawPartyInvitation {
    std::string invitation_id;
    std::uint64_t version = 0;
    bool operator==(const WithdrawPartyInvitation&) const = default;
};
struct PartyInvitation {
    std::string invitation_id;
    bool operator==(const PartyInvitation&) const = default;
};
struct JoinFriendParty {
    std::string player_id;
    bool leave = false;
    bool operator==(const JoinFriendParty&) const = default;
};
struct CurrentParty {
    bool operator==(const CurrentParty&) const = default;
};
struct Party {
    std::string party_id;
    bool operator==(const Party&) const = default;
};
struct LeaveParty {
    std::string party_id;
    std::uint64_t version = 0;
    bool operator==(const LeaveParty&) const = default;
};
struct DisbandParty {
    std::string party_id;
    std::uint64_t version = 0;
    bool operator==(const DisbandParty&) const = default;
};
struct KickPartyMember {
    std::string party_id;
    std::uint64_t version = 0;
    std::string member_id;
    bool operator==(const KickPartyMember&) const = default;
};
struct TransferPartyLeader {
    std::string party_id;
    std::uint64_t version = 0;
    std::string member_id;
    bool operator==(const TransferPartyLeader&) const = default;
};
struct SetPartyActivity {
    std::optional<std::string> party_id;
    std::optional<std::uint64_t> version;
    std::optional<std::string> game_id;
    bool operator==(const SetPartyActivity&) const = default;
};
struct PartyChat {
    std::string party_id;
    std::optional<std::int64_t> after;
    bool operator==(const PartyChat&) const = default;
};
struct SendPartyMessage {
    std::string party_id;
    std::string text;
    bool operator==(const SendPartyMessage&) const = default;
};
struct Thread {
    std::string player_id;
    std::optional<std::string> cursor;
    bool operator==(const Thread&) const = default;
};
struct ThreadAfter {
    std::string player_id;
    std::int64_t after = 0;
    bool operator==(const ThreadAfter&) const = default;
};
struct SendMessage {
    std::string player_id;
    std::string text;
    bool operator==(const SendMessage&) const = default;
};
struct RetryMessage {
    std::string id;
    bool operator==(const RetryMessage&) const = default;
};
struct DiscardMessage {
    std::string id;
    bool operator==(const DiscardMessage&) const = default;
};
struct MarkRead {
    std::string player_id;
    std::int64_t sequence = 0;
    bool operator==(const MarkRead&) const = default;
};
struct Notifications {
    std::optional<std::string> cursor;
    bool operator==(const Notifications&) const = default;
};
struct ReadNotification {
    std::string id;
    bool operator==(const ReadNotification&) const = default;
};
struct DismissNotification {
    std::string id;
    bool operator==(const DismissNotification&) const = default;
};
struct Report {
    ReportTarget target;
    std::string reason;
    std::optional<std::string> details;
    bool operator==(const Report&) const = default;
};
struct PartyPresented {
    std::string request_id;
    bool presented = false;
    bool operator==(const PartyPresented&) const = default;
};
struct DecideConsent {
    std::string request_id;
    ConsentDecision decision = ConsentDecision::allow;
    bool operator==(const DecideConsent&) const = default;
};
struct GameMicrophone {
    std::string game_id;
    bool operator==(const GameMicrophone&) const = default;
};
struct SetGameMicrophone {
    std::string game_id;
    bool on = false;
    std::int64_t expected_revision = 0;
    bool operator==(const SetGameMicrophone&) const = default;
};

}  // namespace action

using Action =
    std::variant<action::Refresh, action::RequestFriend, action::AnswerFriendRequest, action::RemoveFriend,
                 action::Block, action::Unblock, action::LookupHandle, action::ResolveFriendCode, action::FriendCode,
                 action::RotateFriendCode, action::RevokeFriendCode, action::SetShareActivity, action::Rivals,
                 action::RequestRival, action::AnswerRivalRequest, action::EndRivalry, action::CompareRival,
                 action::CreateParty, action::InviteToParty, action::AcceptPartyInvitation,
                 action::DeclinePartyInvitation, action::WithdrawPartyInvitation, action::PartyInvitation,
                 action::JoinFriendParty, action::CurrentParty, action::Party, action::LeaveParty, action::DisbandParty,
                 action::KickPartyMember, action::TransferPartyLeader, action::SetPartyActivity, action::PartyChat,
                 action::SendPartyMessage, action::Thread, action::ThreadAfter, action::SendMessage,
                 action::RetryMessage, action::DiscardMessage, action::MarkRead, action::Notifications,
                 action::ReadNotification, action::DismissNotification, action::Report, action::PartyPresented,
                 action::DecideConsent, action::GameMicrophone, action::SetGameMicrophone>;

namespace action {
// Found through the alternatives' namespace, as for every variant.
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace action

}  // namespace vantor::social

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct SocialWatch {};
struct Social {
    std::string player_id{};
    social::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Social>);

}  // namespace vantor::protocol::command
