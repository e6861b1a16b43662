/*
 * Turns a request path into an answer from a table of brotli streams: serve_asset picks a key
 * through resolve_asset_key, decompresses that entry, names its type and builds its policy.
 * Nothing is cached, so each request decompresses afresh. The table views its key and stream bytes
 * without owning them, so they must outlive it.
 */
#include "framework/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

#include "framework/content_policy.h"

namespace vantor::framework {

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_digests,
                       std::map<std::string, PageDigests> page_digests)
    : entries_(std::move(entries)), script_digests_(std::move(script_digests)), page_digests_(std::move(page_digests)) {
    index_.reserve(entries_.size());
    // The index holds positions in entries_, not pointers. On a duplicate key emplace keeps the
    // first entry, so find never returns a later one.
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
}

const AssetEntry* AssetTable::find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

std::optional<std::string> decompress(std::span<const std::uint8_t> stored) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    // The stored length is the first guess; the buffer grows as needed.
    out.resize(std::max<std::size_t>(stored.size(), 64));
    std::size_t produced = 0;
    const std::uint8_t* next_in = stored.data();
    std::size_t available_in = stored.size();
    BrotliDecoderResult result;
    for (;;) {
        // Worked out anew each round, since the resize below may move the buffer. For 100 stored
        // bytes it grows 100, 200, 400, and produced marks where the next output goes.
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
        std::size_t available_out = out.size() - produced;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        produced = out.size() - available_out;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
        out.resize(out.size() * 2);
    }
    BrotliDecoderDestroyInstance(state);
    // A stream cut short leaves the loop asking for more input, and bytes after its end leave
    // available_in above zero; both fail rather than give a partial body.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    out.resize(produced);
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there: "%2F" gives 2 * 16 + 15 = 47, a slash, while "%2" or "%zz"
        // stays as written. There is one pass, so "%2541" ends as "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path) {
    std::string_view raw = request_path;
    // Dropped before decoding, so a final slash written as %2F stays. "/docs/" becomes "docs" and
    // tries "/docs", "/docs.html" and "/docs/index.html" in turn.
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path = "index.html";
    // The last candidate answers unknown paths with the start page, so the result is empty only
    // when the table lacks "/index.html" too.
    for (std::string key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
        if (table.find(key)) return key;
    }
    return std::nullopt;
}

std::string_view mime_type_for(std::string_view key) {
    struct Kind {
        std::string_view suffix;
        std::string_view type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html"},        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},         {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},       {".gif", "image/gif"},         {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "font/woff2"},      {".woff", "font/woff"},        {".ttf", "font/ttf"},
        {".mp4", "video/mp4"},         {".webm", "video/webm"},       {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    };
    for (const auto& kind : kinds) {
        if (key.ends_with(kind.suffix)) return kind.type;
    }
    return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                       std::string_view policy) {
    auto key = resolve_asset_key(table, request_path);
    if (!key) return std::nullopt;
    // Not null, since resolve_asset_key returns only a key that find has matched. The type follows
    // this key, not the request: "/about" answered by "/about.html" is text/html.
    const AssetEntry* entry = table.find(*key);
    auto body = decompress(entry->stored);
    if (!body) return std::nullopt;
    ServedAsset served{*key, std::move(*body), std::string(mime_type_for(*key)), std::nullopt};
    // Every answer carries the policy: a picture or a style sheet opened as
    // the page itself (an SVG with a script) is a document too.
    if (!policy.empty()) {
        auto directives = parse_policy(policy);
        std::vector<std::string> scripts = table.script_digests();
        std::vector<std::string> styles;
        if (auto page = table.page_digests().find(*key); page != table.page_digests().end()) {
            scripts.insert(scripts.end(), page->second.scripts.begin(), page->second.scripts.end());
            styles = page->second.styles;
        }
        add_sources(directives, "script-src", scripts);
        // A page without inline styles leaves style-src alone: once a directive holds a digest,
        // browsers ignore 'unsafe-inline' in it.
        if (!styles.empty()) add_sources(directives, "style-src", styles);
        served.content_security_policy = write_policy(directives);
    }
    return served;
}

}  // namespace vantor::framework
