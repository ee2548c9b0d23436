#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/checkup/CheckUpView.h"
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/views/freespace/FreeUpSpaceView.h"
#include "SorrelbyApp/views/insights/InsightsPrivacySection.h"
#include "SorrelbyApp/views/onboarding/StartView.h"
#include "SorrelbyApp/views/overview/DeviceOverviewView.h"
#include "SorrelbyApp/views/phonechange/PhoneChangeView.h"
#include "SorrelbyApp/views/reinstall/ReinstallListView.h"
#include "SorrelbyApp/views/widgets/ElidedButton.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"

#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include "DeviceCore/models/AppPermission.h"

#include <QLabel>
#include <QScrollArea>

#include <functional>

namespace Sorrelby {
namespace {

void settle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// An app whose name is thousands of characters without a break, as a hostile device may report, on every
// page that lists apps; the pages stay within their column and shorten the name instead.
class LongNamesTest : public ViewTest::ModelWidgetTest {
protected:
    static constexpr int width = 900;
    const QString name = QString(3000, 'W');
    const std::string bundleID = "com.example.long";

    void SetUp() override
    {
        model->setSelectedUDID(std::string("UDID-LONG"));
        DeviceCore::InstalledApp app = RowTest::app(bundleID, [&](DeviceCore::InstalledApp& a) {
            a.displayName = name.toStdString();
            a.appSize = 5'000'000'000;
            a.dataSize = 1'000'000'000;
            a.applicationType = "User";
            a.permissionPurposes = std::map<std::string, std::string>{};
            for (auto permission : {DeviceCore::AppPermission::camera, DeviceCore::AppPermission::locationAlways,
                                    DeviceCore::AppPermission::tracking})
                (*a.permissionPurposes)[std::string(DeviceCore::AppPermissions::usageKeys(permission).front())] = "because";
            a.backgroundModeValues = std::vector<std::string>{"location"};
        });
        model->setApps({app});
        // A device that told its storage, for the check-up's storage card.
        DeviceCore::DeviceOverview overview;
        overview.storage.totalDiskCapacity = 128'000'000'000;
        overview.storage.totalDataCapacity = 110'000'000'000;
        overview.storage.totalDataAvailable = 40'000'000'000;
        overview.fetchedAt = model->clock()->now();
        model->setOverview(overview);
        model->setStore({{bundleID, RowTest::listed(name.toStdString())}});
        model->addToPrivacyChecklist({bundleID});
        PrivacyReport report;
        report.importedAt = DeviceCore::Date::fromUnix(1714800000);
        PrivacyReport::Use use;
        use.category = "camera";
        use.count = 3;
        report.apps[bundleID].uses.push_back(use);
        model->setPrivacyReport(report);
        // Another device's scan with the app, which is missing here.
        DeviceCore::AppInventory inventory;
        inventory.device.udid = "old";
        inventory.device.name = std::string(3000, 'Q');
        inventory.scannedAt = DeviceCore::Date{790000000};
        DeviceCore::InstalledApp gone = app;
        gone.bundleID = "com.example.gone";
        inventory.apps.push_back(gone);
        model->scanStore()->save(inventory);
        AppModel::Identities identities = model->identities();
        DeviceCore::DeviceIdentity identity;
        identity.udid = "old";
        identity.name = inventory.device.name;
        identities["old"] = identity;
        model->setIdentities(identities);
    }

    // The shown texts that reach past the side of what holds them, up to `column`, and so are cut off
    // there: a figure after the name, say.
    static QStringList outOfSight(const QWidget& page, const QWidget& column)
    {
        QStringList cut;
        for (const QLabel* label : page.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&page) || label->text().isEmpty() || !column.isAncestorOf(label))
                continue;
            const int left = label->mapTo(&column, QPoint(0, 0)).x();
            const int right = left + label->width();
            for (const QWidget* holder = label->parentWidget(); holder; holder = holder->parentWidget()) {
                const int holderLeft = holder == &column ? 0 : holder->mapTo(&column, QPoint(0, 0)).x();
                if (left < holderLeft || right > holderLeft + holder->width()) {
                    cut << label->text().left(40) + " in " + holder->metaObject()->className();
                    break;
                }
                if (holder == &column)
                    break;
            }
        }
        return cut;
    }

    // The texts with the name, on its own or in a longer text, that are not shortened to their room with the
    // whole text in their tooltip and accessible name; `shortened` counts those that are.
    QStringList shortenedWithoutTheName(const QWidget& page, int& shortened) const
    {
        shortened = 0;
        QStringList wrong;
        for (const FittingLabel* label : page.findChildren<FittingLabel*>()) {
            if (!label->isVisibleTo(&page) || !label->fullText().contains(name))
                continue;
            if (!label->isShortened() || label->text().contains(name) || label->accessibleName() != label->fullText() ||
                !label->toolTip().contains(name))
                wrong << label->metaObject()->className() + QString(" ") + label->text().left(40);
            else
                ++shortened;
        }
        for (const ElidedButton* button : page.findChildren<ElidedButton*>()) {
            if (!button->isVisibleTo(&page) || button->fullText() != name)
                continue;
            // The name buttons keep their own tooltip, which names the app whole.
            if (!button->isShortened() || button->text().contains(name) || button->accessibleName() != name ||
                !button->toolTip().contains("Show " + name + " in the Apps list"))
                wrong << "button " + button->text().left(40);
            else
                ++shortened;
        }
        return wrong;
    }

