// The player's own store features: one idea, the idea board, onboarding,
// settings and referrals. One daemon request each, answered with its
// payload or with the daemon's problem code; every rule is the daemon's.

#include "idea/records.h"
#include "native/analytics/analytics.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "onboarding/records.h"
#include "referrals/records.h"
#include "settings/records.h"

namespace vantor::ui::commands::bodies {

namespace cmd = protocol::command;
namespace rs = protocol::response;

namespace {

constexpr Fallback kProblem{kUnavailable, true};

// An image's text, taken out of the page's arguments before the action is
// read, so that its megabytes are never copied.
std::optional<std::string> take_image_data(Call& call) {
    json::Value* action = nullptr;
    for (auto& member : call.invocation.args.as_object())
        if (member.key == "action") action = &member.value;
    if (!action || action->kind() != json::Kind::object) return std::nullopt;
    const json::Value* kind = action->find("kind");
    if (!kind || kind->kind() != json::Kind::string || kind->as_string() != "image") return std::nullopt;
    for (auto& member : action->as_object()) {
        if (member.key != "data" || member.value.kind() != json::Kind::string) continue;
        std::string data = std::move(member.value.as_string());
        member.value = json::Value(std::string());
        return data;
    }
    return std::nullopt;
}

}  // namespace

void idea(Call& call) {
    cmd::Idea command;
    if (!read(call, "playerId", command.player_id) || !read(call, "ideaId", command.idea_id) ||
        !read(call, "action", command.action))
        return;
    forward(call, command, kProblem, accept_payload<rs::Idea, &rs::Idea::idea>(), rejected_problem<rs::IdeaRejected>());
}

void idea_board(Call& call) {
    cmd::IdeaBoard command;
    auto data = call.invocation.args.kind() == json::Kind::object ? take_image_data(call) : std::nullopt;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    if (auto* image = std::get_if<idea::Image>(&command.action); image && data) image->data = std::move(*data);
    forward(call, command, kProblem, accept_payload<rs::IdeaBoard, &rs::IdeaBoard::reply>(),
            rejected_problem<rs::IdeaRejected>());
}

void onboarding(Call& call) {
    cmd::Onboarding command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    // The answer carries the player's age band, which decides whether analytics may collect.
    auto* handle = call.context.app != nullptr ? call.context.app->state<analytics::AnalyticsHandle>() : nullptr;
    Accept accept = [handle](protocol::Response& response) -> std::optional<Written> {
        auto* state = std::get_if<rs::Onboarding>(&response);
        if (!state) return std::nullopt;
        if (handle)
            analytics::analytics_note_onboarding(*handle, state->onboarding.user_id, state->onboarding.age_band);
        return to_value(state->onboarding);
    };
    forward(call, command, kProblem, accept, rejected_problem<rs::OnboardingRejected>());
}

void settings(Call& call) {
    cmd::Settings command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    forward(call, command, kProblem, accept_payload<rs::Settings, &rs::Settings::reply>(),
            rejected_problem<rs::SettingsRejected>());
}

void referrals(Call& call) {
    cmd::Referrals command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    forward(call, command, kProblem, accept_payload<rs::Referrals, &rs::Referrals::referrals>(),
            rejected_problem<rs::ReferralsRejected>());
}

}  // namespace vantor::ui::commands::bodies
