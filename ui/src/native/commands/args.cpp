/*
 * Builds the refusal text for a bad page argument and runs a record codec over one JSON value in
 * the web-view dialect. The `read` template in call.h joins the two, and the record spec here lets
 * the preferences command read its changes the same way.
 */
#include "native/commands/args.h"

#include "json/source.h"

namespace vantor::ui::commands {

std::string argument_error(std::string_view command, std::string_view key, std::string_view message) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(message);
    return text;
}

// The target is untyped, so `codec` must be the one for the type `out` points at.
std::optional<json::Error> detail::read_erased(const json::Value& value, const json::Codec& codec, void* out) {
    json::ValueSource source(value, json::kArgsDialect, false, json::ValueSource::Borrow{});
    if (auto ok = codec.read(source, out); !ok) return ok.error();
    return std::nullopt;
}

const json::RecordSpec& json_record(json::Tag<Changes>) {
    static const auto spec =
        json::record<Changes>("Changes", json::UnknownKeys::refuse,
                              {json::field<&Changes::open_at_login>("openAtLogin", json::Presence::optional),
                               json::field<&Changes::notifications>("notifications", json::Presence::optional)});
    return spec;
}

}  // namespace vantor::ui::commands
