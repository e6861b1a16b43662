#include "library/problem.h"

namespace vantor::library {

const json::EnumSpec& json_enum(json::Tag<Problem>) {
    static const json::EnumSpec spec{
        {"sign_in_required", "unsupported_computer", "intel_mac_unavailable", "release_unavailable",
         "desktop_access_review_pending", "platform_unavailable", "account_restricted", "app_update_required",
         "not_owned", "architecture_unavailable", "release_changed", "delivery_unavailable", "download_deferred",
         "invalid_release", "integrity_failed", "archive_rejected", "program_missing", "choose_program",
         "storage_unavailable", "not_enough_space", "library_full", "cancelled", "busy", "launch_failed"}};
    return spec;
}

}  // namespace vantor::library
