/*
 * Runs the installation proxy client against the simulated service and checks both sides: the
 * entries, progress and errors the client gets, and the apps and commands the service keeps. A
 * test configures the service first, then wraps it in a Connected, whose thread serves one end of
 * a socket pair while the test drives the other. The service outlives the connection, so its state
 * carries over from one Connected to the next.
 */
#include "tools/devicesim/InstallationProxyService.h"

#include "DeviceCore/services/InstallationProxyClient.h"
#include "DeviceCore/transport/SocketError.h"
#include "DeviceCore/transport/SocketStream.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>

using namespace DeviceCore;
using namespace DeviceSim;

namespace {

// A client connected to the service over a socket pair; the service runs on its own thread.
struct Connected {
    std::shared_ptr<InstallationProxyService> service;
    std::shared_ptr<SocketStream> clientStream;
    std::unique_ptr<InstallationProxyClient> client;
    std::thread server;

    // The parameter hides the member and has been moved from by the time the body runs, so the
    // thread has to capture this->service.
    explicit Connected(std::shared_ptr<InstallationProxyService> service) : service(std::move(service))
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            throw std::runtime_error("socketpair");
        clientStream = std::make_shared<SocketStream>(pair[0]);
        clientStream->setReadTimeout(2);
        auto serverStream = std::make_shared<SocketStream>(pair[1]);
        server = std::thread([serverStream, svc = this->service] {
            svc->serve(serverStream);
            serverStream->close();
        });
        client = std::make_unique<InstallationProxyClient>(clientStream);
    }
    ~Connected()
    {
        // Close before joining: the thread ends only once serve() returns, and a join first would
        // wait on a service still reading. Skipping the join would terminate the program, as the
        // std::thread would be destroyed while joinable.
        clientStream->close();
        server.join();
    }
};

std::vector<std::string> bundleIDs(const std::vector<PlistDictionary>& entries)
{
    std::vector<std::string> ids;
    // Each entry must carry a string CFBundleIdentifier, because the result of find() is
    // dereferenced unchecked.
    for (const auto& entry : entries)
        ids.push_back(*entry.find("CFBundleIdentifier")->string());
    return ids;
}

} // namespace

TEST(InstallationProxyService, BrowsesByTypeInPagesWithProjection)
{
    auto apps = InstallationProxyService::sampleApps(5);
    apps.push_back({PlistDictionary{{"CFBundleIdentifier", "com.apple.mobilesafari"}, {"ApplicationType", "System"}}});
    // The trailing true marks the app as hidden. Of the seven apps, five are visible User apps and
    // one a visible System app, so "User" yields 5 and "Any" yields 6.
    apps.push_back({PlistDictionary{{"CFBundleIdentifier", "com.example.hidden"}, {"ApplicationType", "User"}}, true});
    auto service = std::make_shared<InstallationProxyService>(apps);
    service->setKnobs({.pageSize = 2});
    Connected c(service);

    std::vector<int> chunks;
    const auto user = c.client->browse("User", std::vector<std::string>{"CFBundleIdentifier", "StaticDiskUsage"}, {},
                                       [&](int gathered, std::optional<int> total) {
                                           EXPECT_EQ(total, 5);
                                           chunks.push_back(gathered);
                                       });
    EXPECT_EQ(bundleIDs(user), (std::vector<std::string>{"com.example.app0", "com.example.app1", "com.example.app2",
                                                         "com.example.app3", "com.example.app4"}));
    EXPECT_EQ(user[0].size(), 2u);
    // The gathered count is a running sum: pages of 2, 2 and 1 entries give 2, 4 and 5.
    EXPECT_EQ(chunks, (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(c.client->browse("Any", std::nullopt).size(), 6u);
    EXPECT_EQ(c.client->lookup({"com.apple.mobilesafari", "com.example.hidden"}, "Any", std::nullopt).size(), 1u);
    // The three pages of the first browse count as one command.
    EXPECT_EQ(service->commands(), (std::vector<std::string>{"Browse", "Browse", "Lookup"}));
}

TEST(InstallationProxyService, UninstallReportsTheStepsAndRemovesTheApp)
{
    auto service = std::make_shared<InstallationProxyService>(InstallationProxyService::sampleApps(3));
    std::string removed;
    // The captured string is declared before the connection, so it outlives the server thread.
    service->addOnUninstall([&](const std::string& bundleID) { removed = bundleID; });
    Connected c(service);
    std::vector<UninstallStatus> steps;
    c.client->uninstall("com.example.app1", [&](const UninstallStatus& status) { steps.push_back(status); });
    EXPECT_EQ(steps, (std::vector<UninstallStatus>{
                         {"RemovingApplication", 40}, {"GeneratingApplicationMap", 90}, {"Complete", std::nullopt}}));
    EXPECT_FALSE(service->hasApp("com.example.app1"));
    EXPECT_EQ(removed, "com.example.app1");
    EXPECT_EQ(c.client->browse("User", std::nullopt).size(), 2u);
    EXPECT_TRUE(c.client->lookup({"com.example.app1"}, "User", std::nullopt).empty());
}

TEST(InstallationProxyService, Knobs)
{
    auto service = std::make_shared<InstallationProxyService>(InstallationProxyService::sampleApps(3));
    {
        // With three apps at one per page, the error comes in place of the third, and browse
        // throws although two entries were sent.
        service->setKnobs({.pageSize = 1, .browseErrorAfterPages = 2, .errorCode = "E", .errorDescription = "D"});
        Connected c(service);
        EXPECT_THROW(c.client->browse("User", std::nullopt), InstallationProxyError);
    }
    {
        // Only the identifiers named stay behind.
        service->setKnobs({.stuck = {"com.example.app0"}});
        Connected c(service);
        // A stuck app raises no error: uninstall returns normally and only hasApp() tells that it
        // stayed.
        c.client->uninstall("com.example.app0");
        EXPECT_TRUE(service->hasApp("com.example.app0"));
        c.client->uninstall("com.example.app1");
        EXPECT_FALSE(service->hasApp("com.example.app1"));
    }
    {
        service->setKnobs({.uninstallErrorAfterSteps = 1});
        Connected c(service);
        EXPECT_THROW(c.client->uninstall("com.example.app0"), InstallationProxyError);
    }
    {
        service->setKnobs({.browseStallAfterPages = 0});
        Connected c(service);
        // With zero pages allowed not even the first is sent, so the read timeout is what ends the
        // call; a short one keeps the test quick.
        c.clientStream->setReadTimeout(0.05);
        EXPECT_THROW(c.client->browse("User", std::nullopt), SocketError);
    }
}
