#include "native/purchase/state.h"

#include "auth/records.h"
#include "json/codec.h"

namespace vantor::ui::purchase {

namespace {

std::optional<PurchaseWindow> take(std::optional<PurchaseWindow>& window) {
    std::optional<PurchaseWindow> out = std::move(window);
    window.reset();
    return out;
}

json::Value as_value(const std::string& text) {
    auto value = json::parse_content(text);
    return value ? std::move(*value) : json::Value(nullptr);
}

}  // namespace

std::optional<PurchaseWindow> reset(Purchases& p) {
    ++p.generation;
    ++p.player_generation;
    p.last_revision = 0;
    p.dismissed.reset();
    p.player.reset();
    return take(p.window);
}

std::optional<PurchaseWindow> set_player(Purchases& p, const auth::Account& account) {
    std::optional<std::string> player;
    if (account.status == auth::AccountStatus::signed_in && account.player) player = account.player->user_id;
    if (player == p.player) return std::nullopt;
    ++p.player_generation;
    p.dismissed.reset();
    ++p.generation;
    p.player = std::move(player);
    return take(p.window);
}

std::optional<json::Value> state_payload(const PurchaseWindow& w) {
    if (!w.handle || !w.spending || !w.ready) return std::nullopt;
    const game_checkout::Snapshot snapshot{w.revision, w.prompt};
    return json::Value(json::Object{{"kind", json::Value("snapshot")},
                                    {"epoch", json::Value::from_u64(w.epoch)},
                                    {"checkout", as_value(json::to_json(snapshot))},
                                    {"spending", json::Value(*w.spending)}});
}

Applied apply_checkout(Purchases& p, const game_checkout::Snapshot& s) {
    if (s.revision < p.last_revision) return Unchanged{};
    p.last_revision = s.revision;
    if (!s.prompt || !p.player || s.prompt->player_id != *p.player) {
        ++p.generation;
        return Closed{take(p.window)};
    }
    const auto& prompt = *s.prompt;
    if (p.dismissed == prompt.id) return Unchanged{};
    if (p.window && p.window->prompt_id == prompt.id) {
        if (s.revision < p.window->revision) return Updated{};
        p.window->prompt = prompt;
        p.window->revision = s.revision;
        return Updated{state_payload(*p.window), p.window->epoch};
    }
    const std::uint64_t epoch = ++p.generation;
    auto old = take(p.window);
    p.last_opened = epoch;
    p.window = PurchaseWindow{};
    p.window->prompt = prompt;
    p.window->revision = s.revision;
    p.window->player_id = prompt.player_id;
    p.window->prompt_id = prompt.id;
    p.window->epoch = epoch;
    return Opened{epoch, prompt.game_pid, std::move(old)};
}

std::optional<FocusToken> abandon_window(Purchases& p, std::uint64_t epoch, std::optional<PurchaseWindow>& taken) {
    if (!p.window || p.window->epoch != epoch) return std::nullopt;
    ++p.generation;
    p.dismissed = p.window->prompt_id;
    taken = take(p.window);
    return FocusToken{p.generation, p.player_generation, FocusKind::main_window};
}

std::optional<double> window_height(const Purchases& p, std::uint64_t epoch) {
    if (!p.window || p.window->epoch != epoch || !p.window->ready || !p.window->handle) return std::nullopt;
    return p.window->height;
}

bool focus_applies(const Purchases& p, const FocusToken& token) {
    if (p.player_generation != token.player_generation) return false;
    return token.kind == FocusKind::main_window ? p.generation == token.value : p.last_opened == token.value;
}

json::Value reply_payload(std::uint64_t id,
                          const std::variant<game_checkout::Snapshot, game_checkout::Problem>& answer) {
    json::Object reply{{"kind", json::Value("reply")}, {"id", json::Value::from_u64(id)}};
    if (const auto* snapshot = std::get_if<game_checkout::Snapshot>(&answer))
        reply.push_back({"checkout", as_value(json::to_json(*snapshot))});
    else
        reply.push_back({"problem", as_value(json::to_json(std::get<game_checkout::Problem>(answer)))});
    return json::Value(std::move(reply));
}

namespace {

const std::string& prompt_of(const game_checkout::Action& action) {
    return std::visit([](const auto& a) -> const std::string& { return a.prompt_id; }, action);
}

}  // namespace

Outcome reply_to_window(Purchases& p, std::uint64_t epoch, const Message& message) {
    if (!p.window || !p.player || p.window->epoch != epoch || p.window->player_id != *p.player) return Ignore{};
    auto& w = *p.window;
    if (std::holds_alternative<Ready>(message)) {
        w.ready = true;
        if (auto payload = state_payload(w)) return Push{std::move(*payload), epoch};
        return Ignore{};
    }
    if (const auto* resize = std::get_if<Resize>(&message)) {
        if (is_usable_height(resize->height)) w.height = resize->height;
        return Ignore{};
    }
    if (const auto* action = std::get_if<Action>(&message)) {
        if (action->epoch != epoch || prompt_of(action->action) != w.prompt_id) return Ignore{};
        if (w.busy) return Push{reply_payload(action->id, game_checkout::Problem::busy), w.epoch};
        w.busy = true;
        return Send{action->id, w.player_id, action->action, p.player_generation, false};
    }
    const auto& sparks = std::get<Sparks>(message);
    if (sparks.epoch != epoch || w.busy) return Ignore{};
    w.busy = true;
    return Send{0, w.player_id, game_checkout::Cancel{w.prompt_id}, p.player_generation, true};
}

}  // namespace vantor::ui::purchase
