/*
 * Ties the Problem values to the names they carry in JSON text. The overload is chosen by its
 * Tag<Problem> argument, so generic JSON code can reach the table from the type alone. The table
 * is built on the first call, and later calls return the same object.
 */
#include "library/problem.h"

namespace vantor::library {

const json::EnumSpec& json_enum(json::Tag<Problem>) {
    // A function-local static is initialised once even when several threads make the first call
    // together, and it lives until the program ends, so the reference returned stays valid. Each
    // value is paired with its name explicitly, so reordering the enumerators leaves the text as
    // it is, while editing a string changes the format.
    static const json::EnumSpec spec = json::enum_spec(
        json::enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                   {Problem::unsupported_computer, "unsupported_computer"},
                                   {Problem::intel_mac_unavailable, "intel_mac_unavailable"},
                                   {Problem::release_unavailable, "release_unavailable"},
                                   {Problem::desktop_access_review_pending, "desktop_access_review_pending"},
                                   {Problem::platform_unavailable, "platform_unavailable"},
                                   {Problem::account_restricted, "account_restricted"},
                                   {Problem::app_update_required, "app_update_required"},
                                   {Problem::not_owned, "not_owned"},
                                   {Problem::architecture_unavailable, "architecture_unavailable"},
                                   {Problem::release_changed, "release_changed"},
                                   {Problem::delivery_unavailable, "delivery_unavailable"},
                                   {Problem::download_deferred, "download_deferred"},
                                   {Problem::invalid_release, "invalid_release"},
                                   {Problem::integrity_failed, "integrity_failed"},
                                   {Problem::archive_rejected, "archive_rejected"},
                                   {Problem::program_missing, "program_missing"},
                                   {Problem::choose_program, "choose_program"},
                                   {Problem::storage_unavailable, "storage_unavailable"},
                                   {Problem::not_enough_space, "not_enough_space"},
                                   {Problem::library_full, "library_full"},
                                   {Problem::cancelled, "cancelled"},
                                   {Problem::busy, "busy"},
                                   {Problem::launch_failed, "launch_failed"}}));
    return spec;
}

}  // namespace vantor::library
