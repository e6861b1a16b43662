/*
 * Runs HTTPS requests through libcurl's multi interface on an Asio executor and offers them as
 * coroutines. A send either takes over an answer read ahead or starts a transfer; libcurl then
 * names the sockets and the timer it needs, Asio waits on them, and each event is passed back to
 * libcurl. Its callbacks fill the transfer's state and wake the coroutine, which returns at the
 * end of the headers and later hands out the body in chunks. The client, its sockets and its
 * transfers share this state without a lock, so their work must not run on two threads at once.
 * Each transfer holds the client's state alive, since its easy handle belongs to that multi
 * handle.
 */
#include "http/http_client.h"

#include "http/curl_library.h"

#include <sodium.h>
#include <sys/socket.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vantor::http {

namespace asio = boost::asio;

namespace {

// The most body a transfer gathers for its reader before it pauses, unless
// its receive buffer is larger.
constexpr std::size_t kGatherLimit = 65'536;

// sodium_memzero is used because the compiler may not drop it, as it may a plain memset before a
// release.
void wipe(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
}

// Answers carry tokens: a buffer that held answer bytes is wiped whenever it
// is released, also when it grows. Appended with one copy per call (a vector
// with an allocator of its own copies byte by byte).
class WipedBytes {
public:
    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { release(); }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    operator std::span<const std::uint8_t>() const { return {data_, size_}; }
    // The block is kept for the next append. Its old bytes stay until they are overwritten or
    // release() wipes the full capacity.
    void clear() { size_ = 0; }
    // Exchanges the blocks without copying, so an answer can change hands without leaving a second
    // copy of its bytes.
    void swap(WipedBytes& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    void append(const std::uint8_t* bytes, std::size_t length) {
        if (length == 0) return;
        // Written as a subtraction because size_ is at most capacity_, so it cannot wrap as a sum
        // could.
        if (length > capacity_ - size_) grow(size_ + length);
        std::memcpy(data_ + size_, bytes, length);
        size_ += length;
    }

private:
    void grow(std::size_t needed) {
        // At least doubles, so many small appends stay cheap: with capacity 100 and 90 bytes held,
        // adding 30 needs 120 and gets 200. The first append gets exactly what it needs.
        const std::size_t capacity = std::max(needed, 2 * capacity_);
        auto* block = new std::uint8_t[capacity];
        if (size_ > 0) std::memcpy(block, data_, size_);
        // The old block may go only after the copy. release() leaves size_ alone, which still
        // counts the bytes now in the new block.
        release();
        data_ = block;
        capacity_ = capacity;
    }
    void release() noexcept {
        if (!data_) return;
        sodium_memzero(data_, capacity_);
        delete[] data_;
        data_ = nullptr;
        capacity_ = 0;
    }

    // Null exactly while capacity_ is 0; size_ stays at or below capacity_.
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

bool has_header(const HeaderList& headers, std::string_view name) { return first_header(headers, name).has_value(); }

// An answer read ahead: the request it was made for, and what came.
struct ReadAhead {
    explicit ReadAhead(Request asked) : request(std::move(asked)) {}
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    Request request;
    bool done = false;
    // Means something only once `done` is set.
    bool failed = false;
    std::uint16_t status = 0;
    HeaderList headers;
    WipedBytes body;
    // The time from which the keeping period is counted, set when the whole answer is in.
    std::chrono::steady_clock::time_point answered;
    // Cancelled when it is done, to wake whoever waits for it.
    std::optional<asio::steady_timer> ready;

    ~ReadAhead() {
        for (auto& line : headers) {
            wipe(line.first);
            wipe(line.second);
        }
    }
};

// Headers must match in order and spelling. The time limit is not compared, and a request with a
// body matches nothing.
bool same_request(const Request& a, const Request& b) {
    return a.method() == b.method() && a.url() == b.url() && a.headers() == b.headers() && a.body().empty() &&
           b.body().empty();
}

// libcurl, loaded by the first request; its functions are called only once
// it is.
const CurlLibrary& curl() { return *curl_library(); }

}  // namespace

// ---- requests -----------------------------------------------------------

Request::~Request() {
    // Header values can be tokens. The body is only borrowed and stays the caller's to wipe.
    for (auto& [name, value] : headers_) wipe(value);
}

RequestBuilder::RequestBuilder(std::string_view method, std::string url) {
    request_.method_ = std::string(method);
    request_.url_ = std::move(url);
    // A space or control byte in the URL could end the request target early or start a new line,
    // so it spoils the request here.
    valid_ = is_token(method) && is_field_value(request_.url_) && request_.url_.find(' ') == std::string::npos;
}

RequestBuilder& RequestBuilder::header(std::string_view name, std::string_view value) {
    // A bad header is still stored, but valid_ is not set back to true, so build() refuses the
    // request whatever follows.
    if (!is_token(name) || !is_field_value(value)) valid_ = false;
    request_.headers_.emplace_back(std::string(name), std::string(value));
    return *this;
}

RequestBuilder& RequestBuilder::body(std::span<const std::uint8_t> bytes) {
    // Keeps a view, not a copy: the bytes must outlive the sending of the request.
    request_.body_ = bytes;
    return *this;
}

RequestBuilder& RequestBuilder::timeout(std::chrono::milliseconds limit) {
    request_.timeout_ = limit;
    return *this;
}

std::optional<Request> RequestBuilder::build() {
    if (!valid_) return std::nullopt;
    // Moves the request out, so a builder is good for one build.
    return std::move(request_);
}

// ---- the multi handle on the run time ----------------------------------

struct Client::Impl : std::enable_shared_from_this<Client::Impl> {
    // A socket libcurl wants watched. Ours when opened through the open
    // callback (closed by us after Asio lets go of it); the resolver's wake-up
    // pipes are curl's own and only borrowed.
    struct Watched {
        explicit Watched(asio::any_io_executor ex, int fd, bool is_owned)
            : descriptor(std::move(ex), fd), owned(is_owned) {}
        asio::posix::stream_descriptor descriptor;
        bool owned;
        // Handlers and posted work hold the object after it has left the map; this tells them to
        // leave a descriptor alone that is already let go.
        bool closed = false;
        int wanted = 0;  // CURL_POLL_IN / _OUT bits
        // At most one wait per direction is outstanding; this flag and the next keep arm() from
        // starting a second.
        bool read_pending = false;
        bool write_pending = false;
    };

