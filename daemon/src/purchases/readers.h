#pragma once

// The economy's purchase history as the daemon reads it: receipts (with a
// store purchase's details), refunds, history cursors and command ids.
// Pure; a refusal says nothing more.

#include <optional>
#include <string_view>

#include "purchases/records.h"

namespace vantor::json {
class Value;
}

namespace vantor::purchases {

// "v1.<1 to 700>.<43>" of ASCII letters, digits, '-' and '_', at most 1,024
// bytes: the platform's history cursor.
bool is_dotted_id(std::string_view text);
// 1 to 128 bytes: an ASCII letter or digit, then letters, digits or one of
// "-./:@_".
bool is_command_id(std::string_view text);

// One receipt; its purchase only for "CATALOG_PURCHASE", and left out (the
// receipt kept) when it breaks a rule.
std::optional<Receipt> read_receipt(const json::Value& value);
std::optional<Purchase> read_purchase(const json::Value& value);
// One refund of a refund status.
std::optional<Refund> read_refund_entry(const json::Value& value);

// A receipts page's body: its receipts (refused ones and repeated ids left
// out) and next cursor; none when the page itself breaks a rule.
std::optional<Page> read_receipts_page(const json::Value& value, std::string_view player_id);
// A refund status for `command_id`: none when any part breaks a rule.
std::optional<RefundStatus> read_refund_status(const json::Value& value, std::string_view player_id,
                                               std::string_view command_id);

}  // namespace vantor::purchases
