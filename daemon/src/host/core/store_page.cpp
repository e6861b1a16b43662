#include "host/core/store_page.h"

#include "catalog/store_checks.h"
#include "host/model/values.h"

namespace vantor::host::core {

Outcome store_items_page(HostState& host, const json::Value& request, const UpstreamExecutor& execute) {
    if (auto shape = check_request_shape(request, {"limit"}, {"cursor"}); !shape) return std::unexpected(shape.error());
    const auto limit = read_json_u64(*request.find("limit"));
    if (!limit || *limit < 1 || *limit > 100)
        return std::unexpected(HostProblem::make(400, "invalid_page", "store limit is invalid"));
    model::UpstreamRequest call;
    call.method = "GET";
    call.path = "/v1/store/items";
    call.query.emplace("limit", std::to_string(*limit));
    if (const json::Value* cursor = request.find("cursor")) {
        if (cursor->kind() != json::Kind::string || !model::is_visible_cursor(cursor->as_string()))
            return std::unexpected(HostProblem::make(400, "invalid_page", "store cursor is invalid"));
        call.query.emplace("cursor", cursor->as_string());
    }
    auto answer = call_upstream(host, std::move(call), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    struct Wiped {
        json::Value& value;
        ~Wiped() { json::wipe_json_value(value); }
    } wiped{*answer};
    if (!catalog::check_item_page(*answer, host.binding().game_id, *limit))
        return std::unexpected(HostProblem::make(502, "upstream_invalid", "store page was invalid"));
    const std::string text = json::to_text(*answer);
    return OperationAnswer(200, "application/json", AnswerBodyKind::json,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace vantor::host::core