    ClientSettings settings;
    CURLM* multi = nullptr;
    // The executor of the first request; sockets and the timer stay on it for the life of the
    // client.
    std::optional<asio::any_io_executor> executor;
    std::optional<asio::steady_timer> timer;
    std::unordered_map<curl_socket_t, std::shared_ptr<Watched>> sockets;
    // Read ahead and not yet taken, each with how long it is kept.
    std::vector<std::pair<std::shared_ptr<ReadAhead>, std::chrono::milliseconds>> ahead;

    // The one read ahead for this request that may still be used, taken out.
    std::shared_ptr<ReadAhead> take_ahead(const Request& request) {
        const auto now = std::chrono::steady_clock::now();
        // Clears out what has been kept too long before looking. An entry still in flight stays,
        // however old, and can be found below: the sender then waits for it.
        std::erase_if(ahead,
                      [&](const auto& held) { return held.first->done && now - held.first->answered > held.second; });
        auto found =
            std::ranges::find_if(ahead, [&](const auto& held) { return same_request(held.first->request, request); });
        if (found == ahead.end()) return nullptr;
        // Leaves the list with the taker, so one answer read ahead serves one request.
        auto taken = std::move(found->first);
        ahead.erase(found);
        return taken;
    }
    // Compares the pointer, not the request; nothing happens when the entry was already taken.
    void drop_ahead(const std::shared_ptr<ReadAhead>& entry) {
        std::erase_if(ahead, [&](const auto& held) { return held.first == entry; });
    }

