// The e-mail and password rules of the password sign-in and sign-up.

#include <gtest/gtest.h>

#include <string>

#include "auth/sign_in_checks.h"

namespace vantor {
namespace {

using auth::account::Problem;

TEST(SignInChecks, EmailAddresses) {
    struct Row {
        std::string email;
        std::string sent;  // empty: refused
    };
    const Row rows[] = {
        {"player@vantor.test", "player@vantor.test"},
        {"  player@vantor.test\t\n", "player@vantor.test"},
        // No-break and ideographic spaces are white space too.
        {"\u00A0player@vantor.test\u3000", "player@vantor.test"},
        {"a@.b", "a@.b"},
        {"@vantor.test", ""},
        {"player.name@vantortest", ""},
        {"player@vantor test.x", ""},
        {"player@vantor\ttest.x", ""},
        {"player@van\u2003tor.test", ""},
        {std::string("player@van\x01tor.test"), ""},
        {"player@van\u0085tor.test", ""},
        {"player@van\u0080tor.test", ""},
        {"a@", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.email);
        auto checked = auth::validate_email(row.email);
        if (row.sent.empty()) {
            EXPECT_EQ(checked.error(), Problem::invalid_email);
        } else {
            ASSERT_TRUE(checked);
            EXPECT_EQ(*checked, row.sent);
        }
    }
    // 3 to 254 bytes after trimming.
    EXPECT_TRUE(auth::validate_email("a@b.c" + std::string(249, 'x')));
    EXPECT_FALSE(auth::validate_email("a@b.c" + std::string(250, 'x')));
    EXPECT_FALSE(auth::validate_email(" @. "));
}

TEST(SignInChecks, Passwords) {
    EXPECT_TRUE(auth::is_sign_in_password(std::string(72, 'p')));
    EXPECT_FALSE(auth::is_sign_in_password(std::string(73, 'p')));
    EXPECT_FALSE(auth::is_sign_in_password(""));
    EXPECT_TRUE(auth::is_sign_in_password(" "));

    EXPECT_FALSE(auth::check_new_password(std::string(9, 'p')));
    EXPECT_EQ(auth::check_new_password(std::string(9, 'p')).error(), Problem::weak_password);
    EXPECT_TRUE(auth::check_new_password(std::string(10, 'p')));
    EXPECT_FALSE(auth::check_new_password(std::string(73, 'p')));
    // Ten two-byte characters: 10 characters, 20 bytes.
    std::string accented;
    for (int i = 0; i < 10; ++i) accented += "\u00E9";
    EXPECT_TRUE(auth::check_new_password(accented));
    // Nine characters, however many bytes.
    std::string wide;
    for (int i = 0; i < 9; ++i) wide += "\U0001F600";
    EXPECT_FALSE(auth::check_new_password(wide));
    // 18 four-byte characters: 72 bytes pass, 19 (76 bytes) do not.
    std::string longest;
    for (int i = 0; i < 18; ++i) longest += "\U0001F600";
    EXPECT_TRUE(auth::check_new_password(longest));
    EXPECT_FALSE(auth::check_new_password(longest + "\U0001F600"));
}

TEST(SignInChecks, EmailAddressEdges) {
    EXPECT_EQ(auth::validate_email("  player@vantor.test\u3000"), "player@vantor.test");
    EXPECT_EQ(auth::validate_email("a@b.c"), "a@b.c");
    EXPECT_EQ(auth::validate_email("a.b@c.d"), "a.b@c.d");
    for (std::string_view refused :
         {"", "@b.c", "a@bc", "a.b@c", "a b@c.d", "a@b.c\u00a0x", "a\x01@b.c", "a\xc2\x85@b.c", "ab", "a@b.\u2028c"}) {
        EXPECT_FALSE(auth::validate_email(refused)) << refused;
    }
    std::string longest = std::string(64, 'a') + "@" + std::string(184, 'b') + ".test";
    ASSERT_EQ(longest.size(), 254u);
    EXPECT_TRUE(auth::validate_email(longest));
    EXPECT_FALSE(auth::validate_email(longest + "t"));
}

}  // namespace
}  // namespace vantor
