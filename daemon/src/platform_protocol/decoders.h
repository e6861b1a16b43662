/*
 * Declares the decoders from tables of rows, so that a message and its function are named in one
 * place. Each table takes a macro `X` and applies it to its rows. The combined table is expanded
 * twice below, first to declare the message classes and then to declare the functions, and a .cpp
 * can expand a single table again to define its share. Every decoder takes the body's bytes and
 * returns either the message or a `DecodeError`.
 */
#pragma once

// The whole-body decoders of the messages the daemon reads. The message
// types are only declared here: a caller that reads fields includes the
// family's generated header (`platform_protocol/store.pb.h`) in its .cpp.

#include <expected>

#include "platform_protocol/wire.h"

// One row per decoder: the message and the decoder's name. The first rows
// are the platform answers of the daemon's own flows; then the requests a
// game sends its Player Host (an operation whose request has no fields is
// checked with `scan_fields` instead), and the platform answers the host
// reads for a game.
#define VANTOR_PLATFORM_DECODERS(X)      \
    VANTOR_DAEMON_ANSWER_DECODERS(X)     \
    VANTOR_OPERATION_REQUEST_DECODERS(X) \
    VANTOR_HOST_ANSWER_DECODERS(X)

// The row X(StorePage, decode_store_page) becomes `class StorePage;` in one expansion and the
// declaration of `decode_store_page` in the other. Both names are spelled out because the
// preprocessor cannot turn one into the other. Rows have no separator, so the macro passed as `X`
// must bring its own semicolon or function body. Do not put a line comment inside the table: lines
// are joined before comments are removed, so it would swallow all the rows after it.
#define VANTOR_DAEMON_ANSWER_DECODERS(X)                             \
    X(StorePage, decode_store_page)                                  \
    X(CheckoutQuote, decode_checkout_quote)                          \
    X(CheckoutAcknowledged, decode_checkout_acknowledged)            \
    X(StoreBundlePrice, decode_store_bundle_price)                   \
    X(StoreOwnedItems, decode_store_owned_items)                     \
    X(ProblemEnvelope, decode_problem_envelope)                      \
    X(PresenceProblemEnvelope, decode_presence_problem_envelope)     \
    X(AnalyticsProblemEnvelope, decode_analytics_problem_envelope)   \
    X(RealtimeServerFrame, decode_realtime_server_frame)             \
    X(RealtimeAuthorizeResponse, decode_realtime_authorize_response) \
    X(PlayerSnapshotResponse, decode_player_snapshot_response)       \
    X(SessionLeaveReceipt, decode_session_leave_receipt)

// A protobuf body does not carry the name of its message, so the caller has to pick the decoder
// that fits the operation; the wrong one may even succeed and give meaningless fields. Take care
// with near-identical names: `CheckoutAcknowledgement` here is what a game sends, while
// `CheckoutAcknowledged` in the table above is a platform answer. The Sparks purchase pair differs
// in the same way, with its answer in the table below.
#define VANTOR_OPERATION_REQUEST_DECODERS(X)                                 \
    X(PrepareMatchmakingRequest, decode_prepare_matchmaking_request)         \
    X(RankingRequest, decode_ranking_request)                                \
    X(ChannelOpenRequest, decode_channel_open_request)                       \
    X(ChannelSendRequest, decode_channel_send_request)                       \
    X(ChannelPageRequest, decode_channel_page_request)                       \
    X(ChannelHandleRequest, decode_channel_handle_request)                   \
    X(ConsentRequest, decode_consent_request)                                \
    X(MessagingPageRequest, decode_messaging_page_request)                   \
    X(MessagingHistoryRequest, decode_messaging_history_request)             \
    X(MessagingSendRequest, decode_messaging_send_request)                   \
    X(MessagingReadRequest, decode_messaging_read_request)                   \
    X(JoinWorldRequest, decode_join_world_request)                           \
    X(FindSessionRequest, decode_find_session_request)                       \
    X(TicketRequest, decode_ticket_request)                                  \
    X(GetRatingRequest, decode_get_rating_request)                           \
    X(CaptureAnalyticsRequest, decode_capture_analytics_request)             \
    X(ProposalDecisionRequest, decode_proposal_decision_request)             \
    X(SessionLeaveRequest, decode_session_leave_request)                     \
    X(CheckoutRequest, decode_checkout_request)                              \
    X(CheckoutAcknowledgement, decode_checkout_acknowledgement)              \
    X(SparksPurchaseRequest, decode_sparks_purchase_request)                 \
    X(SparksPurchaseAcknowledgement, decode_sparks_purchase_acknowledgement) \
    X(StorePageRequest, decode_store_page_request)                           \
    X(InventoryPageRequest, decode_inventory_page_request)                   \
    X(PartyDataRequest, decode_party_data_request)                           \
    X(PartyUiRequest, decode_party_ui_request)                               \
    X(RouterCharacterReplyRequest, decode_router_character_reply_request)    \
    X(RouterSpeechRequest, decode_router_speech_request)                     \
    X(RouterTranscribeRequest, decode_router_transcribe_request)             \
    X(RouterImageRequest, decode_router_image_request)                       \
    X(RouterReportRequest, decode_router_report_request)

