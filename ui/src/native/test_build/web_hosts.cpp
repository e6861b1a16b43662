/*
 * Picks the web origins and the test proxy the program's windows use. In builds with
 * VANTOR_PLATFORM_OVERRIDE the endpoints file is asked first, on each call; otherwise the built-in
 * settings answer.
 */
#include "native/test_build/web_hosts.h"

#include "environment/endpoints.h"
#include "environment/environment.h"

namespace vantor::ui::web_hosts {

std::string website_origin_for_challenge() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    if (auto endpoints = environment::override_endpoints()) return endpoints->website_origin;
#endif
    return std::string(environment::website_origin(environment::Environment::production));
}

std::string captcha_origin() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    // Both the file and its entry must be present; a file without a captcha_origin falls through
    // to the build's setting.
    if (auto endpoints = environment::override_endpoints(); endpoints && endpoints->captcha_origin)
        return *endpoints->captcha_origin;
#endif
    return environment::build_endpoints().captcha_origin.value_or("");
}

#if defined(VANTOR_PLATFORM_OVERRIDE)
std::optional<framework::TestWebHosts> test_web_hosts() {
    auto endpoints = environment::override_endpoints();
    // The proxy decides: a certificate named without one is not used.
    if (!endpoints || !endpoints->web_proxy) return std::nullopt;
    return framework::TestWebHosts{*endpoints->web_proxy, endpoints->web_certificate.value_or(""),
                                   std::string(kTestHostSuffix)};
}
#endif

}  // namespace vantor::ui::web_hosts
