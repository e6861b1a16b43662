// Seals a few bytes with the programs' data protection, so that its master
// key is made where and as they make it, for the install test's purge:
//   ui_data_protection_peer
// prints "secret_service" or "key_file", the store that holds the key.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/data_protection.h"

int main() {
    using namespace vantor::platform::dpapi;
    const std::vector<std::uint8_t> data{'k', 'e', 'y'};
    auto sealed = protect(data, {});
    if (!sealed) {
        std::fprintf(stderr, "ui_data_protection_peer: %s\n", sealed.error().report().c_str());
        return 1;
    }
    auto store = active_key_store();
    if (!store) {
        std::fprintf(stderr, "ui_data_protection_peer: %s\n", store.error().report().c_str());
        return 1;
    }
    std::puts(*store == KeyStore::secret_service ? "secret_service" : "key_file");
    return 0;
}
