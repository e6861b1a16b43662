#include "protocol/consent_decision.h"

namespace vantor::protocol {

const json::EnumSpec& json_enum(json::Tag<ConsentDecision>) {
    static const json::EnumSpec spec{{"allow", "decline", "dismiss"}};
    return spec;
}

}  // namespace vantor::protocol
