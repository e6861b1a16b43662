/*
 * Turns parsed JSON from the economy into purchase records, taking over a value only after its
 * type and content have been checked. Small helpers return null or nothing for a missing, mistyped
 * or out-of-range key, and the readers build on them from purchase to receipt to page. Strictness
 * differs by level: a bad purchase is dropped from its receipt and a bad receipt from its page,
 * while one bad refund refuses the whole refund status. No state is kept between calls.
 */
#include "purchases/readers.h"

#include <array>
#include <charconv>
#include <limits>
#include <span>
#include <unordered_set>

#include "json/date_time.h"
#include "json/value.h"
#include "text/identifiers.h"

namespace vantor::purchases {

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_token_byte(char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; }

bool all_token_bytes(std::string_view part) {
    for (const char c : part)
        if (!is_token_byte(c)) return false;
    return true;
}

// The pointer leads into the object's own string, so it is valid only while the JSON value lives.
// A missing key and a value of another kind both give null.
const std::string* string_member(const json::Value& object, std::string_view key) {
    const auto* member = object.find(key);
    return member && member->kind() == json::Kind::string ? &member->as_string() : nullptr;
}

// A JSON integer from 0 to `max`, written without fraction or exponent.
std::optional<std::uint64_t> integer_member(const json::Value& object, std::string_view key,
                                            std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
    const auto* member = object.find(key);
    if (!member || member->kind() != json::Kind::number) return std::nullopt;
    const std::string& text = member->as_number().text;
    std::uint64_t n = 0;
    // from_chars takes no sign or leading space for an unsigned type and stops at the first
    // non-digit. "1.5" and "1e3" therefore leave end short of the text, "-1" fails at once, and a
    // number beyond 64 bits reports an error in ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc{} || end != text.data() + text.size() || n > max) return std::nullopt;
    return n;
}

// 1 to 256 characters, no control character.
std::optional<std::string> display_name(const json::Value& object, std::string_view key) {
    const auto* name = string_member(object, key);
    if (!name) return std::nullopt;
    std::size_t count = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (binary 10xxxxxx): "é" is
    // the bytes 0xC3 0xA9 and adds 1.
    for (const unsigned char c : *name) count += (c & 0xC0) != 0x80;
    if (count < 1 || count > 256 || text::contains_control_character(*name)) return std::nullopt;
    return *name;
}

// The parse serves only as a check; the text is returned as it was received, with its own offset
// and precision.
std::optional<std::string> created_at(const json::Value& object) {
    const auto* at = string_member(object, "createdAt");
    if (!at || at->size() > 64 || !json::DateTime::parse_rfc3339(*at)) return std::nullopt;
    return *at;
}

bool one_of(std::string_view text, std::span<const std::string_view> names) {
    for (const auto name : names)
        if (text == name) return true;
    return false;
}
bool one_of(std::string_view text, std::initializer_list<std::string_view> names) {
    return one_of(text, std::span<const std::string_view>(names.begin(), names.size()));
}

// A receipt whose operation is not listed is refused by read_receipt and so disappears from its
// page. A new code has to be added here before its receipts can show.
constexpr std::string_view kOperations[] = {
    "ITEM_MINT",
    "ITEM_BURN",
    "ITEM_CONSUME",
    "CREATOR_TIP",
    "ISSUE_REFUND",
    "ISSUE_SUPPORT",
    "ISSUE_PURCHASED",
    "ISSUE_PROMOTION",
    "ISSUE_MIGRATION",
    "ISSUE_BETA_GRANT",
    "ISSUE_SUBSCRIPTION",
    "ISSUE_MODERATION_CREDIT",
    "CATALOG_PURCHASE",
    "CATALOG_GIFT_PURCHASE",
    "MARKETPLACE_SALE",
    "MARKETPLACE_LISTING_LOCK",
    "TRANSACTION_REVERSAL",
};

// Exactly 48 bytes: the 8 of the prefix and 40 lowercase hex digits. Uppercase digits are refused,
// so one id has one spelling when the page looks for duplicates.
bool is_receipt_id(std::string_view id) {
    constexpr std::string_view prefix = "receipt_";
    if (id.size() != prefix.size() + 40 || !id.starts_with(prefix)) return false;
    for (const char c : id.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

bool is_dotted_id(std::string_view text) {
    if (text.size() > 1024 || !text.starts_with("v1.")) return false;
    const auto rest = text.substr(3);
    // Splits at the first dot after "v1."; a further dot would fall into the last part, where
    // all_token_bytes refuses it. "v1.abc." followed by 43 token bytes passes with 50 bytes in
    // all. The longest accepted text is 3 + 700 + 1 + 43 = 747 bytes, so the 1,024 limit above
    // only turns away long input early.
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    const auto middle = rest.substr(0, dot);
    const auto last = rest.substr(dot + 1);
    return middle.size() >= 1 && middle.size() <= 700 && last.size() == 43 && all_token_bytes(middle) &&
           all_token_bytes(last);
}

bool is_command_id(std::string_view text) {
    // The empty test has to come first, because front() on an empty view is undefined.
    if (text.empty() || text.size() > 128 || !is_ascii_alnum(text.front())) return false;
    for (const char c : text.substr(1)) {
        if (!is_ascii_alnum(c) && std::string_view("-./:@_").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// Accepts a purchase only when its lines add up to its total. Lines of 30 and 70 sparks fit a
// totalSparks of 100, lines of 30 and 60 do not. A line's sparks already cover its quantity, so 2
// pieces at 50 sparks add 50 to the sum, not 100.
std::optional<Purchase> read_purchase(const json::Value& value) {
    if (value.kind() != json::Kind::object) return std::nullopt;
    auto game_name = display_name(value, "gameName");
    auto total = integer_member(value, "totalSparks");
    const auto* items = value.find("items");
    if (!game_name || !total || !items || items->kind() != json::Kind::array) return std::nullopt;
    const auto& list = items->as_array();
    if (list.empty() || list.size() > 64) return std::nullopt;
    Purchase purchase{.game_name = std::move(*game_name), .total_sparks = *total, .items = {}, .bundle = {}};
    std::uint64_t sum = 0;
    for (const auto& entry : list) {
        if (entry.kind() != json::Kind::object) return std::nullopt;
        auto name = display_name(entry, "name");
        auto quantity = integer_member(entry, "quantity", 64);
        auto sparks = integer_member(entry, "sparks");
        if (!name || !quantity || *quantity < 1 || !sparks) return std::nullopt;
        // Without the overflow test a sum that wrapped around could happen to equal the total.
        if (__builtin_add_overflow(sum, *sparks, &sum)) return std::nullopt;
        // The quantity was held to 1 to 64 above, so narrowing it to 32 bits loses nothing.
        purchase.items.push_back(PurchaseItem{
            .name = std::move(*name), .quantity = static_cast<std::uint32_t>(*quantity), .sparks = *sparks});
    }
    if (sum != *total) return std::nullopt;
    // The key may be missing, but a null bundle is not an object and refuses the purchase. The
    // bundle's itemsSparks may not be below the total: with a total of 100, 120 passes and 90 is
    // refused.
    if (const auto* bundle = value.find("bundle")) {
        if (bundle->kind() != json::Kind::object) return std::nullopt;
        auto name = display_name(*bundle, "name");
        auto items_sparks = integer_member(*bundle, "itemsSparks");
        if (!name || !items_sparks || *items_sparks < *total) return std::nullopt;
        purchase.bundle = PurchaseBundle{.name = std::move(*name), .items_sparks = *items_sparks};
    }
    return purchase;
}

std::optional<Receipt> read_receipt(const json::Value& value) {
    if (value.kind() != json::Kind::object) return std::nullopt;
    const auto* receipt_id = string_member(value, "receiptId");
    const auto* command_id = string_member(value, "commandId");
    const auto* operation = string_member(value, "operation");
    const auto* status = string_member(value, "status");
    auto at = created_at(value);
    // Each pointer is tested before it is dereferenced, so the order within each pair matters.
    if (!receipt_id || !is_receipt_id(*receipt_id) || !command_id || !is_command_id(*command_id) || !operation ||
        !one_of(*operation, kOperations) || !status || !one_of(*status, {"confirmed", "projected", "completed"}) || !at)
        return std::nullopt;
    Receipt receipt{.receipt_id = *receipt_id,
                    .command_id = *command_id,
                    .operation = *operation,
                    .status = *status,
                    .created_at = std::move(*at),
                    .purchase = {}};
    // CATALOG_GIFT_PURCHASE does not match, so a purchase key on such a receipt is ignored. A
    // purchase that read_purchase refuses leaves the field empty, just as a missing key does.
    if (*operation == "CATALOG_PURCHASE") {
        if (const auto* purchase = value.find("purchase")) receipt.purchase = read_purchase(*purchase);
    }
    return receipt;
}

std::optional<Refund> read_refund_entry(const json::Value& value) {
    if (value.kind() != json::Kind::object) return std::nullopt;
    const auto* kind = string_member(value, "kind");
    const auto* status = string_member(value, "status");
    auto at = created_at(value);
    if (!kind || !one_of(*kind, {"refund", "chargeback"}) || !status ||
        !one_of(*status, {"processing", "confirmed", "projected", "completed", "failed", "rejected", "conflicted"}) ||
        !at)
        return std::nullopt;
    return Refund{.kind = *kind, .status = *status, .created_at = std::move(*at)};
}

std::optional<Page> read_receipts_page(const json::Value& value, std::string_view player_id) {
    if (value.kind() != json::Kind::object) return std::nullopt;
    const auto* schema = string_member(value, "schema");
    const auto* receipts = value.find("receipts");
    if (!schema || *schema != "vantor.economy.player-receipts.v1" || !receipts || receipts->kind() != json::Kind::array)
        return std::nullopt;
    // The player id comes from the caller; the body is not searched for one.
    Page page{.player_id = std::string(player_id), .receipts = {}, .next_cursor = {}};
    std::unordered_set<std::string> seen;
    for (const auto& entry : receipts->as_array()) {
        auto receipt = read_receipt(entry);
        // The first receipt with a given id wins and the order of the page is kept. A refused
        // entry never reaches the set, so a later valid entry with the same id still counts.
        if (receipt && seen.insert(receipt->receipt_id).second) page.receipts.push_back(std::move(*receipt));
    }
    // A missing, null or empty cursor gives a page without next_cursor. A cursor of another type
    // or form refuses the whole page, the receipts already read included.
    if (const auto* next = value.find("nextCursor"); next && !next->is_null()) {
        if (next->kind() != json::Kind::string) return std::nullopt;
        const auto& cursor = next->as_string();
        if (!cursor.empty()) {
            if (!is_dotted_id(cursor)) return std::nullopt;
            page.next_cursor = cursor;
        }
    }
    return page;
}

std::optional<RefundStatus> read_refund_status(const json::Value& value, std::string_view player_id,
                                               std::string_view command_id) {
    if (value.kind() != json::Kind::object) return std::nullopt;
    const auto* schema = string_member(value, "schema");
    const auto* original = string_member(value, "originalCommandId");
    const auto* refunds = value.find("refunds");
    // The answer must name the very command that was asked about. An empty refunds array is valid
    // and gives a status without refunds; more than 20 entries are refused before any is read.
    if (!schema || *schema != "vantor.economy.refund-status.v1" || !original || *original != command_id || !refunds ||
        refunds->kind() != json::Kind::array || refunds->as_array().size() > 20)
        return std::nullopt;
    RefundStatus status{.player_id = std::string(player_id), .command_id = std::string(command_id), .refunds = {}};
    for (const auto& entry : refunds->as_array()) {
        auto refund = read_refund_entry(entry);
        // Unlike a page of receipts, a partial list is not returned here: one unreadable refund
        // discards those already collected.
        if (!refund) return std::nullopt;
        status.refunds.push_back(std::move(*refund));
    }
    return status;
}

}  // namespace vantor::purchases