    ~Impl() {
        // The multi handle goes first: closing its pooled connections calls on_close, which still
        // needs the socket map. No transfer is left in it by now, because each of them holds this
        // object.
        if (multi) curl().multi_cleanup(multi);
        for (auto& [fd, watched] : sockets) release(*watched);
    }

    // The multi handle, made by the first request (which loads libcurl);
    // false when libcurl cannot be had.
    bool start() {
        if (multi) return true;
        if (!curl_library()) return false;
        multi = curl().multi_init();
        if (!multi) return false;
        curl().multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::on_socket);
        curl().multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl().multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::on_timer);
        curl().multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        return true;
    }

    void bind(const asio::any_io_executor& ex) {
        // Later calls change nothing, even from another executor, since existing sockets are tied
        // to the first.
        if (executor) return;
        executor = ex;
        timer.emplace(ex);
    }

    static void release(Watched& watched) {
        boost::system::error_code ignored;
        watched.descriptor.cancel(ignored);
        // A borrowed descriptor is given back without closing; otherwise the Asio object would
        // close libcurl's own pipe when destroyed.
        if (watched.owned)
            watched.descriptor.close(ignored);
        else
            watched.descriptor.release();
        watched.closed = true;
    }

    void finish_done();

    void action(curl_socket_t fd, int events) {
        int running = 0;
        curl().multi_socket_action(multi, fd, events, &running);
        // libcurl reports ended transfers only through its message queue, so the queue is read
        // after each event.
        finish_done();
    }

