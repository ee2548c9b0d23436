/*
 * Gives store tests a temporary folder, plain file access and ready-made inventories. Tests can
 * write a file, list a folder and read bytes back without going through the store they examine.
 */
#pragma once
#include "DeviceCore/models/AppInventory.h"
#include "DeviceCore/plist/Date.h"

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Sorrelby::StoreTest {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
struct Folder {
    QTemporaryDir dir;
    fs::path path() const { return fs::path(dir.path().toStdString()); }
};

inline std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened yields an empty string, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    // Replaces earlier contents. The temporary stream closes at the end of this statement, so the
    // text is written out before the function returns.
    std::ofstream(file, std::ios::binary) << text;
}

inline std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> result;
    std::error_code error;
    // With the error code overloads a missing folder gives an empty list instead of an exception.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        result.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting makes the names comparable.
    std::sort(result.begin(), result.end());
    return result;
}

// The text must parse, because the result is dereferenced unchecked.
inline DeviceCore::Date date(const char* iso) { return *DeviceCore::Date::parseISO8601(iso); }

inline DeviceCore::AppInventory inventory(const std::string& udid, DeviceCore::Date scannedAt, int apps = 1)
{
    DeviceCore::AppInventory result;
    result.device.udid = udid;
    result.device.name = "Test Phone";
    result.device.productType = "iPhone15,2";
    result.device.productVersion = "17.5";
    result.device.link = "USB";
    result.scannedAt = scannedAt;
    // Each app differs by its index: apps = 2 gives com.example.app0 with 1000 bytes and
    // com.example.app1 with 1001.
    for (int i = 0; i < apps; ++i) {
        DeviceCore::InstalledApp app;
        app.bundleID = "com.example.app" + std::to_string(i);
        app.displayName = "App " + std::to_string(i);
        app.appSize = 1000 + i;
        result.apps.push_back(app);
    }
    return result;
}

// The UDIDs that may never reach a path.
inline const std::vector<std::string>& unsafeUDIDs()
{
    // The last entry passes its length, 3, since a plain literal would end at the embedded null
    // and become just "x".
    static const std::vector<std::string> udids{"",      ".",        "..",         "a/../../x", "a/b",
                                                "../x",  "x y",      "x\\y",       "x.y",       std::string(65, 'a'),
                                                "é",     "x\ny",     std::string("x\0y", 3)};
    return udids;
}

} // namespace Sorrelby::StoreTest
