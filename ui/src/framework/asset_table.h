#pragma once

// The embedded page files: brotli streams by path key ("/index.html"), and the
// digests of the scripts that every page's policy allows.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantor::framework {

struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> stored;  // brotli stream
};

// Inline-script and inline-style digests of one HTML page.
struct PageDigests {
    std::vector<std::string> scripts;
    std::vector<std::string> styles;
};

class AssetTable {
public:
    AssetTable() = default;
    AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_digests,
               std::map<std::string, PageDigests> page_digests = {});

    const std::vector<AssetEntry>& entries() const { return entries_; }
    const std::vector<std::string>& script_digests() const { return script_digests_; }
    const std::map<std::string, PageDigests>& page_digests() const { return page_digests_; }
    const AssetEntry* find(std::string_view key) const;

private:
    std::vector<AssetEntry> entries_;
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<std::string> script_digests_;
    std::map<std::string, PageDigests> page_digests_;
};

// The plain bytes of a brotli stream, or nothing when it does not decode.
std::optional<std::string> decompress(std::span<const std::uint8_t> stored);

struct ServedAsset {
    std::string key;   // the entry that answered
    std::string body;  // plain bytes
    std::string mime_type;
    std::optional<std::string> content_security_policy;  // every asset, when there is a policy
};

// The page server: the request path with its fallbacks ("/x", "/x.html",
// "/x/index.html", "/index.html"), decompressed, with the policy (the
// digests of every page's scripts added, and an HTML page's own). Nothing
// when no entry answers.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path, std::string_view policy);

// The key that serve_asset would answer from, or nothing.
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path);

std::string_view mime_type_for(std::string_view key);

}  // namespace vantor::framework
