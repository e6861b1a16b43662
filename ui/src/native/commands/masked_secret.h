#pragma once

// The page's masked secret ({"mask", "masked"}: a one-time pad and the
// secret's bytes XORed with it, each in base64) joined straight into wiped
// storage. Pure: no window, no daemon.

#include "json/secret_text.h"
#include "json/value.h"

namespace vantor::ui::commands {

// True, with the secret in `out`, when `value` is an object of exactly the
// two halves, each base64 of the same length; false, `out` untouched,
// otherwise. The decoded halves are wiped either way.
bool join_masked_secret(const json::Value& value, json::SecretText& out);

}  // namespace vantor::ui::commands
