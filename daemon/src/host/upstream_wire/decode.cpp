// Answers: the platform's problem for any status outside 2xx, else the
// route's message (chosen by method and path) rebuilt as JSON.

#include "host/router/router.h"
#include "host/upstream_wire/elements.h"
#include "host/upstream_wire/json_build.h"
#include "host/upstream_wire/lists.h"
#include "host/upstream_wire/paths.h"
#include "host/upstream_wire/upstream_wire.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/measurement.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/party.pb.h"
#include "platform_protocol/problem.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/sparks.pb.h"
#include "platform_protocol/store.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::upstream_wire {
namespace {

using Answer = WireResult<json::Value>;

std::unexpected<UpstreamWireError> invalid() { return std::unexpected(UpstreamWireError::invalid); }

// Decodes `body` as M, converts it, and wipes what the conversion left in
// the message before it is released.
template <typename M, typename Convert>
Answer read_as(Bytes body, Convert convert) {
    auto message = proto::decode<M>(body);
    if (!message) return invalid();
    Answer out = convert(*message);
    proto::wipe_message(*message);
    return out;
}

// The page's cursor, or null when it has none.
template <typename Page>
json::Value optional_cursor(Page& page) {
    return page.has_next_cursor() ? text_value(*page.mutable_next_cursor()) : json::Value(nullptr);
}

// {"items", "nextCursor"} of a page whose elements may refuse.
template <typename Page, typename Convert>
Answer page_of(Page& page, Convert convert) {
    auto items = list_to_json(*page.mutable_items(), convert);
    if (!items) return invalid();
    return ObjectBuilder(2).add("items", std::move(*items)).add("nextCursor", optional_cursor(page)).finish();
}

Answer wrap_error(json::Value inner) { return ObjectBuilder(1).add("error", std::move(inner)).finish(); }

// ---- Problems ----

Answer analytics_problem(Bytes body) {
    return read_as<v1::AnalyticsProblemEnvelope>(body, [](v1::AnalyticsProblemEnvelope& envelope) -> Answer {
        if (!envelope.has_error()) return invalid();
        auto& e = *envelope.mutable_error();
        return wrap_error(ObjectBuilder(5)
                              .add("code", text_value(*e.mutable_code()))
                              .add("message", text_value(*e.mutable_message()))
                              .add("retryable", json::Value(e.retryable()))
                              .add("eventIndex", e.has_event_index()
                                                     ? unsigned_value(static_cast<std::uint32_t>(e.event_index()))
                                                     : json::Value(nullptr))
                              .add("requestId", text_value(*e.mutable_request_id()))
                              .finish());
    });
}

Answer presence_problem(Bytes body) {
    return read_as<v1::PresenceProblemEnvelope>(body, [](v1::PresenceProblemEnvelope& envelope) -> Answer {
        if (!envelope.has_error()) return invalid();
        auto& e = *envelope.mutable_error();
        return wrap_error(ObjectBuilder(6)
                              .add("code", text_value(*e.mutable_code()))
                              .add("message", text_value(*e.mutable_message()))
                              .add("requestId", text_value(*e.mutable_request_id()))
                              .add("correlationId", text_value(*e.mutable_correlation_id()))
                              .add("retryable", json::Value(e.retryable()))
                              .add("currentLeaseGeneration", unsigned_value(e.current_lease_generation()))
                              .finish());
    });
}

// ---- Messaging and channels ----

bool ends_with(std::string_view path, std::string_view tail) { return path.ends_with(tail); }
bool contains(std::string_view path, std::string_view part) { return path.find(part) != std::string_view::npos; }

constexpr int kMaxPermissions = 32;

Answer permissions(v1::GamePermissions& m) {
    if (m.permissions_size() > kMaxPermissions) return invalid();
    json::Array entries;
    entries.reserve(static_cast<std::size_t>(m.permissions_size()));
    for (auto& entry : *m.mutable_permissions()) {
        auto converted = permission_status_to_json(entry);
        if (!converted) return invalid();
        if (*converted) entries.push_back(std::move(**converted));
    }
    return ObjectBuilder(4)
        .add("gameId", text_value(*m.mutable_game_id()))
        .add("buildId", text_value(*m.mutable_build_id()))
        .add("revision", unsigned_value(m.revision()))
        .add("permissions", json::Value(std::move(entries)))
        .finish();
}

}  // namespace

