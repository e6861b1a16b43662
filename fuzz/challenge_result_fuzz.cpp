// The security check's completion address: whatever address the window is
// sent to gives no answer, a problem, or a token of 1 to 2048 visible
// ASCII bytes; the address tests never crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/challenge/result_url.h"

namespace {

constexpr std::string_view kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kPage =
    "https://vantor.games/auth/native-challenge?nonce=0f8fad5b-d9cb-469f-a165-70867728950e";

void check(std::string_view url) {
    using namespace vantor::ui::challenge;
    (void)is_completion_url(kPage, url);
    (void)navigation_allowed(kPage, "https://captcha.vantor.games", url);
    auto answer = parse_result_url(kId, url);
    if (!answer) return;
    if (auto* token = std::get_if<vantor::auth::CaptchaToken>(&*answer)) {
        const auto text = token->text.view();
        bool fine = !text.empty() && text.size() <= 2048;
        for (unsigned char c : text) fine = fine && c >= 0x21 && c <= 0x7e;
        if (!fine) {
            std::fprintf(stderr, "challenge_result_fuzz: a token of %zu bytes that breaks the rule\n", text.size());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input);
    // The same bytes as the fragment of the completion address, behind a
    // nonce for this check.
    check("https://vantor.games/auth/native-challenge/complete#nonce=" + std::string(kId) + "&" + std::string(input));
    return 0;
}
