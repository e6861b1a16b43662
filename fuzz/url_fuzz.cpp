// URL parsing of outside text (deep links, addresses handed back by web
// views): a URL that parses serialises to an href that parses to itself, and
// the deep-link and test-link parsers never fail on any input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "auth/private_versions.h"
#include "environment/deep_link.h"
#include "text/url.h"

namespace {
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "url_fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = vantor::text::parse_url(text)) {
        auto href = url->href();
        auto again = vantor::text::parse_url(href);
        check(again.has_value(), "an href does not parse");
        check(again->href() == href, "an href does not parse to itself");
        (void)url->origin();
    }
    for (auto environment : {vantor::environment::Environment::production, vantor::environment::Environment::staging}) {
        (void)vantor::environment::parse_deep_link(environment, text);
        (void)vantor::auth::parse_test_link(environment, text);
    }
    (void)vantor::environment::create_link(text);
    auto pairs = vantor::text::parse_urlencoded(text);
    (void)vantor::text::serialize_urlencoded(pairs);
    return 0;
}