WireResult<json::Value> conversations_to_json(const model::UpstreamRequest& request, Bytes body) {
    const std::string_view method = request.method, path = request.path;
    if (ends_with(path, "/permissions")) return read_as<v1::GamePermissions>(body, permissions);
    if (ends_with(path, "/player-friends"))
        return read_as<v1::FriendsPage>(body, [](v1::FriendsPage& page) { return page_of(page, friend_to_json); });
    if (ends_with(path, "/conversations"))
        return read_as<v1::ConversationsPage>(
            body, [](v1::ConversationsPage& page) { return page_of(page, conversation_to_json); });
    if (contains(path, "/conversations/") && ends_with(path, "/messages")) {
        if (method == "POST")
            return read_as<v1::SendReceipt>(body, [](v1::SendReceipt& m) {
                return ObjectBuilder(4)
                    .add("id", text_value(*m.mutable_id()))
                    .add("sequence", unsigned_value(m.sequence()))
                    .add("senderId", text_value(*m.mutable_sender_id()))
                    .add("createdAt", text_value(*m.mutable_created_at()))
                    .finish();
            });
        return read_as<v1::MessagesPage>(body, [](v1::MessagesPage& page) {
            return page_of(page, [](v1::DirectMessage& m) -> Answer { return direct_message_to_json(m); });
        });
    }
    if (contains(path, "/conversations/") && ends_with(path, "/read"))
        return read_as<v1::ReadReceipt>(body, [](v1::ReadReceipt& m) {
            return ObjectBuilder(2)
                .add("playerId", text_value(*m.mutable_player_id()))
                .add("lastReadSequence", unsigned_value(m.last_read_sequence()))
                .finish();
        });
    return invalid();
}

WireResult<json::Value> channel_page_to_json(const model::UpstreamRequest& request, Bytes body) {
    const std::string_view method = request.method, path = request.path;
    if (ends_with(path, "/state"))
        return read_as<v1::ChannelState>(body, [](v1::ChannelState& m) {
            return ObjectBuilder(2)
                .add("revision", unsigned_value(m.revision()))
                .add("cursor", text_value(*m.mutable_cursor()))
                .finish();
        });
    if (ends_with(path, "/messages")) {
        if (method == "POST") return read_as<v1::ChannelReceipt>(body, channel_receipt_to_json);
        return read_as<v1::ChannelPage>(body, [](v1::ChannelPage& page) {
            return ObjectBuilder(3)
                .add("revision", unsigned_value(page.revision()))
                .add("items", plain_list_to_json(*page.mutable_items(), channel_message_to_json))
                .add("nextCursor", optional_cursor(page))
                .finish();
        });
    }
    return invalid();
}

