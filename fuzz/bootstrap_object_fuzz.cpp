// A hosted launch's hand-off from its receipt's fields: the bootstrap
// object, the host built from it, and the answer of GET /v1/bootstrap read
// back by protobuf. The first byte says whether the build has a pin and
// whether the receipt refuses one; the rest is split at NUL bytes into the
// game, Build and release ids, the title, the digest, the execution mode and
// the pin's three texts.
//
// A pin is taken exactly when it reads right; the object has seven members,
// ten with a pin, every text as given; the host takes it for its own binding,
// and, where every text is UTF-8 (as a receipt read from JSON is), each
// comes back from the answer unchanged.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/bootstrap.h"
#include "host/core/capabilities.h"
#include "host/core/execution.h"
#include "host/wire/bootstrap.h"
#include "platform_protocol/bootstrap.pb.h"
#include "text/utf8.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "bootstrap_object_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size < 1) return 0;
    const bool pinned = data[0] & 1;
    const bool refused = data[0] & 2;
    std::array<std::string, 9> fields;
    std::size_t field = 0;
    for (std::size_t i = 1; i < size && field < fields.size(); ++i) {
        if (data[i] == 0) {
            ++field;
            continue;
        }
        fields[field].push_back(static_cast<char>(data[i]));
    }
    game::BootstrapSource source{fields[0], fields[1], fields[2], fields[3],
                                 fields[4], fields[5], refused,   std::nullopt};
    if (pinned) source.pin = game::CompatibilityPin{fields[6], fields[7], fields[8]};

    auto built = game::bootstrap_object(source);
    const bool pin_reads = !pinned || (!refused && !fields[6].empty() && fields[7].size() == 64 && !fields[8].empty());
    check(built.has_value() == pin_reads, "a pin taken or refused wrongly");
    if (!built) {
        check(built.error() == library::Problem::invalid_release, "another refusal");
        return 0;
    }
    check(built->as_object().size() == (pinned ? 10u : 7u), "member count");
    check(built->find("interface_version")->as_number().text == "6", "interface version");
    check(built->find("game_display_name")->as_string() == fields[3], "title changed");

    auto gate = host::SessionGate::for_player("usr_1", "Player");
    check(gate.has_value(), "no gate");
    auto host =
        host::core::HostState::make(*built, host::GameBinding{fields[0], fields[1], true, false}, *gate, "Player", 64);
    check(host.has_value(), "the host refused its own hand-off");
    const auto record = host::core::capabilities(*host, host->bootstrap());
    check(record.has_value(), "no capabilities on an open host");
    const auto body = host::wire::encode_bootstrap_context(*record);
    // The receipt's texts come from JSON, so they are UTF-8: only such texts
    // must come back.
    if (!body || !std::ranges::all_of(fields, [](const std::string& f) { return text::is_valid_utf8(f); })) return 0;
    vantor::platform::v1::HostBootstrapResponse answer;
    check(answer.ParseFromArray(body->data(), static_cast<int>(body->size())), "the answer does not read");
    check(answer.interface_version() == 6, "interface version lost");
    check(answer.game_id() == fields[0] && answer.build_id() == fields[1], "identity lost");
    check(answer.release_id() == fields[2] && answer.game_display_name() == fields[3], "texts lost");
    check(answer.artifact_sha256() == fields[4] && answer.execution_mode() == fields[5], "texts lost");
    check(answer.has_artifact_composition_id() == pinned, "pin presence lost");
    if (pinned) check(answer.schema_hash() == fields[7] && answer.protocol_version() == fields[8], "pin lost");
    check(answer.user_id() == "usr_1" && !answer.guest(), "player lost");
    return 0;
}