    // The page `make` builds, shown at `width` in `host`.
    static QWidget* shown(QWidget& host, const std::function<QWidget*(QWidget* host)>& make)
    {
        host.resize(width, 700);
        QWidget* page = make(&host);
        page->setGeometry(0, 0, width, 700);
        host.show();
        settle();
        return page;
    }

    // Checks that the page grows no wider than `width`, that no text reaches out of sight and that every
    // text with the name is shortened; returns how many are.
    int staysWithinItsWidth(QWidget& page) const
    {
        // What may not grow wider than the page: the page, or what it scrolls.
        auto* scroll = qobject_cast<QScrollArea*>(&page);
        if (!scroll)
            scroll = page.findChild<QScrollArea*>();
        QWidget* column = scroll ? scroll->widget() : &page;
        EXPECT_LE(column->minimumSizeHint().width(), width);
        EXPECT_LE(column->width(), width);
        EXPECT_EQ(outOfSight(page, *column), QStringList());
        int shortened = 0;
        EXPECT_EQ(shortenedWithoutTheName(page, shortened), QStringList());
        return shortened;
    }
};

TEST_F(LongNamesTest, ThePagesThatListAppsStayWithinTheirColumnAndShortenTheName)
{
    struct Case {
        const char* page;
        std::function<QWidget*(QWidget* host)> make;
        bool namesTheApp;
        std::function<void(QWidget* page)> then = {};
    };
    const Case cases[] = {
        {"the Privacy tab", [&](QWidget* host) { return new InsightsPrivacySection(*model, host); }, true},
        {"Free Up Space", [&](QWidget* host) { return new FreeUpSpaceView(*model, host); }, true},
        {"the Reinstall List", [&](QWidget* host) { return new ReinstallListView(*model, host); }, true},
        {"Start", [&](QWidget* host) { return new StartView(*model, host); }, false},
        {"the Dashboard", [&](QWidget* host) { return new DashboardView(*model, host); }, true},
        {"the Overview", [&](QWidget* host) { return new DeviceOverviewView(*model, host); }, false},
        {"the Check-Up", [&](QWidget* host) { return new CheckUpView(*model, host); }, true},
        {"Phone Change", [&](QWidget* host) { return new PhoneChangeView(*model, host); }, true,
         [](QWidget* page) {
             auto* change = static_cast<PhoneChangeView*>(page);
             change->compare();
             ASSERT_TRUE(ViewTest::pumpUntil([&] { return change->check().has_value(); }));
         }},
        // Against a device of a long name with every app here, whose line names only the device.
        {"Phone Change, everything here", [&](QWidget* host) { return new PhoneChangeView(*model, host); }, false,
         [&](QWidget* page) {
             DeviceCore::AppInventory inventory;
             inventory.device.udid = "same";
             inventory.device.name = std::string(3000, 'R');
             inventory.scannedAt = DeviceCore::Date{795000000};
             inventory.apps = model->apps();
             model->scanStore()->save(inventory);
             AppModel::Identities identities = model->identities();
             identities["same"].udid = "same";
             identities["same"].name = inventory.device.name;
             model->setIdentities(identities);
             auto* change = static_cast<PhoneChangeView*>(page);
             change->chooseDevice("same");
             change->compare();
             ASSERT_TRUE(ViewTest::pumpUntil([&] { return change->check().has_value(); }));
             settle();
             const auto* line = change->content()->findChild<QWidget*>("allHere");
             ASSERT_TRUE(line);
             const auto* label = line->findChild<FittingLabel*>();
             ASSERT_TRUE(label) << "one line cut to its room, not a block of the name over many lines";
             EXPECT_TRUE(label->isShortened());
             EXPECT_EQ(line->accessibleName(), label->fullText());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        QWidget host;
        QWidget* page = shown(host, c.make);
        if (c.then)
            c.then(page);
        settle();
        EXPECT_EQ(staysWithinItsWidth(*page) > 0, c.namesTheApp);
    }
}

// A device named with thousands of characters without a break: the pages that name it in their heading
// shorten the name there, and no page grows wider for it.
TEST_F(LongNamesTest, ThePagesThatNameTheDeviceStayWithinTheirColumnAndShortenTheName)
{
    AppModel::Identities identities = model->identities();
    identities["UDID-LONG"].udid = "UDID-LONG";
    identities["UDID-LONG"].name = name.toStdString();
    model->setIdentities(identities);
    DeviceCore::DeviceOverview overview = *model->overview();
    overview.identity.name = name.toStdString();
    model->setOverview(overview);
    struct Case {
        const char* page;
        std::function<QWidget*(QWidget* host)> make;
    };
    const Case cases[] = {
        {"Start", [&](QWidget* host) { return new StartView(*model, host); }},
        {"the Overview", [&](QWidget* host) { return new DeviceOverviewView(*model, host); }},
        {"the Dashboard", [&](QWidget* host) { return new DashboardView(*model, host); }},
        {"the Check-Up", [&](QWidget* host) { return new CheckUpView(*model, host); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        QWidget host;
        QWidget* page = shown(host, c.make);
        EXPECT_GT(staysWithinItsWidth(*page), 0);
    }
}

} // namespace
} // namespace Sorrelby
