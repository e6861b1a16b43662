#pragma once

// A release archive fetched whole into memory over the content client (no
// credentials, proxy or redirect, TLS verified), cut off at its verified
// size, checked and kept in the mods folder's "downloads"; a verified copy
// there is used instead of fetching.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace vantor::mods {

struct DownloadRequest {
    std::filesystem::path root;
    std::string url;
    std::string sha256;
    std::uint64_t size = 0;
    // A CA bundle in place of the system's store (benchmarks); else the test
    // build's stand-in CA, if any.
    std::string ca_bundle;
};

boost::asio::awaitable<std::expected<std::string, std::string>> download_release_file(DownloadRequest request);

}  // namespace vantor::mods
