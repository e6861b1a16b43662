/*
 * Maps Launch to a JSON object with camel-case keys; the spec is built on the first call and
 * shared by later ones.
 */
#include "web_game/records.h"

namespace vantor::web_game {

using namespace json;

const RecordSpec& json_record(Tag<Launch>) {
    static const RecordSpec spec =
        record<Launch>("Launch", UnknownKeys::skip,
                       {field<&Launch::player_id>("playerId"), field<&Launch::game_id>("gameId"),
                        field<&Launch::title>("title"), field<&Launch::url>("url")});
    return spec;
}

}  // namespace vantor::web_game
