#pragma once

// The player's competitive position: rating, standing and leaderboard of a
// matchmaking queue, and the three views of a ranking. One GET each, the
// platform's answer checked strictly and rebuilt (queues) or passed on as
// checked (rankings). No state of the host changes.

#include <optional>
#include <string_view>

#include "host/core/execution.h"
#include "host/core/upstream.h"

namespace vantor::host::core {

bool is_ratings_operation(std::string_view name);
Outcome run_ratings_operation(HostState& host, std::string_view name, json::Value request,
                              const UpstreamExecutor& execute);

// The game's answers of a queue's standing and leaderboard; none when the
// platform's answer is refused.
std::optional<json::Value> read_standing_answer(const json::Value& answer, std::string_view queue);
std::optional<json::Value> read_leaderboard_answer(const json::Value& answer, std::string_view queue);
// view: "rating", "standing" or "leaderboard".
bool check_ranking_answer(const json::Value& answer, std::string_view ranking_id, std::string_view view,
                          std::string_view user_id);

}  // namespace vantor::host::core
