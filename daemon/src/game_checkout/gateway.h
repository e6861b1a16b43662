#pragma once

// A launched game's purchase request read and answered on its own platform
// connection: GET of the request, POST of ":accept" or ":decline" with the
// quote's version under the request id as idempotency key, each answer
// checked against the request and the game before it reaches the prompt.

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game_checkout/checkout.h"
#include "http/http_client.h"

namespace vantor::game_checkout {

// The call's answer (none when there was none) as a checked quote of that
// request and game, or a failure: definitive for 400, 403, 404, 409 and 422.
GatewayResult classify_quote_answer(std::optional<std::uint16_t> status, std::span<const std::uint8_t> body,
                                    std::string_view request_id, std::string_view game_id);

class PlatformCheckoutGateway final : public CheckoutGateway {
public:
    // The game's credentials and identity headers, asked afresh per call;
    // none when the game's session has none.
    using Headers = std::function<boost::asio::awaitable<std::optional<http::HeaderList>>()>;
    // Whether the session the credentials came from still stands, asked when
    // an answer arrives: an answer that comes after a sign-out or a session
    // change is dropped. None: every answer is taken.
    using StillCurrent = std::function<boost::asio::awaitable<bool>()>;

    PlatformCheckoutGateway(std::shared_ptr<http::Client> client, std::string api_base, std::string game_id,
                            Headers headers, StillCurrent still_current = {});

    void set_game_pid(std::uint32_t pid) { pid_.store(pid); }
    std::optional<std::uint32_t> game_pid() const override;
    boost::asio::awaitable<GatewayResult> request_status(std::string request_id) override;
    boost::asio::awaitable<GatewayResult> answer_request(std::string request_id, consent::Verdict decision,
                                                         std::uint64_t version) override;

private:
    boost::asio::awaitable<GatewayResult> send(std::string method, std::string request_id, std::string suffix,
                                               std::optional<std::uint64_t> version);

    std::shared_ptr<http::Client> client_;
    std::string api_base_;
    std::string game_id_;
    Headers headers_;
    StillCurrent still_current_;
    std::atomic<std::uint32_t> pid_{0};
};

}  // namespace vantor::game_checkout
