/*
 * Builds its JSON by joining small texts: digests go into the runtime, the runtime into a receipt,
 * and a receipt, download or program into an offer next to a delivery. from_tree then parses such
 * a text into a tree and reads a record out of it, and tree_outcome reduces the result to one
 * string to compare.
 */
#pragma once

// Release records that pass every rule, as the platform sends them, and
// reading from a parsed value as the journal loader and the offer reader do.

#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/value.h"

namespace vantor::library::fixtures {

inline std::string hex(char digit, std::size_t n) { return std::string(n, digit); }
inline std::string digest(char digit) { return "sha256:" + hex(digit, 64); }

// A different digit fills each hash, 1 to 6, so a comparison that fails shows which field went
// astray. The template and the export stamp name two different versions, which is allowed: the
// receipt built from this passes the release check as sent.
inline const std::string kRuntime =
    R"({"template":{"templateSetId":"tset_1","vantorVersion":"4.3.0","sourceSha":")" + hex('1', 40) +
    R"(","indexSha256":")" + digest('2') + R"(","products":[{"key":"windows-amd64-client","manifestSha256":")" +
    digest('3') + R"(","archiveSha256":")" + digest('4') +
    R"(","archiveSizeBytes":1000,"executablePath":"bin/game.exe","executableSha256":")" + digest('5') +
    R"("}]},"exportStamp":{"schema":"vantor.export.v1","vantorVersion":"4.3.1","engineSha":")" + hex('6', 40) +
    R"("}})";

// The receipt's keys without the braces, so that an offer can hold them.
inline std::string receipt_members(std::string_view game = "game-1", std::string_view audience = "public") {
    // Keys, order and spacing must match what json::to_json writes, because tests compare
    // receipt() with the written text as a whole.
    return R"("audience":")" + std::string(audience) + R"(","environmentId":"env_production","gameId":")" +
           std::string(game) +
           R"(","releaseId":"rel_1","buildId":"build_1","qualificationId":"qual_1","configRevisionId":"",)"
           R"("executionMode":"standalone","platform":"windows","clientSha256":")" +
           hex('a', 64) + R"(","clientSize":24,"runtime":)" + kRuntime;
}
inline std::string receipt(std::string_view game = "game-1", std::string_view audience = "public") {
    return "{" + receipt_members(game, audience) + "}";
}

inline std::string download(std::string_view game = "game-1") {
    return R"({"gameId":")" + std::string(game) +
           R"(","versionId":"sv_1","label":"1.0","platform":"windows-x64","fileName":"game-1.zip","sizeBytes":2048,"sha256":")" +
           hex('b', 64) + R"("})";
}

inline std::string program_members(std::string_view game = "game-1") {
    // Release, build and qualification differ from the receipt's. The mode is hosted because the
    // release check refuses a standalone program.
    return R"("audience":"public","environmentId":"env_production","gameId":")" + std::string(game) +
           R"(","releaseId":"rel_2","buildId":"build_2","qualificationId":"qual_2","configRevisionId":"cfg_2",)"
           R"("executionMode":"hosted","platform":"windows","clientSha256":")" +
           hex('c', 64) +
           R"(","clientSize":4096,"program":{"entry":"app","executable":"app/game.exe","architectures":["x86_64"],)"
           R"("hostInterface":6,"inventorySha256":")" +
           digest('d') + R"(","evidenceLevel":"reviewed"})";
}
inline std::string program_release(std::string_view game = "game-1") { return "{" + program_members(game) + "}"; }

inline const std::string kDelivery = R"({"url":"https://cdn.vantor.test/a","expiresAt":"2030-01-01T00:00:00Z"})";

inline std::string acquired_answer(std::string_view extra = "") {
    // extra goes in just before the closing brace, so it has to bring its own leading comma.
    return "{" + receipt_members() + R"(,"artifactDelivery":)" + kDelivery + R"(,"runtimeDelivery":)" + kDelivery +
           std::string(extra) + "}";
}
inline std::string offered_answer(std::string_view sandbox = R"("reviewed")") {
    // sandbox is pasted in as raw JSON: a name needs its quotes, and null without quotes gives a
    // JSON null.
    return R"({"storeDownload":)" + download() + R"(,"delivery":)" + kDelivery + R"(,"runtimeSandbox":)" +
           std::string(sandbox) + "}";
}
inline std::string program_answer(std::string_view sandbox = R"("reviewed")") {
    return "{" + program_members() + R"(,"artifactDelivery":)" + kDelivery + R"(,"runtimeSandbox":)" +
           std::string(sandbox) + "}";
}

// Read from a parsed value: the record, or why it was refused.
template <typename T>
json::Result<T> from_tree(std::string_view text) {
    // A text that does not parse is handed back with the parser's error. A good tree is moved into
    // the reader, since it is not needed again.
    auto tree = json::parse_tree(text);
    if (!tree) return std::unexpected(tree.error());
    return json::read_value<T>(std::move(*tree));
}

template <typename T>
std::string tree_outcome(std::string_view text) {
    auto result = from_tree<T>(text);
    return result ? "ok" : result.error().message;
}

}  // namespace vantor::library::fixtures
