#include "mods/download.h"

#include "download/content_client.h"
#include "http/http_client.h"
#include "mods/files.h"

namespace vantor::mods {

namespace fs = std::filesystem;
namespace asio = boost::asio;

asio::awaitable<std::expected<std::string, Message>> download_release_file(DownloadRequest request) {
    const fs::path cache = request.root / "downloads" / (request.sha256 + ".zip");
    if (auto ok = check_install_path(cache); !ok) co_return std::unexpected(ok.error());
    if (auto cached = read_limited(cache, request.size);
        cached && cached->size() == request.size && sha256_hex(*cached) == request.sha256)
        co_return std::move(*cached);
    auto client =
        download::content_client(request.ca_bundle.empty() ? download::override_ca_bundle() : request.ca_bundle);
    auto built = http::RequestBuilder("GET", request.url)
                     .header("User-Agent", "Vantor-Games")
                     .timeout(std::chrono::seconds(600))
                     .build();
    if (!client || !built) co_return std::unexpected("Could not prepare the download.");
    auto answer = co_await client->send(*built);
    if (!answer) co_return std::unexpected("The download stopped. Check your connection and retry.");
    if (answer->status() < 200 || answer->status() >= 300)
        co_return std::unexpected("Quillrock's download is unavailable. Try again later.");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(request.size));
    for (;;) {
        auto chunk = co_await answer->next_chunk();
        if (!chunk) co_return std::unexpected("The download stopped. Try again.");
        if (!*chunk) break;
        if ((*chunk)->size() > request.size - bytes.size())
            co_return std::unexpected("The download exceeded its verified size.");
        bytes.append(reinterpret_cast<const char*>((*chunk)->data()), (*chunk)->size());
    }
    if (bytes.size() != request.size || sha256_hex(bytes) != request.sha256)
        co_return std::unexpected("The download did not match its verified release. Nothing was installed.");
    if (auto ok = write_mod_file(cache, bytes); !ok) co_return std::unexpected(ok.error());
    co_return bytes;
}

}  // namespace vantor::mods
