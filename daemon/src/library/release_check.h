#pragma once

// The release answer: read from the platform's body, judged by the library's
// release check and by the account's rules before it is taken up, and the
// same rules applied again to every stored installation at start.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "environment/build.h"
#include "library/records.h"
#include "library/release_records.h"

namespace vantor::library {

struct Record;

// The computer a client build is made for.
enum class ClientTarget : std::uint8_t { windows_amd64, macos_arm64, macos_amd64 };
// "windows-amd64-client", "macos-arm64-client", "macos-amd64-client".
std::string_view client_target_key(ClientTarget target);
// This build is the client made for Windows on x86-64.
inline constexpr ClientTarget kClientTarget = ClientTarget::windows_amd64;

// The target of a stored receipt, from its platform and its first product's
// key; none for a receipt without product or a pair that names no target.
std::optional<ClientTarget> client_target_for(const Receipt& receipt);

// ---- Path and digest rules ----

enum class ArchiveKind : std::uint8_t { zip, tar_gz };
// By the name's ending, letters in any case: ".zip", ".tar.gz" or ".tgz".
std::optional<ArchiveKind> archive_kind(std::string_view name);

// The 64 digits of "sha256:" followed by 64 lower-case hex digits.
std::optional<std::string_view> sha256_digest_hex(std::string_view text);

// ---- Reading ----

// The answer to the release request (a body with status 200): "storeDownload"
// makes it an offered download, else "program" an offered program, else it
// is an acquired release. Any failure is invalid_release.
std::expected<Offer, Problem> read_offer(std::string_view body);
// The offer as its reader takes it.
std::string offer_text(const Offer& offer);

// ---- Judging ----

// The library's release check of an answer for `game_id` on `target` (none:
// unknown); with an expected installation, a different one is
// release_changed. Nothing when the answer is fine.
std::optional<Problem> check_offered_program(const Offer& offer, std::string_view game_id,
                                             std::optional<ClientTarget> target,
                                             const Installation* expected = nullptr);

// What the account asks the platform for.
struct ReleaseRequest {
    std::string_view game_id;
    std::optional<std::string_view> private_release_id;
    const Installation* expected = nullptr;
    // Whose private releases a receipt must be of.
    environment::Environment environment = environment::kBuildEnvironment;
};
// Before asking: identifiers, and an expected installation that is the
// receipt of the private release asked for.
std::optional<Problem> check_release_request(const ReleaseRequest& request);
// After the answer: the release check with the account's rules and the
// runtime sandbox decisions around it.
std::optional<Problem> accept_release(const ReleaseRequest& request, const Offer& offer,
                                      ClientTarget target = kClientTarget);

// The start's re-check of a record's installations, in the order receipt,
// installed, available, a private receipt in `environment`'s releases; the
// first failure's problem.
std::optional<Problem> recheck_installations(const Record& record,
                                             environment::Environment environment = environment::kBuildEnvironment);

}  // namespace vantor::library
