/*
 * Ties two enums and one record to their JSON names, and folds a broken pipe into an end of data.
 * Each spec is a function-local static, built on the first call and returned by reference, so the
 * reference stays good while the program runs. One table of permission names serves both the JSON
 * spec and permission_text, which keeps the two in step.
 */
#include "host/records.h"

#include <cerrno>

namespace vantor::host {

using namespace json;

namespace {
constexpr auto kPermissionNames = enum_names<Permission>({
    {Permission::social_friends_read, "social.friends.read"},
    {Permission::social_messages_read, "social.messages.read"},
    {Permission::social_messages_send, "social.messages.send"},
    {Permission::social_messages_read_state_write, "social.messages.read_state.write"},
    {Permission::game_chat_send, "game.chat.send"},
    {Permission::device_microphone, "device.microphone"},
});
}  // namespace

const EnumSpec& json_enum(Tag<Permission>) {
    static const EnumSpec spec = enum_spec(kPermissionNames);
    return spec;
}

std::string_view permission_text(Permission permission) {
    // The enumerator's value is the index, so the argument must be a declared Permission:
    // game_chat_send is 4 and gives "game.chat.send".
    return kPermissionNames[static_cast<std::size_t>(permission)];
}

const EnumSpec& json_enum(Tag<ConsentOutcome>) {
    static const EnumSpec spec = enum_spec(enum_names<ConsentOutcome>({{ConsentOutcome::presented, "presented"},
                                                                       {ConsentOutcome::dismissed, "dismissed"},
                                                                       {ConsentOutcome::unavailable, "unavailable"}}));
    return spec;
}

const RecordSpec& json_record(Tag<ConsentAnswer>) {
    static const RecordSpec spec = record<ConsentAnswer>("ConsentAnswer", UnknownKeys::refuse,
                                                         {field<&ConsentAnswer::presentation>("presentation")});
    return spec;
}

std::expected<std::size_t, std::error_code> pipe_read_end(std::expected<std::size_t, std::error_code> read) {
    // An error number has meaning only within its category, so EPIPE's number from another
    // category passes through as an error.
    if (!read && read.error().category() == std::system_category() &&
        (read.error().value() == EPIPE || read.error().value() == ECONNRESET)) {
        return std::size_t{0};
    }
    return read;
}

}  // namespace vantor::host
