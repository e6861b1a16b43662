/*
 * Turns a navigation payload into a request id and a link to open, or into nothing. The payload is
 * decoded strictly, its id checked for form and the destination's own parameter picked out; the
 * route parser then decides whether the two make a link. Every refusal gives the same empty
 * result, so the caller cannot tell a malformed payload from an unknown route.
 */
#include "navigation/navigation.h"

#include <algorithm>
#include <array>
#include <utility>

#include "environment/deep_link.h"

namespace vantor::navigation {

using namespace json;

const RecordSpec& json_record(Tag<Request>) {
    static const RecordSpec spec = record<Request>(
        "Request", UnknownKeys::refuse,
        {field<&Request::request_id>("requestId"), field<&Request::expires_at>("expiresAt"),
         field<&Request::destination>("destination"), field<&Request::section>("section"),
         field<&Request::game>("game"), field<&Request::party_id>("partyId"), field<&Request::player_id>("playerId"),
         field<&Request::invitation_id>("invitationId"), field<&Request::handle>("handle")});
    return spec;
}

Result<Request> read_request(std::string_view payload) { return read_text<Request>(payload); }

namespace {

// The four bytes of prefix and 32 lowercase hex digits make up the 36; an uppercase digit is
// refused.
bool is_request_id(std::string_view id) {
    return id.size() == 36 && id.starts_with("nav_") &&
           std::ranges::all_of(id.substr(4), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::optional<environment::Navigation> accept_request(std::string_view payload) {
    auto request = read_request(payload);
    if (!request || !is_request_id(request->request_id)) return std::nullopt;
    // Each destination with its parameter member.
    const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 6> members = {{
        {"game", &request->game},
        {"party", &request->party_id},
        {"invite", &request->invitation_id},
        {"profile", &request->handle},
        {"settings", &request->section},
        {"messages", &request->player_id},
    }};
    const std::optional<std::string>* parameter = nullptr;
    // At most one parameter may be present, and it must be the destination's own: "party" with
    // partyId passes, "party" with game, or with both, is dropped. An empty string counts as
    // present.
    for (const auto& [destination, member] : members) {
        if (!member->has_value()) continue;
        if (parameter != nullptr || destination != request->destination) return std::nullopt;
        parameter = member;
    }
    std::optional<std::string_view> segment;
    if (parameter != nullptr) segment = **parameter;
    // A destination without its parameter still gets here, so the route parser decides whether it
    // can stand alone.
    auto link = environment::parse_route(request->destination, segment);
    if (!link) return std::nullopt;
    return environment::Navigation{std::move(request->request_id), std::move(*link)};
}

}  // namespace vantor::navigation