    // Starts the waits that libcurl wants and that are not running yet. A wait fires once, so its
    // handler arms again after the event. The handler holds the client weakly, so an idle wait
    // does not keep it alive, but the Watched strongly, so its flags can be read after the map has
    // dropped it.
    void arm(curl_socket_t fd, const std::shared_ptr<Watched>& watched) {
        if ((watched->wanted & CURL_POLL_IN) && !watched->read_pending) {
            watched->read_pending = true;
            watched->descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                           [self = weak_from_this(), fd, watched](boost::system::error_code ec) {
                                               // Cleared before any return, or this direction could
                                               // not be armed again after a cancelled wait.
                                               watched->read_pending = false;
                                               auto impl = self.lock();
                                               if (!impl || ec || watched->closed) return;
                                               // libcurl may have changed its mind while the wait
                                               // ran.
                                               if (!(watched->wanted & CURL_POLL_IN)) return;
                                               impl->action(fd, CURL_CSELECT_IN);
                                               // The action may have made libcurl close this very
                                               // socket, so the flag is read again before arming.
                                               if (!watched->closed) impl->arm(fd, watched);
                                           });
        }
        // Independent of the read side: a socket wanted both ways has two waits at once.
        if ((watched->wanted & CURL_POLL_OUT) && !watched->write_pending) {
            watched->write_pending = true;
            watched->descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                                           [self = weak_from_this(), fd, watched](boost::system::error_code ec) {
                                               watched->write_pending = false;
                                               auto impl = self.lock();
                                               if (!impl || ec || watched->closed) return;
                                               if (!(watched->wanted & CURL_POLL_OUT)) return;
                                               impl->action(fd, CURL_CSELECT_OUT);
                                               if (!watched->closed) impl->arm(fd, watched);
                                           });
        }
    }

    // libcurl's callbacks: they only record and schedule, never call libcurl.
    static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
        auto* impl = static_cast<Impl*>(user);
        auto found = impl->sockets.find(fd);
        if (what == CURL_POLL_REMOVE) {
            if (found == impl->sockets.end()) return 0;
            found->second->wanted = 0;
            // A pooled connection is not watched while idle.
            boost::system::error_code ignored;
            found->second->descriptor.cancel(ignored);
            // Borrowed descriptors do not come through on_close, so they are given back here; an
            // owned one stays in the map until libcurl closes it.
            if (!found->second->owned) {
                release(*found->second);
                impl->sockets.erase(found);
            }
            return 0;
        }
        if (!impl->executor) return -1;
        // Sockets opened by on_open are already in the map, so an unknown one is libcurl's own and
        // is marked as borrowed.
        if (found == impl->sockets.end()) {
            found = impl->sockets.emplace(fd, std::make_shared<Watched>(*impl->executor, fd, false)).first;
        }
        found->second->wanted = what;
        // Armed from the loop, not from inside libcurl.
        asio::post(*impl->executor, [self = impl->weak_from_this(), fd, watched = found->second] {
            // The socket may have been closed between the post and this run.
            if (auto strong = self.lock(); strong && !watched->closed) strong->arm(fd, watched);
        });
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        auto* impl = static_cast<Impl*>(user);
        if (!impl->timer) return 0;  // never bound: nothing was ever sent
        // A negative time is libcurl's request to remove the timer.
        if (timeout_ms < 0) {
            impl->timer->cancel();
            return 0;
        }
        // Setting a new time cancels the wait before it, whose handler then sees an error and does
        // nothing. A time of 0 still goes through the loop, as libcurl must not be re-entered from
        // its own callback.
        impl->timer->expires_after(std::chrono::milliseconds(timeout_ms));
        impl->timer->async_wait([self = impl->weak_from_this()](boost::system::error_code ec) {
            if (auto strong = self.lock(); strong && !ec) strong->action(CURL_SOCKET_TIMEOUT, 0);
        });
        return 0;
    }

    static curl_socket_t on_open(void* user, curlsocktype purpose, curl_sockaddr* address) {
        auto* impl = static_cast<Impl*>(user);
        if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
        // Close-on-exec keeps the connection from leaking into child processes.
        int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0) return CURL_SOCKET_BAD;
        // An exception must not pass through libcurl's C code, so a failure becomes a bad socket.
        // Recording the socket as owned here is what lets on_socket recognise it.
        try {
            impl->sockets.insert_or_assign(fd, std::make_shared<Watched>(*impl->executor, fd, true));
        } catch (...) {
            ::close(fd);
            return CURL_SOCKET_BAD;
        }
        return fd;
    }

    static int on_close(void* user, curl_socket_t fd) {
        auto* impl = static_cast<Impl*>(user);
        auto found = impl->sockets.find(fd);
        if (found == impl->sockets.end()) return ::close(fd);
        // Closing goes through the descriptor, so Asio forgets the number before the system can
        // give it to a new socket.
        release(*found->second);
        impl->sockets.erase(found);
        return 0;
    }
};

// ---- one transfer --------------------------------------------------------

struct Answer::Transfer {
    std::shared_ptr<Client::Impl> client;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    // Set once the easy handle is in the multi handle; tells the destructor whether it must be
    // taken out.
    bool added = false;

    std::uint16_t status = 0;
    HeaderList headers;
    // Set by the blank line after a final status, not after an interim one below 200.
    bool headers_done = false;
    bool bad_answer = false;

    // True while next_chunk sleeps, so that on_write wakes nobody else.
    bool want_chunk = false;
    // libcurl is holding back a block that on_write refused; easy_pause must be called before more
    // arrives.
    bool paused = false;
    // Gathered while the reader is busy, up to `gather_limit`, then handed
    // over whole: fewer pauses of libcurl and fewer wake-ups per byte.
    WipedBytes chunk;
    WipedBytes handed;  // what the last next_chunk returned
    std::size_t gather_limit = 0;
    bool reading = false;  // next_chunk was called

    bool done = false;
    CURLcode result = CURLE_OK;

    // Exists only during wait(). A wake-up at another time is lost, so whoever waits checks the
    // flags first and again afterwards.
    std::shared_ptr<asio::steady_timer> waiter;