namespace {

// ---- Economy and store ----

template <typename Acknowledged>
json::Value acknowledged(Acknowledged& m) {
    return ObjectBuilder(3)
        .add("requestId", text_value(*m.mutable_request_id()))
        .add("version", unsigned_value(m.version()))
        .add("acknowledged", json::Value(m.acknowledged()))
        .finish();
}

Answer sparks_quote(v1::SparksPurchaseQuote& quote) { return sparks_purchase_request_to_json(quote, false); }
Answer checkout_quote(v1::CheckoutQuote& quote) { return purchase_request_to_json(quote, false); }

template <typename Page, typename Convert>
Answer recovery_page(Page& page, Convert convert) {
    auto items = list_to_json(*page.mutable_items(), convert);
    if (!items) return invalid();
    return ObjectBuilder(2)
        .add("items", std::move(*items))
        .add("nextCursor", text_value(*page.mutable_next_cursor()))
        .finish();
}

Answer sparks_answer(std::string_view method, std::string_view path, Bytes body) {
    if (method == "GET" && ends_with(path, "/economy/sparks-purchase-requests"))
        return read_as<v1::SparksPurchaseRecoveryPage>(
            body, [](v1::SparksPurchaseRecoveryPage& page) { return recovery_page(page, sparks_quote); });
    if (ends_with(path, ":ack"))
        return read_as<v1::SparksPurchaseAcknowledged>(body, acknowledged<v1::SparksPurchaseAcknowledged>);
    if (ends_with(path, ":approve"))
        return read_as<v1::SparksPurchaseApproved>(body, [](v1::SparksPurchaseApproved& m) -> Answer {
            if (!m.has_request()) return invalid();
            auto request = sparks_quote(*m.mutable_request());
            if (!request) return invalid();
            ObjectBuilder object(5);
            object.add("request", std::move(*request)).add("orderRef", text_value(*m.mutable_order_ref()));
            if (!m.checkout_url().empty()) object.add("checkoutUrl", text_value(*m.mutable_checkout_url()));
            if (!m.app_account_token().empty())
                object.add("appAccountToken", text_value(*m.mutable_app_account_token()));
            if (!m.obfuscated_account_id().empty())
                object.add("obfuscatedAccountId", text_value(*m.mutable_obfuscated_account_id()));
            return object.finish();
        });
    return read_as<v1::SparksPurchaseQuote>(body, sparks_quote);
}

Answer purchase_answer(std::string_view method, std::string_view path, Bytes body) {
    if (method == "GET" && ends_with(path, "/economy/purchase-requests"))
        return read_as<v1::CheckoutRecoveryPage>(
            body, [](v1::CheckoutRecoveryPage& page) { return recovery_page(page, checkout_quote); });
    std::string_view suffix;
    if (suffix_after(path, "/economy/purchase-requests", suffix) && suffix.ends_with(":ack"))
        return read_as<v1::CheckoutAcknowledged>(body, acknowledged<v1::CheckoutAcknowledged>);
    return read_as<v1::CheckoutQuote>(body, checkout_quote);
}

}  // namespace

WireResult<json::Value> inventory_page_to_json(v1::StorePage& page) {
    auto items = list_to_json(*page.mutable_items(), store_item_to_json);
    if (!items) return invalid();
    return ObjectBuilder(2)
        .add("items", std::move(*items))
        .add("nextCursor", text_value(*page.mutable_next_cursor()))
        .finish();
}

