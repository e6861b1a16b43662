#pragma once

// The platform's HTTPS client: libcurl's multi interface driven by the
// daemon's run time, connections pooled, answers pulled chunk by chunk.
// Names no libcurl or Asio type but the awaitable.
//
//   auto request = http::RequestBuilder("GET", url).header("Accept", "application/json").build();
//   auto answer = co_await client->send(*request);       // status and headers only
//   while (auto chunk = co_await answer->next_chunk()) …  // the body, one chunk per call
//
// Dropping the send or the answer (a lost race) removes the transfer at once;
// a transfer dropped before its end closes its connection.
//
// A GET can be read ahead: the first send of the very same request (method,
// address and headers, a token among them) while it is under way or within
// `keep` of its answer takes that answer, once, when it is a success; any
// other send goes out.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "http/answer_headers.h"

namespace vantor::http {

struct ClientSettings {
    HeaderList default_headers;
    std::string user_agent;
    std::chrono::milliseconds connect_timeout{5000};
    // From sending until the last byte of the body; a request may set its own.
    std::chrono::milliseconds request_timeout{15000};
    // Pooled connections idle this long are not used again.
    std::chrono::seconds idle_limit{30};
    // A CA bundle file to trust instead of the system store (test builds only).
    std::string ca_bundle;
    // The most body bytes handed over at once; 0 for libcurl's default.
    long receive_buffer = 0;
};

class Request {
public:
    Request(const Request&) = default;
    Request(Request&&) = default;
    Request& operator=(const Request&) = default;
    Request& operator=(Request&&) = default;
    // Header values (a bearer token among them) are wiped.
    ~Request();

    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }
    const HeaderList& headers() const { return headers_; }
    // Not owned: the caller keeps it alive until the answer is dropped.
    std::span<const std::uint8_t> body() const { return body_; }
    std::optional<std::chrono::milliseconds> timeout() const { return timeout_; }

private:
    friend class RequestBuilder;
    Request() = default;
    std::string method_;
    std::string url_;
    HeaderList headers_;
    std::span<const std::uint8_t> body_;
    std::optional<std::chrono::milliseconds> timeout_;
};

// Collects a request; build() refuses it when the method or a header name is
// not a token or a value holds a control byte other than tab (libcurl would
// send them as they are).
class RequestBuilder {
public:
    RequestBuilder(std::string_view method, std::string url);
    RequestBuilder& header(std::string_view name, std::string_view value);
    RequestBuilder& body(std::span<const std::uint8_t> bytes);
    RequestBuilder& timeout(std::chrono::milliseconds limit);
    // Once: the request moves out.
    std::optional<Request> build();

private:
    Request request_;
    bool valid_ = true;
};

// Connection, TLS, time-out and protocol errors alike; a caller that must
// tell a time-out apart reads `timed_out`.
struct TransportError {
    bool timed_out = false;
};

class Client;

class Answer {
public:
    Answer(Answer&&) noexcept;
    Answer& operator=(Answer&&) noexcept;
    ~Answer();

    std::uint16_t status() const;
    const HeaderList& headers() const;
    // The next piece of the body (valid until the next call), nothing at its
    // end, or an error when the body broke off.
    boost::asio::awaitable<std::expected<std::optional<std::span<const std::uint8_t>>, TransportError>> next_chunk();
    // True when next_chunk would complete without waiting.
    bool chunk_waiting() const;

    struct Transfer;

private:
    friend class Client;
    explicit Answer(std::unique_ptr<Transfer> transfer);
    std::unique_ptr<Transfer> transfer_;
};

class Client {
public:
    // Nothing when libcurl cannot be set up. The client binds to the run
    // time of its first send and must stay on it.
    static std::shared_ptr<Client> create(ClientSettings settings);
    ~Client();

    // Sends and waits for the status line and headers.
    boost::asio::awaitable<std::expected<Answer, TransportError>> send(const Request& request);

    // Sends a GET now for a send expected soon; completes when its answer is
    // held (a 2xx status, at most `limit` body bytes) or dropped. An answer
    // nobody took is dropped `keep` after it came.
    boost::asio::awaitable<void> read_ahead(Request request, std::size_t limit, std::chrono::milliseconds keep);

    struct Impl;

private:
    explicit Client(std::shared_ptr<Impl> impl);
    boost::asio::awaitable<std::expected<Answer, TransportError>> send_now(const Request& request);
    std::shared_ptr<Impl> impl_;
};

}  // namespace vantor::http
