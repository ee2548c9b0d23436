#pragma once
#include "UninstallTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include "tools/devicesim/DocumentFixtures.h"
#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/SimulatedAFC.h"
#include "tools/devicesim/SimulatedHouseArrest.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

// A phone whose apps share documents: the fixture app of nested folders, a large file, a link and
// modification times, the hostile app whose listing names Documents itself, an app with an empty
// Documents folder and one that declares it shares nothing, beside the uninstall tests' apps. A model over
// temporary stores browses, exports and deletes them.
namespace Sorrelby {
namespace DocumentsTesting {

using namespace UninstallTesting;
using DeviceSim::SimulatedContainer;
using DeviceSim::SimulatedFile;
using Entry = DeviceCore::DeviceSession::DocumentEntry;

const std::string fixture = DeviceSim::DocumentFixtures::exportAppID;
const std::string hostile = DeviceSim::DocumentFixtures::hostileAppID;
const std::string emptyApp = "com.example.fixture.empty";
const std::string privateApp = "com.example.fixture.private";
const std::string documents = "/Documents";

inline json sharing(json app, bool shares)
{
    app["supportsFileSharing"] = shares;
    return app;
}

inline DeviceCore::Bytes contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return DeviceCore::Bytes(std::istreambuf_iterator<char>(file), {});
}

inline DeviceCore::Bytes text(std::string_view value)
{
    return DeviceCore::Bytes(value.begin(), value.end());
}

inline void write(const std::filesystem::path& path, std::string_view value)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << value;
}

// Whole seconds of the local file's modification time, the file itself when it is a link.
inline std::int64_t modifiedSecond(const std::filesystem::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mtim.tv_sec;
}

// Every path below `folder`, relative to it, sorted; folders end in "/".
inline std::vector<std::string> tree(const std::filesystem::path& folder)
{
    std::vector<std::string> paths;
    if (!std::filesystem::exists(folder))
        return paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string path = entry.path().lexically_relative(folder).string();
        if (entry.is_directory() && !entry.is_symlink())
            path += "/";
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline std::vector<std::string> namesOf(const std::vector<Entry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

inline std::vector<std::string> pathsOf(const std::vector<Entry>& entries)
{
    std::vector<std::string> paths;
    for (const auto& entry : entries)
        paths.push_back(entry.path);
    return paths;
}

class DocumentsTest : public UninstallTest {
protected:
    DeviceSim::FileServices files;
    QTemporaryDir scratch;
    std::filesystem::path here{scratch.path().toStdString()};

    static std::map<std::string, SimulatedContainer> containers()
    {
        return {{fixture, DeviceSim::DocumentFixtures::exportApp()},
                {hostile, DeviceSim::DocumentFixtures::hostileApp()},
                {emptyApp, SimulatedContainer{}}};
    }

    static json documentsProfile()
    {
        json profile = phoneProfile();
        profile["apps"].push_back(sharing(userApp(fixture, "Fixture Files", 5000, 7000), true));
        profile["apps"].push_back(sharing(userApp(hostile, "Hostile", 40, 2), true));
        profile["apps"].push_back(sharing(userApp(emptyApp, "Empty App", 30, 0), true));
        profile["apps"].push_back(sharing(userApp(privateApp, "Private", 20, 1), false));
        return profile;
    }

    void addDocumentsPhone()
    {
        DeviceSim::DeviceProfile loaded = DeviceSim::DeviceProfile::fromJSON(documentsProfile());
        DeviceSim::SimulatedDevice device = loaded.simulatedDevice(&proxy);
        board = DeviceSim::installSpringboard(device, loaded.springboard, proxy.get());
        files = DeviceSim::FileServices::install(device, SimulatedFile::folder(), SimulatedFile::folder(), containers());
        device.lockdown.gate = gate;
        udid = device.udid;
        muxID = sim.add(std::move(device));
    }

    // The phone, connected and scanned, its shared documents measured after the scan.
    void connectPhone()
    {
        addDocumentsPhone();
        connect();
        ASSERT_TRUE(measured());
    }
    bool measured()
    {
        return ModelTest::eventually([&] {
            const auto& sizes = model->documentSizes();
            return sizes.count(fixture) && sizes.count(hostile) && sizes.count(emptyApp);
        });
    }

    std::shared_ptr<DeviceSim::SimulatedFileService> appFiles(const std::string& bundleID = fixture)
    {
        return files.houseArrest->files(bundleID);
    }
    std::size_t listings(const std::string& path = documents, const std::string& bundleID = fixture)
    {
        return files.houseArrest->listings(bundleID, path);
    }

    AppRow row(const std::string& bundleID = fixture) const { return model->rowsByID().at(bundleID); }
    // The fixture app's row under another display name.
    AppRow renamed(const std::string& displayName) const
    {
        DeviceCore::InstalledApp app = row().app();
        app.displayName = displayName;
        return AppRow(app, std::nullopt, std::nullopt, std::nullopt);
    }

    // Reads the app's top level and waits for it.
    bool browse(const std::string& bundleID = fixture)
    {
        model->showDocuments(row(bundleID));
        return readsEnded() && model->documents().count(bundleID);
    }
    bool readsEnded()
    {
        return ModelTest::eventually([&] { return model->documentsLoading().empty(); });
    }
    bool openFolder(const std::string& path, const std::string& bundleID = fixture)
    {
        std::set<std::string> expanded = model->expandedDocumentFolders();
        expanded.insert(AppModel::folderKey(bundleID, path));
        model->setExpandedDocumentFolders(expanded);
        model->loadFolder(row(bundleID), path);
        return readsEnded() && model->documentChildren().count(AppModel::folderKey(bundleID, path));
    }

    // The sizes stored for the device, read from the settings file as a later launch reads it.
    std::map<std::string, std::int64_t> storedSizes(const std::string& device)
    {
        std::map<std::string, std::int64_t> sizes;
        UserDefaults later(world.stores.defaultsFile, {"sorrelby"});
        if (const auto stored = later.dictionary("documents.sizes." + device))
            for (const auto& [id, value] : *stored)
                sizes[id] = value.integer() ? *value.integer() : -1;
        return sizes;
    }

    bool exportEnded()
    {
        return ModelTest::eventually([&] { return model->exportRun() && model->exportRun()->finished; });
    }
    bool deletionEnded()
    {
        return ModelTest::eventually([&] { return model->documentDeletion() && model->documentDeletion()->finished; });
    }

    // The Browse requests of the user's apps the phone has had: every measuring asks for one. (The details
    // read browses the built-in apps.)
    std::size_t browses() const
    {
        std::size_t count = 0;
        for (const auto& request : proxy->requests()) {
            const auto* command = request.find("Command");
            if (!command || !command->string() || *command->string() != "Browse")
                continue;
            const auto* options = request.find("ClientOptions");
            const auto* type = options && options->dictionary() ? options->dictionary()->find("ApplicationType") : nullptr;
            if (!type || !type->string() || *type->string() != "System")
                ++count;
        }
        return count;
    }
};

} // namespace DocumentsTesting
} // namespace Sorrelby
