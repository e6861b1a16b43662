/*
 * Checks parsed store answers and copies out the values the callers need, with no input or output
 * of its own. Each reader tests a value's kind before reading it as that kind, and reports an
 * unusable answer as invalid_response. The readers differ in strictness: one bad entry fails a
 * whole library page, while a bad queue item is only skipped. read_remix_grant first ties the
 * answer to the game and platform asked for, then returns one of two shapes.
 */
#include "game_page/answers.h"

#include <algorithm>

#include "provider/field_checks.h"

namespace vantor::game_page {

namespace {

// Takes the pointer straight from find, so a missing member fails just like one of the wrong kind
// or text.
bool text_equals(const json::Value* value, std::string_view expected) {
    return value && value->kind() == json::Kind::string && value->as_string() == expected;
}

}  // namespace

std::expected<LibraryPage, Problem> read_library_page(const json::Value& answer) {
    const json::Value* items = answer.kind() == json::Kind::object ? answer.find("items") : nullptr;
    if (!items || items->kind() != json::Kind::array) return std::unexpected(Problem::invalid_response);
    LibraryPage page;
    for (const auto& item : items->as_array()) {
        if (item.kind() != json::Kind::object) return std::unexpected(Problem::invalid_response);
        const json::Value* game = item.find("game");
        const json::Value* id = game && game->kind() == json::Kind::object ? game->find("gameId") : nullptr;
        const json::Value* favorite = item.find("favorite");
        // Failing the page keeps a partly read library from passing for a complete one.
        if (!id || id->kind() != json::Kind::string || !favorite || favorite->kind() != json::Kind::boolean)
            return std::unexpected(Problem::invalid_response);
        page.entries.push_back(LibraryEntry{id->as_string(), favorite->as_bool()});
    }
    // An absent or null cursor leaves next_cursor without a value; an empty string is refused, not
    // taken as the end of the list.
    if (const json::Value* next = answer.find("nextCursor"); next && !next->is_null()) {
        if (next->kind() != json::Kind::string || next->as_string().empty() || next->as_string().size() > 2048)
            return std::unexpected(Problem::invalid_response);
        page.next_cursor = next->as_string();
    }
    return page;
}

std::expected<std::string, Problem> read_created_queue(const json::Value& answer) {
    const json::Value* id = answer.kind() == json::Kind::object ? answer.find("queueId") : nullptr;
    if (!id || id->kind() != json::Kind::string || !provider::is_opaque_key(id->as_string()))
        return std::unexpected(Problem::invalid_response);
    return id->as_string();
}

std::expected<std::vector<std::string>, Problem> read_queue_games(const json::Value& answer) {
    const json::Value* items = answer.kind() == json::Kind::object ? answer.find("items") : nullptr;
    // The limit counts items as sent, before skipping and removing repeats, so 101 copies of one
    // game are refused.
    if (!items || items->kind() != json::Kind::array || items->as_array().size() > kQueueItemLimit)
        return std::unexpected(Problem::invalid_response);
    std::vector<std::string> games;
    for (const auto& item : items->as_array()) {
        const json::Value* id = item.kind() == json::Kind::object ? item.find("gameId") : nullptr;
        if (!id || id->kind() != json::Kind::string || !provider::is_bounded_key(id->as_string())) continue;
        // A linear search is enough for at most 100 items, and it keeps the platform's order: a,
        // b, a gives a, b.
        if (std::ranges::find(games, id->as_string()) != games.end()) continue;
        games.push_back(id->as_string());
    }
    // Cut after repeats are gone, so 20 items naming 15 different games still fill all 12 places.
    // An empty list is a valid result.
    if (games.size() > kQueueGames) games.resize(kQueueGames);
    return games;
}

std::expected<json::Value, Problem> read_remix_grant(const json::Value& answer, std::string_view game_id,
                                                     std::string_view platform) {
    if (answer.kind() != json::Kind::object || !text_equals(answer.find("gameId"), game_id) ||
        !text_equals(answer.find("platform"), platform))
        return std::unexpected(Problem::invalid_response);
    // The mere presence of the member decides the shape: a null remixSource is refused and does
    // not fall through to the artifact delivery.
    if (const json::Value* source = answer.find("remixSource")) {
        if (source->kind() != json::Kind::object || !text_equals(source->find("gameId"), game_id))
            return std::unexpected(Problem::invalid_response);
        const json::Value* prompt = source->find("prompt");
        if (!prompt || prompt->kind() != json::Kind::string || prompt->as_string().empty() ||
            prompt->as_string().size() > kRemixPromptLimit)
            return std::unexpected(Problem::invalid_response);
        // The source is passed on whole, with members not checked here, under its own key so that
        // the two shapes can be told apart.
        return json::Value(json::Object{json::Member{"remixSource", *source}});
    }
    const json::Value* delivery = answer.find("artifactDelivery");
    const json::Value* digest = answer.find("clientSha256");
    if (!delivery || delivery->kind() != json::Kind::object || !digest || digest->kind() != json::Kind::string)
        return std::unexpected(Problem::invalid_response);
    json::Object grant;
    // The delivery's own digest and size are left out because the answer's clientSha256 and
    // clientSize take those keys below; keeping them would give the object duplicate keys.
    for (const auto& member : delivery->as_object())
        if (member.key != "sha256" && member.key != "size") grant.push_back(member);
    std::string_view sha256 = digest->as_string();
    // Strips the seven-character prefix: "sha256:ab12" becomes "ab12", and a digest without it
    // stays as it is.
    if (sha256.starts_with("sha256:")) sha256.remove_prefix(7);
    grant.push_back(json::Member{"sha256", std::string(sha256)});
    const json::Value* size = answer.find("clientSize");
    // The size key is present even when the answer gives no size; it is then null.
    grant.push_back(json::Member{"size", size ? *size : json::Value(nullptr)});
    return json::Value(std::move(grant));
}

}  // namespace vantor::game_page
