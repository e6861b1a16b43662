#pragma once

// The game checkout's store of prompts: none is pending.

#include <filesystem>
#include <memory>

#include "protocol/response.h"
#include "runtime/watch.h"

namespace vantor::game_checkout {

class CheckoutStore {
public:
    static std::shared_ptr<CheckoutStore> create(std::filesystem::path data_dir);
    runtime::Watch<protocol::Response>& snapshots() { return snapshots_; }

    CheckoutStore();

private:
    runtime::Watch<protocol::Response> snapshots_;
};

}  // namespace vantor::game_checkout
