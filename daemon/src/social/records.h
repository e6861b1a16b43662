/*
 * Defines the value types that social commands are read into and that snapshots and replies are
 * written from, and declares the functions that hand the JSON codec a spec for them. A command
 * arrives as `command::Social`, whose `Action` holds one struct from the `action` namespace. What
 * goes back is either one `Reply` alternative, for a single request, or a `Snapshot`, which
 * gathers the whole social state. The structs own their data by value and check nothing, so ranges
 * and agreement between fields are up to the code that fills them. Ids, versions, revisions and
 * cursors that come back in a snapshot or reply have matching fields in the commands.
 */
#pragma once

// The social commands: the action of `social`, one of 47 variants tagged by
// "kind", and the records its variants carry (the clients write it; the
// daemon reads it); and the social snapshot and replies that come back.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "environment/link.h"
#include "json/codec.h"
#include "json/kept_values.h"
#include "json/large_variant.h"

namespace vantor::social {

// The player's answer to a game's permission prompt.
enum class ConsentDecision : std::uint8_t { allow, decline, dismiss };
// `json::Tag` carries only a type, so overload resolution picks the right spec at compile time
// without needing a value of the enum. The spec comes back by reference, so it has to outlive the
// caller's use of it. The other `json_enum`, `json_record` and `json_tagged` declarations work the
// same way.
const json::EnumSpec& json_enum(json::Tag<ConsentDecision>);

// A party named at the version the player last saw.
struct PartyRef {
    std::string party_id;
    // Unsigned 64-bit, the same type as `Party::version`, so a version copied out of a snapshot
    // fits without a conversion.
    std::uint64_t version = 0;
    // The defaulted comparison goes member by member in declaration order, so a new field joins it
    // without further work. A new field whose type has no `==` would delete the operator, and with
    // it the comparison of every record that holds this one.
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

// The id means nothing without its kind: the same text under `game` and under `comment` makes two
// unequal targets. Set both, because `kind` starts as `user` and a forgotten assignment still
// looks like a complete target.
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

// Empty, since its place in the variant is the whole message. It still needs `==`, because
// `std::variant` can be compared only when each of its alternatives can; two `Refresh` values are
// always equal.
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
// Asks for the code and carries nothing; the answer's data is in `reply::FriendCode`, which wraps
// `social::FriendCode`. Three types share this name, so qualify it when more than one namespace is
// in view.
struct FriendCode {
    bool operator==(const FriendCode&) const = default;
};
struct RotateFriendCode {
    // Signed 64-bit like `FriendCode::revision`, the number the client received along with the
    // code. Party and invitation versions are unsigned, so the two sorts of counter should not be
    // mixed.
    std::int64_t expected_revision = 0;
    bool operator==(const RotateFriendCode&) const = default;
};
struct RevokeFriendCode {
    std::int64_t revision = 0;
    bool operator==(const RevokeFriendCode&) const = default;
};
// Carries the wanted value rather than a toggle, so the command reads the same whatever the
// present setting is. `expected_revision` has the type of `PresenceSettings::revision`, which the
// snapshot holds beside the setting.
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
    // A list, so one command can name several players. The answer can be mixed: `reply::Invited`
    // lists failures by player id, which lets a client tell who was not invited.
    std::vector<std::string> player_ids;
    bool operator==(const InviteToParty&) const = default;
};
struct AcceptPartyInvitation {
    std::string invitation_id;
    std::uint64_t version = 0;
    // Two versions travel here and must not be swapped: `version` belongs to the invitation,
    // `leave->version` to the party being left. With an invitation at version 3 and a current
    // party at version 12, `version` is 3 and `leave` holds that party's id and 12. None means
    // that no party is named for leaving.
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
    // Only a flag, whereas `leave` in `AcceptPartyInvitation` names a party and its version. The
    // same field name therefore has two shapes, and code shared between the two commands cannot
    // treat them alike.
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
    // The player acted on, while `party_id` and `version` name the party. It corresponds to
    // `player.id` inside `PartyMember`, as a member has no id of its own.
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
    // The three fields are optional independently of one another, so the type also admits a party
    // id without a version. A `version` of none is not a version of 0: the first holds no number,
    // and the two compare unequal.
    std::optional<std::string> party_id;
    std::optional<std::uint64_t> version;
    std::optional<std::string> game_id;
    bool operator==(const SetPartyActivity&) const = default;
};
struct PartyChat {
    std::string party_id;
    // None and 0 are different requests here, whereas `ThreadAfter::after` is always a number and
    // starts at 0. The type matches `ChannelMessage::sequence`.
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
    // Opaque text, of the same type as the cursor in `reply::Thread`; none means no position is
    // given. `ThreadAfter` is the other way into a thread and takes a number like
    // `DirectMessage::sequence` instead, so the two positions are not interchangeable.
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
    // Names the message by id alone, without player or text, so the id must be enough to find it.
    // `Outgoing` and `reply::Queued` both carry an id of this kind.
    std::string id;
    bool operator==(const RetryMessage&) const = default;
};
struct DiscardMessage {
    std::string id;
    bool operator==(const DiscardMessage&) const = default;
};
struct MarkRead {
    std::string player_id;
    // A position and not a count: it has the type of `Conversation::last_read_sequence`, and
    // `reply::Read` returns such a position. For a thread whose last message has sequence 12,
    // reading to the end means 12, however many messages were unread.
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
    // None and an empty text stay distinct, and compare unequal, so a client can leave the details
    // out without sending a blank one.
    std::optional<std::string> details;
    bool operator==(const Report&) const = default;
};
struct PartyPresented {
    // Corresponds to `PartyPresentation::request_id` in the snapshot, and the flag says whether
    // the sheet was presented. It starts as false, so success has to be set explicitly.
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

// The preprocessor splits macro arguments at commas that angle brackets do not protect, so this
// list reaches the macro in many pieces and the macro has to accept a variable number of them. A
// new command needs both its struct above and an entry here; the struct alone could never be held
// by an `Action`. `Refresh` stands first, and a default-constructed `std::variant` holds its first
// alternative.
VANTOR_LARGE_VARIANT(
    Action,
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
                 action::DecideConsent, action::GameMicrophone, action::SetGameMicrophone>);

// No `json_record` is declared for the structs in `action`, so this one function is the way to the
// JSON form of all of them.
const json::TaggedSpec& json_tagged(json::Tag<Action>);

// ---- What the daemon sends back: the snapshot, the replies and the records
// they hold. The clients skip keys they do not know, except in Outgoing,
// which is also the element of the daemon's outbox file.

enum class Availability : std::uint8_t { signed_out, loading, available, age_restricted, social_restricted, failed };
const json::EnumSpec& json_enum(json::Tag<Availability>);

// The reasons a request or the whole social state can fail, used by `Snapshot`, `InviteFailure`
// and `ConsentPresentation`. `age_restricted` and `social_restricted` also occur in
// `Availability`, but these are scoped enums, so the values neither compare nor convert between
// the two.
enum class Problem : std::uint8_t {
    sign_in_required,
    age_restricted,
    social_restricted,
    not_found,
    forbidden,
    gone,
    conflict,
    idempotency_conflict,
    already_in_party,
    party_full,
    party_locked,
    not_party_leader,
    game_not_found,
    text_not_allowed,
    rejected,
    rate_limited,
    invalid_request,
    not_supported,
    unavailable,
    invalid_response,
    storage_unavailable,
    outbox_full,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

// Timestamps are the social service's RFC 3339 texts, passed on unparsed.
struct Player {
    std::string id;
    std::string display_name;
    std::optional<std::string> handle;
    bool operator==(const Player&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Player>);

enum class PresenceState : std::uint8_t { playing, online, offline };
const json::EnumSpec& json_enum(json::Tag<PresenceState>);

struct Presence {
    PresenceState state = PresenceState::offline;
    std::optional<std::string> game_id;
    std::optional<std::string> game_title;
    bool operator==(const Presence&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Presence>);

struct Friend {
    Player player;
    // None is not the same as offline: without a value there is no presence to show, whereas a
    // `Presence` that is present starts with the state `offline`.
    std::optional<Presence> presence;
    std::optional<std::string> since;
    bool operator==(const Friend&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Friend>);

enum class Direction : std::uint8_t { incoming, outgoing };
const json::EnumSpec& json_enum(json::Tag<Direction>);

struct FriendRequest {
    Player player;
    // The snapshot keeps incoming and outgoing requests in separate lists, and each request
    // repeats its direction. Nothing in the types makes the two agree, and the default is
    // `incoming`, so code that fills the outgoing list must set this field.
    Direction direction = Direction::incoming;
    std::optional<std::string> updated_at;
    bool operator==(const FriendRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<FriendRequest>);

struct BlockedPlayer {
    Player player;
    std::optional<std::string> blocked_at;
    bool operator==(const BlockedPlayer&) const = default;
};
const json::RecordSpec& json_record(json::Tag<BlockedPlayer>);

// The revision stands outside the optional, so it is there even when there is no code.
struct FriendCode {
    std::optional<std::string> code;
    std::int64_t revision = 0;
    bool operator==(const FriendCode&) const = default;
};
const json::RecordSpec& json_record(json::Tag<FriendCode>);

struct PresenceSettings {
    bool share_activity = false;
    std::int64_t revision = 0;
    bool operator==(const PresenceSettings&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PresenceSettings>);

struct PartyMember {
    Player player;
    std::uint32_t joined_order = 0;
    // Three states, so testing the optional itself asks only whether the service answered. A
    // member known to be outside the game holds false, yet `if (member.in_activity_game)` takes
    // the branch; read the value after that check.
    std::optional<bool> in_activity_game;  // none: the service did not say
    bool operator==(const PartyMember&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PartyMember>);

struct Activity {
    std::string game_id;
    std::optional<std::string> game_title;
    std::optional<std::string> set_by;
    bool operator==(const Activity&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Activity>);

struct Party {
    std::string id;
    // A player id, to be looked up among `members` by `player.id`. The type does not ensure that a
    // match exists, so a search has to cope with finding none.
    std::string leader_id;
    std::uint32_t member_limit = 0;
    std::uint64_t version = 0;
    bool locked = false;
    // No separate count is stored, so the size of this list is the number of members: with 3
    // entries and a `member_limit` of 4, one place is left. `Invitation` has no such list and
    // carries `member_count` instead.
    std::vector<PartyMember> members;
    std::optional<Activity> activity;
    bool operator==(const Party&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Party>);

// A game named by an invitation or a notice; a rivalry's game has the same
// keys under a name of its own.
struct InvitedGame {
    std::string id;
    std::optional<std::string> title;
    bool operator==(const InvitedGame&) const = default;
};
const json::RecordSpec& json_record(json::Tag<InvitedGame>);

struct Invitation {
    std::string id;
    std::uint64_t version = 0;
    Direction direction = Direction::incoming;
    Player player;
    std::string party_id;
    std::string leader_id;
    std::uint32_t member_count = 0;
    std::uint32_t member_limit = 0;
    std::optional<std::string> expires_at;
    std::optional<std::string> created_at;
    std::optional<InvitedGame> game;  // left out when none
    bool operator==(const Invitation&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Invitation>);

struct InviteFailure {
    std::string player_id;
    // The initializer matters: a zeroed `Problem` would be `sign_in_required`, the first
    // enumerator, and would tell the player something quite different.
    Problem problem = Problem::unavailable;
    bool operator==(const InviteFailure&) const = default;
};
const json::RecordSpec& json_record(json::Tag<InviteFailure>);

struct ChannelMessage {
    std::string id;
    std::string conversation_id;
    std::int64_t sequence = 0;
    // Optional here, whereas `DirectMessage::sender_id` is always a text. Code that shows both
    // kinds of message must handle a channel message without a player.
    std::optional<std::string> player_id;
    std::string text;
    std::optional<std::string> created_at;
    std::optional<std::string> expires_at;
    bool operator==(const ChannelMessage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ChannelMessage>);

struct DirectMessage {
    std::string id;
    std::int64_t sequence = 0;
    std::string sender_id;
    std::string text;
    std::string created_at;
    bool operator==(const DirectMessage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<DirectMessage>);

struct Conversation {
    Player player;
    DirectMessage last_message;
    std::int64_t last_read_sequence = 0;
    // Carried as a number of its own and not derived here. With a last message at sequence 12 and
    // a last read sequence of 9 the difference is 3, but nothing in these types ties `unread` to
    // it.
    std::uint32_t unread = 0;
    bool operator==(const Conversation&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Conversation>);

enum class SendFailure : std::uint8_t { retryable, recipient_unavailable, refused };
const json::EnumSpec& json_enum(json::Tag<SendFailure>);

// A direct message queued and not yet delivered: `failure` is none while it
// waits. Refuses unknown keys, on the wire and in the outbox file alike.
struct Outgoing {
    std::string id;
    std::string peer_id;
    std::string text;
    std::string created_at;
    std::optional<SendFailure> failure;
    bool operator==(const Outgoing&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Outgoing>);

// A struct of its own and not an alias of `InvitedGame`: an alias would be the same type, and the
// two could not have separate `json_record` overloads. The price is that one cannot be assigned to
// or compared with the other.
struct RivalGame {
    std::string id;
    std::optional<std::string> title;
    bool operator==(const RivalGame&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RivalGame>);

struct Rival {
    Player player;
    std::optional<RivalGame> game;
    std::optional<std::string> updated_at;
    bool operator==(const Rival&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Rival>);

struct RankingPlace {
    json::NumberText rating;  // passed on with the digits it came with
    std::uint64_t games = 0;
    std::uint64_t position = 0;
    std::uint64_t players = 0;
    bool operator==(const RankingPlace&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RankingPlace>);

struct Ranking {
    std::string ranking_id;
    // None means no place in this ranking, which differs from a `RankingPlace` whose `position` is
    // 0. Each side is optional by itself, so one player may have a place while the other has none.
    std::optional<RankingPlace> you;
    std::optional<RankingPlace> rival;
    bool operator==(const Ranking&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Ranking>);

struct Played {
    std::uint64_t playtime_seconds = 0;
    std::optional<std::string> last_played_at;
    bool operator==(const Played&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Played>);

struct ComparedGame {
    std::string game_id;
    std::string title;
    std::optional<std::string> slug;
    Played you;
    Played rival;
    std::vector<Ranking> rankings;
    bool operator==(const ComparedGame&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ComparedGame>);

struct Stamps {
    std::uint64_t you = 0;
    std::uint64_t rival = 0;
    bool operator==(const Stamps&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Stamps>);

struct Comparison {
    Rival rival;
    std::optional<std::string> since;
    std::vector<ComparedGame> games;
    // None and a pair of zeros are unequal: the first holds no numbers, the second says that both
    // players have 0.
    std::optional<Stamps> passport_stamps;
    bool operator==(const Comparison&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Comparison>);

// What a notice is about; `player_id` is the other player, first in every
// variant.
namespace subject {
// Holds the other player's id only, unlike `social::FriendRequest`, which holds a whole `Player`
// and a direction. Several subjects have just this one field, and the variant tells them apart by
// type: a `FriendRequest` and a `FriendAccepted` for the same player are not equal.
struct FriendRequest {
    std::string player_id;
    bool operator==(const FriendRequest&) const = default;
};
struct FriendAccepted {
    std::string player_id;
    bool operator==(const FriendAccepted&) const = default;
};
struct DirectMessage {
    std::string player_id;
    bool operator==(const DirectMessage&) const = default;
};
struct CommentReply {
    std::string player_id;
    std::string game_id;
    std::string comment_id;
    bool operator==(const CommentReply&) const = default;
};
struct PartyInvite {
    std::string player_id;
    std::string invitation_id;
    bool operator==(const PartyInvite&) const = default;
};
struct PartyInviteAccepted {
    std::string player_id;
    std::string party_id;
    bool operator==(const PartyInviteAccepted&) const = default;
};
struct RivalRequest {
    std::string player_id;
    bool operator==(const RivalRequest&) const = default;
};
struct RivalAccepted {
    std::string player_id;
    bool operator==(const RivalAccepted&) const = default;
};
struct IdeaClaimed {
    std::string player_id;
    std::string idea_id;
    bool operator==(const IdeaClaimed&) const = default;
};
struct IdeaMade {
    std::string player_id;
    std::string idea_id;
    std::string game_id;
    bool operator==(const IdeaMade&) const = default;
};
}  // namespace subject

using Subject = std::variant<subject::FriendRequest, subject::FriendAccepted, subject::DirectMessage,
                             subject::CommentReply, subject::PartyInvite, subject::PartyInviteAccepted,
                             subject::RivalRequest, subject::RivalAccepted, subject::IdeaClaimed, subject::IdeaMade>;
namespace subject {
// `Subject` is an alias of `std::variant`, so argument-dependent lookup through
// `json::Tag<Subject>` searches the namespace of its alternatives, `subject`, and not `social`,
// where the alias is written. Declared in `social`, this overload would not be found that way.
const json::TaggedSpec& json_tagged(json::Tag<Subject>);
}  // namespace subject

struct Notice {
    std::string id;
    Subject subject;
    std::string created_at;
    bool read = false;
    // May be none even though the subject always has a `player_id`. Because each alternative has
    // that member, a single generic visitor can read the id when the full record is absent.
    std::optional<Player> player;
    std::optional<InvitedGame> game;  // left out when none
    bool operator==(const Notice&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Notice>);

enum class Sheet : std::uint8_t { invite_friends, room, friends, profile, chat };
const json::EnumSpec& json_enum(json::Tag<Sheet>);

// A running game's request that the desktop show one of its party sheets.
struct PartyPresentation {
    // Comes back in `action::PartyPresented`, so the answer can be matched with the request it
    // belongs to.
    std::string request_id;
    std::string game_id;
    Sheet sheet = Sheet::invite_friends;
    std::optional<Player> player;  // left out when none
    bool operator==(const PartyPresentation&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PartyPresentation>);

struct PermissionCopy {
    std::string id;
    std::string title;
    std::string description;
    bool operator==(const PermissionCopy&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PermissionCopy>);

// A game's pending permission prompt.
struct ConsentPresentation {
    // Identifies the prompt when `action::DecideConsent` answers it; that command carries no game
    // id, only this and the decision.
    std::string request_id;
    std::string game_id;
    std::string game_name;
    std::vector<PermissionCopy> permissions;
    std::optional<Problem> problem;
    bool microphone = false;  // the one permission asked for is the microphone
    bool operator==(const ConsentPresentation&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ConsentPresentation>);

// `state` is the platform's text; the clients take any.
struct GameMicrophone {
    std::string state;
    std::int64_t revision = 0;
    bool operator==(const GameMicrophone&) const = default;
};
const json::RecordSpec& json_record(json::Tag<GameMicrophone>);

// Equality covers every field, the revisions included: two snapshots with the same friends and
// messages but revisions 7 and 8 are unequal. To ask whether only the content changed, compare the
// fields concerned.
struct Snapshot {
    std::uint64_t revision = 0;
    Availability availability = Availability::signed_out;
    std::optional<std::string> player_id;
    std::optional<Problem> problem;
    bool live = false;
    std::vector<Friend> friends;
    std::vector<FriendRequest> incoming_requests;
    std::vector<FriendRequest> outgoing_requests;
    std::vector<BlockedPlayer> blocked;
    std::optional<PresenceSettings> presence_settings;
    std::optional<Party> party;
    std::vector<Invitation> incoming_invitations;
    std::vector<Invitation> outgoing_invitations;
    std::vector<Conversation> conversations;
    std::vector<Outgoing> outbox;
    std::uint32_t messages_unread = 0;
    std::uint32_t inbox_unread = 0;
    // The snapshot holds the last message of each conversation, but not whole threads, party chat
    // or notices, which come in `reply::Thread`, `reply::PartyChat` and `reply::Notifications`.
    // These three counters stand for that content, each separate from the snapshot's own
    // `revision`.
    std::uint64_t messages_revision = 0;
    std::uint64_t party_chat_revision = 0;
    std::uint64_t inbox_revision = 0;
    std::optional<PartyPresentation> presentation;
    std::optional<ConsentPresentation> consent;
    std::optional<environment::Navigation> navigation;  // left out when none
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

// The answers that carry data of their own.
namespace reply {
struct Done {
    bool operator==(const Done&) const = default;
};
struct Player {
    // The qualification is needed: inside `reply::Player` the plain name `Player` means the struct
    // being defined, which cannot contain itself. The other replies that share a name with their
    // record qualify it for the same reason.
    social::Player player;
    std::optional<std::string> relationship;  // as the platform names it
    bool operator==(const Player&) const = default;
};
struct FriendCode {
    // Two levels can be empty: no record at all, or a record whose own `code` is none but which
    // still has a revision. Check both before reading the text.
    std::optional<social::FriendCode> code;
    bool operator==(const FriendCode&) const = default;
};
struct Invited {
    // The one place in the replies where a `Problem` appears, since some players can be invited
    // while others fail.
    std::vector<InviteFailure> failures;  // empty: everyone was invited
    bool operator==(const Invited&) const = default;
};
struct Invitation {
    social::Invitation invitation;
    bool operator==(const Invitation&) const = default;
};
struct Party {
    social::Party party;
    bool operator==(const Party&) const = default;
};
struct PartyChat {
    std::optional<std::string> conversation_id;
    std::vector<ChannelMessage> messages;
    bool operator==(const PartyChat&) const = default;
};
struct PartyMessage {
    ChannelMessage message;
    bool operator==(const PartyMessage&) const = default;
};
struct Thread {
    std::vector<social::DirectMessage> messages;
    // Has the type of `action::Thread::cursor`, so it can be passed back as it came. `complete` is
    // a separate flag and starts as false, so code that returns a finished thread has to set it.
    std::optional<std::string> cursor;
    bool complete = false;
    bool operator==(const Thread&) const = default;
};
struct Sent {
    social::DirectMessage message;
    bool operator==(const Sent&) const = default;
};
// Gives only an id, whereas `Sent` returns the message itself, with the sequence and time that a
// delivered message has and an `Outgoing` one does not (it has no sequence).
struct Queued {
    std::string id;
    bool operator==(const Queued&) const = default;
};
struct Read {
    std::int64_t last_read_sequence = 0;
    bool operator==(const Read&) const = default;
};
struct Notifications {
    std::vector<Notice> items;
    std::optional<std::string> cursor;
    bool operator==(const Notifications&) const = default;
};
struct Reported {
    bool already_open = false;
    bool operator==(const Reported&) const = default;
};
struct Rivals {
    std::vector<Rival> rivals;
    std::vector<Rival> incoming;
    std::vector<Rival> outgoing;
    bool operator==(const Rivals&) const = default;
};
struct Comparison {
    social::Comparison comparison;
    bool operator==(const Comparison&) const = default;
};
struct GameMicrophone {
    std::optional<social::GameMicrophone> microphone;
    bool operator==(const GameMicrophone&) const = default;
};
}  // namespace reply

VANTOR_LARGE_VARIANT(
    Reply,
    std::variant<reply::Done, reply::Player, reply::FriendCode, reply::Invited, reply::Invitation, reply::Party,
                 reply::PartyChat, reply::PartyMessage, reply::Thread, reply::Sent, reply::Queued, reply::Read,
                 reply::Notifications, reply::Reported, reply::Rivals, reply::Comparison, reply::GameMicrophone>);
// Declared in `social` beside `Reply`, and again the only function here for the JSON form of the
// structs in `reply`, which have no `json_record` of their own.
const json::TaggedSpec& json_tagged(json::Tag<Reply>);

}  // namespace vantor::social

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

// Neither this nor `Social` declares `==`, unlike the records above, so commands cannot be
// compared as they stand; compare the `action` inside instead.
struct SocialWatch {};
struct Social {
    // Separate from the `player_id` that many actions hold, such as the recipient in
    // `SendMessage`. Filling one does not fill the other.
    std::string player_id{};
    social::Action action{};
};
// Returns its list by value, so the caller owns it, whereas the spec functions above return
// references.
std::vector<json::FieldSpec> command_fields(json::Tag<Social>);

}  // namespace vantor::protocol::command
