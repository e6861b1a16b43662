#include "passport/records.h"

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Passport>) {
    return {field<&Passport::player_id>("player_id"), field<&Passport::cursor>("cursor")};
}

}  // namespace vantor::protocol::command
