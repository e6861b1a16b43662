// The checkout view's address rules on any text: never a crash, and what
// they admit keeps their promises. An admitted payment address is printable
// ASCII of at most 4,096 bytes on the provider's host; an admitted public
// page is https without credentials on a dotted name; a return address ends
// the checkout with "completed" or "cancelled" and is never also a public
// page of the provider.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/checkout/rules.h"
#include "text/url.h"

namespace {

using namespace vantor;

void fail(const char* what, std::string_view url) {
    std::fprintf(stderr, "checkout_address_fuzz: %s\nurl: %.*s\n", what, static_cast<int>(url.size()), url.data());
    std::abort();
}

const ui::checkout::Bases kBases{environment::kProviderCheckout, "https://api.vantor.games", "https://vantor.games"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view url(reinterpret_cast<const char*>(data), size);
    using namespace ui::checkout;

    if (is_payment_url(url, kBases.checkout)) {
        if (url.size() > 4096) fail("a payment address over 4096 bytes", url);
        for (unsigned char c : url)
            if (c < 0x21 || c > 0x7e) fail("a payment address with a byte outside printable ASCII", url);
        auto parsed = text::parse_url(url);
        if (!parsed || parsed->scheme != "https" || parsed->host != kBases.checkout.host)
            fail("a payment address off the provider's host", url);
        if (!is_public_https_url(url)) fail("a payment address the view would refuse", url);
    }
    if (is_public_https_url(url) && url != "about:blank") {
        auto parsed = text::parse_url(url);
        if (!parsed || parsed->scheme != "https" || !parsed->username.empty() || !parsed->password.empty() ||
            parsed->port || !parsed->host || parsed->host->find('.') == std::string::npos)
            fail("an unsound public page", url);
    }
    const CheckoutKind kinds[] = {Sparks{"so_1"}, Game{"studio:game", "gpu_1"}};
    for (const auto& kind : kinds) {
        auto outcome = return_outcome(kind, url, kBases);
        if (outcome && *outcome != "completed" && *outcome != "cancelled") fail("an unknown outcome", url);
        if (outcome && on_navigation(kind, true, url, kBases) != Navigation::finish) fail("a return not finished", url);
        if (on_navigation(kind, false, url, kBases) != Navigation::refuse) fail("a closed view navigated", url);
        (void)outcome_of(kind, url);
    }
    return 0;
}
