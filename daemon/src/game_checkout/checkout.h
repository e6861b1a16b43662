#pragma once

// The game checkout's store of prompts: none is pending.

#include <filesystem>
#include <memory>

#include "game_checkout/store.h"
#include "protocol/response.h"
#include "runtime/open_count.h"
#include "runtime/watch.h"

namespace vantor::game_checkout {

class CheckoutStore : public Store, public std::enable_shared_from_this<CheckoutStore> {
public:
    static std::shared_ptr<CheckoutStore> create(std::filesystem::path data_dir);
    runtime::Watch<protocol::Response>& snapshots() { return snapshots_; }
    // One open `game_checkout_watch` stream, counted while the hold lives.
    runtime::Hold subscribe() { return streams_.take(shared_from_this()); }
    std::size_t open_streams() const { return streams_.open(); }

    CheckoutStore();

private:
    runtime::Watch<protocol::Response> snapshots_;
    runtime::OpenCount streams_;
};

}  // namespace vantor::game_checkout
