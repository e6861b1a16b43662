#pragma once

// The encoders of the messages the Player Host writes: its answers to a
// game, and the bodies of the platform calls it makes for one. Each returns
// the message's bytes in a buffer of exactly their length and cannot fail.
// The messages are only declared here: a caller that fills one includes the
// family's generated header in its .cpp.
//
// Most are `proto::encode` under the message's name. Three layouts need more
// than protoc 3.21's code gives:
// - maps whose entries leave out an empty key or value are repeated entry
//   messages, filled with platform_protocol/maps.h;
// - a double of -0.0 is written by protoc's code, so `QosProbeResult` stores
//   0 in its place (`clear_negative_zeros`);
// - `queue` and `match_id` of the join messages in a `PlayerEvent` are plain
//   texts for the game, so an empty one is cleared (`clear_empty_join_texts`).

#include <cstdint>
#include <vector>

// Host to game.
#define VANTOR_HOST_ANSWER_ENCODERS(X)                                 \
    X(HostBootstrapResponse, encode_host_bootstrap_response)           \
    X(HostContractResponse, encode_host_contract_response)             \
    X(HostStatusResponse, encode_host_status_response)                 \
    X(StorePage, encode_store_page)                                    \
    X(CheckoutQuote, encode_checkout_quote)                            \
    X(CheckoutAcknowledged, encode_checkout_acknowledged)              \
    X(SparksPurchaseQuote, encode_sparks_purchase_quote)               \
    X(SparksPurchaseAcknowledged, encode_sparks_purchase_acknowledged) \
    X(GetRatingResponse, encode_get_rating_response)                   \
    X(RankingResponse, encode_ranking_response)                        \
    X(RankingStandingResponse, encode_ranking_standing_response)       \
    X(RankingLeaderboardResponse, encode_ranking_leaderboard_response) \
    X(StandingResponse, encode_standing_response)                      \
    X(LeaderboardResponse, encode_leaderboard_response)                \
    X(WorldChannelOpened, encode_world_channel_opened)                 \
    X(ChannelMessagesPage, encode_channel_messages_page)               \
    X(ChannelReceipt, encode_channel_receipt)                          \
    X(FriendsPage, encode_friends_page)                                \
    X(ConversationsPage, encode_conversations_page)                    \
    X(MessagesPage, encode_messages_page)                              \
    X(SendReceipt, encode_send_receipt)                                \
    X(ReadReceipt, encode_read_receipt)                                \
    X(GamePermissions, encode_game_permissions)                        \
    X(ConsentResult, encode_consent_result)                            \
    X(WorldChannelClosed, encode_world_channel_closed)                 \
    X(PartyUiResult, encode_party_ui_result)                           \
    X(AnalyticsCaptureResult, encode_analytics_capture_result)         \
    X(LaunchPayload, encode_launch_payload)                            \
    X(MatchmakingTicket, encode_matchmaking_ticket)                    \
    X(MatchmakingPreparation, encode_matchmaking_preparation)          \
    X(LeaveStatusResponse, encode_leave_status_response)               \
    X(SessionLeaveReceipt, encode_session_leave_receipt)               \
    X(GamePartySnapshot, encode_game_party_snapshot)                   \
    X(RouterStatus, encode_router_status)                              \
    X(RouterCharacterReply, encode_router_character_reply)             \
    X(RouterSpeech, encode_router_speech)                              \
    X(RouterTranscript, encode_router_transcript)                      \
    X(RouterImage, encode_router_image)                                \
    X(RouterReportReceipt, encode_router_report_receipt)

// Host to platform.
#define VANTOR_PLATFORM_CALL_ENCODERS(X)                                        \
    X(PartyDataWrite, encode_party_data_write)                                  \
    X(LeaveBody, encode_leave_body)                                             \
    X(CheckoutRequest, encode_checkout_request)                                 \
    X(TicketSource, encode_ticket_source)                                       \
    X(AnalyticsIngestEvent, encode_analytics_ingest_event)                      \
    X(ProposalDecisionBody, encode_proposal_decision_body)                      \
    X(MessageTextBody, encode_message_text_body)                                \
    X(ReadSequenceBody, encode_read_sequence_body)                              \
    X(ChannelMessageBody, encode_channel_message_body)                          \
    X(SparksPurchaseCreate, encode_sparks_purchase_create)                      \
    X(SparksPurchaseApproval, encode_sparks_purchase_approval)                  \
    X(SparksPurchaseAppleTransaction, encode_sparks_purchase_apple_transaction) \
    X(RouterCharacterReplyRequest, encode_router_character_reply_request)       \
    X(RouterSpeechRequest, encode_router_speech_request)                        \
    X(RouterTranscribeRequest, encode_router_transcribe_request)                \
    X(RouterImageRequest, encode_router_image_request)                          \
    X(RouterReportRequest, encode_router_report_request)

namespace vantor::platform::v1 {
#define VANTOR_DECLARE_MESSAGE(type, name) class type;
VANTOR_HOST_ANSWER_ENCODERS(VANTOR_DECLARE_MESSAGE)
VANTOR_PLATFORM_CALL_ENCODERS(VANTOR_DECLARE_MESSAGE)
#undef VANTOR_DECLARE_MESSAGE
class PlayerEvent;
class QosProbeResult;
}  // namespace vantor::platform::v1

namespace vantor::proto {

#define VANTOR_DECLARE_ENCODER(type, name) std::vector<std::uint8_t> name(const platform::v1::type& message);
VANTOR_HOST_ANSWER_ENCODERS(VANTOR_DECLARE_ENCODER)
VANTOR_PLATFORM_CALL_ENCODERS(VANTOR_DECLARE_ENCODER)
#undef VANTOR_DECLARE_ENCODER

// The event with its empty join texts cleared; `event` is left as it is.
std::vector<std::uint8_t> encode_player_event(const platform::v1::PlayerEvent& event);
// Clears `queue` and `match_id` where they are present and empty, in the
// payload and in the snapshot's joins.
void clear_empty_join_texts(platform::v1::PlayerEvent& event);

// The result with each -0.0 written as 0; `result` is left as it is.
std::vector<std::uint8_t> encode_qos_probe_result(const platform::v1::QosProbeResult& result);
// Stores 0 in each measure that holds -0.0, so that it is left out.
void clear_negative_zeros(platform::v1::QosProbeResult& result);

}  // namespace vantor::proto