    ~Transfer() {
        for (auto& line : headers) {
            wipe(line.first);
            wipe(line.second);
        }
        if (easy) {
            // The handle must leave the multi handle before it is cleaned up. The header list is
            // freed last, since libcurl uses it without copying it.
            if (added) curl().multi_remove_handle(client->multi, easy);
            curl().easy_cleanup(easy);
        }
        // The list's lines hold the request's header values, tokens among them.
        for (auto* line = header_list; line; line = line->next) sodium_memzero(line->data, std::strlen(line->data));
        curl().slist_free_all(header_list);
    }

    void wake() {
        if (waiter) waiter->cancel();
    }

    // Waits for a wake-up; false when the wait was cancelled from outside.
    asio::awaitable<bool> wait() {
        // The timer has no real end and serves as a signal: wake() cancels it.
        waiter = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                      asio::steady_timer::time_point::max());
        boost::system::error_code ec;
        co_await waiter->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        waiter.reset();
        // A wake-up and an outside cancellation both end the wait with an error, so the
        // coroutine's own cancellation state tells them apart.
        asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        co_return state.cancelled() == asio::cancellation_type::none;
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            auto status = parse_status_line(line);
            // Returning fewer bytes than were given makes libcurl abort the transfer.
            if (!status) return 0;
            t->status = *status;
            // Each status line starts afresh, so headers of an interim answer do not mix with
            // those of the final one.
            t->headers.clear();
        } else if (line == "\r\n" || line == "\n") {
            // The blank line after "100 Continue" does not end the wait; the final answer is still
            // to come.
            if (t->status >= 200) {
                t->headers_done = true;
                t->wake();
            }
        } else {
            auto header = parse_header_line(line);
            if (!header) {
                t->bad_answer = true;
                return 0;
            }
            t->headers.push_back(std::move(*header));
        }
        return line.size();
    }

    // Gathered up to the limit; past it the transfer pauses and no more is
    // read until the reader takes what is there.
    static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        // Nothing is read past the headers until the body is asked for: a
        // send ends with the headers, whatever the body then does.
        if (!t->reading || (!t->chunk.empty() && t->chunk.size() + length > t->gather_limit)) {
            // An empty chunk accepts a block of any size, so one larger than the limit cannot
            // stall the transfer. With a limit of 65536 and 60000 held, a block of 16384 is
            // refused whole, and libcurl delivers it again once resumed.
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        t->chunk.append(bytes, length);
        if (t->want_chunk) t->wake();
        return length;
    }
};

void Client::Impl::finish_done() {
    int left = 0;
    while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Answer::Transfer* transfer = nullptr;
        // The pointer that configure() stored in the easy handle leads back to the transfer.
        curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (!transfer) continue;
        transfer->done = true;
        transfer->result = message->data.result;
        // Only cancels a timer, whose handler Asio runs later, so the coroutine cannot destroy the
        // transfer while this loop still uses it.
        transfer->wake();
    }
}

// ---- the client ----------------------------------------------------------

