#pragma once

// What the library hands a launched game for its checkout requests: the
// game-checkout store, seen through this interface so that the library and
// the launcher do not depend on the store's service.

namespace vantor::game_checkout {

class Store {
public:
    virtual ~Store() = default;
};

}  // namespace vantor::game_checkout
