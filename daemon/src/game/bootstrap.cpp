/*
 * Builds the bootstrap JSON from a BootstrapSource, checking the pin first so that a bad one
 * yields an error instead of an object lacking its fields.
 */
#include "game/bootstrap.h"

namespace vantor::game {

std::expected<json::Value, library::Problem> bootstrap_object(const BootstrapSource& source) {
    if (source.pin) {
        const CompatibilityPin& pin = *source.pin;
        // pin_refused counts only beside a pin; without one the object is still built. The hash is
        // checked for length alone, so 63 characters fail and any 64 pass.
        if (source.pin_refused || pin.composition_id.empty() || pin.schema_hash.size() != 64 ||
            pin.protocol_version.empty()) {
            return std::unexpected(library::Problem::invalid_release);
        }
    }
    json::Object object{{"interface_version", json::Value::from_u64(6)},
                        {"game_id", source.game_id},
                        {"build_id", source.build_id},
                        {"game_display_name", source.title},
                        {"artifact_sha256", source.client_digest},
                        {"execution_mode", source.execution_mode},
                        {"release_id", source.release_id}};
    // The object has seven keys without a pin and ten with one.
    if (source.pin) {
        object.push_back({"artifact_composition_id", source.pin->composition_id});
        object.push_back({"schema_hash", source.pin->schema_hash});
        object.push_back({"protocol_version", source.pin->protocol_version});
    }
    return json::Value(std::move(object));
}

}  // namespace vantor::game