Client::Client(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::~Client() = default;

std::shared_ptr<Client> Client::create(ClientSettings settings) {
    auto impl = std::make_shared<Impl>();
    impl->settings = std::move(settings);
    return std::shared_ptr<Client>(new Client(std::move(impl)));
}

namespace {

// Sets every option of one easy handle and builds its header list. Results are gathered in one
// flag, so a single option that libcurl refuses stops the request instead of sending it with a
// setting missing.
bool configure(CURL* easy, const ClientSettings& settings, const Request& request, Answer::Transfer& t,
               Client::Impl* impl) {
    auto ok = [](CURLcode code) { return code == CURLE_OK; };
    bool good = true;
    good &= ok(curl().easy_setopt(easy, CURLOPT_URL, request.url().c_str()));
    good &= ok(curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https"));
    good &= ok(curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    // A redirect comes back to the caller as an ordinary 3xx answer.
    good &= ok(curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    // No proxy of any kind: an empty proxy also turns off the proxy variables.
    good &= ok(curl().easy_setopt(easy, CURLOPT_PROXY, ""));
    good &= ok(curl().easy_setopt(easy, CURLOPT_NOPROXY, "*"));
    good &= ok(curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    // The value 2 demands that the certificate names the host.
    good &= ok(curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!settings.ca_bundle.empty()) {
        good &= ok(curl().easy_setopt(easy, CURLOPT_CAINFO, settings.ca_bundle.c_str()));
        // Clears the default certificate directory, so that it is not consulted beside the bundle.
        good &= ok(curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr));
    }
    good &= ok(curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1));
    // Keeps libcurl from using signals for its timeouts, which do not go well with threads.
    good &= ok(curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    good &=
        ok(curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count())));
    auto limit = request.timeout().value_or(settings.request_timeout);
    // Covers the whole transfer, including time spent paused while the reader is busy.
    good &= ok(curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count())));
    good &= ok(curl().easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(settings.idle_limit.count())));
    if (settings.receive_buffer > 0) good &= ok(curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, settings.receive_buffer));
    if (!settings.user_agent.empty())
        good &= ok(curl().easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent.c_str()));

    const std::string& method = request.method();
    auto body = request.body();
    // A GET or HEAD with a body takes the last branch, where the body is set as for a POST and the
    // method name is then put back.
    if (method == "GET" && body.empty()) {
        good &= ok(curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    } else if (method == "HEAD" && body.empty()) {
        good &= ok(curl().easy_setopt(easy, CURLOPT_NOBODY, 1L));
    } else {
        if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
            // Stands in for an empty body: a null pointer would make libcurl ask a read callback
            // for data. It is static because libcurl keeps the pointer beyond this function.
            static const char empty = 0;
            const char* data = body.empty() ? &empty : reinterpret_cast<const char*>(body.data());
            // The size is given because the bytes may hold a NUL and need no terminator.
            good &= ok(curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
            good &= ok(curl().easy_setopt(easy, CURLOPT_POSTFIELDS, data));
        }
        // Setting the body makes the request a POST; this replaces the method word. A DELETE
        // without a body gets just this.
        if (method != "POST") good &= ok(curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()));
    }

    auto append = [&](std::string line) {
        auto* grown = curl().slist_append(t.header_list, line.c_str());
        // The list has its own copy by now, so this one, perhaps with a token in it, is wiped.
        sodium_memzero(line.data(), line.size());
        // On failure the old list is still whole and stays with the transfer, which frees it.
        if (!grown) return false;
        t.header_list = grown;
        return true;
    };
    for (const auto& [name, value] : settings.default_headers) good &= append(name + ": " + value);
    for (const auto& [name, value] : request.headers()) {
        // "Name;" is libcurl's way to send a header with an empty value.
        good &= append(value.empty() ? name + ";" : name + ": " + value);
    }
    // libcurl's own additions are not ours to send.
    if (!has_header(request.headers(), "accept")) good &= append("Accept:");
    if (!has_header(request.headers(), "content-type")) good &= append("Content-Type:");
    // Otherwise libcurl may ask for "100 Continue" on larger bodies and hold them back for a
    // while.
    good &= append("Expect:");
    // Set after the last append; libcurl keeps the pointer, so the list must live until the handle
    // is cleaned up.
    good &= ok(curl().easy_setopt(easy, CURLOPT_HTTPHEADER, t.header_list));

    good &= ok(curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Answer::Transfer::on_header));
    good &= ok(curl().easy_setopt(easy, CURLOPT_HEADERDATA, &t));
    good &= ok(curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Answer::Transfer::on_write));
    good &= ok(curl().easy_setopt(easy, CURLOPT_WRITEDATA, &t));
    good &= ok(curl().easy_setopt(easy, CURLOPT_PRIVATE, &t));
    // Pooled connections outlive this transfer, so both socket callbacks get the client's state
    // and not the transfer.
    good &= ok(curl().easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Client::Impl::on_open));
    good &= ok(curl().easy_setopt(easy, CURLOPT_OPENSOCKETDATA, impl));
    good &= ok(curl().easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Client::Impl::on_close));
    good &= ok(curl().easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, impl));
    return good;
}

}  // namespace

