// The account features' readers of outside input, picked by the first
// byte: the profile and age declaration, the identity and notification
// preferences, and the referral progress.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "onboarding/checks.h"
#include "referrals/checks.h"
#include "settings/checks.h"

namespace {

// Aborts instead of returning a code, because libFuzzer treats an abort as a crash and keeps the
// input that led to it.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "player_answers_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace v = vantor;
    // Must come first: at size 0 there is no selector byte, and size - 1 below would wrap round.
    if (size < 1) return 0;
    auto value = v::json::parse_tree(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!value) return 0;
    // Byte 7 gives 7 % 5 = 2, the identity preferences; every byte value lands on one of the five
    // cases.
    switch (data[0] % 5) {
    case 0: {
        auto profile = v::onboarding::read_profile(*value);
        // Exactly one must hold: a handle with set-up still needed aborts, and so does neither.
        if (profile) check(profile->handle.has_value() != profile->needs_profile_setup, "a handle against set-up");
        break;
    }
    case 1: (void)v::onboarding::read_age_band(*value); break;
    case 2: {
        auto read = v::settings::read_identity_preferences(*value);
        if (read)
            check(v::settings::is_valid_language_tag(read->language) &&
                      v::settings::is_content_region(read->content_region),
                  "preferences that break their rules");
        break;
    }
    // The result is dropped, so this case only shows that the call returns for any parsed tree.
    case 3: (void)v::settings::notification_change_body(*value, true); break;
    case 4: {
        auto progress = v::referrals::read_progress(*value, "https://www.vantor.test");
        // Goals 1 and 1000 both pass. Handle and invite link must come together or both be absent.
        if (progress)
            check(progress->goal >= 1 && progress->goal <= 1000 &&
                      progress->handle.has_value() == progress->invite_url.has_value(),
                  "progress that breaks its rules");
        break;
    }
    }
    return 0;
}
