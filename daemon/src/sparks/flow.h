#pragma once

// A Sparks pack bought through the payment provider's hosted checkout: the
// open order kept in the player's file, the catalogue, the checkout session
// read again with the same key on every command, and the balance.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "environment/hosted_checkout.h"
#include "sparks/purchase_file.h"
#include "sparks/records.h"

namespace vantor::http {
class Client;
}

namespace vantor::sparks {

// One per daemon: the newest balance seen for one player in one session,
// and the lock that lets one command run at a time.
struct SparksState {
    std::optional<Balance> balance;
    std::uint64_t generation = 0;
    std::optional<std::string> player_id;
    bool busy = false;
};

struct SparksServices {
    std::shared_ptr<http::Client> client;
    std::string api_base;
    std::filesystem::path data_dir;
    environment::HostedCheckout checkout;
};

struct SparksAnswer {
    Snapshot snapshot;
    std::optional<std::string> checkout_url;
};

// The body of a checkout session call, read back as the platform would read
// it before it is sent; none when it would not read.
std::optional<std::string> session_body(const Intent& intent);

// The status of an economy call as its problem; none for 200 and 201.
std::optional<Problem> economy_status_problem(std::uint16_t status);

// One call below "/v1/economy/me/": a GET without an intent, else a POST of
// the intent's pack under its key. The answer's text, once it parses.
boost::asio::awaitable<std::expected<std::string, Problem>> send_economy_call(std::string_view sub_path,
                                                                              std::string_view access_token,
                                                                              const Intent* intent,
                                                                              const SparksServices& services);

boost::asio::awaitable<std::expected<SparksAnswer, Problem>> send_sparks_request(std::string_view player_id,
                                                                                 const Action& action,
                                                                                 std::string_view access_token,
                                                                                 const SparksServices& services,
                                                                                 SparksState& state);

}  // namespace vantor::sparks
