#pragma once

// The HTTPS client of content downloads: 10 s to connect, no limit on a
// whole transfer, no redirects, no proxy (not even from the environment),
// TLS always verified.

#include <memory>
#include <string>

namespace vantor::http {
class Client;
}

namespace vantor::download {

// Nothing when libcurl cannot be set up. A CA bundle to trust in place of
// the system's store only in test builds.
std::shared_ptr<http::Client> content_client(std::string ca_bundle = {});
// The test build's stand-in CA, else none.
std::string override_ca_bundle();

}  // namespace vantor::download
