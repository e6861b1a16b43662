/*
 * Carries out the referrals command. handle_referrals checks an invitation's address, obtains the
 * player's session and passes the token to send_referrals, which posts the invitation if there is
 * one and then reads the progress. Both requests go through send_referrals_request, which turns
 * transport failures, HTTP statuses and unreadable JSON into a Problem. The first problem ends the
 * command, so a Snapshot is returned only when every step succeeded.
 */
#include "referrals/referrals.h"

#include <algorithm>
#include <cstdint>

#include "http/http_client.h"
#include "provider/field_checks.h"
#include "provider/provider.h"
#include "referrals/checks.h"

namespace vantor::referrals {

namespace asio = boost::asio;

namespace {

// The status travels with the body because 200 and 202 mean different things for an invitation.
struct StatusJson {
    std::uint16_t status = 0;
    json::Value value;
};

// The code only refines a status and never overrides it: 409 with "profile_setup_required" asks
// for the profile, 409 with another code is unavailable, and so is a 500 whatever its code.
Problem problem_from_status(std::uint16_t status, std::string_view code) {
    switch (status) {
    case 400: return code == "invalid_email" ? Problem::invalid_email : Problem::invalid_request;
    case 401: return Problem::sign_in_required;
    case 403: return code == "social_age_restricted" ? Problem::social_age_restricted : Problem::forbidden;
    case 409: return code == "profile_setup_required" ? Problem::profile_setup_required : Problem::unavailable;
    case 429: return code == "invitation_limit" ? Problem::invitation_limit : Problem::rate_limited;
    default: return Problem::unavailable;
    }
}

// No idempotency key, not even for the invitation: the platform answers a
// repeated one as already invited.
asio::awaitable<std::expected<StatusJson, Problem>> send_referrals_request(const game_page::StoreServices& services,
                                                                           std::string_view method,
                                                                           std::string_view path,
                                                                           std::string_view access_token,
                                                                           const json::Value* body) {
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    std::string bearer = "Bearer ";
    bearer.append(access_token);
    http::RequestBuilder builder(method, services.api_base + std::string(path));
    builder.header("Authorization", bearer).header("Accept", "application/json").header("Cache-Control", "no-store");
    // Overwrites the token in this local string; it has to come after header(), which reads it.
    std::fill(bearer.begin(), bearer.end(), '\0');
    std::string text;
    // The text is declared outside this branch because body() gets a view of its bytes, which must
    // not end with the block.
    if (body) {
        text = json::to_text(*body);
        builder.header("Content-Type", "application/json")
            .body({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    auto request = builder.build();
    if (!request) co_return std::unexpected(Problem::invalid_request);
    auto answer = co_await provider::send_json(*request, *services.client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    const std::string_view bytes(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    // Accepts 200 and 202 from either request; what a 202 means is left to the caller.
    if (answer->status != 200 && answer->status != 202)
        co_return std::unexpected(problem_from_status(answer->status, provider::error_code_text(bytes)));
    auto value = json::parse_tree(bytes);
    if (!value) co_return std::unexpected(Problem::invalid_response);
    co_return StatusJson{answer->status, std::move(*value)};
}

}  // namespace

// The invitation goes first, so the progress is requested after it has been counted or refused.
// When the second request fails, the caller gets its problem alone, even though the invitation was
// already accepted.
asio::awaitable<std::expected<Snapshot, Problem>> send_referrals(const ReferralServices& services,
                                                                 std::string_view access_token,
                                                                 std::string_view player_id,
                                                                 std::optional<std::string> address) {
    std::optional<Invitation> invitation;
    if (address) {
        const json::Value body(json::Object{{"email", json::Value(*address)}});
        auto sent =
            co_await send_referrals_request(services.store, "POST", "/v1/referrals/invitations", access_token, &body);
        if (!sent) co_return std::unexpected(sent.error());
        // The kind is tested before find() and as_string(); a missing or non-string email leaves
        // `checked` empty and ends as invalid_response.
        const json::Value* email = sent->value.kind() == json::Kind::object ? sent->value.find("email") : nullptr;
        std::optional<std::string> checked;
        if (email && email->kind() == json::Kind::string)
            checked = provider::validate_email_address(email->as_string());
        if (!checked) co_return std::unexpected(Problem::invalid_response);
        // 200 means the address had been invited before, 202 that the invitation is new.
        invitation = Invitation{.email = std::move(*checked), .already_invited = sent->status == 200};
    }
    auto read = co_await send_referrals_request(services.store, "GET", "/v1/referrals/me", access_token, nullptr);
    if (!read) co_return std::unexpected(read.error());
    auto progress = read_progress(read->value, services.site_base);
    if (!progress) co_return std::unexpected(progress.error());
    // The player id comes from the caller, as Progress has none.
    co_return Snapshot{.player_id = std::string(player_id),
                       .handle = std::move(progress->handle),
                       .invite_url = std::move(progress->invite_url),
                       .referred_count = progress->referred_count,
                       .goal = progress->goal,
                       .invitations_remaining_today = progress->invitations_remaining_today,
                       .referrer_handle = std::move(progress->referrer_handle),
                       .stamp = std::move(progress->stamp),
                       .invitation = std::move(invitation)};
}

asio::awaitable<std::expected<Snapshot, Problem>> handle_referrals(const ReferralServices& services,
                                                                   const protocol::command::Referrals& command) {
    // Stays empty for Read, which makes send_referrals skip the POST. A bad address is refused
    // here, before a session or a request is needed.
    std::optional<std::string> address;
    if (const auto* invite = std::get_if<Invite>(&command.action)) {
        address = provider::validate_email_address(invite->email);
        if (!address) co_return std::unexpected(Problem::invalid_email);
    }
    // The account pointer must be set, as it is dereferenced here. The lambda may capture by
    // reference because this coroutine, which holds `address`, stays suspended until the call has
    // finished.
    co_return co_await game_page::require_player_session<Snapshot>(
        *services.store.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<std::expected<Snapshot, Problem>> {
            // Passes a copy of the address, so a repeated call of the lambda would still have it.
            co_return co_await send_referrals(services, token.view(), command.player_id, address);
        });
}

}  // namespace vantor::referrals
