#pragma once

// The loopback listener of a browser sign-in: bound to 127.0.0.1 on a random
// high port, it serves one connection at a time until a request brings back
// the expected state, and answers every other request 400 without giving up.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/records.h"
#include "json/secret_text.h"

namespace vantor::auth {

class Clock;
struct SignInConfig;

inline constexpr std::size_t kCallbackHeadLimit = 8192;
inline constexpr std::size_t kCallbackHeaderLimit = 32;
inline constexpr std::size_t kCallbackCodeLimit = 4096;

// A request head: the request line and its header fields, every line ended
// by CR LF, the head by an empty line. Views into the parsed text.
struct RequestHead {
    std::string_view method;
    std::string_view target;
    std::string_view version;
    std::vector<std::pair<std::string_view, std::string_view>> headers;
};
// Nothing when the text up to the first empty line is not such a head, or
// it has more than 32 fields.
std::optional<RequestHead> parse_request_head(std::string_view text);

// What a callback request gives: not accepted (answered 400, the wait goes
// on), or accepted with the code or the problem to end the attempt with.
struct CallbackVerdict {
    bool accepted = false;
    std::expected<json::SecretText, account::Problem> outcome = std::unexpected(account::Problem::invalid_response);
};
// Judges the bytes of one request (its head) for the listener's host
// ("127.0.0.1:<port>") and the expected state.
CallbackVerdict judge_callback(std::string_view head, std::string_view host, std::string_view state);

// The answers, whole.
std::string callback_answer(bool accepted);

class CallbackListener {
public:
    // Draws the random numbers that ports are chosen by.
    using PortDraw = std::function<std::uint32_t()>;

    // Binds 127.0.0.1 on 49,152 + r mod 16,384, trying up to 64 draws while
    // a port is taken or refused; "unavailable" after that or on another error.
    static boost::asio::awaitable<std::expected<CallbackListener, account::Problem>> open(PortDraw draw = {});

    CallbackListener(CallbackListener&&) noexcept;
    CallbackListener& operator=(CallbackListener&&) noexcept;
    ~CallbackListener();

    std::uint16_t port() const;
    // "127.0.0.1:<port>".
    std::string host() const;
    // Stops listening; a wait under way ends.
    void close();

    // Serves until a request is accepted; the caller bounds the wait.
    boost::asio::awaitable<std::expected<json::SecretText, account::Problem>> serve(std::string_view state);

    struct Impl;

private:
    explicit CallbackListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// One browser sign-in, ready to hand its address to the browser.
struct ProviderSignIn {
    CallbackListener listener;
    std::string host;  // "127.0.0.1:<port>"
    std::string url;   // the authorise address
    json::SecretText verifier;
    json::SecretText state;
};

// Binds the listener and builds the authorise address that returns to it.
boost::asio::awaitable<std::expected<ProviderSignIn, account::Problem>> begin_provider_sign_in(
    const SignInConfig& config, SignInProvider provider, CallbackListener::PortDraw draw = {});

// Waits for the browser to come back: the callback's outcome, or timed_out
// 300 s (on the clock) after the wait began. The listener is closed after.
boost::asio::awaitable<std::expected<json::SecretText, account::Problem>> serve_sign_in_callback(
    CallbackListener& listener, std::string_view state, Clock& clock);

}  // namespace vantor::auth