asio::awaitable<std::expected<Answer, TransportError>> Client::send(const Request& request) {
    if (auto entry = impl_->take_ahead(request)) {
        // The entry may still be in flight; its flag is checked again after each wake-up. It has
        // already left the list, so a sender cancelled here takes the answer with it.
        while (!entry->done) {
            boost::system::error_code ec;
            co_await entry->ready->async_wait(asio::redirect_error(asio::use_awaitable, ec));
            asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
            if (state.cancelled() != asio::cancellation_type::none) co_return std::unexpected(TransportError{});
        }
        // What failed ahead is asked again, as if nothing had been.
        if (!entry->failed) {
            // A transfer without an easy handle, already done: next_chunk returns the body once,
            // if there is one, and then the end, without touching libcurl.
            auto transfer = std::make_unique<Answer::Transfer>();
            transfer->client = impl_;
            transfer->status = entry->status;
            transfer->headers = std::move(entry->headers);
            entry->headers.clear();
            transfer->chunk.swap(entry->body);
            transfer->headers_done = true;
            transfer->done = true;
            co_return Answer(std::move(transfer));
        }
    }
    co_return co_await send_now(request);
}

asio::awaitable<void> Client::read_ahead(Request request, std::size_t limit, std::chrono::milliseconds keep) {
    // Other requests could not be matched by same_request, and sending them twice might not be
    // harmless.
    if (request.method() != "GET" || !request.body().empty()) co_return;
    auto executor = co_await asio::this_coro::executor;
    auto entry = std::make_shared<ReadAhead>(std::move(request));
    entry->ready.emplace(executor, asio::steady_timer::time_point::max());
    // Listed before anything is sent, so a matching send in the meantime waits for this answer
    // instead of asking a second time.
    impl_->ahead.emplace_back(entry, keep);
    auto finish = [&](bool failed) {
        entry->done = true;
        entry->failed = failed;
        entry->answered = std::chrono::steady_clock::now();
        // The flags are set before the wake-up because the waiting sender decides by them.
        entry->ready->cancel();
        if (failed) impl_->drop_ahead(entry);
    };
    // Sent from the entry's own copy, which this coroutine keeps alive even if a sender takes the
    // entry.
    auto answer = co_await send_now(entry->request);
    // Only a success is kept: whoever asks after a refusal or a failure
    // asks for themself.
    if (!answer || answer->status() < 200 || answer->status() > 299) co_return finish(true);
    Answer::Transfer& t = *answer->transfer_;
    while (true) {
        auto chunk = co_await answer->next_chunk();
        if (!chunk) co_return finish(true);
        if (!*chunk) break;
        // The held size stays within the limit, so the subtraction cannot wrap: with a limit of
        // 1000 and 900 held, a chunk of 101 gives up and one of 100 fits.
        if ((*chunk)->size() > limit - entry->body.size()) co_return finish(true);
        entry->body.append((*chunk)->data(), (*chunk)->size());
    }
    entry->status = t.status;
    entry->headers = std::move(t.headers);
    t.headers.clear();
    // Comes after the status and headers are stored, since a waiting sender takes them as soon as
    // it sees `done`.
    finish(false);
    // Dropped when nobody came for it in time.
    auto expiry = std::make_shared<asio::steady_timer>(executor, keep);
    // The handler owns its timer, which keeps the timer alive until it fires. It holds client and
    // entry weakly, so neither lives longer for it; a taken entry is no longer in the list and
    // nothing is dropped.
    expiry->async_wait(
        [expiry, weak = std::weak_ptr<Impl>(impl_), held = std::weak_ptr<ReadAhead>(entry)](boost::system::error_code) {
            auto impl = weak.lock();
            auto kept = held.lock();
            if (impl && kept) impl->drop_ahead(kept);
        });
}

