#pragma once
#include "SorrelbyApp/model/ModelTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/homescreen/HomeScreenTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>

#include <optional>
#include <set>
#include <string>
#include <vector>

// A model without a device whose Home Screen a test sets, for the edits that never leave the model.
namespace Sorrelby::ArrangingTesting {

using namespace HomeScreenTest;
using Destination = DeviceCore::HomeScreenState::Destination;
using Policy = DeviceCore::HomeScreenState::PageFullPolicy;

// "p1".."pN" named "P 1".."P N" (the prefix upper-cased).
inline PlistArray namedApps(const std::string& prefix, int count)
{
    PlistArray list;
    std::string upper = prefix;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 1; i <= count; ++i)
        list.push_back(namedApp(prefix + std::to_string(i), upper + " " + std::to_string(i)));
    return list;
}

inline PlistArray join(PlistArray a, const PlistArray& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ArrangingTest : public ModelTest::ModelFixture {
protected:
    // The layout as read from the device, with no edit pending.
    void show(const std::vector<PlistArray>& lists)
    {
        model->setEditedHomeScreen(std::nullopt);
        model->setHomeScreenMoveCount(0);
        model->setHomeScreenState(stateOf(lists));
    }
    // The layout edited, else read, in the compact form of the layout engine's tests.
    std::vector<std::string> shown() const
    {
        const auto state = model->currentHomeScreenState();
        return state ? describeState(*state) : std::vector<std::string>{};
    }
    std::string message() const { return model->homeScreenApplyMessage().value_or("(none)"); }
    // Makes these apps the listing's, so that they are installed and may be picked.
    void install(const std::vector<std::string>& ids)
    {
        std::vector<DeviceCore::InstalledApp> apps;
        for (const auto& id : ids) {
            DeviceCore::InstalledApp app;
            app.bundleID = id;
            apps.push_back(app);
        }
        model->setApps(std::move(apps));
    }
};

} // namespace Sorrelby::ArrangingTesting
