// The response envelope on the largest answer a client reads often: a
// `library` response of 2,000 games, read as a client reads it and written as
// the daemon writes it, beside Boost.JSON's parse into its DOM and serialize
// of that DOM over the same text. The ratios (ours / Boost) follow the table.

#include <benchmark/benchmark.h>

#include <string>

#include "protocol/response.h"
#include "record_bench.h"

namespace bench {

using namespace vantor;

library::Item item(int n) {
    library::Item item;
    item.game_id = "game-" + std::to_string(n);
    item.title = "Ōkami \"Drift\" " + std::to_string(n);
    item.artwork = "https://media.vantor.games/games/" + item.game_id + "/art/wide.webp";
    item.status = n % 5 == 0 ? library::Status::downloading : library::Status::complete;
    item.received = 734'003'200 + static_cast<std::uint64_t>(n);
    item.total = 1'468'006'400;
    item.installed_size = 1'468'006'400;
    item.launch = library::LaunchPhase::idle;
    item.bytes_per_second = n % 5 == 0 ? 12'582'912 : 0;
    if (n % 7 == 0) item.waiting = library::WaitReason::playing;
    if (n % 11 == 0) item.problem = library::Problem::not_enough_space;
    if (n % 11 == 0) item.space = library::Space{2'000'000'000, 1'000'000'000, "/dev/nvme0n1p2"};
    item.programs = {"Game.exe"};
    item.installed = n % 5 != 0;
    item.update_available = n % 13 == 0;
    item.update_mode = n % 2 == 0 ? library::UpdateMode::automatic : library::UpdateMode::on_play;
    item.last_played = 1'765'929'600'000 - n * 60'000;
    item.play_seconds = static_cast<std::uint64_t>(n) * 97;
    item.favorite = n % 17 == 0;
    item.collections = {"Favourites", "Co-op"};
    item.priority = n;
    return item;
}

protocol::Response make_library() {
    library::Snapshot library;
    library.revision = 4242;
    library.player_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    library.target = library::Platform::windows_amd64;
    for (int i = 0; i < 2000; ++i) library.items.push_back(item(i));
    for (int i = 0; i < 30; ++i) {
        library.updates.push_back(library::UpdateRecord{"game-" + std::to_string(i), "Game " + std::to_string(i),
                                                        std::nullopt, 1'765'929'600'000 - i * 3'600'000,
                                                        library::UpdateTrigger::automatic, 52'428'800});
    }
    library.preferences.pause_while_playing = true;
    library.storage = library::Storage{1'500'000'000'000, 500'000'000'000, 3'000'000'000, "/home/player/Games"};
    return protocol::response::Library{.library = std::move(library)};
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    static const vantor::protocol::Response response = bench::make_library();
    return bench::run_record_against_boost("response_bench", "library_response", response,
                                           "a library response of 2,000 games");
}
