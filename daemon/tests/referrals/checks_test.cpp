// Which referral links the referral progress may show.

#include "referrals/checks.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::referrals {
namespace {

// A link passes either as https on the domain or its www host, or by matching the site's own
// scheme, host and port. Hosts are compared whole, so a longer name that merely ends or starts
// with the domain fails.
TEST(InviteLinks, AllowedOnlyOnTheDomainOrTheSite) {
    const std::string site = "http://127.0.0.1:8443";
    struct Case {
        std::string link;
        bool allowed;
    };
    const Case cases[] = {
        {"https://vantor.games/invite/abc", true},
        {"https://www.vantor.games/invite/abc?x=1", true},
        {"https://evilvantor.games/invite", false},
        {"https://vantor.games.evil.test/invite", false},
        {"http://vantor.games/invite", false},
        {"https://vantor.games/invite#frag", false},
        {"https://user@vantor.games/invite", false},
        {"https://user:pw@vantor.games/invite", false},
        {"https://vantor.games/" + std::string(491, 'a'), true},
        {"https://vantor.games/" + std::string(492, 'a'), false},
        {"http://127.0.0.1:8443/invite/abc", true},
        {"http://127.0.0.1:8444/invite/abc", false},
        {"https://127.0.0.1:8443/invite/abc", false},
        {"/invite/abc", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_allowed_invite_url(site, c.link), c.allowed) << c.link;
}

}  // namespace
}  // namespace vantor::referrals