// Many of these messages, `RouterStatus` and `FriendsPage` among them, also have a row in the
// host-to-game table of encoders.h, because the host both reads and writes them. Renaming such a
// message means changing both tables. `StandingResponse` and `RankingStandingResponse` are
// separate types with separate decoders, as are the two leaderboard responses.
#define VANTOR_HOST_ANSWER_DECODERS(X)                                  \
    X(InventoryPage, decode_inventory_page)                             \
    X(PlayerDataRecord, decode_player_data_record)                      \
    X(SparksPurchaseQuote, decode_sparks_purchase_quote)                \
    X(GetRatingResponse, decode_get_rating_response)                    \
    X(RankingResponse, decode_ranking_response)                         \
    X(RankingStandingResponse, decode_ranking_standing_response)        \
    X(RankingLeaderboardResponse, decode_ranking_leaderboard_response)  \
    X(StandingResponse, decode_standing_response)                       \
    X(LeaderboardResponse, decode_leaderboard_response)                 \
    X(ChannelState, decode_channel_state)                               \
    X(ChannelReceipt, decode_channel_receipt)                           \
    X(ChannelPage, decode_channel_page)                                 \
    X(FriendsPage, decode_friends_page)                                 \
    X(ConversationsPage, decode_conversations_page)                     \
    X(MessagesPage, decode_messages_page)                               \
    X(SendReceipt, decode_send_receipt)                                 \
    X(ReadReceipt, decode_read_receipt)                                 \
    X(GamePermissions, decode_game_permissions)                         \
    X(CheckoutRecoveryPage, decode_checkout_recovery_page)              \
    X(SparksPurchaseRecoveryPage, decode_sparks_purchase_recovery_page) \
    X(SparksPurchaseApproved, decode_sparks_purchase_approved)          \
    X(SparksPurchaseAcknowledged, decode_sparks_purchase_acknowledged)  \
    X(RouterStatus, decode_router_status)                               \
    X(RouterCharacterReply, decode_router_character_reply)              \
    X(RouterSpeech, decode_router_speech)                               \
    X(RouterTranscript, decode_router_transcript)                       \
    X(RouterImage, decode_router_image)                                 \
    X(RouterReportReceipt, decode_router_report_receipt)                \
    X(SignedLaunchEnvelope, decode_signed_launch_envelope)              \
    X(TicketResponse, decode_ticket_response)                           \
    X(QosCatalogResponse, decode_qos_catalog_response)                  \
    X(QosProfileResponse, decode_qos_profile_response)                  \
    X(PresenceLeaseReceipt, decode_presence_lease_receipt)              \
    X(AnalyticsIngestResponse, decode_analytics_ingest_response)        \
    X(GamePartySnapshot, decode_game_party_snapshot)                    \
    X(SessionLeaveStatus, decode_session_leave_status)

namespace vantor::platform::v1 {
// `name` is unused here but must stay a parameter, since each row passes two arguments.
#define VANTOR_DECLARE_MESSAGE(type, name) class type;
// These declarations have to stand in `platform::v1`, the namespace of the messages; in another
// one they would introduce unrelated classes of the same names.
VANTOR_PLATFORM_DECODERS(VANTOR_DECLARE_MESSAGE)
#undef VANTOR_DECLARE_MESSAGE
}  // namespace vantor::platform::v1

namespace vantor::proto {

namespace v1 = vantor::platform::v1;

// A function may be declared with an incomplete type in its result, but calling or defining it
// needs the full class. The `v1` alias above also serves decoders.cpp, which uses it without
// declaring its own.
#define VANTOR_DECLARE_DECODER(type, name) std::expected<v1::type, DecodeError> name(Bytes body);
// A row added to any of the three tables is declared here at once, but gets a body only where its
// own table is expanded with a defining macro. Without one, a call compiles and then fails at link
// time.
VANTOR_PLATFORM_DECODERS(VANTOR_DECLARE_DECODER)
#undef VANTOR_DECLARE_DECODER

}  // namespace vantor::proto
