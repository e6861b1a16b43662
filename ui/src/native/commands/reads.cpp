// The catalogue reads: one daemon request each, answered with its page or
// with one sentence (the remix grant with a problem code). The two artwork
// reads share four permits, so at most four image requests are at the
// daemon however many images a page shows.

#include "catalog/records.h"
#include "ideas/records.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"

namespace vantor::ui::commands::bodies {

namespace cmd = protocol::command;
namespace rs = protocol::response;

void catalog(Call& call) {
    cmd::Catalog command;
    if (!read(call, "cursor", command.cursor) || !read(call, "shelf", command.shelf)) return;
    forward(call, command, {"Could not load Vantor's games. Try again."},
            accept_payload<rs::Catalog, &rs::Catalog::page>());
}

namespace {

// The permit is held across the directory lookup and the one exchange.
void artwork_exchange(Call& call, const protocol::Command& command) {
    auto& permits = *call.context.artwork_permits;
    permits.acquire();
    struct Return {
        FairPermits& permits;
        ~Return() { permits.release(); }
    } give_back{permits};
    forward(call, command, {"Artwork unavailable"}, accept_payload<rs::Artwork, &rs::Artwork::data>());
}

}  // namespace

void artwork(Call& call) {
    cmd::Artwork command;
    if (!read(call, "path", command.path)) return;
    artwork_exchange(call, command);
}

void passport_artwork(Call& call) {
    cmd::PassportArtwork command;
    if (!read(call, "url", command.url) || !read(call, "digest", command.digest)) return;
    artwork_exchange(call, command);
}

void game_detail(Call& call) {
    cmd::GameDetail command;
    if (!read(call, "game", command.game) || !read(call, "playerId", command.player_id)) return;
    forward(call, command, {"This game’s page couldn’t load."},
            accept_payload<rs::GameDetail, &rs::GameDetail::detail>());
}

void remix(Call& call) {
    cmd::Remix command;
    if (!read(call, "playerId", command.player_id) || !read(call, "gameId", command.game_id)) return;
    forward(call, command, {kUnavailable, true}, accept_payload<rs::Remix, &rs::Remix::grant>(),
            rejected_problem<rs::GamePageRejected>());
}

void ideas(Call& call) {
    cmd::Ideas command;
    // Only the two kinds are queries; the protocol's reader does the rest.
    const json::Value* query = call.invocation.args.find("query");
    if (query && query->kind() == json::Kind::object) {
        const json::Value* kind = query->find("kind");
        if (!kind || kind->kind() != json::Kind::string || (kind->as_string() != "list" && kind->as_string() != "one"))
            return call.fail(argument_error(call.name, "query", "unknown or missing kind, expected `list` or `one`"));
    }
    if (!read(call, "query", command.query)) return;
    forward(call, command, {"Ideas couldn’t load. Try again in a moment."},
            accept_payload<rs::Ideas, &rs::Ideas::reply>());
}

void game_comments(Call& call) {
    cmd::GameComments command;
    if (!read(call, "game", command.game) || !read(call, "query", command.query) ||
        !read(call, "playerId", command.player_id))
        return;
    forward(call, command, {"Comments couldn’t load."},
            accept_payload<rs::GameComments, &rs::GameComments::comments>());
}

void game_updates(Call& call) {
    cmd::GameUpdates command;
    if (!read(call, "game", command.game) || !read(call, "cursor", command.cursor) ||
        !read(call, "playerId", command.player_id))
        return;
    forward(call, command, {"Updates couldn’t load right now. Try again in a moment."},
            accept_payload<rs::GameUpdates, &rs::GameUpdates::updates>());
}

void store_items(Call& call) {
    cmd::StoreItems command;
    if (!read(call, "cursor", command.cursor) || !read(call, "game", command.game) ||
        !read(call, "playerId", command.player_id))
        return;
    forward(call, command, {"The shop can’t load right now."}, accept_payload<rs::StoreItems, &rs::StoreItems::page>());
}

}  // namespace vantor::ui::commands::bodies
