/*
 * Names the two members of the platform's like answer for the JSON codec, which skips any other
 * key.
 */
#include "game_page/web_records.h"

namespace vantor::game_page {

using namespace json;

const RecordSpec& json_record(Tag<LikeState>) {
    static const RecordSpec spec = record<LikeState>(
        "LikeState", UnknownKeys::skip, {field<&LikeState::liked>("liked"), field<&LikeState::total>("total")});
    return spec;
}

}  // namespace vantor::game_page
