/*
 * Runs AvahiBrowser and NetworkDiscovery against the computer's own avahi-daemon, with no fake in
 * between. Both tests first probe for the daemon, and they need opposite answers, so one of them
 * skips itself wherever they run. With a daemon, child processes publish an address and a service,
 * which the test then browses for and resolves; without one, it checks that both operations give
 * up quickly.
 */
#include "DeviceCore/session/AvahiBrowser.h"
#include "DeviceCore/session/NetworkDiscovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed on so that the child gets the same
// environment.
extern char** environ;

using namespace DeviceCore;

namespace {

// avahi-publish as a child process, ended by the destructor.
class Publisher {
public:
    // The arguments are taken by value because argv needs pointers to writable text that stays in
    // place until the spawn. If the pipe cannot be made, both members stay -1, and
    // waitUntilEstablished returns false at once.
    explicit Publisher(std::vector<std::string> arguments)
    {
        int output[2];
        if (::pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both output streams go into the one pipe, so an error message from the program also ends
        // up in the text shown when a test fails.
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        // A null pointer marks the end of the argument list for posix_spawnp.
        argv.push_back(nullptr);
        // After a failed spawn the value of m_pid cannot be relied on, so it is set back to -1 for
        // the checks elsewhere.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The parent then closes its own write end. While it stayed open, reading would not report
        // the end of the output after the child has exited.
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        m_output = output[0];
    }
    ~Publisher()
    {
        // The test matters: kill with -1 would signal every process this user may signal. Waiting
        // afterwards collects the child, so no zombie is left behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }

    // Waits until the publisher says its records are established; false (with what it said) otherwise.
    bool waitUntilEstablished(std::string& said)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_output, POLLIN, 0};
            // Waits at most 100 ms at a time, so the ten-second deadline is checked even when the
            // child stays silent. A timeout and an interrupted poll both just try again.
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t count = ::read(m_output, buffer, sizeof buffer);
            // Zero means the child has closed its output, normally by exiting, so there is nothing
            // more to wait for.
            if (count <= 0)
                return false;
            said.append(buffer, static_cast<std::size_t>(count));
            // Looks through the collected text and not just the buffer, since one read may end in
            // the middle of the word.
            if (said.find("Established") != std::string::npos)
                return true;
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        // For "/a:/b" the first round takes 0 to 2. In the second, find() gives npos, which min()
        // turns into the length 5; start then becomes 6 and the loop ends.
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        if (::access((directories.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The text of the failure when no avahi-daemon can be reached; none when one runs.
std::optional<std::string> daemonMissing(AvahiBrowser& browser)
{
    // Guards failure, which the callback writes and this function reads, possibly on different
    // threads.
    std::mutex lock;
    std::optional<std::string> failure;
    auto browsing = browser.browse("_sorrelby-check._tcp", {nullptr, [&](BonjourBrowser::State state, const std::string& text) {
                                                               std::lock_guard guard(lock);
                                                               if (state == BonjourBrowser::State::failed)
                                                                   failure = text;
                                                           }});
    // The callback refers to local variables here, so browsing is cancelled before they go. The
    // lock is not held during the call, so a callback still under way can take it and finish.
    browsing->cancel();
    std::lock_guard guard(lock);
    return failure;
}

} // namespace

// Publishes a device service with avahi-publish and finds it through avahi-daemon. Nothing else in
// the suite uses the real browser.
TEST(AvahiBrowser, FindsADeviceServicePublishedOnThisComputer)
{
    AvahiBrowser browser;
    if (auto failure = daemonMissing(browser))
        GTEST_SKIP() << "no avahi-daemon can be reached over D-Bus here: " << *failure;
    if (!onPath("avahi-publish"))
        GTEST_SKIP() << "avahi-publish (Debian's avahi-utils) is not installed";

    // The process number keeps the names of test runs going on at the same time on one computer
    // apart.
    const std::string host = "sorrelby-test-" + std::to_string(::getpid()) + ".local";
    const std::string service = "sorrelby test " + std::to_string(::getpid());
    Publisher address({"avahi-publish", "-a", "-R", host, "127.0.0.2"});
    // The service is tied to the host name published above, so resolving it has to go through that
    // name to 127.0.0.2. Both publishers live until the test returns, also when an assertion ends
    // it early.
    Publisher announced({"avahi-publish", "-s", "-H", host, service, NetworkDiscovery::serviceType, "62078"});
    std::string said;
    ASSERT_TRUE(address.waitUntilEstablished(said)) << said;
    ASSERT_TRUE(announced.waitUntilEstablished(said)) << said;

    const auto services = NetworkDiscovery::browseServices(1, browser);
    // Real devices on the network may be in the list too, so the test looks for its own name and
    // expects no particular count.
    const auto ours = std::find_if(services.begin(), services.end(),
                                   [&](const BonjourBrowser::Service& found) { return found.name == service; });
    // Has to end the test on failure, since ours is dereferenced below.
    ASSERT_NE(ours, services.end());
    EXPECT_EQ(ours->type, NetworkDiscovery::serviceType);

    const auto endpoint = NetworkDiscovery::resolve(*ours, 2, browser);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->name, host);
    EXPECT_EQ(endpoint->host, "127.0.0.2");
    EXPECT_EQ(endpoint->allHosts, std::vector<std::string>{"127.0.0.2"});
    EXPECT_EQ(endpoint->address, (Bytes{16, 2, 0xf2, 0x7e, 127, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Without avahi-daemon (a computer without it, or a container) a browse is a failed one: nothing, at
// once, and a resolution gives up at once too.
TEST(AvahiBrowser, WithoutADaemonBrowsingAndResolvingEndAtOnce)
{
    AvahiBrowser browser;
    if (!daemonMissing(browser))
        GTEST_SKIP() << "an avahi-daemon runs here";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(NetworkDiscovery::browse(5, browser).empty());
    // Put together by hand, because without a daemon no browse can supply a service to resolve.
    const BonjourBrowser::Service service{"phone", NetworkDiscovery::serviceType, "local", 0, -1};
    EXPECT_FALSE(NetworkDiscovery::resolve(service, 5, browser));
    // One limit covers both calls, the browse and the resolution together.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
