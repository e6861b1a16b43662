#pragma once

// The outside web hosts that the program's own windows show: the website's
// security-check page and the captcha provider's challenge page. Test
// builds take them from the stand-in's endpoints file
// (VANTOR_PLATFORM_ENDPOINTS), together with the proxy and certificate by
// which the web views reach the stand-in's ".vantor.test" hosts.

#include <optional>
#include <string>

#include "framework/application.h"

namespace vantor::ui::web_hosts {

// The origin of the security-check page ("https://host", no trailing "/"):
// the production website's, whatever the staging switch says; in test
// builds with an endpoints file, its "website_origin".
std::string website_origin_for_challenge();

// The captcha provider's challenge origin: the build's setting; in test
// builds with an endpoints file naming one, its "captcha_origin".
std::string captcha_origin();

#if defined(VANTOR_PLATFORM_OVERRIDE)
// The names under which the stand-in serves its web pages.
inline constexpr std::string_view kTestHostSuffix = ".vantor.test";

// The stand-in's proxy (and certificate, if named) for the framework, when
// the endpoints file names a proxy; none otherwise.
std::optional<framework::TestWebHosts> test_web_hosts();
#endif

}  // namespace vantor::ui::web_hosts
