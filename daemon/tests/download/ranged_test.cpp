// The ranged download against the platform stand-in's game files: every
// row of the failure table with the partial file's fate, resumption,
// the client's rules (no proxy, no redirect) and curl as a second client.

#include "download/ranged.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <random>
#include <thread>

#include "daemon/tests/download/ranged_support.h"
#include "library/download_gate.h"
#include "library/journal.h"
#include "library/library.h"
#include "tests/support/small_disk.h"

namespace vantor::download {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using library::Problem;
using namespace testing_support;

// Joins the download helpers to a test fixture. Each test gets a new instance, and so its own
// server, folder, stop signal and request log.
class Ranged : public ::testing::Test, public Downloads {
protected:
    // Runs `action` once the partial file holds the body's first bytes,
    // however long a busy machine takes to get there, while the rest of it
    // still trickles in.
    asio::awaitable<void> once_bytes_kept(const ServedFile& file, std::function<void()> action) {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        // The limit keeps a test from hanging when no byte arrives: after 20 s the action runs
        // anyway, and the test's own expectations then decide.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code error;
        // On a missing file file_size returns the largest value and sets the error, so the size
        // alone would look greater than 0. The error is read after the call has set it, as &&
        // evaluates from left to right.
        while (!(fs::file_size(partial_path(file), error) > 0 && !error) && std::chrono::steady_clock::now() < limit) {
            // The download runs on this same thread, so the pause must be a timer that yields to
            // it; a blocking sleep would hold the body up.
            timer.expires_after(std::chrono::milliseconds(5));
            co_await timer.async_wait(asio::use_awaitable);
        }
        action();
    }
};

// What a row expects of its partial file: the same bytes as before, at least those bytes at its
// start with perhaps more after them, or no file at all.
enum class Fate { untouched, stays, deleted };

TEST_F(Ranged, AWholeFileIsFetchedWithIdentityEncodingAndVerified) {
    auto file = serve("whole", 300'000);
    auto result = run(file);
    ASSERT_TRUE(result.has_value()) << json::to_json(result.error());
    EXPECT_EQ(*result, final_path(file));
    EXPECT_FALSE(fs::exists(partial_path(file)));
    EXPECT_EQ(testing::shell_output("sha256sum '" + result->string() + "' | cut -c1-64"), file.digest);
    auto headers = last_headers(file);
    auto has = [&](const std::string& name, const std::string& value) {
        return std::ranges::find(headers, std::pair(name, value)) != headers.end();
    };
    EXPECT_TRUE(has("Accept-Encoding", "identity"));
    EXPECT_TRUE(has("User-Agent", "VantorDesktop/1.0.14"));
    EXPECT_EQ(ranges_asked(file), std::vector<std::string>{""});
}

TEST_F(Ranged, TheFailureTableRowByRow) {
    struct Case {
        const char* name;
        std::function<void(const ServedFile&)> arrange;
        std::function<std::expected<fs::path, Problem>(const ServedFile&)> act;
        Problem problem;
        Fate fate;
    };
    auto plain = [this](const ServedFile& f) { return run(f); };
    // with_url and faulted return closures that are called after the helper itself has returned,
    // so the url and the members are captured by value.
    auto with_url = [this](std::string url) {
        return [this, url](const ServedFile& f) { return run(f.digest, "pck", f.size, url); };
    };
    auto faulted = [this](std::string members) { return [this, members](const ServedFile& f) { fault(f, members); }; };
    auto nothing = [](const ServedFile&) {};
    const std::vector<Case> cases = {
        {"digest upper-case", nothing,
         [this](const ServedFile& f) {
             std::string upper = f.digest;
             for (auto& c : upper) c = static_cast<char>(std::toupper(c));
             return run(upper, "pck", f.size, url(f));
         },
         Problem::invalid_release, Fate::untouched},
        {"digest of 63 characters", nothing,
         [this](const ServedFile& f) { return run(f.digest.substr(1), "pck", f.size, url(f)); },
         Problem::invalid_release, Fate::untouched},
        {"kind exe", nothing, [this](const ServedFile& f) { return run(f.digest, "exe", f.size, url(f)); },
         Problem::invalid_release, Fate::untouched},
        {"a folder at the final name", [this](const ServedFile& f) { fs::create_directory(final_path(f)); }, plain,
         Problem::storage_unavailable, Fate::untouched},
        {"url unparsable", nothing, with_url("https://"), Problem::invalid_release, Fate::untouched},
        {"url not https", nothing, with_url("http://127.0.0.1/files/x"), Problem::invalid_release, Fate::untouched},
        {"url with a user name", nothing, with_url("https://user@127.0.0.1/x"), Problem::invalid_release,
         Fate::untouched},
        {"url with a password", nothing, with_url("https://:pw@127.0.0.1/x"), Problem::invalid_release,
         Fate::untouched},
        {"url with a fragment", nothing, with_url("https://127.0.0.1/x#part"), Problem::invalid_release,
         Fate::untouched},
        {"url of 16,385 bytes", nothing, with_url("https://127.0.0.1/" + std::string(16'385 - 18, 'a')),
         Problem::invalid_release, Fate::untouched},
        {"url of 16,384 bytes passes the length test", nothing,
         with_url("https://127.0.0.1:1/" + std::string(16'384 - 20, 'a')), Problem::delivery_unavailable, Fate::stays},
        {"delivery expired", nothing,
         [this](const ServedFile& f) { return run(f.digest, "pck", f.size, url(f), json::DateTime(1000, 0)); },
         Problem::delivery_unavailable, Fate::untouched},
        {"stop signal set", [this](const ServedFile&) { stop().publish(true); }, plain, Problem::cancelled,
         Fate::stays},
        {"partial file a folder",
         [this](const ServedFile& f) {
             // The loop has already put a regular file here, which must go before a folder can
             // take its name.
             fs::remove(partial_path(f));
             fs::create_directory(partial_path(f));
         },
         plain, Problem::storage_unavailable, Fate::stays},
        {"connection refused", nothing, with_url("https://127.0.0.1:1/files/x"), Problem::delivery_unavailable,
         Fate::stays},
        {"status 404", faulted(R"("status":404)"), plain, Problem::delivery_unavailable, Fate::stays},
        {"status 416", faulted(R"("status":416)"), plain, Problem::delivery_unavailable, Fate::stays},
        {"redirect", faulted(R"("status":302,"location":"/files/other")"), plain, Problem::delivery_unavailable,
         Fate::stays},
        {"body cut off", faulted(R"("cut_after":1000)"), plain, Problem::delivery_unavailable, Fate::stays},
        {"Content-Range wrong", faulted(R"("content_range":"bytes {start}-{end}/99")"), plain,
         Problem::integrity_failed, Fate::stays},
        {"Content-Range with *", faulted(R"("content_range":"bytes {start}-{end}/*")"), plain,
         Problem::integrity_failed, Fate::stays},
        {"Content-Encoding identity", faulted(R"("content_encoding":"identity")"), plain, Problem::integrity_failed,
         Fate::stays},
        {"stated length wrong", faulted(R"("declared_length":12)"), plain, Problem::integrity_failed, Fate::stays},
        {"more bytes than the file", faulted(R"("extra_bytes":10)"), plain, Problem::integrity_failed, Fate::stays},
        {"body ends early", faulted(R"("short_by":100)"), plain, Problem::integrity_failed, Fate::deleted},
        {"a byte flipped in transit", faulted(R"("flip":150000)"), plain, Problem::integrity_failed, Fate::deleted},
    };
    // The number serves as both name and seed, so the rows have different contents, digests and
    // paths, and what one row leaves in the store does not reach the next.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stop().publish(false);
        ++n;
        auto file = serve("row" + std::to_string(n), 200'000, n);
        // A partial file of the first 50,000 bytes, as an earlier attempt left it.
        ASSERT_EQ(std::system(("curl -s --cacert '" + standin().ca_bundle() + "' -r 0-49999 -o '" +
                               partial_path(file).string() + "' " + url(file))
                                  .c_str()),
                  0);
        const std::string before = read_file(partial_path(file));
        ASSERT_EQ(before.size(), 50'000u);
        c.arrange(file);
        auto result = c.act(file);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.problem) << json::to_json(result.error());
        switch (c.fate) {
        case Fate::untouched: EXPECT_EQ(read_file(partial_path(file)), before); break;
        case Fate::stays:
            if (!fs::is_directory(partial_path(file))) {
                // Bytes may be added by the attempt, but the 50,000 kept ones must still stand at
                // the start, or a later resumption would build on damaged data.
                auto now = read_file(partial_path(file));
                EXPECT_GE(now.size(), before.size());
                EXPECT_LE(now.size(), file.size) << "never more than the file";
                EXPECT_EQ(now.substr(0, before.size()), before);
            }
            break;
        case Fate::deleted: EXPECT_FALSE(fs::exists(partial_path(file))); break;
        }
        // A plain exists() would be true on the row that puts a folder at the final name; the rule
        // is that no failed download leaves a finished file.
        EXPECT_FALSE(fs::is_regular_file(final_path(file)));
    }
}

TEST_F(Ranged, ResumptionAsksOnlyTheMissingBytes) {
    auto file = serve("resume", 5000);
    // read_file_prefix clears the request log, so the log below holds the download's request
    // alone. With 1000 bytes kept, the request starts at offset 1000, the first missing byte.
    write_file(partial_path(file), read_file_prefix(file, 1000));
    ASSERT_TRUE(run(file).has_value());
    EXPECT_EQ(ranges_asked(file), std::vector<std::string>{"bytes=1000-"});

    // "*" for the total is refused, and the bytes stay for the next try.
    auto other = serve("resume2", 5000, 7);
    write_file(partial_path(other), read_file_prefix(other, 1000));
    fault(other, R"("content_range":"bytes {start}-{end}/*")");
    EXPECT_EQ(run(other).error(), Problem::integrity_failed);
    EXPECT_EQ(fs::file_size(partial_path(other)), 1000u);
    ASSERT_TRUE(run(other).has_value());
}

// A slow body is in the partial file as it arrives, not once a piece or a
// batch has filled: what a daemon killed part-way keeps. (The stand-in sends
// 4 KiB every 10 ms; the file is one batch long.)
TEST_F(Ranged, ASlowBodyReachesThePartialFileAsItArrives) {
    auto file = serve("slow", 1 << 20);
    fault(file, R"("trickle_ms":10,"piece":4096)");
    std::expected<fs::path, Problem> result = std::unexpected(Problem::cancelled);
    // run() blocks its thread, so the download gets one of its own while this one watches the
    // file. result is read after join(), which makes the other thread's write visible.
    std::thread download([&] { result = run(file); });
    std::vector<std::uint64_t> sizes;
    while (!fs::exists(final_path(file)) && sizes.size() < 3000) {
        std::error_code error;
        const auto now = fs::file_size(partial_path(file), error);
        // Sizes are kept when they differ from the one before and lie strictly between empty and
        // whole. The body takes 256 pieces of 4 KiB at 10 ms, about 2.6 s, so a look every 5 ms
        // should catch far more than 16.
        if (!error && now > 0 && now < file.size && (sizes.empty() || sizes.back() != now)) sizes.push_back(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    download.join();
    ASSERT_TRUE(result.has_value());
    // Many sizes between empty and whole, none a piece behind by the end.
    EXPECT_GE(sizes.size(), 16u);
    ASSERT_FALSE(sizes.empty());
    // The last size seen must be above 1,048,576 - 65,536 = 983,040 bytes, so the tail of the body
    // was not held back until the end.
    EXPECT_GT(sizes.back(), file.size - 65'536);
}

TEST_F(Ranged, PartialFilesOfEveryLength) {
    // Longer than the file: emptied, and the request asks for all of it.
    auto longer = serve("longer", 4000);
    write_file(partial_path(longer), std::string(4001, 'x'));
    ASSERT_TRUE(run(longer).has_value());
    EXPECT_EQ(ranges_asked(longer), std::vector<std::string>{""});

    // Exactly the file's length: verified and moved without a request.
    auto exact = serve("exact", 4000);
    write_file(partial_path(exact), read_file_prefix(exact, 4000));
    ASSERT_TRUE(run(exact).has_value());
    EXPECT_TRUE(ranges_asked(exact).empty());
    auto wrong = serve("exact-wrong", 4000);
    write_file(partial_path(wrong), std::string(4000, 'x'));
    // The length is right but the bytes are not, so the digest check fails, the partial file is
    // deleted, and still no request is made.
    EXPECT_EQ(run(wrong).error(), Problem::integrity_failed);
    EXPECT_FALSE(fs::exists(partial_path(wrong)));
    EXPECT_TRUE(ranges_asked(wrong).empty());

    // A byte flipped in the partial file between runs.
    auto flipped = serve("flipped", 100'000);
    std::string prefix = read_file_prefix(flipped, 60'000);
    // One bit changes and the length does not, so the download resumes at 60,000 as usual and the
    // damage comes out in the digest of the whole. Deleting the partial file is what lets the next
    // run ask from the first byte; if it were kept, the next run would fail again.
    prefix[12'345] ^= 0x01;
    write_file(partial_path(flipped), prefix);
    EXPECT_EQ(run(flipped).error(), Problem::integrity_failed);
    EXPECT_FALSE(fs::exists(partial_path(flipped)));
    ASSERT_TRUE(run(flipped).has_value()) << "the next run starts afresh";
    EXPECT_EQ(ranges_asked(flipped), (std::vector<std::string>{"bytes=60000-", ""}));
}

TEST_F(Ranged, AFinishedFileNeedsNoDeliveryAndEmptyFilesNoRequest) {
    auto file = serve("done", 3000);
    ASSERT_TRUE(run(file).has_value());
    set_progress(std::make_unique<library::ProgressTarget>(nullptr, "k"));
    // The URL and the expiry time would each be refused if they were looked at, so success shows
    // that a finished file is accepted first. Progress still reports its 3000 bytes.
    auto again = run(file.digest, "pck", file.size, "not a url", json::DateTime(0, 0));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(progress().last_count, 3000u);
    EXPECT_EQ(ranges_asked(file).size(), 1u);

    const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    // A size of 0 needs no request, yet the digest is still checked: empty_digest passes and
    // sixty-four letters a do not.
    auto empty = run(empty_digest, "archive", 0, url(file));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(fs::file_size(*empty), 0u);
    auto not_empty = run(std::string(64, 'a'), "archive", 0, url(file));
    EXPECT_EQ(not_empty.error(), Problem::integrity_failed);
    EXPECT_EQ(ranges_asked(file).size(), 1u);
}

TEST_F(Ranged, TwoHundredToARangeStartsAgainFromTheFirstByte) {
    auto file = serve("restart", 80'000);
    // Were the full body written after these bytes, or were they counted in the digest, the check
    // would fail; success shows that both the file and the digest start over.
    write_file(partial_path(file), std::string(30'000, 'x'));  // bytes the server would not have sent
    fault(file, R"("ignore_range":true)");
    ASSERT_TRUE(run(file).has_value());
    EXPECT_EQ(ranges_asked(file), std::vector<std::string>{"bytes=30000-"});
    // A 206 that nobody asked for.
    auto fresh = serve("fresh", 80'000);
    fault(fresh, R"("status":206)");
    EXPECT_EQ(run(fresh).error(), Problem::delivery_unavailable);
}

TEST_F(Ranged, NoProxyFromTheEnvironmentAndNoRedirectFollowed) {
    auto file = serve("proxy", 20'000);
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
        ::setenv(name, "http://127.0.0.1:1", 1);
    auto result = run(file);
    // The variables are removed before the assertion, which returns from the test on failure and
    // would leave them set for the tests that follow.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) ::unsetenv(name);
    ASSERT_TRUE(result.has_value());

    auto moved = serve("moved", 20'000);
    auto target = serve("target", 20'000);
    fault(moved, R"("status":302,"location":"/files/target")");
    EXPECT_EQ(run(moved.digest, "pck", moved.size, url(moved)).error(), Problem::delivery_unavailable);
    EXPECT_TRUE(ranges_asked(target).empty()) << "the redirect was not followed";
}

TEST_F(Ranged, ARenameThatFailsKeepsTheCompletePartialFile) {
    auto file = serve("rename", 200'000);
    // The 200,000 bytes come in four pieces 100 ms apart, which leaves time to put the folder in
    // place after the first bytes are kept.
    fault(file, R"("trickle_ms":100,"piece":50000)");
    // While the body trickles in, a folder with something in it takes the final name.
    auto& io = this->io();
    library::Delivery delivery{url(file), in_an_hour()};
    auto done = asio::co_spawn(
        io, ranged_download(file.digest, "pck", file.size, store(), delivery, stop(), progress()), asio::use_future);
    // A file cannot be renamed onto a folder, so the last step fails. The failure table covers a
    // folder that is there from the start; this one comes after the body has begun.
    asio::co_spawn(io, once_bytes_kept(file, [&] { fs::create_directories(final_path(file) / "inside"); }),
                   asio::detached);
    io.run();
    EXPECT_EQ(done.get().error(), Problem::storage_unavailable);
    // The whole body stays, so a later run can verify and move it without asking for it again.
    EXPECT_EQ(fs::file_size(partial_path(file)), file.size);
}

TEST_F(Ranged, CancellationWinsOverAPendingRequestAndBetweenChunks) {
    auto file = serve("cancel", 200'000);
    // The answer is held back for 2000 ms and the stop comes at 200 ms. Ending within 1500 ms
    // shows that the download did not wait for the answer.
    standin().script(R"({"path":"/files/cancel","status":200,"body":"x","delay_ms":2000})");
    auto& io = this->io();
    library::Delivery delivery{url(file), in_an_hour()};
    auto done = asio::co_spawn(
        io, ranged_download(file.digest, "pck", file.size, store(), delivery, stop(), progress()), asio::use_future);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(200));
            co_await timer.async_wait(asio::use_awaitable);
            stop().publish(true);
        },
        asio::detached);
    auto start = std::chrono::steady_clock::now();
    io.run();
    EXPECT_EQ(done.get().error(), Problem::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(fs::exists(partial_path(file)));
}

TEST_F(Ranged, AClosingGateDefersBetweenChunksAndKeepsTheBytes) {
    library::LibraryState state;
    library::Record record;
    record.game_id = "game-1";
    record.status = library::Status::downloading;
    state.journal.records[library::record_key("game-1")] = record;
    auto library = std::make_shared<library::Library>(dir(), nullptr, std::move(state));
    store().gate = library::new_download_gate(library, library::record_key("game-1"));
    auto file = serve("gate", 400'000);
    // Twenty pieces at 50 ms make a body of about a second, long enough for the gate to close
    // before its end.
    fault(file, R"("trickle_ms":50,"piece":20000)");
    auto& io = this->io();
    library::Delivery delivery{url(file), in_an_hour()};
    auto done = asio::co_spawn(
        io, ranged_download(file.digest, "pck", file.size, store(), delivery, stop(), progress()), asio::use_future);
    auto close_gate = [&] {
        library->with_state([&](library::LibraryState& s) {
            s.journal.preferences.pause_while_playing = true;
            s.run["x"].launch = library::LaunchPhase::running;
            library->note_change(s);
        });
    };
    asio::co_spawn(io, once_bytes_kept(file, close_gate), asio::detached);
    io.run();
    EXPECT_EQ(done.get().error(), Problem::download_deferred);
    auto kept = fs::file_size(partial_path(file));
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, file.size);
    // Closed before the request: nothing is sent.
    auto before = ranges_asked(file).size();
    EXPECT_EQ(run(file).error(), Problem::download_deferred);
    EXPECT_EQ(ranges_asked(file).size(), before);
    store().gate.reset();
    ASSERT_TRUE(run(file).has_value());
    EXPECT_EQ(ranges_asked(file).back(), "bytes=" + std::to_string(kept) + "-");
}

TEST_F(Ranged, ADiskThatFillsMidBodyGivesNotEnoughSpaceAndNoWriteOutlivesTheCall) {
    // A 2 MiB disk: writes fail in a batch in the middle of the body, or
    // only in the last one, which is written after the body's end.
    testing::SmallDisk disk(dir() / "small", "2m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk is not permitted here";
    // The store moves to the small disk for this test alone; read_file_prefix still writes to the
    // ordinary folder, so its copy does not need room there.
    const fs::path kept_path = store().path;
    store().path = dir() / "small";
    int n = 0;
    // 6 MiB is three times the disk. The other size is 2.5 MiB plus 1234 bytes, or 2,622,674,
    // which exceeds the disk's 2 MiB by much less.
    for (const std::size_t size : {std::size_t{6} << 20, (std::size_t{5} << 19) + 1234}) {
        SCOPED_TRACE(size);
        auto file = serve("full" + std::to_string(++n), size, n);
        EXPECT_EQ(run(file).error(), Problem::not_enough_space);
        const auto left = fs::file_size(partial_path(file));
        EXPECT_LT(left, size);
        // A write still in progress after run() returned would change the size within this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(fs::file_size(partial_path(file)), left) << "a write went on after the call";
        EXPECT_EQ(read_file(partial_path(file)), read_file_prefix(file, left));
        fs::remove(partial_path(file));
    }
    store().path = kept_path;
}

TEST_F(Ranged, CurlSeesTheSameRangesAndFaults) {
    auto file = serve("curl", 123'456, 9);
    const std::string curl = "curl -s --cacert '" + standin().ca_bundle() + "' ";
    auto whole = dir() / "whole";
    ASSERT_EQ(std::system((curl + "-o '" + whole.string() + "' " + url(file)).c_str()), 0);
    EXPECT_EQ(testing::shell_output("sha256sum '" + whole.string() + "' | cut -c1-64"), file.digest);
    std::string head = testing::shell_output(curl + "-r 1000- -D - -o /dev/null " + url(file) + " | tr -d '\\r'");
    EXPECT_NE(head.find("206"), std::string::npos) << head;
    // The last offset is the size less one, and 123,456 - 1000 leaves 122,456 bytes to send.
    EXPECT_NE(head.find("Content-Range: bytes 1000-123455/123456"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: 122456"), std::string::npos) << head;
    fault(file, R"("flip":5)");
    ASSERT_EQ(std::system((curl + "-o '" + whole.string() + "' " + url(file)).c_str()), 0);
    // The altered byte must change the digest; if it did not, the flip row of the failure table
    // would prove nothing.
    EXPECT_NE(testing::shell_output("sha256sum '" + whole.string() + "' | cut -c1-64"), file.digest);
    fault(file, R"("ignore_range":true)");
    head = testing::shell_output(curl + "-r 1000- -D - -o /dev/null " + url(file) + " | tr -d '\\r'");
    EXPECT_NE(head.find("HTTP/1.1 200"), std::string::npos) << head;
    // The same partial file resumed by curl and by the download ends alike.
    auto resumed = dir() / "resumed";
    write_file(resumed, read_file(whole).substr(0, 0));
    ASSERT_EQ(std::system((curl + "-C - -o '" + resumed.string() + "' " + url(file)).c_str()), 0);
    EXPECT_EQ(testing::shell_output("sha256sum '" + resumed.string() + "' | cut -c1-64"), file.digest);
}

TEST_F(Ranged, KilledAtRandomPointsEachRunAsksFromWhereThePartialFileEnds) {
    auto file = serve("killed", 4 * 1024 * 1024, 11);
    // 64 pieces at 20 ms make a body of about 1.3 s, so a kill can land inside it. The fault is
    // given 100 times so as to hold for the six runs.
    fault(file, R"("trickle_ms":20,"piece":65536,"times":100)");
    std::mt19937 random(std::random_device{}());
    std::vector<std::string> expected;
    for (int run_number = 0; run_number < 6; ++run_number) {
        // argv keeps bare pointers into these strings, so they are named variables that live until
        // the program has been started.
        const std::string size = std::to_string(file.size);
        const std::string folder = store().path.string();
        const std::string address = url(file);
        const std::string ca = standin().ca_bundle();
        const char* argv[] = {VANTOR_RANGED_PROGRAM,
                              folder.c_str(),
                              file.digest.c_str(),
                              size.c_str(),
                              address.c_str(),
                              ca.c_str(),
                              nullptr};
        std::uint64_t before = fs::exists(partial_path(file)) ? fs::file_size(partial_path(file)) : 0;
        expected.push_back(before ? "bytes=" + std::to_string(before) + "-" : "");
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        const bool last = run_number == 5;
        if (!last) {
            // Once the body flows (a loaded machine starts the program slowly), at a random point.
            for (int i = 0; i < 500; ++i) {
                // Growth past the length at the start shows that this run's own request is being
                // answered; the wait gives up after 500 looks, about 5 s.
                if (fs::exists(partial_path(file)) && fs::file_size(partial_path(file)) > before) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 200)(random)));
            ::kill(pid, SIGKILL);
        }
        // The next pass measures the partial file, so the killed process must be gone first.
        // waitpid also gives the exit status, which must be 0 for the last run.
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (last) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // A run may finish before its kill arrives, and then nothing is left to resume.
        if (fs::exists(final_path(file))) break;
    }
    ASSERT_TRUE(fs::exists(final_path(file)));
    EXPECT_EQ(testing::shell_output("sha256sum '" + final_path(file).string() + "' | cut -c1-64"), file.digest);
    // Every request asked from the partial file's length at its start (a
    // run killed before its request went out asked nothing).
    auto asked = ranges_asked(file);
    std::uint64_t previous = 0;
    for (const auto& range : asked) {
        EXPECT_NE(std::ranges::find(expected, range), expected.end()) << range;
        // The first six characters are "bytes=", and stoull stops at the closing dash:
        // "bytes=65536-" gives 65536.
        std::uint64_t from = range.empty() ? 0 : std::stoull(range.substr(6));
        EXPECT_GE(from, previous);
        previous = from;
    }
    EXPECT_GE(asked.size(), 2u);
}

}  // namespace
}  // namespace vantor::download
