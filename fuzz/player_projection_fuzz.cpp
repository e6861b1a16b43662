// The player projection over a random run of inputs, starting ready: a
// realtime message that fails leaves the projection exactly as it was, and
// every frame a step returns reads back as a frame with the next number.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "host/player_events/frame.h"
#include "host/player_projection/projection.h"

namespace {

using vantor::player_projection::PlayerProjection;
using vantor::player_projection::ProjectionStep;

// Never returns, so code after a failed test, such as the dereference of created or frame, runs
// only when the value is there.
[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "player_projection_fuzz: %s\n", why);
    std::abort();
}

// Takes the version read before the step and the projection as the step left it. From 4, a step
// with two frames must number them 5 and 6 and leave the projection at 6; a step without frames
// must leave it at 4.
void check_frames(const ProjectionStep& step, std::uint64_t before, const PlayerProjection& after) {
    std::uint64_t version = before;
    for (const auto& text : step.frames) {
        auto frame = vantor::player_events::parse_frame(text);
        if (!frame) fail("a returned frame does not read back");
        if (frame->projection_version != ++version) fail("frame numbers are not consecutive");
    }
    if (version != after.projection_version()) fail("the counter does not match the frames");
    if (step.cursor != after.cursor() || step.ready != after.ready()) fail("the step does not copy the projection");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::string_view kSnapshot =
        R"({"playerId":"p1","gameId":"g1","cursor":"c1","snapshot":{"joins":[],"ratings":[],"inventories":[]}})";
    auto created = PlayerProjection::create("p1", "g1", "desktop_epoch");
    if (!created) fail("the projection was not created");
    PlayerProjection projection = std::move(*created);
    // Kept here as well as handed to the projection, so that the default case below can flip them
    // between steps.
    const auto party = std::make_shared<std::atomic<bool>>(false);
    const auto friends = std::make_shared<std::atomic<bool>>(false);
    projection.set_party_interest(party);
    projection.set_friends_interest(friends);
    if (!projection.apply_snapshot(kSnapshot, 1) ||
        !projection.apply_purchase_page("", R"({"items":[],"nextCursor":""})", 1))
        fail("the projection did not become ready");

    // Inputs separated by 0xFF; the first byte of each picks the operation.
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\xFF');
        std::string_view input = rest.substr(0, end);
        // Without the npos test, end + 1 would wrap to 0 and the last input would be taken again
        // forever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Two separators in a row give an empty input, on which front() would be undefined.
        if (input.empty()) continue;
        // Plain char may be signed: 0xFE would be -2, and -2 % 6 matches no case, while the cast
        // gives 254 % 6 = 2.
        const auto op = static_cast<std::uint8_t>(input.front());
        input.remove_prefix(1);
        const std::uint64_t before = projection.projection_version();
        switch (op % 6) {
        case 0: {
            // A whole copy, since a refused message must leave every compared part alone, not just
            // the version. Refusals in the other cases are passed over without this comparison.
            const PlayerProjection kept = projection;
            auto step = projection.apply_realtime(input, 1700000000000);
            if (!step) {
                if (!(projection == kept)) fail("a failed realtime message changed the projection");
            } else {
                check_frames(*step, before, projection);
            }
            break;
        }
        case 1:
            if (auto step = projection.apply_snapshot(input, 1700000000000)) check_frames(*step, before, projection);
            break;
        case 2: {
            // The page is offered under the cursor the projection holds now, or under an empty one
            // when it holds none.
            const std::string cursor = projection.purchase_cursor().value_or("");
            if (auto step = projection.apply_purchase_page(cursor, input, 1700000000000))
                check_frames(*step, before, projection);
            break;
        }
        case 3:
            if (auto step = projection.heartbeat(1700000000000)) check_frames(*step, before, projection);
            break;
        case 4:
            if (auto step = projection.resync(1700000000000)) check_frames(*step, before, projection);
            // Back to ready, so realtime messages keep being taken.
            projection.apply_snapshot(kSnapshot, 1);
            // Frames from these two steps go unchecked, which does not upset the numbering test,
            // as the version is read afresh for the next input.
            projection.apply_purchase_page("", R"({"items":[],"nextCursor":""})", 1);
            break;
        default:
            // Bit 0 sets the party flag and bit 1 the friends flag: byte 3 sets both, and an empty
            // input clears both.
            party->store(!input.empty() && (input.front() & 1));
            friends->store(!input.empty() && (input.front() & 2));
            break;
        }
    }
    return 0;
}
