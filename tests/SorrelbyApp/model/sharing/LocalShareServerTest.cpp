/*
 * Exercises a small HTTP server that offers one page under a path holding a token, and the choice
 * of the address it is offered on. Most tests start the server on a loopback address, split its
 * URL and talk to it as a raw socket client, then check the reply, the visit count and the number
 * of open connections. Where a client blocks, it runs in a thread of its own while the test thread
 * keeps calling pumpUntil. Two tests also count the process's descriptors, so a socket left open
 * shows up as a difference. The last test needs no server and checks the address rules on made-up
 * interface lists.
 */
#include "SorrelbyApp/model/LoopbackClient.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/sharing/LocalShareServer.h"
#include "SorrelbyApp/model/sharing/ShareAddress.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace Sorrelby {
namespace {

using namespace std::chrono_literals;
using ModelTest::pumpUntil;
using namespace LoopbackClient;

// The receive limit is short so that a request which never ends is given up quickly. Sending and
// draining get more time, and tests about those stages set their own limits.
LocalShareServer::Limits shortLimits()
{
    LocalShareServer::Limits limits;
    limits.receive = 300ms;
    limits.send = 5000ms;
    limits.drain = 1000ms;
    return limits;
}

// The lambda keeps its own copy of the text, so it doesn't depend on how long the caller's pointer
// stays valid.
LocalShareServer::AddressProvider at(const char* address)
{
    return [text = std::string(address)] { return std::optional<std::string>(text); };
}

// The target goes in as it is; a caller that needs escapes writes them itself.
std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

// The count includes the . and .. entries and the descriptor opendir itself uses. That surplus is
// the same on each call, so only differences between two counts mean anything.
int openDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// The length of 3 belongs to the page "é!": two bytes for the accented letter in UTF-8 and one for
// the mark.
const std::string okHead =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 3\r\nCache-Control: "
    "no-store\r\nConnection: close\r\n\r\n";

TEST(LocalShareServerTest, TheAddressAndTheExactReply)
{
    LocalShareServer server(at("127.0.0.1"), shortLimits());
    server.start("\u00E9!", "Privacy checklist.html");
    ASSERT_TRUE(server.url()) << server.error().value_or("");
    EXPECT_TRUE(server.isRunning());
    const Address address = split(*server.url());
    EXPECT_EQ(address.host, "127.0.0.1");
    ASSERT_TRUE(address.path.ends_with("/Privacy%20checklist.html")) << address.path;
    // The path has the form /token/name, so the token runs from position 1 up to the second slash.
    const std::string token = address.path.substr(1, address.path.find('/', 1) - 1);
    // 22 characters of the URL-safe base64 alphabet are what 16 bytes take without padding: 128
    // bits at 6 bits each, rounded up.
    EXPECT_EQ(token.size(), 22u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);

    EXPECT_EQ(exchange(address.host, address.port, get(address.path)), okHead + "\u00E9!");
    EXPECT_EQ(server.hits(), 1);
    // The decoded target is what counts, so a name written out whole is the same page.
    EXPECT_EQ(exchange(address.host, address.port, get("/" + token + "/Privacy%20checklist%2Ehtml")),
              okHead + "\u00E9!");
    EXPECT_EQ(server.hits(), 2);

    // Starting again while running replaces the page and sets the visit count back to 0. With an
    // empty name the address ends in the slash after the token.
    server.start("x", "");
    ASSERT_TRUE(server.url());
    EXPECT_TRUE(server.url()->ends_with("/")) << *server.url();
    EXPECT_EQ(server.hits(), 0);
    // The space, the semicolon and both bytes of the accented letter are escaped; the punctuation
    // in the next check passes through unchanged.
    EXPECT_EQ(ShareAddress::encodedPath("a b;\u00E9"), "a%20b%3B%C3%A9");
    EXPECT_EQ(ShareAddress::encodedPath("!$&'()*+,-./:=@_~Az09"), "!$&'()*+,-./:=@_~Az09");
}

TEST(LocalShareServerTest, OnlyTheCodesOwnRequestGetsThePage)
{
    LocalShareServer server(at("127.0.0.1"), shortLimits());
    server.start("secret page", "list.html");
    ASSERT_TRUE(server.url());
    const Address address = split(*server.url());
    const std::string token = address.path.substr(1, address.path.find('/', 1) - 1);
    const std::string notFound = "HTTP/1.0 404 Not Found";
    const std::string bad = "HTTP/1.0 400 Bad Request";
    // The dot segment would lead to the right page if the path were normalised, and the query if
    // it were cut off; both must get 404, as the decoded target has to match exactly. The
    // 70,000-byte head is refused with 400. The bare "GET " never completes a head, so its
    // connection ends without any reply.
    const struct {
        const char* what;
        std::string request;
        std::string replyStart;
    } cases[] = {
        {"a wrong token", get("/AAAAAAAAAAAAAAAAAAAAAA/list.html"), notFound},
        {"the root", get("/"), notFound},
        {"the icon", get("/favicon.ico"), notFound},
        {"a dot segment", get("/" + token + "/../" + token + "/list.html"), notFound},
        {"a query", get(address.path + "?x=1"), notFound},
        {"a post", "POST " + address.path + " HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", notFound},
        {"a broken escape", get("/" + token + "/list%2"), notFound},
        {"a huge head", "GET " + address.path + " HTTP/1.1\r\nX: " + std::string(70'000, 'a') + "\r\n\r\n", bad},
        {"a head that never ends", "GET ", ""},
    };
    for (const auto& c : cases) {
        const qint64 before = server.hits();
        const std::string reply = exchange(address.host, address.port, c.request);
        EXPECT_TRUE(reply.starts_with(c.replyStart)) << c.what << ": " << reply.substr(0, 40);
        EXPECT_EQ(reply.find("secret page"), std::string::npos) << c.what;
        // Every string starts with an empty one, so the check above proves nothing for this case
        // and the reply is compared in full.
        if (c.replyStart.empty()) {
            EXPECT_EQ(reply, "") << c.what;
        }
        EXPECT_EQ(server.hits(), before) << c.what;
        // After each refusal the right request still has to work. That shows the server survived
        // the bad one and that only the good one raised the count.
        EXPECT_TRUE(exchange(address.host, address.port, get(address.path)).ends_with("secret page")) << c.what;
        EXPECT_EQ(server.hits(), before + 1) << c.what;
    }
}

TEST(LocalShareServerTest, ACrowdOfConnectionsCannotShutOutThePhone)
{
    // Both crowds hold connections open at different stages: the first has sent no request, the
    // second has had its 404 but doesn't close.
    const struct {
        const char* what;
        std::string sends;
    } cases[] = {
        {"idle connections", ""},
        {"connections that were answered and stay open", "GET /favicon.ico HTTP/1.1\r\n\r\n"},
    };
    for (const auto& c : cases) {
        LocalShareServer::Limits limits = shortLimits();
        // The crowd is pushed out by the cap, not by time.
        limits.receive = 10'000ms;
        limits.drain = 10'000ms;
        LocalShareServer server(at("127.0.0.1"), limits);
        // Taken before start(), so neither the listener nor any connection is included, and stop()
        // has to bring the count back to it.
        const int baseline = openDescriptors();
        server.start("page", "p.html");
        ASSERT_TRUE(server.url());
        const Address address = split(*server.url());

        // The vector is filled by the opener thread alone and read only after join(); just the
        // flag is shared while both threads run, hence the atomic.
        std::atomic<bool> opened = false;
        std::vector<int> crowd;
        std::thread opener([&] {
            for (int i = 0; i < 200; ++i)
                if (const int fd = connectTo(address.host, address.port); fd >= 0) {
                    sendAll(fd, c.sends);
                    crowd.push_back(fd);
                }
            opened = true;
        });
        int most = 0;
        // The predicate also serves as a probe: each time it is evaluated it records the highest
        // number of connections seen so far.
        EXPECT_TRUE(pumpUntil([&] {
            most = std::max(most, server.connectionCount());
            return opened.load();
        }, 20)) << c.what;
        opener.join();
        // The predicate never holds, so this simply pumps for the whole 0.3 seconds and lets the
        // server deal with connections that are still queued.
        pumpUntil([&] {
            most = std::max(most, server.connectionCount());
            return false;
        }, 0.3);
        // 200 connections were attempted, yet at most 32 may be held at once.
        EXPECT_LE(most, 32) << c.what;
        // A newcomer is served even with the crowd still connected, so older connections have to
        // make room.
        EXPECT_TRUE(exchange(address.host, address.port, get(address.path)).ends_with("page")) << c.what;
        EXPECT_EQ(server.hits(), 1) << c.what;
        EXPECT_LE(server.connectionCount(), 32) << c.what;
        // The crowd's client ends belong to this same process and would otherwise be counted as
        // descriptors left open.
        for (const int fd : crowd)
            ::close(fd);
        server.stop();
        EXPECT_EQ(server.connectionCount(), 0) << c.what;
        EXPECT_EQ(openDescriptors(), baseline) << c.what;
    }
}

// When a TCP socket is closed with unread input, Linux sends a reset, and a reset can discard
// reply bytes the client hasn't read yet. The chatter creates just that situation, and the page
// must still arrive complete.
TEST(LocalShareServerTest, ALargePageArrivesWholeWhileTheClientKeepsSending)
{
    LocalShareServer server(at("127.0.0.1"), shortLimits());
    const std::string page(3'000'000, 'p');
    server.start(page, "big.html");
    ASSERT_TRUE(server.url());
    const Address address = split(*server.url());
    // The client blocks while it reads, so it runs on another thread and leaves this one free to
    // pump.
    auto reply = std::async(std::launch::async, [&] {
        const int fd = connectTo(address.host, address.port);
        sendAll(fd, get(address.path));
        std::atomic<bool> done = false;
        std::thread chatter([&] {
            // More bytes after the request, as a client may send; never read by the server.
            for (int i = 0; i < 50 && !done; ++i) {
                sendAll(fd, std::string(1400, 'x'));
            }
        });
        std::string received = readAll(fd);
        done = true;
        // The chatter has to finish before the descriptor is closed, or it could send on a number
        // that is already closed or reused.
        chatter.join();
        ::close(fd);
        return received;
    });
    // Waiting for zero seconds only asks whether the result is there, so the pumping isn't held
    // up.
    ASSERT_TRUE(pumpUntil([&] { return reply.wait_for(0s) == std::future_status::ready; }, 20));
    const std::string received = reply.get();
    const std::string head = "Content-Length: 3000000\r\n";
    EXPECT_NE(received.find(head), std::string::npos);
    // This has to hold before the next line, where the unsigned subtraction would otherwise wrap
    // round.
    ASSERT_GE(received.size(), page.size());
    EXPECT_EQ(received.substr(received.size() - page.size()), page);
}

// A half-close looks like the end of input to the server, but the client is still reading. It must
// not be mistaken for a client that has left.
TEST(LocalShareServerTest, AClientThatHalfClosesAfterItsRequestGetsTheWholePage)
{
    // The outcome depends on how the half-close falls in with the reply, so each size is tried
    // many times and every single try has to succeed.
    const struct {
        const char* what;
        std::size_t size;
        int tries;
    } cases[] = {{"a 10-byte page", 10, 40}, {"a 3 MB page", 3'000'000, 8}};
    for (const auto& c : cases) {
        LocalShareServer server(at("127.0.0.1"), shortLimits());
        const std::string page(c.size, 'p');
        server.start(page, "p.html");
        ASSERT_TRUE(server.url());
        const Address address = split(*server.url());
        int whole = 0;
        for (int i = 0; i < c.tries; ++i) {
            auto reply = std::async(std::launch::async, [&] {
                const int fd = connectTo(address.host, address.port);
                sendAll(fd, get(address.path));
                ::shutdown(fd, SHUT_WR); // a client that has nothing more to say, yet reads on
                std::string received = readAll(fd);
                ::close(fd);
                return received;
            });
            ASSERT_TRUE(pumpUntil([&] { return reply.wait_for(0s) == std::future_status::ready; }, 20)) << c.what;
            const std::string received = reply.get();
            // The condition adds 1 for a reply that has a head, the right length and the full page
            // at its end, and 0 for anything else.
            whole += received.size() > page.size() && received.ends_with(page) &&
                     received.find("Content-Length: " + std::to_string(page.size()) + "\r\n") != std::string::npos;
        }
        EXPECT_EQ(whole, c.tries) << c.what;
        // The client may have its page before the server has counted the visit, so the count is
        // waited for rather than read once.
        EXPECT_TRUE(pumpUntil([&] { return server.hits() == c.tries; }, 5)) << c.what << ": " << server.hits();
        EXPECT_TRUE(pumpUntil([&] { return server.connectionCount() == 0; }, 5)) << c.what;
    }
}

TEST(LocalShareServerTest, OnlyAPageWrittenWholeCountsAsAVisit)
{
    LocalShareServer server(at("127.0.0.1"), shortLimits());
    // Far more than the two sockets' buffers hold, so that the reply is still going out when the client goes.
    const std::string page(24'000'000, 'p');
    server.start(page, "big.html");
    ASSERT_TRUE(server.url());
    const Address address = split(*server.url());
    auto gone = std::async(std::launch::async, [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The small receive buffer is set before connecting, because it limits the window the
        // client offers from the handshake on. That keeps most of the 24 MB page on the server's
        // side.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(address.port));
        inet_pton(AF_INET, address.host.c_str(), &to.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return std::string();
        }
        sendAll(fd, get(address.path));
        // The first bytes of the reply, then a reset: the rest of the page is never taken.
        char first[1024];
        // Waits up to five seconds for the reply to begin. If nothing comes, the empty string
        // returned makes the check for the status line fail.
        pollfd p{fd, POLLIN, 0};
        std::string received;
        if (::poll(&p, 1, 5000) > 0)
            if (const auto n = ::recv(fd, first, sizeof first, 0); n > 0)
                received.assign(first, static_cast<std::size_t>(n));
        // Lingering switched on with a time of zero makes close() reset the connection instead of
        // ending it in an orderly way.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
        return received;
    });
    ASSERT_TRUE(pumpUntil([&] { return gone.wait_for(0s) == std::future_status::ready; }, 20));
    EXPECT_TRUE(gone.get().starts_with("HTTP/1.0 200 OK")) << "the reply had begun";
    EXPECT_TRUE(pumpUntil([&] { return server.connectionCount() == 0; }, 10));
    EXPECT_EQ(server.hits(), 0) << "a page cut off is no visit";

    // The same page fetched completely afterwards does count, so the 0 above comes from the reset
    // and not from the size.
    EXPECT_TRUE(exchange(address.host, address.port, get(address.path)).ends_with(page));
    EXPECT_TRUE(pumpUntil([&] { return server.hits() == 1; }, 5)) << server.hits();
}

// Each case runs into a different limit. The client that never reads stalls the reply until the
// send limit ends it, with no visit counted. The flooding one gets its 10 bytes whole, which
// counts, and is dropped when the drain limit is up.
TEST(LocalShareServerTest, AClientThatNeverReadsOrNeverStopsSendingIsLetGo)
{
    const struct {
        const char* what;
        std::size_t pageSize;
        bool floods; // sends without end once the request is out
        qint64 hits;
    } cases[] = {{"a client that never reads a large page", 24'000'000, false, 0},
                 {"a client that sends without end after its page", 10, true, 1}};
    for (const auto& c : cases) {
        LocalShareServer::Limits limits = shortLimits();
        limits.send = 300ms;
        limits.drain = 300ms;
        LocalShareServer server(at("127.0.0.1"), limits);
        const int baseline = openDescriptors();
        server.start(std::string(c.pageSize, 'p'), "p.html");
        ASSERT_TRUE(server.url());
        const Address address = split(*server.url());
        const int client = connectTo(address.host, address.port);
        ASSERT_GE(client, 0);
        sendAll(client, get(address.path));
        std::atomic<bool> stopped = false;
        // Without flooding the loop ends at once. With it, MSG_DONTWAIT keeps a full buffer from
        // blocking the thread, so it still notices "stopped"; a full buffer is simply tried again,
        // while any other error, such as the server having closed, ends the loop. MSG_NOSIGNAL
        // turns a broken pipe into an error instead of a signal that would end the process.
        std::thread flood([&] {
            const std::string chunk(16 * 1024, 'x');
            while (c.floods && !stopped)
                if (::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
                    break;
        });
        // The connection must first be seen to exist. A count of 0 also holds before it is
        // accepted, so the next wait alone could pass too early.
        EXPECT_TRUE(pumpUntil([&] { return server.connectionCount() == 1; }, 5)) << c.what;
        EXPECT_TRUE(pumpUntil([&] { return server.connectionCount() == 0; }, 10)) << c.what;
        stopped = true;
        flood.join();
        EXPECT_EQ(server.hits(), c.hits) << c.what;
        ::close(client);
        // The baseline was counted before start() and before the client connected. With the client
        // closed again, the one extra descriptor is the listening socket, as the server hasn't
        // been stopped.
        EXPECT_EQ(openDescriptors(), baseline + 1) << c.what << ": only the listener is held";
    }
}

TEST(LocalShareServerTest, AConnectionBeingAnsweredIsNotHandedToProgramsStartedMeanwhile)
{
    LocalShareServer server(at("127.0.0.1"), shortLimits());
    // More than the sockets' buffers hold, so the reply is still going out while the test looks.
    server.start(std::string(24'000'000, 'p'), "big.html");
    ASSERT_TRUE(server.url());
    const Address address = split(*server.url());
    const int client = connectTo(address.host, address.port);
    ASSERT_GE(client, 0);
    sendAll(client, get(address.path));
    // A poll with no timeout looks for incoming bytes without blocking. Once some have arrived,
    // the server's socket for this connection exists and is in the middle of its reply.
    ASSERT_TRUE(pumpUntil([&] {
        pollfd p{client, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }, 10)) << "the reply has begun";
    // Every socket of the process but the client's must close on exec, or a program started now would
    // hold the phone's connection open after the server is done with it.
    std::vector<int> inherited;
    if (DIR* dir = opendir("/proc/self/fd")) {
        // The . and .. entries are not links, so readlink fails on them and they are skipped,
        // although atoi turns both into 0.
        while (const dirent* entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            // readlink doesn't terminate its result, so the buffer starts zeroed and its last byte
            // is held back.
            char target[64] = {};
            const std::string link = "/proc/self/fd/" + std::string(entry->d_name);
            if (fd == client || ::readlink(link.c_str(), target, sizeof target - 1) <= 0 ||
                !std::string(target).starts_with("socket:"))
                continue;
            // A negative result means the descriptor can't be queried, so it isn't counted as
            // inherited.
            if (const int flags = ::fcntl(fd, F_GETFD); flags >= 0 && !(flags & FD_CLOEXEC))
                inherited.push_back(fd);
        }
        closedir(dir);
    }
    EXPECT_TRUE(inherited.empty()) << inherited.size() << " sockets would be inherited";
    ::close(client);
    // The large reply was cut off by closing the client, so the server is stopped here without
    // waiting for the connection to wind down.
    server.stop();
}

TEST(LocalShareServerTest, StoppingAndStartingAgain)
{
    LocalShareServer server(at("127.0.0.1"), shortLimits());
    QSignalSpy running(&server, &LocalShareServer::isRunningChanged);
    server.stop(); // idle: nothing changes
    EXPECT_FALSE(server.url());
    EXPECT_EQ(running.count(), 0);

    server.start("one", "a.html");
    ASSERT_TRUE(server.url());
    const Address first = split(*server.url());
    exchange(first.host, first.port, get(first.path));
    EXPECT_EQ(server.hits(), 1);
    server.stop();
    EXPECT_FALSE(server.url());
    EXPECT_FALSE(server.isRunning());
    // Stopping keeps the visit count, so it can still be read afterwards; only the next start sets
    // it back to 0.
    EXPECT_EQ(server.hits(), 1);
    EXPECT_FALSE(server.error());
    EXPECT_EQ(exchange(first.host, first.port, get(first.path)), "(refused)");
    // One signal for the start and one for the stop. The stop while idle at the top added none.
    EXPECT_EQ(running.count(), 2);

    server.start("two", "a.html");
    ASSERT_TRUE(server.url());
    const Address second = split(*server.url());
    // A restart takes a new port and a new path, even though the page has the same name as before.
    EXPECT_NE(second.port, first.port);
    EXPECT_NE(second.path, first.path);
    EXPECT_EQ(server.hits(), 0);
    // The old path is tried on the new port: it gets 404 and no visit is counted, so an address
    // handed out earlier doesn't open the new page.
    EXPECT_TRUE(exchange(first.host, second.port, get(first.path)).starts_with("HTTP/1.0 404"));
    EXPECT_EQ(server.hits(), 0);
}

TEST(LocalShareServerTest, ItListensOnTheChosenAddressOnly)
{
    // Linux treats the whole 127 block as loopback, so this second address works without any
    // setup. The refusal on the usual one shows that the server isn't bound to every interface.
    LocalShareServer server(at("127.0.0.2"), shortLimits());
    server.start("page", "p.html");
    ASSERT_TRUE(server.url()) << server.error().value_or("");
    const Address address = split(*server.url());
    EXPECT_EQ(exchange("127.0.0.1", address.port, get(address.path)), "(refused)");
    EXPECT_TRUE(exchange("127.0.0.2", address.port, get(address.path)).ends_with("page"));
}

TEST(LocalShareServerTest, FailuresToStart)
{
    // A provider without an address leads to the fixed message, and nothing is started.
    LocalShareServer none([] { return std::optional<std::string>(); }, shortLimits());
    none.start("page", "p.html");
    EXPECT_EQ(none.error(), std::string(LocalShareServer::noAddress));
    EXPECT_EQ(*none.error(), "This computer has no Wi-Fi or Ethernet address right now, so there is nothing for "
                             "the phone to connect to.");
    EXPECT_FALSE(none.isRunning());
    EXPECT_FALSE(none.url());

    // Here an address is supplied, but listening on it fails, so the error starts with the general
    // prefix instead of the fixed text.
    LocalShareServer foreign(at("192.0.2.1"), shortLimits()); // an address this computer does not have
    foreign.start("page", "p.html");
    ASSERT_TRUE(foreign.error());
    EXPECT_TRUE(foreign.error()->starts_with("Couldn't start sharing: ")) << *foreign.error();
    EXPECT_FALSE(foreign.isRunning());
}

TEST(ShareAddressTest, TheAddressAPhoneCanReach)
{
    using ShareAddress::Interface;
    // The default route's interface wins unless its address is link-local. Otherwise interfaces
    // starting with "en" come first in name order, so en0 beats en1 although it is listed second,
    // and there even a link-local address is accepted. Of the rest, link-local addresses are
    // skipped and Wi-Fi goes before a bridge, although br0 sorts before wlp2s0. Loopback is never
    // chosen, and with no candidate left there is no value.
    const struct {
        const char* what;
        std::vector<Interface> interfaces;
        std::optional<std::string> defaultRoute;
        std::optional<std::string> chosen;
    } cases[] = {
        {"en interfaces in name order", {{"en1", IFF_UP, "192.168.1.20"}, {"en0", IFF_UP, "10.0.0.5"}}, std::nullopt,
         "10.0.0.5"},
        {"no en interface, link-local skipped", {{"utun3", IFF_UP, "100.64.0.2"}, {"bridge0", IFF_UP, "169.254.3.4"}},
         std::nullopt, "100.64.0.2"},
        {"an en interface with a link-local address",
         {{"en5", IFF_UP, "169.254.1.1"}, {"en9", IFF_UP, "192.168.0.9"}, {"utun0", IFF_UP, "10.1.1.1"}},
         std::nullopt, "169.254.1.1"},
        {"only link-local", {{"bridge0", IFF_UP, "169.254.3.4"}}, std::nullopt, std::nullopt},
        {"loopback never", {{"lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1"}}, std::nullopt, std::nullopt},
        {"Wi-Fi beside a bridge", {{"br0", IFF_UP, "172.17.0.1"}, {"wlp2s0", IFF_UP, "192.168.1.7"}}, std::nullopt,
         "192.168.1.7"},
        {"eth and en in plain name order", {{"eth0", IFF_UP, "10.0.0.2"}, {"enp3s0", IFF_UP, "10.0.0.3"}}, std::nullopt,
         "10.0.0.3"},
        {"the default route's interface first",
         {{"wlp2s0", IFF_UP, "192.168.1.7"}, {"usb0", IFF_UP, "172.20.10.2"}}, "usb0", "172.20.10.2"},
        {"a link-local default route is passed over",
         {{"usb0", IFF_UP, "169.254.9.9"}, {"wlp2s0", IFF_UP, "192.168.1.7"}}, "usb0", "192.168.1.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareAddress::choose(c.interfaces, c.defaultRoute), c.chosen) << c.what;

    // The text has the layout of Linux's /proc/net/route. The default route is the line whose
    // destination and mask are all zeros, so the docker0 line is passed over although it comes
    // first.
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    EXPECT_EQ(ShareAddress::defaultRouteInterface(table), "wlp2s0");
    // A table with only its heading and an entirely empty text both give no interface rather than
    // an error.
    EXPECT_EQ(ShareAddress::defaultRouteInterface("Iface\tDestination\n"), std::nullopt);
    EXPECT_EQ(ShareAddress::defaultRouteInterface(""), std::nullopt);
}

} // namespace
} // namespace Sorrelby