asio::awaitable<std::expected<Answer, TransportError>> Client::send_now(const Request& request) {
    if (!impl_->start()) co_return std::unexpected(TransportError{});
    impl_->bind(co_await asio::this_coro::executor);
    auto transfer = std::make_unique<Answer::Transfer>();
    // Set before the first early return: the destructor cleans up in every case and reaches the
    // multi handle through it.
    transfer->client = impl_;
    transfer->gather_limit =
        std::max<std::size_t>(kGatherLimit, static_cast<std::size_t>(impl_->settings.receive_buffer));
    transfer->easy = curl().easy_init();
    if (!transfer->easy || !configure(transfer->easy, impl_->settings, request, *transfer, impl_.get()))
        co_return std::unexpected(TransportError{});
    if (curl().multi_add_handle(impl_->multi, transfer->easy) != CURLM_OK) co_return std::unexpected(TransportError{});
    // Not before the add succeeded, or the destructor would remove a handle that is not there.
    transfer->added = true;
    while (!transfer->headers_done && !transfer->done) {
        // Returning destroys the transfer, which takes its handle out and so stops the request.
        if (const auto awaited = co_await transfer->wait(); !awaited) co_return std::unexpected(TransportError{});
    }
    // The body may still be on its way here. A transfer that ended well but brought no final
    // headers counts as failed; the error records whether the time limit was the cause.
    if (transfer->bad_answer || (transfer->done && transfer->result != CURLE_OK) || !transfer->headers_done)
        co_return std::unexpected(TransportError{transfer->result == CURLE_OPERATION_TIMEDOUT});
    co_return Answer(std::move(transfer));
}

// ---- the answer ------------------------------------------------------------

Answer::Answer(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Answer::Answer(Answer&&) noexcept = default;
Answer& Answer::operator=(Answer&&) noexcept = default;
Answer::~Answer() = default;

std::uint16_t Answer::status() const { return transfer_->status; }
// True when next_chunk would return without waiting, which includes the end and a failure.
bool Answer::chunk_waiting() const { return !transfer_->chunk.empty() || transfer_->done; }
const HeaderList& Answer::headers() const { return transfer_->headers; }

asio::awaitable<std::expected<std::optional<std::span<const std::uint8_t>>, TransportError>> Answer::next_chunk() {
    Transfer& t = *transfer_;
    // Opens the gate in on_write, which until now has refused body bytes.
    t.reading = true;
    while (true) {
        if (!t.chunk.empty()) {
            // The two buffers change places, and the one handed out last time is emptied for
            // reuse. A span is therefore good only until the next call.
            t.handed.swap(t.chunk);
            t.chunk.clear();
            if (t.paused) {
                // Cleared before resuming, because on_write may run inside that call and pause
                // again. What it gathers goes into chunk and leaves the span returned below
                // untouched.
                t.paused = false;
                // Room again: the held bytes come in through on_write.
                curl().easy_pause(t.easy, CURLPAUSE_CONT);
            }
            co_return std::optional<std::span<const std::uint8_t>>(std::span<const std::uint8_t>(t.handed));
        }
        // Looked at after the chunk, so bytes that came before the end or a failure are delivered
        // first.
        if (t.done) {
            if (t.result != CURLE_OK || t.bad_answer) co_return std::unexpected(TransportError{});
            co_return std::optional<std::span<const std::uint8_t>>();
        }
        if (t.paused) {
            t.paused = false;
            // May hand over the held bytes at once, through on_write.
            curl().easy_pause(t.easy, CURLPAUSE_CONT);
            // Goes round again, since the resumed transfer may already have filled the chunk and
            // waiting now could miss that wake-up.
            continue;
        }
        t.want_chunk = true;
        const bool woken = co_await t.wait();
        t.want_chunk = false;
        if (!woken) co_return std::unexpected(TransportError{});
    }
}

}  // namespace vantor::http