namespace {

// ---- Matchmaking, worlds, ratings, measurement, presence, analytics ----

Answer qos_profile(v1::QosProfileResponse& m) {
    return ObjectBuilder(3)
        .add("status", text_value(*m.mutable_status()))
        .add("receivedAt", text_value(*m.mutable_received_at()))
        .add("freshUntil", text_value(*m.mutable_fresh_until()))
        .finish();
}

Answer qos_catalog(v1::QosCatalogResponse& m) {
    if (!m.has_challenge()) return invalid();
    auto& challenge = *m.mutable_challenge();
    return ObjectBuilder(4)
        .add("queue", text_value(*m.mutable_queue()))
        .add("buildId", text_value(*m.mutable_build_id()))
        .add("regions", plain_list_to_json(*m.mutable_regions(), qos_region_to_json))
        .add("challenge", ObjectBuilder(2)
                              .add("id", text_value(*challenge.mutable_id()))
                              .add("expiresAt", text_value(*challenge.mutable_expires_at()))
                              .finish())
        .finish();
}

Answer presence_receipt(v1::PresenceLeaseReceipt& m) {
    return ObjectBuilder(5)
        .add("leaseGeneration", unsigned_value(m.lease_generation()))
        .add("revision", unsigned_value(m.revision()))
        .add("updatedAt", text_value(*m.mutable_updated_at()))
        .add("expiresAt", text_value(*m.mutable_expires_at()))
        .add("replayed", json::Value(m.replayed()))
        .finish();
}

Answer ranking_rating(v1::RankingResponse& m) {
    if (!m.has_rating()) return invalid();
    auto rating = rating_to_json(*m.mutable_rating());
    if (!rating) return invalid();
    return ObjectBuilder(3)
        .add("rankingId", text_value(*m.mutable_ranking_id()))
        .add("playerId", text_value(*m.mutable_player_id()))
        .add("rating", std::move(*rating))
        .finish();
}

Answer ranking_standing(v1::RankingStandingResponse& m) {
    if (!m.has_rating()) return invalid();
    auto rating = rating_to_json(*m.mutable_rating());
    if (!rating) return invalid();
    ObjectBuilder object(4);
    object.add("rankingId", text_value(*m.mutable_ranking_id()))
        .add("rating", std::move(*rating))
        .add("players", unsigned_value(m.players()));
    if (m.has_rank()) object.add("rank", unsigned_value(m.rank()));
    return object.finish();
}

Answer ranking_leaderboard(v1::RankingLeaderboardResponse& m) {
    return ObjectBuilder(2)
        .add("rankingId", text_value(*m.mutable_ranking_id()))
        .add("entries", plain_list_to_json(*m.mutable_entries(), ranking_entry_to_json))
        .finish();
}

Answer standing(v1::StandingResponse& m) {
    ObjectBuilder object(7);
    object.add("queue", text_value(*m.mutable_queue()))
        .add("system", text_value(*m.mutable_system()))
        .add("value", signed_value(m.value()))
        .add("games", unsigned_value(m.games()))
        .add("players", unsigned_value(m.players()));
    if (m.has_percentile()) object.add("percentile", double_value(m.percentile()));
    if (m.has_rank()) object.add("rank", unsigned_value(m.rank()));
    return object.finish();
}

Answer leaderboard(v1::LeaderboardResponse& m) {
    return ObjectBuilder(3)
        .add("queue", text_value(*m.mutable_queue()))
        .add("system", text_value(*m.mutable_system()))
        .add("entries", plain_list_to_json(*m.mutable_entries(), leaderboard_entry_to_json))
        .finish();
}

Answer leave_status(v1::SessionLeaveStatus& m) {
    if (!m.has_receipt()) return invalid();
    ObjectBuilder object(6);
    object.add("receipt", leave_receipt_to_json(*m.mutable_receipt()))
        .add("worldId", text_value(*m.mutable_world_id()));
    if (m.has_completed_at()) object.add("completedAt", text_value(*m.mutable_completed_at()));
    if (m.has_proof()) object.add("proof", text_value(*m.mutable_proof()));
    if (m.has_runtime_instance_id()) object.add("runtimeInstanceId", text_value(*m.mutable_runtime_instance_id()));
    if (m.has_runtime_epoch()) object.add("runtimeEpoch", text_value(*m.mutable_runtime_epoch()));
    return object.finish();
}

Answer analytics_ingest(v1::AnalyticsIngestResponse& m) {
    return ObjectBuilder(5)
        .add("status", text_value(*m.mutable_status()))
        .add("accepted", unsigned_value(static_cast<std::uint32_t>(m.accepted())))
        .add("duplicates", unsigned_value(static_cast<std::uint32_t>(m.duplicates())))
        .add("batchId", m.has_batch_id() ? text_value(*m.mutable_batch_id()) : json::Value(nullptr))
        .add("requestId", text_value(*m.mutable_request_id()))
        .finish();
}

Answer ticket(v1::TicketResponse& m) { return ticket_to_json(m); }
Answer party_snapshot(v1::GamePartySnapshot& m) { return party_snapshot_to_json(m); }

Answer success_answer(const model::UpstreamRequest& request, Bytes body) {
    const std::string_view method = request.method, path = request.path;
    const bool get = method == "GET", post = method == "POST", put = method == "PUT";
    if (post && ends_with(path, "/qos-results")) return read_as<v1::QosProfileResponse>(body, qos_profile);
    if (post && (path == "/v1/matchmaking/tickets" || ends_with(path, "/tickets:matchmake")))
        return read_as<v1::TicketResponse>(body, ticket);
    if (post && ends_with(path, ":join")) return read_as<v1::TicketResponse>(body, ticket);
    const bool party = is_party_path(path) || is_party_data_path(path);
    if (get && party) return read_as<v1::GamePartySnapshot>(body, party_snapshot);
    if (get && ends_with(path, "/regions")) return read_as<v1::QosCatalogResponse>(body, qos_catalog);
    if (put && party) return read_as<v1::GamePartySnapshot>(body, party_snapshot);
    if ((put || method == "DELETE") && is_presence_path(path))
        return read_as<v1::PresenceLeaseReceipt>(body, presence_receipt);
    if (!put) {
        if (is_ticket_path(path)) {
            if (ends_with(path, ":cancel") && body.empty()) return ObjectBuilder(0).finish();
            return read_as<v1::TicketResponse>(body, ticket);
        }
        if (get) {
            const bool ranking = contains(path, "/rankings/");
            if (ranking && ends_with(path, "/rating")) return read_as<v1::RankingResponse>(body, ranking_rating);
            if (ranking && ends_with(path, "/standing"))
                return read_as<v1::RankingStandingResponse>(body, ranking_standing);
            if (ranking && ends_with(path, "/leaderboard"))
                return read_as<v1::RankingLeaderboardResponse>(body, ranking_leaderboard);
            if (ends_with(path, "/rating"))
                return read_as<v1::GetRatingResponse>(body, [](v1::GetRatingResponse& m) { return rating_to_json(m); });
            if (ends_with(path, "/standing")) return read_as<v1::StandingResponse>(body, standing);
            if (ends_with(path, "/leaderboard")) return read_as<v1::LeaderboardResponse>(body, leaderboard);
            if (ends_with(path, ":leave")) return read_as<v1::SessionLeaveStatus>(body, leave_status);
        }
        const bool four_or_six = method.size() == 4 || method.size() == 6;
        if (four_or_six && ends_with(path, "/analytics/events"))
            return read_as<v1::AnalyticsIngestResponse>(body, analytics_ingest);
        if (four_or_six && ends_with(path, ":leave"))
            return read_as<v1::SessionLeaveReceipt>(
                body, [](v1::SessionLeaveReceipt& m) -> Answer { return leave_receipt_to_json(m); });
    }
    if (contains(path, "/economy/sparks-purchase-requests")) return sparks_answer(method, path, body);
    if (contains(path, "/economy/purchase-requests")) return purchase_answer(method, path, body);
    if (get && ends_with(path, "/store/items")) return read_as<v1::StorePage>(body, inventory_page_to_json);
    if (contains(path, "/channels/")) return channel_page_to_json(request, body);
    if (ends_with(path, "/permissions") || ends_with(path, "/player-friends") || ends_with(path, "/conversations") ||
        contains(path, "/conversations/"))
        return conversations_to_json(request, body);
    return invalid();
}

}  // namespace

