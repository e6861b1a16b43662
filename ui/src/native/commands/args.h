#pragma once

// Reading the page's arguments: the refusal text that names command and key,
// the record codec's web-view reading of one value, and the records that
// only the page sends. Pure: no window, no daemon.

#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/value.h"

namespace vantor::ui::commands {

// "invalid args `KEY` for command `NAME`: " and what the reader said.
std::string argument_error(std::string_view command, std::string_view key, std::string_view message);

namespace detail {
// Reads `value` into `out` with the web-view dialect; the complaint, if any.
std::optional<json::Error> read_erased(const json::Value& value, const json::Codec& codec, void* out);
}  // namespace detail

// The preference changes the page asks for; each absent or null leaves its
// setting as it is.
struct Changes {
    std::optional<bool> open_at_login;
    std::optional<bool> notifications;
};
const json::RecordSpec& json_record(json::Tag<Changes>);

}  // namespace vantor::ui::commands
