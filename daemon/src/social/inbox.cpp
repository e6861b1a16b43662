/*
 * Serves the inbox actions: listing a page of notices, marking one read or dismissed, and
 * reporting a target. dispatch picks the handler by the action's type and wraps its outcome as a
 * reply. The two kinds of change share one order of steps: build a label, get the key kept under
 * it, check the arguments, send with that key, then hand the outcome to forget_mutation_key.
 * Listing uses no key; dispatch fills in missing persons from the snapshot once the page has
 * arrived.
 */
#include "social/inbox.h"

#include <algorithm>
#include <array>
#include <utility>

#include "catalog/notice.h"
#include "social/keys.h"
#include "social/refresh.h"
#include "social/service.h"
#include "text/identifiers.h"

namespace vantor::social::inbox {

namespace asio = boost::asio;

namespace {

constexpr std::uint32_t kPageSize = 50;
// Both limits count bytes, not characters, and are applied after trimming.
constexpr std::size_t kReasonLimit = 64;
constexpr std::size_t kDetailsLimit = 4000;

// Indexed by the numeric value of ReportTargetKind, so the order must follow the enumerators.
// These are the spellings sent to the platform and expected back in its answer.
constexpr std::array<std::string_view, 8> kKindNames = {
    "user", "direct_message", "channel_message", "idea", "idea_comment", "game", "comment", "assistant_turn"};
// As the kind is written in a report's mutation label.
constexpr std::array<std::string_view, 8> kKindWords = {
    "User", "DirectMessage", "ChannelMessage", "Idea", "IdeaComment", "Game", "Comment", "AssistantTurn"};

// 1 to 160 ASCII letters, digits, '-' or '_'.
bool is_request_key(std::string_view id) {
    // Explicit ranges keep the test independent of the locale. Unlike is_social_id it refuses '.',
    // and it allows 160 bytes instead of 128.
    return !id.empty() && id.size() <= 160 && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Compiles only while every subject alternative has a player_id. The result refers into the
// notice, so it must not outlive it.
const std::string& notice_player(const Notice& notice) {
    return std::visit([](const auto& subject) -> const std::string& { return subject.player_id; }, notice.subject);
}

json::Value object(json::Object members) { return json::Value(std::move(members)); }

// Null when either step is missing or of another kind. The pointer leads into the given value and
// is good only as long as that value lives.
const std::string* text_at(const json::Value& value, std::string_view outer, std::string_view inner) {
    if (value.kind() != json::Kind::object) return nullptr;
    const json::Value* first = value.find(outer);
    if (!first || first->kind() != json::Kind::object) return nullptr;
    const json::Value* second = first->find(inner);
    if (!second || second->kind() != json::Kind::string) return nullptr;
    return &second->as_string();
}

}  // namespace

std::string_view kind_name(ReportTargetKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

void complete_notices(std::vector<Notice>& notices, const Snapshot& snapshot) {
    for (auto& notice : notices) {
        // A person the platform named is kept; the snapshot only fills gaps.
        if (notice.player) continue;
        notice.player = find_person(snapshot, notice_player(notice));
    }
}

asio::awaitable<Outcome<reply::Notifications>> list_notifications(const SocialHandle& handle,
                                                                  std::optional<std::string> cursor) {
    auto page = co_await wire::fetch_page(handle.caller, "/v1/social/notifications", {}, kPageSize, std::move(cursor));
    if (!page) co_return std::unexpected(page.error());
    // The cursor is passed on even when entries are left out below, so a page shorter than 50 does
    // not mean the list has ended.
    reply::Notifications notifications{.items = {}, .cursor = std::move(page->next_cursor)};
    for (const auto& item : page->items)
        if (auto notice = catalog::read_notice(item)) notifications.items.push_back(std::move(*notice));
    co_return notifications;
}

asio::awaitable<Outcome<void>> update_notification(const SocialHandle& handle, std::string id, bool dismiss) {
    // The flag is part of the label, so reading and dismissing the same notice use separate keys:
    // dismissing "n1" gives "notice 2:n1 4:true".
    const MutationLabel label = MutationLabel("notice").text(id).flag(dismiss);
    auto key = co_await mutation_key(handle, label.str());
    if (!key) co_return std::unexpected(key.error());
    // The id is put into the path unescaped, so it has to pass this check first. A bad id sends
    // nothing but still reaches forget_mutation_key with invalid_request.
    Outcome<void> outcome = wire::validate_id(id);
    if (outcome) {
        auto sent = co_await wire::send_json(handle.caller, "POST",
                                             "/v1/social/notifications/" + id + (dismiss ? "/dismiss" : "/read"),
                                             std::nullopt, std::nullopt, *key);
        if (!sent) outcome = std::unexpected(sent.error());
    }
    // Success is passed as none and a failure as its problem, which is what tells a final outcome
    // from one that may be tried again under the same key.
    co_await forget_mutation_key(handle, label.str(), outcome ? std::nullopt : std::optional(outcome.error()));
    // The refresh's own result is not looked at: the answer stays that of the change.
    if (outcome) co_await refresh(handle);
    co_return outcome;
}

Outcome<ReportText> check_report(const action::Report& report) {
    if (!is_request_key(report.target.id)) return std::unexpected(Problem::invalid_request);
    // The view points into report.reason; the trimmed bytes are copied only once they have passed.
    // A reason of blanks only becomes empty here and is refused.
    const std::string_view reason = text::trim_white_space(report.reason);
    if (reason.empty() || reason.size() > kReasonLimit) return std::unexpected(Problem::invalid_request);
    ReportText text{.reason = std::string(reason), .details = std::nullopt};
    if (report.details) {
        const std::string_view details = text::trim_white_space(*report.details);
        // Blank details count as not given rather than as an error, so "  " leaves details at none
        // and the body gets no such member.
        if (!details.empty()) {
            if (details.size() > kDetailsLimit || details.find('\0') != std::string_view::npos)
                return std::unexpected(Problem::invalid_request);
            text.details = std::string(details);
        }
    }
    return text;
}

asio::awaitable<Outcome<reply::Reported>> report(const SocialHandle& handle, const action::Report& report) {
    const auto kind = static_cast<std::size_t>(report.target.kind);
    // Built from the reason and details as given, before trimming or checks. For the kind at index
    // 0, id "u1", reason "spam" and no details it reads "report 4:User 2:u1 4:spam -".
    const MutationLabel label =
        MutationLabel("report").text(kKindWords[kind]).text(report.target.id).text(report.reason).maybe(report.details);
    auto key = co_await mutation_key(handle, label.str());
    if (!key) co_return std::unexpected(key.error());
    // Stands if check_report refuses the report: the sending is skipped and control goes straight
    // to forget_mutation_key.
    Outcome<reply::Reported> outcome = std::unexpected(Problem::invalid_request);
    if (auto text = check_report(report)) {
        json::Object body;
        if (text->details) body.push_back({"details", json::Value(*text->details)});
        body.push_back({"reason", json::Value(text->reason)});
        body.push_back({"target", object({{"id", json::Value(report.target.id)},
                                          {"kind", json::Value(std::string(kKindNames[kind]))}})});
        json::Value sent_body = object(std::move(body));
        auto sent = co_await wire::send_json(handle.caller, "POST", "/v1/social/reports", std::move(sent_body),
                                             std::nullopt, *key);
        if (!sent) {
            // A report of this target is open already: the platform kept the first.
            if (sent.error() == Problem::idempotency_conflict)
                outcome = reply::Reported{.already_open = true};
            else
                outcome = std::unexpected(sent.error());
        } else {
            // A successful answer counts only if it repeats the kind and id that were sent;
            // anything else becomes invalid_response, which is_transient counts as worth
            // repeating.
            const std::string* echoed_kind = text_at(*sent, "target", "kind");
            const std::string* echoed_id = text_at(*sent, "target", "id");
            if (echoed_kind && echoed_id && *echoed_kind == kKindNames[kind] && *echoed_id == report.target.id)
                outcome = reply::Reported{.already_open = false};
            else
                outcome = std::unexpected(Problem::invalid_response);
        }
    }
    co_await forget_mutation_key(handle, label.str(), outcome ? std::nullopt : std::optional(outcome.error()));
    co_return outcome;
}

// An outer none means the action is not an inbox action, so the caller can offer it elsewhere; a
// problem inside the result means it was handled and failed.
asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                       const Action& action) {
    using Result = std::expected<Reply, Problem>;
    if (const auto* a = std::get_if<action::Notifications>(&action)) {
        auto listed = co_await list_notifications(handle, a->cursor);
        if (!listed) co_return Result(std::unexpected(listed.error()));
        // One copy of the snapshot, taken once the page is here.
        const Snapshot snapshot = handle.social->snapshot();
        complete_notices(listed->items, snapshot);
        co_return Result(Reply{std::move(*listed)});
    }
    const auto* read = std::get_if<action::ReadNotification>(&action);
    const auto* dismiss = std::get_if<action::DismissNotification>(&action);
    if (read || dismiss) {
        // Exactly one of the two pointers is set here, since a variant holds one alternative;
        // dismiss being set also supplies the flag.
        auto updated = co_await update_notification(handle, read ? read->id : dismiss->id, dismiss != nullptr);
        if (!updated) co_return Result(std::unexpected(updated.error()));
        co_return Result(Reply{reply::Done{}});
    }
    if (const auto* a = std::get_if<action::Report>(&action)) {
        auto reported = co_await report(handle, *a);
        if (!reported) co_return Result(std::unexpected(reported.error()));
        co_return Result(Reply{*reported});
    }
    co_return std::nullopt;
}

}  // namespace vantor::social::inbox