WireResult<json::Value> problem_to_json(Bytes body) {
    return read_as<v1::ProblemEnvelope>(body, [](v1::ProblemEnvelope& envelope) -> Answer {
        if (!envelope.has_error()) return invalid();
        auto& e = *envelope.mutable_error();
        ObjectBuilder object(9);
        object.add("code", text_value(*e.mutable_code()))
            .add("message", text_value(*e.mutable_message()))
            .add("requestId", text_value(*e.mutable_request_id()))
            .add("correlationId", text_value(*e.mutable_correlation_id()))
            .add("retryable", json::Value(e.retryable()));
        if (e.has_fix()) object.add("fix", text_value(*e.mutable_fix()));
        if (e.has_docs_url()) object.add("docsUrl", text_value(*e.mutable_docs_url()));
        if (e.has_scope()) object.add("scope", text_value(*e.mutable_scope()));
        if (e.has_resets_at_unix_ms()) object.add("resetsAtUnixMs", signed_value(e.resets_at_unix_ms()));
        return wrap_error(object.finish());
    });
}

WireResult<json::Value> decode_purchase_request_response(platform::v1::CheckoutQuote& quote) {
    auto out = purchase_request_to_json(quote, false);
    proto::wipe_message(quote);
    return out;
}

WireResult<json::Value> decode_response(const model::UpstreamRequest& request, std::uint16_t status, Bytes body) {
    const std::string_view path = request.path;
    if (status < 200 || status > 299) {
        if (path.ends_with("/analytics/events")) return analytics_problem(body);
        if (is_presence_path(path)) return presence_problem(body);
        return problem_to_json(body);
    }
    auto claimed = router::decode_response_body(path, body);
    switch (claimed.outcome) {
    case router::DecodedAnswer::Outcome::answer: return std::move(claimed.value);
    case router::DecodedAnswer::Outcome::invalid: return invalid();
    case router::DecodedAnswer::Outcome::not_router: break;
    }
    return success_answer(request, body);
}

}  // namespace vantor::upstream_wire
