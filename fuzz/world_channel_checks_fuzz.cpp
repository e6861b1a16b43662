// The world channel's checks of the platform's answers: a state, a send's
// receipt and a page, each read from JSON text and judged; then a page that
// passed goes through the game's answer writer with its handle. The first
// byte picks the answer; for a page the next two give the window asked for
// (limit, and after or a cursor or neither).
//
// An accepted page never holds more items than asked for, keeps one
// conversation, puts every item above `after`, and always writes; an
// accepted receipt's times read and are in order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/channels/checks.h"
#include "host/wire/channel_answers.h"
#include "json/codec.h"
#include "json/date_time.h"

namespace {

namespace ch = vantor::host::channels;
namespace json = vantor::json;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "world_channel_checks_fuzz: %s\n", what);
    std::abort();
}

template <typename T>
std::optional<T> read(std::string_view text) {
    auto tree = json::parse_tree(text);
    if (!tree) return std::nullopt;
    auto record = json::read_value<T>(std::move(*tree), json::kHostWireReading);
    if (!record) return std::nullopt;
    return std::move(*record);
}

void page(std::uint8_t window, std::uint8_t after_byte, std::string_view text) {
    const std::uint16_t limit = 1 + window % 2;
    const bool cursor = window & 2;
    const std::optional<std::uint64_t> after =
        !cursor && (window & 4) ? std::optional<std::uint64_t>(after_byte) : std::nullopt;
    auto read_page = read<ch::Page>(text);
    if (!read_page || !ch::page_is_valid(*read_page, limit, after, cursor)) return;
    check(read_page->items.size() <= limit, "more items than the limit");
    check(read_page->revision <= ch::kSafeMax, "revision out of range");
    for (std::size_t i = 0; i < read_page->items.size(); ++i) {
        const auto& item = read_page->items[i];
        check(ch::message_is_valid(item) && ch::is_message_text(item.text), "item passed unchecked");
        if (after) check(item.sequence > *after, "item at or below after");
        if (i > 0) check(item.conversation_id == read_page->items[0].conversation_id, "two conversations");
    }
    auto tree = json::parse_tree(text);
    check(tree && tree->kind() == json::Kind::object, "accepted page is not an object");
    tree->as_object().push_back({"handleId", json::Value("channel_1")});
    check(vantor::host::wire::encode_channel_answer("channel_messages_page", *tree).has_value(),
          "accepted page not written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    switch (data[0] % 3) {
    case 0:
        if (auto state = read<ch::State>(text); state && ch::state_is_valid(*state))
            check(!state->cursor.empty() && state->cursor.size() <= 128, "cursor out of range");
        break;
    case 1:
        if (auto receipt = read<ch::Receipt>(text); receipt && ch::receipt_is_valid(*receipt)) {
            const auto created = json::DateTime::parse_rfc3339(receipt->created_at);
            const auto expires = json::DateTime::parse_rfc3339(receipt->expires_at);
            check(created && expires && *created < *expires, "receipt times out of order");
            check((receipt->author_kind == "player") == receipt->player_id.has_value(), "author and player");
        }
        break;
    default: page(data[1], data[2], text);
    }
    return 0;
}
