// sorrelby-screenshots DIR: the application against the simulated device, offscreen, one picture of
// each page and panel there is, written to DIR. Nothing here touches the user's own settings or files.

#include "SorrelbyApp/views/apps/AppContextMenu.h"
#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/checkup/CheckUpView.h"
#include "SorrelbyApp/views/insights/ChecklistCard.h"
#include "SorrelbyApp/views/insights/InsightsPrivacySection.h"
#include "SorrelbyApp/views/insights/InsightsView.h"
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"
#include "SorrelbyApp/views/onboarding/SetupGuideView.h"
#include "SorrelbyApp/views/homescreen/AddWidgetSheet.h"
#include "SorrelbyApp/views/dashboard/DashboardTileFrame.h"
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/homescreen/DuoPreviewView.h"
#include "SorrelbyApp/views/homescreen/NewFolderSheet.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/inspector/AppDetailView.h"
#include "SorrelbyApp/views/inspector/AppPrivacySections.h"
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"
#include "SorrelbyApp/views/overview/DeviceOverviewView.h"
#include "SorrelbyApp/views/phonechange/PhoneChangeView.h"
#include "SorrelbyApp/views/reinstall/QRShareSheet.h"
#include "SorrelbyApp/views/reinstall/ReinstallListView.h"
#include "SorrelbyApp/views/shell/Appearance.h"
#include "SorrelbyApp/views/shell/ContentView.h"
#include "SorrelbyApp/views/shell/DeviceHeader.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/shell/SidebarView.h"
#include "SorrelbyApp/views/shell/SorrelbyScene.h"
#include "SorrelbyApp/views/uninstall/RecycleBinPanel.h"
#include "SorrelbyApp/views/widgets/DetailSection.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "SorrelbyApp/model/AppModel.h"
#include "DeviceCore/lockdown/DeviceError.h"
#include "SorrelbyApp/model/core/Page.h"
#include "SorrelbyApp/model/stores/IconStore.h"
#include "SorrelbyApp/model/updates/UpdateChecker.h"

#include "tools/screenshots/FixtureStoreClient.h"
#include "SorrelbyApp/views/dashboard/DashboardCards.h"
#include "SorrelbyApp/views/sharing/Exporters.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/settings/StoredDataView.h"
#include "SorrelbyApp/views/tips/TipsOverlay.h"
#include "SorrelbyApp/views/freespace/FreeUpSpaceView.h"
#include "SorrelbyApp/model/apps/ReinstallList.h"
#include "SorrelbyApp/model/freespace/OnDeviceSteps.h"
#include "SorrelbyApp/model/phonechange/NewPhoneCheck.h"
#include "SorrelbyApp/model/sharing/PhonePage.h"

#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/RequestGate.h"
#include "tools/devicesim/SimSocket.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QFontDatabase>
#include <QPainter>
#include <QVBoxLayout>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <chrono>
#include <thread>

namespace {

using Sorrelby::AppModel;
using Sorrelby::Page;

bool pumpUntil(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition())
            return true;
        if (clock.elapsed() > static_cast<qint64>(seconds * 1000))
            return false;
        QThread::msleep(5);
    }
}

void settle(int milliseconds = 350)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

DeviceSim::SimulatedDevice profileDevice(const std::string& name)
{
    return DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/" + name).simulatedDevice();
}

QCoro::Task<QByteArray> feedAnswer()
{
    co_return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
  <title>Sorrelby</title>
  <item>
    <title>Sorrelby 0.2.0</title>
    <pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>
    <sparkle:releaseNotesLink>https://updates.example.org/sorrelby/0.2.0.html</sparkle:releaseNotesLink>
    <enclosure url="https://updates.example.org/sorrelby/sorrelby-0.2.0.tar.xz" sparkle:version="20"
               sparkle:shortVersionString="0.2.0"/>
  </item>
</channel></rss>)");
}

// A square icon of one colour with a letter on it, as PNG bytes.
DeviceCore::Bytes letterIcon(QColor colour, QChar letter)
{
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(colour);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::white);
        QFont font = QApplication::font();
        font.setPixelSize(64);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QString(letter));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return DeviceCore::Bytes(bytes.begin(), bytes.end());
}

// The Apps page's rows: a serious sensitive kind and a finance app, an app the store no longer lists, one in
// the Recycle Bin, one without sizes, one with only the store's icon, a Home Screen icon of an app that is not
// downloaded and one selected row.
struct PicturedApp {
    const char* id;
    const char* name;
    std::optional<std::int64_t> appSize;
    std::optional<std::int64_t> dataSize;
    const char* genre;
    const char* price; // none: not listed
    QColor colour;
    bool storedIcon = true;
};

const std::vector<PicturedApp>& picturedApps()
{
    static const std::vector<PicturedApp> apps{
        {"com.authy", "Authy", 84'000'000, 12'500'000, "Utilities", "Free", QColor(0xd9, 0x3b, 0x3b)},
        {"com.example.northbank", "Northbank", 212'000'000, 96'000'000, "Finance", "Free", QColor(0x1f, 0x5f, 0xa8)},
        {"com.example.oldgame", "Pixel Quest Classic", 410'000'000, 1'200'000'000, "Games", nullptr, QColor(0x7a, 0x4f, 0xc2)},
        {"com.example.notesplus", "Notes Plus", 58'000'000, 220'000'000, "Productivity", "$4.99", QColor(0xf2, 0xb1, 0x2e)},
        {"com.example.sketch", "Sketchbook", std::nullopt, std::nullopt, "Graphics & Design", "Free", QColor(0x2e, 0xa0, 0x6b)},
        {"com.example.weather", "Weather Now", 96'000'000, 40'000'000, "Weather", "Free", QColor(0x35, 0x9e, 0xe0), false},
        {"com.example.photostudio", "Photo Studio", 530'000'000, 2'400'000'000, "Photo & Video", "$9.99", QColor(0xe0, 0x5a, 0x9c)},
        {"com.example.podcasts", "Podcast Player", 120'000'000, 3'100'000'000, "Entertainment", "Free", QColor(0x8e, 0x44, 0xad)},
        {"com.example.runner", "Trail Runner", 75'000'000, 18'000'000, "Health & Fitness", "$2.99", QColor(0xe6, 0x7e, 0x22)},
        {"com.example.chess", "Chess Club", 150'000'000, 64'000'000, "Games", "Free", QColor(0x34, 0x49, 0x5e)},
        {"com.example.maps", "Trailmaps", 240'000'000, 860'000'000, "Navigation", "Free", QColor(0x16, 0xa0, 0x85)},
        {"com.example.recipes", "Recipe Box", 44'000'000, 130'000'000, "Food & Drink", "Free", QColor(0xc0, 0x39, 0x2b)},
    };
    return apps;
}

// What the stand-in store answers for the pictured apps.
FixtureStoreClient::Listings picturedListings()
{
    FixtureStoreClient::Listings listings;
    int index = 0;
    for (const PicturedApp& entry : picturedApps()) {
        if (!entry.price) {
            listings.emplace(entry.id, std::nullopt);
        } else {
            const std::string price = entry.price;
            listings.emplace(entry.id, FixtureStoreClient::Listing{
                                           entry.name, entry.genre, price, price == "Free" ? 0.0 : std::stod(price.substr(1)),
                                           "https://apps.apple.com/us/app/id" + std::to_string(1000 + index),
                                           std::string("https://is1-ssl.mzstatic.com/image/") + entry.id + "/512x512bb.png"});
        }
        ++index;
    }
    return listings;
}

// Shows the pictured apps as the last scan's, with the stand-in store's answers for them; returns the apps.
std::vector<DeviceCore::InstalledApp> fillApps(AppModel& model, const std::string& udid)
{
    using AppStoreMetadata::StoreListing;
    using AppStoreMetadata::StoreLookupResult;
    const FixtureStoreClient::Listings listings = picturedListings();
    std::vector<DeviceCore::InstalledApp> apps;
    Sorrelby::AppRow::StoreResults store;
    std::map<std::string, DeviceCore::Bytes> icons;
    Sorrelby::UsageSummary usage;
    usage.observedFrom = DeviceCore::Date::now().adding(-7 * 86400);
    usage.observedTo = DeviceCore::Date::now();
    int index = 0;
    for (const PicturedApp& entry : picturedApps()) {
        DeviceCore::InstalledApp app;
        app.bundleID = entry.id;
        app.displayName = entry.name;
        app.appSize = entry.appSize;
        app.dataSize = entry.dataSize;
        app.applicationType = "User";
        app.supportsFileSharing = index % 3 == 0;
        if (*app.supportsFileSharing && entry.dataSize)
            app.documentsSize = *entry.dataSize / 4;
        app.store.emplace();
        app.store->genre = entry.genre;
        apps.push_back(app);
        if (const auto& fixture = listings.at(entry.id)) {
            StoreListing listing;
            listing.bundleID = entry.id;
            listing.name = fixture->name;
            listing.formattedPrice = fixture->formattedPrice;
            listing.price = fixture->price;
            listing.primaryGenre = fixture->genre;
            listing.storefront = "US";
            listing.storeURL = fixture->storeURL;
            listing.iconURL = fixture->iconURL;
            store.emplace(entry.id, StoreLookupResult::listed(listing));
            if (!entry.storedIcon) {
                // The store's icon stands in; the stand-in store hands it over without a fetch.
                QImage image;
                const DeviceCore::Bytes bytes = letterIcon(entry.colour, QChar(entry.name[0]));
                image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
                Sorrelby::ImageLoader::shared().preload(QString::fromStdString(*listing.iconURL), image);
            }
        } else {
            store.emplace(entry.id, StoreLookupResult::notListed());
        }
        if (entry.storedIcon)
            icons.emplace(entry.id, letterIcon(entry.colour, QChar(entry.name[0])));
        if (index % 4 != 3)
            usage.perApp[entry.id] = Sorrelby::AppUsage{3 + index * 7, 600 + index * 1900, std::nullopt};
        ++index;
    }
    model.iconStore()->activate(udid);
    model.iconStore()->store(icons, {});
    model.setApps(apps);
    model.setStore(store);
    model.setUsageSummary(usage);
    model.setLastScan(DeviceCore::Date::now().adding(-12 * 60));
    model.setTray({"com.example.notesplus"});
    model.setSelection({"com.example.photostudio"});

    // The Home Screen holds an icon of an app that is not downloaded.
    using DeviceCore::Plist;
    using DeviceCore::PlistArray;
    using DeviceCore::PlistDictionary;
    auto icon = [](const char* id, const char* name) {
        return Plist(PlistDictionary{
            {"bundleIdentifier", Plist(id)}, {"displayIdentifier", Plist(id)}, {"displayName", Plist(name)}});
    };
    model.setHomeScreenState(DeviceCore::HomeScreenState::fromRaw(
        Plist(PlistArray{Plist(PlistArray{icon("com.authy", "Authy")}),
                         Plist(PlistArray{icon("com.example.notesplus", "Notes Plus"),
                                          icon("com.example.offloadedgame", "Tower Blocks")})})));
    return apps;
}

// The inspector's pictures: an authenticator that the store no longer lists (used, and crashed while
// watched), an app that asks for a lot with an imported App Privacy Report, and three apps at once.
void fillInspector(AppModel& model, const std::string& udid)
{
    using DeviceCore::StabilityEvent;
    AppStoreMetadata::StoreLookupResult notListed = AppStoreMetadata::StoreLookupResult::notListed();
    Sorrelby::AppRow::StoreResults store = model.store();
    store.insert_or_assign("com.authy", notListed);
    std::vector<DeviceCore::InstalledApp> apps = model.apps();
    for (DeviceCore::InstalledApp& app : apps) {
        app.permissionPurposes.emplace();
        app.backgroundModeValues.emplace();
        if (app.bundleID == "com.authy") {
            app.shortVersion = "26.4.1";
            (*app.permissionPurposes)["NSCameraUsageDescription"] = "Scan QR codes to add accounts.";
            (*app.permissionPurposes)["NSFaceIDUsageDescription"] = "Unlock your tokens with Face ID.";
            app.backgroundModeValues = {"remote-notification"};
        } else if (app.bundleID == "com.example.maps") {
            app.shortVersion = "8.2";
            auto& purposes = *app.permissionPurposes;
            purposes["NSLocationAlwaysAndWhenInUseUsageDescription"] = "Records your track while the screen is off.";
            purposes["NSCameraUsageDescription"] = "Attach photos to a waypoint.";
            purposes["NSPhotoLibraryUsageDescription"] = "Pick photos for your trip log.";
            purposes["NSMotionUsageDescription"] = "";
            purposes["NSUserTrackingUsageDescription"] = "Shows you more relevant offers from our partners.";
            app.backgroundModeValues = {"location", "fetch", "processing"};
        }
    }
    model.setApps(apps);
    model.setStore(store);
    const DeviceCore::Date now = DeviceCore::Date::now();
    model.setStabilityEvents({StabilityEvent{StabilityEvent::Kind::crash, "com.authy", "Authy", now.adding(-3 * 86400)},
                              StabilityEvent{StabilityEvent::Kind::crash, "com.authy", "Authy", now.adding(-86400)},
                              StabilityEvent{StabilityEvent::Kind::closedForMemory, "com.authy", "Authy", now.adding(-3600)}});

    // The report as the import leaves it in the health store.
    Sorrelby::PrivacyReport report;
    report.importedAt = now.adding(-2 * 3600);
    report.from = now.adding(-7 * 86400);
    report.to = now.adding(-3 * 3600);
    Sorrelby::PrivacyReport::AppActivity& maps = report.apps["com.example.maps"];
    maps.uses = {{"location", 148, 9200, now.adding(-4 * 3600)}, {"photos", 3, 12, now.adding(-2 * 86400)}};
    maps.domains = {{"tracker.adnet.example", 41, true, true, "Adnet Inc."},
                    {"api.trailmaps.example", 220, false, true, std::nullopt},
                    {"metrics.example", 12, true, true, std::nullopt}};
    model.healthStore()->savePrivacyReport(report, udid);
    model.setPrivacyReport(model.healthStore()->privacyReport(udid));
}

// The pages made for the phone, from a fixture beside the pictures, for a look in any browser.
void writePhonePages(const QString& folder, const AppModel& model, const std::string& udid)
{
    const auto write = [&](const char* name, const std::string& page) {
        QFile file(folder + "/" + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(page.data(), static_cast<qint64>(page.size()));
    };
    write("phone-steps.html", Sorrelby::PhonePage::steps(Sorrelby::OnDeviceSteps::steps("iPhone", 3'400'000'000), "iPhone"));

    DeviceCore::AppInventory previous;
    previous.scannedAt = DeviceCore::Date::now().adding(-30 * 86400);
    std::map<std::string, AppStoreMetadata::StoreLookupResult> lookups;
    const auto earlier = [&](const std::string& id, const std::string& name) {
        DeviceCore::InstalledApp app;
        app.bundleID = id;
        app.displayName = name;
        app.applicationType = "User";
        previous.apps.push_back(app);
    };
    const auto listing = [](const std::string& name, const std::string& url) {
        AppStoreMetadata::StoreListing made;
        made.name = name;
        made.storefront = "US";
        made.storeURL = url;
        return AppStoreMetadata::StoreLookupResult::listed(made);
    };
    earlier("com.google.Authenticator", "Authenticator");
    lookups.emplace("com.google.Authenticator", listing("Google Authenticator", "https://apps.apple.com/app/id388497605"));
    earlier("com.example.trails", "Trail Maps");
    lookups.emplace("com.example.trails", listing("Trail Maps & Routes", "https://apps.apple.com/app/id100000001"));
    earlier("com.example.radio", "Quiet Radio");
    earlier("com.example.gone", "Gone Game");
    lookups.emplace("com.example.gone", AppStoreMetadata::StoreLookupResult::notListed());
    write("phone-missing-apps.html",
          Sorrelby::NewPhoneCheck::make({}, previous, "Anna's old iPhone", lookups).page("iPhone"));

    const auto list = Sorrelby::ReinstallList::build(model.allRows(), {}, udid, model.deviceInfo()->name,
                                                     model.deviceInfo()->family(), false, DeviceCore::Date::now());
    write("reinstall-list.html", list.html({}, {}));
}

class Camera {
public:
    Camera(QString folder, QString suffix) : m_folder(std::move(folder)), m_suffix(std::move(suffix)) {}

    bool shoot(Sorrelby::ContentView& window, const QString& name)
    {
        settle();
        return save(framed(window, window.grab().toImage()), name);
    }

    // The window with its sheet laid over the top, as a sheet appears on it.
    bool shootWithDialog(Sorrelby::ContentView& window, QDialog& dialog, const QString& name)
    {
        settle();
        QImage picture = window.grab().toImage();
        const QImage sheet = dialog.grab().toImage();
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 70));
        const QPoint origin((picture.width() - sheet.width()) / 2, 90);
        painter.fillRect(QRect(origin + QPoint(-1, -1), sheet.size() + QSize(2, 2)), QColor(0, 0, 0, 90));
        painter.drawImage(origin, sheet);
        painter.end();
        return save(framed(window, picture), name);
    }

    // The window with a menu open over it, its top left corner at `at` in the window.
    bool shootWithMenu(Sorrelby::ContentView& window, QMenu& menu, QPoint at, const QString& name)
    {
        menu.popup(window.mapToGlobal(at));
        settle();
        QImage picture = window.grab().toImage();
        const QImage drawn = menu.grab().toImage();
        menu.hide();
        QPainter painter(&picture);
        painter.drawImage(at, drawn);
        painter.end();
        return save(framed(window, picture), name);
    }

    // The window with a popup open beside it, where the popup stands on the screen.
    bool shootWithPopup(Sorrelby::ContentView& window, QWidget& popup, const QString& name)
    {
        settle();
        QImage picture = window.grab().toImage();
        const QImage drawn = popup.grab().toImage();
        const QPoint at = popup.mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
        QPainter painter(&picture);
        painter.fillRect(QRect(at + QPoint(-1, -1), drawn.size() + QSize(2, 2)), QColor(0, 0, 0, 60));
        painter.drawImage(at, drawn);
        painter.end();
        return save(framed(window, picture), name);
    }

    // The window drawn at `ratio` device pixels per point, as on a HiDPI screen.
    bool shootScaled(Sorrelby::ContentView& window, const QString& name, double ratio)
    {
        settle();
        QImage picture((QSizeF(window.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        window.render(&picture);
        return save(framed(window, picture), name);
    }

    // A window other than the main one, under its own title.
    bool shootWindow(QWidget& window, const QString& name)
    {
        settle();
        return save(framed(window, window.windowTitle(), window.grab().toImage()), name);
    }

    // A picture drawn by the caller (a harness of drawings on the window background), under a title.
    bool savePicture(const QWidget& style, const QString& title, const QImage& content, const QString& name,
                     bool bothAppearances = true)
    {
        if (!bothAppearances && !m_suffix.isEmpty())
            return true;
        return save(framed(style, title, content), name);
    }

    int failures() const { return m_failures; }
    bool isLight() const { return m_suffix.isEmpty(); }

private:
    static QImage framed(const Sorrelby::ContentView& window, const QImage& content)
    {
        return framed(window, window.displayTitle(), content);
    }

    // The picture under a plain title bar with the window's title, as a desktop would frame it.
    static QImage framed(const QWidget& window, const QString& title, const QImage& content)
    {
        const int bar = 30;
        const double scale = content.devicePixelRatio();
        QImage picture(content.width(), content.height() + static_cast<int>(bar * scale), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        const QPalette palette = window.palette();
        picture.fill(palette.color(QPalette::Window).darker(112));
        QPainter painter(&picture);
        painter.setPen(palette.color(QPalette::WindowText));
        QFont font = window.font();
        font.setBold(true);
        painter.setFont(font);
        const double ratio = content.devicePixelRatio();
        painter.drawText(QRect(0, 0, static_cast<int>(content.width() / ratio), bar), Qt::AlignCenter, title);
        painter.drawImage(QPointF(0, bar), content);
        return picture;
    }

    // The title bar's text drew: some of its pixels have the text's colour, not the bar's.
    static bool showsText(const QImage& image)
    {
        const QRgb bar = image.pixel(0, 0);
        int inked = 0;
        const int height = static_cast<int>(30 * image.devicePixelRatio());
        for (int y = 0; y < height && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != bar)
                    ++inked;
        return inked > 40;
    }

    bool save(const QImage& image, const QString& name)
    {
        if (!showsText(image)) {
            std::cerr << "sorrelby-screenshots: " << name.toStdString() << " shows no text; are fonts installed?\n";
            ++m_failures;
            return false;
        }
        const QString path = m_folder + "/" + name + m_suffix + ".png";
        const bool saved = !image.isNull() && image.save(path);
        std::cout << (saved ? "wrote " : "could not write ") << path.toStdString() << "\n";
        if (!saved)
            ++m_failures;
        return saved;
    }

    QString m_folder;
    QString m_suffix;
    int m_failures = 0;
};

// Each of the dashboard's cards of their own alone, one grid column wide, on the window's background; the
// media folders measured first so that their card shows them.
void shootDeviceCards(AppModel& model, Sorrelby::ContentView& window, Camera& camera)
{
    pumpUntil([&] { return !model.isReadingStorageDetails() && !model.detailsTask(); }, 30);
    model.measureMedia();
    pumpUntil([&] { return !model.isMeasuringMedia(); }, 60);
    // A month of daily health readings for the battery's chart, put back afterwards.
    const std::vector<Sorrelby::BatteryReading> readings = model.batteryReadings();
    std::vector<Sorrelby::BatteryReading> month;
    for (int day = 0; day < 30; ++day)
        month.push_back({DeviceCore::Date::now().adding((day - 30) * 86400.0), 94.0 - day * 0.15 - (day % 4) * 0.2, 380 + day});
    model.setBatteryReadings(month);
    for (Sorrelby::DashboardTile tile : Sorrelby::DashboardTiles::allCases()) {
        QWidget holder;
        holder.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&holder);
        layout->setContentsMargins(16, 16, 16, 16);
        QWidget* card = Sorrelby::DashboardCards::make(model, tile, &holder);
        if (!card)
            continue;
        layout->addWidget(card);
        holder.show();
        settle(100);
        const int width = 400;
        holder.resize(width, layout->hasHeightForWidth() ? layout->heightForWidth(width) : holder.sizeHint().height());
        settle(100);
        const QString raw = QString::fromStdString(Sorrelby::DashboardTiles::rawValue(tile));
        camera.savePicture(window, QString::fromStdString(Sorrelby::DashboardTiles::title(tile)), holder.grab().toImage(),
                           "dashboard-card-" + raw);
    }
    model.setBatteryReadings(readings);
}

// The Dashboard: the defaults after a scan, every tile and figure at full height, customizing with a drop
// marker, no tiles, twice the pixels, and each tile alone.
void shootDashboard(AppModel& model, Sorrelby::ContentView& window, Camera& camera)
{
    using Sorrelby::DashboardTile;
    using Sorrelby::DashboardView;
    DashboardView::setAnimationsEnabled(false);
    const Sorrelby::DashboardLayout saved = model.dashboardLayout();
    model.setPage(Page::dashboard);
    const auto page = [&] { return qobject_cast<DashboardView*>(window.detail()->content()); };
    // The window made as tall as the page's whole content, for one picture.
    const auto whole = [&](const QString& name) {
        settle();
        DashboardView* view = page();
        if (!view)
            return;
        view->flush();
        const QSize before = window.size();
        auto* scroll = view->findChild<QScrollArea*>();
        for (int pass = 0; pass < 3; ++pass) {
            settle(150);
            const int missing = scroll->widget()->height() - scroll->viewport()->height();
            if (missing <= 0)
                break;
            window.resize(window.width(), window.height() + missing);
        }
        camera.shoot(window, name);
        window.resize(before);
        settle(150);
    };
    model.resetDashboard();
    camera.shoot(window, "dashboard");
    {
        // Twice the pixels of the same window.
        settle();
        QImage picture(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(window.palette().color(QPalette::Window));
        window.render(&picture);
        camera.savePicture(window, window.displayTitle(), picture, "dashboard@2x", false);
    }
    Sorrelby::DashboardLayout all = model.dashboardLayout();
    all.tiles = Sorrelby::DashboardTiles::allCases();
    all.numbers = Sorrelby::DashboardNumbers::allCases();
    model.setDashboardLayout(all);
    whole("dashboard-all");

    model.resetDashboard();
    model.setIsCustomizingDashboard(true);
    settle();
    if (DashboardView* view = page()) {
        view->flush();
        settle();
        // A tile held over the gap under the first tile of the second column.
        Sorrelby::DashboardPageState& state = view->state();
        state.draggingTile = DashboardTile::battery;
        // Frames of tiles from the earlier pictures stay in the page state; only tiles shown now count.
        std::map<DashboardTile, QRectF> shown;
        for (const DashboardTile tile : model.dashboardLayout().tiles)
            if (const auto found = state.tileFrames.find(tile); found != state.tileFrames.end())
                shown.insert(*found);
        const QRectF under = shown[DashboardTile::storage];
        state.dropSpot = Sorrelby::TileDropDelegate::spot(shown, state.gridWidth, DashboardTile::battery,
                                                         QPointF(under.center().x(), under.bottom() + 4));
        for (auto* frame : view->frames())
            frame->update();
        view->refreshMarkerForPicture();
    }
    camera.shoot(window, "dashboard-customizing");
    if (DashboardView* view = page()) {
        view->state().draggingTile.reset();
        view->state().dropSpot.reset();
    }
    model.setIsCustomizingDashboard(false);

    Sorrelby::DashboardLayout empty = model.dashboardLayout();
    empty.tiles.clear();
    model.setDashboardLayout(empty);
    camera.shoot(window, "dashboard-empty");

    for (DashboardTile tile : Sorrelby::DashboardTiles::allCases()) {
        Sorrelby::DashboardLayout alone = model.dashboardLayout();
        alone.tiles = {tile};
        alone.showNumbers = false;
        model.setDashboardLayout(alone);
        settle();
        DashboardView* view = page();
        if (!view)
            continue;
        view->flush();
        settle();
        QWidget* shown = view->frame(tile);
        if (!shown)
            continue;
        camera.savePicture(window, QString::fromStdString(Sorrelby::DashboardTiles::title(tile)),
                           shown->grab().toImage(),
                           "dashboard-tile-" + QString::fromStdString(Sorrelby::DashboardTiles::rawValue(tile)));
    }
    model.setDashboardLayout(saved);
    model.resetDashboard();
}

// The uninstall sheets over the Apps page: one plain app; a review with every warning and notice; the final
// question; a run whose second removal the phone holds; a finished run with a removed, a failed and a skipped app.
void shootUninstallSheets(AppModel& model, Sorrelby::SorrelbyScene& scene, Sorrelby::ContentView& window,
                          Camera& camera, DeviceSim::InstallationProxyService& proxy, DeviceSim::RequestGate& gate)
{
    using Slot = Sorrelby::SheetPresenter::Slot;
    const auto dialog = [&](Slot slot) { return scene.presenter().dialog(slot); };
    // The management facts of an accepted request arrive from the phone; the pictures show them.
    const auto request = [&](const std::set<std::string>& ids, Sorrelby::UninstallRequest::Origin origin) {
        Sorrelby::DeviceDetailsSnapshot details = model.details();
        details.management.reset();
        model.setDetails(details);
        model.requestUninstall(ids, origin);
        pumpUntil([&] { return model.details().management.has_value(); }, 10);
        settle(100);
    };
    const auto direct = Sorrelby::UninstallRequest::Origin::direct;
    model.setPage(Page::apps);
    model.setSelection({});

    request({"com.example.weather"}, direct);
    if (QDialog* shown = dialog(Slot::uninstallConfirmation))
        camera.shootWithDialog(window, *shown, "uninstall-confirm");
    model.setPendingUninstall(std::nullopt);

    // An app the store no longer lists that sells in-app purchases, an authenticator (no longer listed
    // either) that shares documents, a finance app and one of Apple's own; the phone's management blocks
    // deleting apps, and a watch is paired.
    const std::vector<DeviceCore::InstalledApp> before = model.apps();
    std::vector<DeviceCore::InstalledApp> apps = before;
    for (DeviceCore::InstalledApp& app : apps)
        if (app.bundleID == "com.example.oldgame")
            app.store->hasInAppPurchases = true;
    DeviceCore::InstalledApp keynote;
    keynote.bundleID = "com.apple.Keynote";
    keynote.displayName = "Keynote";
    keynote.applicationType = "User";
    keynote.appSize = 700'000'000;
    apps.push_back(keynote);
    model.setApps(apps);
    request({"com.example.oldgame", "com.authy", "com.example.northbank", "com.apple.Keynote"}, direct);
    const Sorrelby::DeviceDetailsSnapshot read = model.details();
    Sorrelby::DeviceDetailsSnapshot blocked = read;
    if (blocked.management)
        blocked.management->appDeletionBlocked = true;
    blocked.pairedWatches = 1;
    model.setDetails(blocked);
    // Tall enough for the whole review.
    window.resize(1280, 1080);
    if (QDialog* shown = dialog(Slot::uninstallConfirmation))
        camera.shootWithDialog(window, *shown, "uninstall-review");
    window.resize(1280, 760);
    model.setPendingUninstall(std::nullopt);
    model.setDetails(read);
    model.setApps(before);

    // The phone holds the pictured apps too, so that removing them works.
    std::vector<DeviceSim::SimulatedApp> onPhone = proxy.apps();
    for (const DeviceCore::InstalledApp& app : before) {
        DeviceSim::SimulatedApp simulated;
        simulated.attributes = DeviceCore::PlistDictionary{
            {"CFBundleIdentifier", app.bundleID},
            {"CFBundleDisplayName", app.displayName.value_or(app.bundleID)},
            {"ApplicationType", "User"}};
        onPhone.push_back(std::move(simulated));
    }
    proxy.setApps(onPhone);
    // The phone's session removes only what it listed last: it lists them again, and the page shows the
    // pictured rows as before.
    const Sorrelby::AppRow::StoreResults shownStore = model.store();
    const auto shownHomeScreen = model.homeScreenState();
    model.scan();
    pumpUntil([&] { return model.scanPhase() != AppModel::ScanPhase::idle; }, 5);
    pumpUntil([&] { return model.scanPhase() == AppModel::ScanPhase::idle; }, 60);
    model.setApps(before);
    model.setStore(shownStore);
    model.setHomeScreenState(shownHomeScreen);
    model.setSelection({});

    request({"com.example.recipes", "com.example.chess", "com.example.runner"}, direct);
    if (model.pendingUninstall())
        model.proceed(*model.pendingUninstall());
    if (QDialog* shown = dialog(Slot::finalConfirmation))
        camera.shootWithDialog(window, *shown, "uninstall-final");
    if (model.finalConfirmation()) {
        gate.hold("Uninstall");
        model.confirmUninstall(*model.finalConfirmation());
        // The first removal goes through; the phone holds the second.
        pumpUntil([&] { return gate.waiting("Uninstall") > 0; }, 10);
        gate.open("Uninstall");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gate.waiting("Uninstall") > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        gate.hold("Uninstall");
        pumpUntil([&] { return gate.waiting("Uninstall") > 0; }, 10);
        if (QDialog* shown = dialog(Slot::uninstallProgress))
            camera.shootWithDialog(window, *shown, "uninstall-progress");
        gate.open("Uninstall");
        pumpUntil([&] { return model.uninstallRun() && model.uninstallRun()->isFinished; }, 20);
        model.dismissUninstallRun();
    }

    // One app removed, one the phone refuses (it doesn't hold it), and one skipped as after a disconnection.
    const std::string removed = "com.example.maps";
    const std::string refused = "com.example.podcasts";
    const std::string skipped = "com.example.sketch";
    std::erase_if(onPhone, [&](const DeviceSim::SimulatedApp& app) { return app.bundleID() == refused; });
    proxy.setApps(onPhone);
    std::vector<Sorrelby::AppRow> rows;
    for (const std::string& id : {removed, refused, skipped})
        if (const auto found = model.rowsByID().find(id); found != model.rowsByID().end())
            rows.push_back(found->second);
    request({removed, refused}, direct);
    if (rows.size() == 3 && model.pendingUninstall()) {
        model.confirmUninstall(*model.pendingUninstall());
        pumpUntil([&] { return model.uninstallRun() && model.uninstallRun()->isFinished; }, 20);
    }
    if (rows.size() == 3 && model.uninstallRun()) {
        const Sorrelby::UninstallRun ended = *model.uninstallRun();
        model.dismissUninstallRun();
        Sorrelby::UninstallRun shown(rows);
        for (Sorrelby::UninstallRun::Item& item : shown.items)
            for (const Sorrelby::UninstallRun::Item& done : ended.items)
                if (done.id() == item.id())
                    item.status = done.status;
        shown.items[2].status = Sorrelby::UninstallRun::Failed{"Skipped"};
        shown.isFinished = true;
        model.setUninstallRun(shown);
        if (QDialog* sheet = dialog(Slot::uninstallProgress))
            camera.shootWithDialog(window, *sheet, "uninstall-finished");
        model.dismissUninstallRun();
    }
}

// The documents of Notes Plus in their sheet with a folder open and two ticks, the question before
// deleting, and a finished export that skipped the folder's link; then the reinstall list printed to PDF
// (light run only) with two ticks.
void shootDocumentsSheets(AppModel& model, Sorrelby::SorrelbyScene& scene, Sorrelby::ContentView& window,
                          Camera& camera, const QString& folder, bool dark)
{
    using Slot = Sorrelby::SheetPresenter::Slot;
    const std::string notes = "com.example.notesplus";
    const auto found = model.rowsByID().find(notes);
    if (found == model.rowsByID().end())
        return;
    const Sorrelby::AppRow row = found->second;
    model.setPage(Page::apps);
    model.setSelection({});
    model.showDocuments(row);
    pumpUntil([&] { return model.documents().count(notes) && model.documentsLoading().empty(); }, 20);
    const std::string drafts = Sorrelby::AppModel::folderKey(notes, "/Documents/Drafts");
    std::set<std::string> expanded = model.expandedDocumentFolders();
    expanded.insert(drafts);
    model.setExpandedDocumentFolders(expanded);
    model.loadFolder(row, "/Documents/Drafts");
    pumpUntil([&] { return model.documentChildren().count(drafts) && model.documentsLoading().empty(); }, 20);
    model.setDocumentTicked(notes, "/Documents/a.txt", true);
    model.setDocumentTicked(notes, "/Documents/Drafts/letter.md", true);
    settle(100);
    if (QDialog* sheet = scene.presenter().dialog(Slot::documents))
        camera.shootWithDialog(window, *sheet, "documents-sheet");

    model.requestDocumentDeletion(row);
    if (QDialog* sheet = scene.presenter().dialog(Slot::documentDeletion))
        camera.shootWithDialog(window, *sheet, "document-deletion");
    model.dismissDocumentDeletion();

    QTemporaryDir exports;
    model.exportDocuments(row, std::filesystem::path(exports.path().toStdString()));
    pumpUntil([&] { return model.exportRun() && model.exportRun()->finished; }, 30);
    if (QDialog* sheet = scene.presenter().dialog(Slot::exportProgress))
        camera.shootWithDialog(window, *sheet, "export-progress");
    model.dismissExportRun();
    model.setDocumentsRow(std::nullopt);
    model.setSelectedDocuments({});
    model.setExpandedDocumentFolders({});
    settle(100);

    if (dark)
        return;
    // Through the printer's PDF seam: the dialog's place is taken by a PDF file in the folder.
    const QString pdf = QDir(folder).filePath("print-reinstall-list.pdf");
    Sorrelby::HTMLPrinter& printer = Sorrelby::HTMLPrinter::shared();
    printer.setDialog([pdf](QPrinter& job, QWidget*) {
        job.setOutputFormat(QPrinter::PdfFormat);
        job.setOutputFileName(pdf);
        return true;
    });
    const auto entries = model.reinstallList().entries();
    for (std::size_t i = 0; i < entries.size() && i < 2; ++i)
        model.setReinstallTicked(entries[i].bundleID, true);
    bool printed = false;
    QObject::connect(&printer, &Sorrelby::HTMLPrinter::printed, &printer, [&printed] { printed = true; });
    Sorrelby::Exporters::printReinstallList(model);
    pumpUntil([&] { return printed; }, 20);
    QObject::disconnect(&printer, &Sorrelby::HTMLPrinter::printed, &printer, nullptr);
    printer.setDialog({});
    for (std::size_t i = 0; i < entries.size() && i < 2; ++i)
        model.setReinstallTicked(entries[i].bundleID, false);
}

// The Insights page's Signals tab after two scans of the phone holding the pictured apps: between them one
// app goes, one is updated and one grows; the store then shows updates, an old release, apps heavy with data
// and one it no longer lists, beside three removals. Then the tab before anything is scanned.
void shootInsights(AppModel& model, Sorrelby::ContentView& window, Camera& camera, DeviceSim::InstallationProxyService& proxy)
{
    using DeviceCore::Plist;
    const std::vector<DeviceCore::InstalledApp> shownApps = model.apps();
    const Sorrelby::AppRow::StoreResults shownStore = model.store();
    const auto shownHomeScreen = model.homeScreenState();
    const std::vector<Sorrelby::DeletionRecord> shownRecords = model.deletionRecords();
    const std::vector<DeviceSim::SimulatedApp> onPhone = proxy.apps();

    const auto phoneApps = [](bool changed) {
        std::vector<DeviceSim::SimulatedApp> apps;
        for (const PicturedApp& entry : picturedApps()) {
            const std::string id = entry.id;
            if (changed && id == "com.example.sketch")
                continue;
            DeviceSim::SimulatedApp app;
            app.attributes = DeviceCore::PlistDictionary{{"CFBundleIdentifier", Plist(id)},
                                                         {"CFBundleDisplayName", Plist(entry.name)},
                                                         {"ApplicationType", Plist("User")}};
            app.attributes.set("CFBundleShortVersionString",
                               Plist(changed && id == "com.example.weather" ? "1.1" : "1.0"));
            std::int64_t data = entry.dataSize.value_or(0);
            if (changed && id == "com.example.photostudio")
                data += 640'000'000;
            app.attributes.set("StaticDiskUsage", Plist(static_cast<std::int64_t>(entry.appSize.value_or(40'000'000))));
            app.attributes.set("DynamicDiskUsage", Plist(data));
            apps.push_back(std::move(app));
        }
        return apps;
    };
    const auto scanned = [&] {
        const auto before = model.lastScan();
        model.scan();
        return pumpUntil([&] { return model.scanPhase() == AppModel::ScanPhase::idle && model.lastScan() != before; }, 60);
    };
    proxy.setApps(phoneApps(false));
    if (!scanned())
        std::cerr << "sorrelby-screenshots: the first scan for the insights did not finish\n";
    // Saved scans are named by the second they were made in.
    settle(1100);
    proxy.setApps(phoneApps(true));
    if (!scanned())
        std::cerr << "sorrelby-screenshots: the second scan for the insights did not finish\n";

    // The store's answers: two updates, a release of long ago, and the listings the pictures use.
    Sorrelby::AppRow::StoreResults store = model.store();
    for (const auto& [id, result] : shownStore)
        store.insert_or_assign(id, result);
    const DeviceCore::Date now = DeviceCore::Date::now();
    for (auto& [id, result] : store) {
        if (!result.listing())
            continue;
        AppStoreMetadata::StoreListing listing = *result.listing();
        listing.version = "1.0";
        listing.currentVersionReleaseDate = now.adding(-40 * 86400);
        if (id == "com.example.northbank" || id == "com.example.notesplus")
            listing.version = "2.1";
        if (id == "com.example.podcasts")
            listing.currentVersionReleaseDate = now.adding(-3 * 365 * 86400);
        result = AppStoreMetadata::StoreLookupResult::listed(listing);
    }
    model.setStore(store);
    if (shownRecords.size() > 3)
        model.setDeletionRecords(std::vector<Sorrelby::DeletionRecord>(shownRecords.begin(), shownRecords.begin() + 3));
    model.defaults()->set("insights.tab", "Signals");
    model.setPage(Page::insights);
    window.resize(1280, 1260);
    camera.shoot(window, "insights-signals");

    // Nothing scanned yet: no apps and no scan running.
    model.setApps({});
    window.resize(1280, 760);
    camera.shoot(window, "insights-empty");

    proxy.setApps(onPhone);
    model.setApps(shownApps);
    model.setStore(shownStore);
    model.setHomeScreenState(shownHomeScreen);
    model.setDeletionRecords(shownRecords);
}

// The drawn Home Screens of the simulated iPhone, iPad and foldable, each scanned through the application
// and drawn side by side on the window's background, the way the dashboard, the overview, the editor and
// the preview window draw them.
class PhoneHarness {
public:
    PhoneHarness(AppModel& model, const QWidget& style) : m_model(model), m_style(style) {}

    // A drawing of page `page` (with the page before it on an open foldable's spread when `spread`).
    std::unique_ptr<Sorrelby::PhoneScreenView> drawing(std::size_t page, double width, bool interactive, bool spread = false)
    {
        auto view = std::make_unique<Sorrelby::PhoneScreenView>(m_model, m_model.iconStore().get());
        view->setPalette(m_style.palette());
        const auto layout = m_model.homeScreen();
        if (layout && page < layout->pages.size()) {
            view->setItems(layout->pages[page]);
            if (spread && page >= 1) {
                view->setLeftItems(layout->pages[page - 1]);
                view->setLeftPageIndex(static_cast<std::int64_t>(page - 1));
            }
        }
        if (layout) {
            view->setDock(layout->dock);
            view->setPageCount(static_cast<std::int64_t>(layout->pages.size()));
        }
        view->setPageIndex(static_cast<std::int64_t>(page));
        view->setDrawnWidth(width);
        view->setInteractive(interactive);
        Sorrelby::drainEvents();
        return view;
    }

    // The still pictures in a row, top-aligned, on the window's background with a margin.
    QImage row(const std::vector<QPixmap>& pictures, double ratio) const
    {
        const int margin = 24;
        const int gap = 28;
        QSizeF size(margin, 0);
        for (const QPixmap& picture : pictures) {
            const QSizeF drawn = QSizeF(picture.size()) / picture.devicePixelRatio();
            size.setWidth(size.width() + drawn.width() + gap);
            size.setHeight(std::max(size.height(), drawn.height()));
        }
        size = QSizeF(size.width() - gap + margin, size.height() + 2 * margin);
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(m_style.palette().color(QPalette::Window));
        QPainter painter(&image);
        double x = margin;
        for (const QPixmap& picture : pictures) {
            painter.drawPixmap(QPointF(x, margin), picture);
            x += picture.size().width() / picture.devicePixelRatio() + gap;
        }
        return image;
    }

private:
    AppModel& m_model;
    const QWidget& m_style;
};

// The interactive drawing as the editor will hold it, in a host that stands for its window: the Dock's
// folder open, a tile's menu, and the drop ring under a hovering drag.
void shootEditing(AppModel& model, PhoneHarness& harness, Sorrelby::ContentView& window, Camera& camera)
{
    QWidget host;
    host.setPalette(window.palette());
    host.setAutoFillBackground(true);
    // Tall enough for the Dock folder's popover below the phone.
    host.resize(560, 1420);
    auto view = harness.drawing(0, 440, true);
    view->setParent(&host);
    view->move(24, 24);
    host.show();
    const auto layout = model.homeScreen();
    if (!layout)
        return;
    const auto tileCentre = [&](const Sorrelby::TileContext& context) {
        for (const auto& tile : view->scene().tiles)
            if (tile.context == context)
                return tile.cell.center() + view->scene().screenOrigin;
        return QPointF();
    };
    // The Dock's folder, open, with the pencil and the hint of an editable Home Screen.
    for (std::size_t i = 0; i < layout->dock.size(); ++i)
        if (layout->dock[i].asFolder()) {
            model.setOpenFolderPhone(0);
            model.setOpenFolder(Sorrelby::FolderRef{std::nullopt, static_cast<std::int64_t>(i)});
            break;
        }
    settle(200);
    camera.savePicture(window, "Editing the iPhone's Home Screen", host.grab().toImage(), "phone-editing-folder");
    model.setOpenFolder(std::nullopt);
    settle(100);

    // The menu of one of two picked apps, its "Move to Folder" open.
    model.setSelection({"com.example.app1", "com.example.app2"});
    settle(100);
    const QPointF app = tileCentre(Sorrelby::TileContext::onPage(0, 2));
    if (QMenu* menu = view->menuAt(app)) {
        const QPoint at = view->mapTo(&host, app.toPoint());
        menu->popup(host.mapToGlobal(at));
        QMenu* folders = nullptr;
        for (QAction* action : menu->actions())
            if (action->menu() && action->text() == "Move to Folder") {
                folders = action->menu();
                menu->setActiveAction(action);
            }
        settle(100);
        QImage picture = host.grab().toImage();
        QPainter painter(&picture);
        painter.drawImage(at, menu->grab().toImage());
        if (folders) {
            QAction* entry = nullptr;
            for (QAction* action : menu->actions())
                if (action->menu() == folders)
                    entry = action;
            const QRect row = entry ? menu->actionGeometry(entry) : QRect();
            folders->popup(host.mapToGlobal(at + QPoint(menu->width() - 4, row.top())));
            settle(100);
            painter.drawImage(at + QPoint(menu->width() - 4, row.top()), folders->grab().toImage());
            folders->hide();
        }
        painter.end();
        menu->hide();
        camera.savePicture(window, "A picked app's menu", picture, "phone-editing-menu", false);
        delete menu;
    }
    model.setSelection({});
    settle(100);

    // A drag of an app hovering over another: the ring shows where it would land.
    QMimeData dragged;
    dragged.setText("com.example.app8");
    const QPointF over = tileCentre(Sorrelby::TileContext::onPage(0, 3));
    QDragEnterEvent enter(over.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &enter);
    QDragMoveEvent move(over.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    settle(100);
    camera.savePicture(window, "Dropping an app on the drawn iPhone", host.grab().toImage(), "phone-editing-drop", false);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.get(), &leave);
    view->setParent(nullptr);
}

bool scanProfile(AppModel& model, DeviceSim::DeviceSimulator& simulator, const std::string& profile, std::int64_t& device)
{
    device = simulator.addDevice(profileDevice(profile));
    const std::string udid =
        DeviceSim::DeviceProfile::loadJSON(std::string(SORRELBY_PROFILES) + "/" + profile)["udid"].get<std::string>();
    model.setSidebarSelection(AppModel::SidebarItem(udid, Page::dashboard));
    if (!pumpUntil([&] { return model.connectionState().isReady() && model.deviceInfo() && model.deviceInfo()->udid == udid; }, 30)) {
        std::cerr << "sorrelby-screenshots: the simulated " << profile << " did not connect\n";
        return false;
    }
    if (!pumpUntil([&] { return model.scanPhase() == AppModel::ScanPhase::idle && model.lastScan() && model.homeScreen(); }, 60)) {
        std::cerr << "sorrelby-screenshots: the simulated " << profile << " was not scanned\n";
        return false;
    }
    settle(200);
    return true;
}

// The Free Up Space page of the phone with 4 GB free: short of 10 GB with the plan's pick ticked, a running
// trial and the largest videos listed; then with the target already covered.
void shootFreeUpSpace(AppModel& model, DeviceSim::DeviceSimulator& simulator, Sorrelby::ContentView& window,
                      Camera& camera)
{
    std::int64_t device = 0;
    if (!scanProfile(model, simulator, "iphone-free-up-space.json", device))
        return;
    // The stand-in store knows none of these apps; every one is listed, so that each could come back.
    Sorrelby::AppRow::StoreResults store = model.store();
    for (const Sorrelby::AppRow& row : model.allRows()) {
        AppStoreMetadata::StoreListing listing;
        listing.bundleID = row.bundleID();
        listing.name = row.name();
        listing.storefront = "US";
        store.insert_or_assign(row.bundleID(), AppStoreMetadata::StoreLookupResult::listed(listing));
    }
    model.setStore(store);
    const std::string udid = model.deviceInfo()->udid;
    model.saveMaybeDeleteTrial(Sorrelby::MaybeDeleteTrial{DeviceCore::Date::now().adding(-3 * 86400),
                                                          {"com.example.puzzlebox", "com.example.runner"}},
                               udid);
    model.readCameraRoll();
    pumpUntil([&] { return model.cameraRoll() && !model.isReadingCameraRoll(); }, 30);
    model.setPage(Page::freeUpSpace);
    window.resize(1280, 2300);
    settle(200);
    camera.shoot(window, "free-up-space");
    if (auto* page = qobject_cast<Sorrelby::FreeUpSpaceView*>(window.detail()->content())) {
        page->targetField()->setText("3");
        emit page->targetField()->editingFinished();
        model.saveMaybeDeleteTrial(std::nullopt, udid);
        window.resize(1280, 1500);
        settle(200);
        camera.shoot(window, "free-up-space-covered");
    }
    window.resize(1280, 760);
    model.setPage(Page::dashboard);
    simulator.removeDevice(device);
    pumpUntil([&] { return !model.connectionState().isReady(); }, 15);
}

// The editor's sheets, each over the window: a widget and a stack of three to add, a folder named after a
// drop, a folder with its apps ticked, and a rename.
void shootEditorSheets(AppModel& model, Sorrelby::SorrelbyScene& scene, Sorrelby::ContentView& window, Camera& camera)
{
    using Slot = Sorrelby::SheetPresenter::Slot;
    const auto dialog = [&](Slot slot) { return scene.presenter().dialog(slot); };
    // The scan saw one widget of an app the phone has; two more apps' widgets as other scans would have seen them.
    const auto seen = model.widgetCatalog();
    auto catalog = seen;
    for (const auto& [app, kind, size] : {std::tuple{"com.example.runner", "RunStatsWidget", "small"},
                                          std::tuple{"com.example.runner", "RunStatsWidget", "medium"},
                                          std::tuple{"com.example.betagame", "LeaderboardWidget", "medium"}})
        catalog.push_back({app, std::string(app) + ".widgets", std::string(app) + "." + kind, size});
    model.setWidgetCatalog(catalog);
    model.setShowAddWidget(true);
    settle(100);
    if (auto* sheet = qobject_cast<Sorrelby::AddWidgetSheet*>(dialog(Slot::addWidget))) {
        if (!sheet->sizeButtons(0).empty())
            sheet->sizeButtons(0).back()->click();
        settle(50);
        camera.shootWithDialog(window, *sheet, "homescreen-add-widget");
        sheet->stackSegment()->click();
        if (const int medium = sheet->sizePicker()->findText("Medium"); medium >= 0) {
            sheet->sizePicker()->setCurrentIndex(medium);
            emit sheet->sizePicker()->activated(medium);
        }
        int ticked = 0;
        for (std::size_t i = 0; i < sheet->listedGroups().size() && ticked < 3; ++i)
            if (QCheckBox* tick = sheet->stackTick(i)) {
                tick->click();
                ++ticked;
            }
        settle(50);
        camera.shootWithDialog(window, *sheet, "homescreen-add-stack");
    }
    model.setShowAddWidget(false);
    model.setWidgetCatalog(seen);

    model.requestFolder("com.example.app4", "com.example.app3");
    settle(100);
    if (QDialog* sheet = dialog(Slot::newFolder))
        camera.shootWithDialog(window, *sheet, "homescreen-new-folder-dropped");
    model.setPendingNewFolder(std::nullopt);

    model.requestFolder(std::set<std::string>{"com.example.app1"});
    settle(100);
    if (auto* sheet = qobject_cast<Sorrelby::NewFolderSheet*>(dialog(Slot::newFolder))) {
        // Two more where the list starts, so that the ticks show.
        const auto listed = sheet->listedApps();
        for (std::size_t i = 0; i < listed.size() && i < 3; ++i)
            if (listed[i] != "com.example.app1")
                sheet->tick(listed[i])->click();
        settle(50);
        camera.shootWithDialog(window, *sheet, "homescreen-new-folder");
    }
    model.setPendingNewFolder(std::nullopt);

    const auto folders = model.homeScreenFolders();
    if (!folders.empty()) {
        model.setPendingFolderRename(Sorrelby::FolderRenameRequest(folders.front().page, folders.front().index,
                                                                   folders.front().name));
        settle(100);
        if (QDialog* sheet = dialog(Slot::folderRename))
            camera.shootWithDialog(window, *sheet, "homescreen-rename-folder");
        model.setPendingFolderRename(std::nullopt);
    }
}

// The Home Screen page itself: the pages side by side under a status sentence with two apps picked, and
// the page of a device whose Home Screen was not read yet.
void shootEditorPage(AppModel& model, Sorrelby::SorrelbyScene& scene, Sorrelby::ContentView& window, Camera& camera)
{
    const auto layout = model.homeScreen();
    if (!layout)
        return;
    const auto read = model.homeScreenState();
    model.setPage(Page::homeScreen);
    // A real edit, so that the status line says what the model says.
    const Sorrelby::NewFolderRequest asked(Sorrelby::NewFolderRequest::Chosen{}, "Weekend",
                                           {"com.example.app36", "com.example.app37"},
                                           static_cast<std::int64_t>(layout->pages.size()) - 1);
    model.setPendingNewFolder(asked);
    model.createFolder(asked);
    model.setSelection({"com.example.app2", "com.example.app5"});
    model.setHomeScreenSelection("com.example.app2");
    // Wide enough for three pages and the drop zone beside the inspector.
    const QSize usual = window.size();
    window.resize(1740, usual.height());
    settle(200);
    camera.shoot(window, "homescreen-editor");
    // The stack of five in the inspector.
    model.setSelectedWidgetID("home.stack");
    settle(200);
    camera.shoot(window, "homescreen-widget");
    // At the smallest window, the inspector's buttons whole or reached by scrolling.
    window.resize(window.minimumSize());
    settle(200);
    camera.shoot(window, "homescreen-widget-smallest");
    model.setSelectedWidgetID(std::nullopt);
    settle(200);
    camera.shoot(window, "homescreen-editor-smallest");
    window.resize(usual);
    settle(100);
    model.setShowHomeScreenApply(true);
    if (QDialog* sheet = scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::homeScreenApply))
        camera.shootWithDialog(window, *sheet, "homescreen-apply");
    model.setShowHomeScreenApply(false);
    shootEditorSheets(model, scene, window, camera);
    model.discardHomeScreenEdits();
    model.setSelection({});
    model.setHomeScreenSelection(std::nullopt);
    if (camera.isLight()) {
        model.setHomeScreenState(std::nullopt);
        settle(100);
        camera.shoot(window, "homescreen-empty");
        model.setHomeScreenState(read);
    }
    model.setHomeScreenApplyMessage(std::nullopt);
    model.setPage(Page::apps);
}

void shootHomeScreens(AppModel& model, Sorrelby::SorrelbyScene& scene, DeviceSim::DeviceSimulator& simulator,
                      Sorrelby::ContentView& window, Camera& camera)
{
    Sorrelby::PhoneScreenView::setAnimationsEnabled(false);
    PhoneHarness harness(model, window);
    std::int64_t device = 0;

    // The iPhone: the editor's 440 points beside the overview's 190 and the dashboard's 96.
    if (scanProfile(model, simulator, "iphone-home.json", device)) {
        model.setPage(Page::apps);
        const auto large = harness.drawing(0, 440, false);
        const auto overview = harness.drawing(0, 190, false);
        const auto card = harness.drawing(0, 96, false);
        for (const double ratio : {1.0, 2.0}) {
            const QImage picture = harness.row({large->stillPicture(ratio), overview->stillPicture(ratio), card->stillPicture(ratio)}, ratio);
            camera.savePicture(window, "iPhone Home Screen", picture, ratio == 1 ? "phone-iphone" : "phone-iphone@2x", ratio == 1);
        }
        // The editor's states, one drawing each: a selected app, two apps picked, a located app, a selected
        // widget and the folder that holds the located app.
        std::vector<QPixmap> states;
        const auto state = [&](const std::function<void()>& set) {
            model.setSelection({});
            model.setHomeScreenSelection(std::nullopt);
            model.setHighlightedBundleID(std::nullopt);
            model.setSelectedWidgetID(std::nullopt);
            set();
            const auto drawn = harness.drawing(0, 300, true);
            states.push_back(drawn->stillPicture(1));
        };
        state([&] {
            model.setSelection({"com.example.app1"});
            model.setHomeScreenSelection("com.example.app1");
        });
        state([&] { model.setSelection({"com.example.app2", "com.example.app5"}); });
        state([&] { model.setHighlightedBundleID("com.example.app6"); });
        state([&] {
            if (const auto widget = model.widgetAt(0, 0))
                model.setSelectedWidgetID(widget->id);
        });
        state([&] { model.setHighlightedBundleID("com.example.app12"); });
        model.setSelection({});
        model.setHighlightedBundleID(std::nullopt);
        model.setSelectedWidgetID(std::nullopt);
        camera.savePicture(window, "iPhone Home Screen in the editor", harness.row(states, 1), "phone-iphone-states", false);
        shootEditing(model, harness, window, camera);
        shootEditorPage(model, scene, window, camera);
        simulator.removeDevice(device);
        pumpUntil([&] { return !model.connectionState().isReady(); }, 15);
    }

    // The iPad, its wallpaper light at the top.
    if (scanProfile(model, simulator, "ipad-home.json", device)) {
        const auto large = harness.drawing(0, 600, false);
        const auto overview = harness.drawing(0, 190, false);
        camera.savePicture(window, "iPad Home Screen", harness.row({large->stillPicture(1), overview->stillPicture(1)}, 1), "phone-ipad");
        if (camera.isLight()) {
            model.setPage(Page::homeScreen);
            settle(300);
            camera.shoot(window, "homescreen-ipad");
            model.setPage(Page::apps);
        }
        simulator.removeDevice(device);
        pumpUntil([&] { return !model.connectionState().isReady(); }, 15);
    }

    // The foldable: closed; then open, with the Today panel beside page 1 and the spread of pages 2 and 3.
    if (scanProfile(model, simulator, "foldable-home.json", device)) {
        model.setHomeScreenPose(DeviceCore::HomeScreenMetrics::FoldablePosture::closed);
        Sorrelby::drainEvents();
        {
            const auto closed = harness.drawing(0, 466, false);
            const auto overview = harness.drawing(0, 190, false);
            camera.savePicture(window, "Foldable iPhone, closed", harness.row({closed->stillPicture(1), overview->stillPicture(1)}, 1),
                               "phone-foldable-closed");
        }
        model.setHomeScreenPose(DeviceCore::HomeScreenMetrics::FoldablePosture::open);
        Sorrelby::drainEvents();
        const auto first = harness.drawing(0, 700, false);
        const auto spread = harness.drawing(2, 700, false, true);
        camera.savePicture(window, "Foldable iPhone, open", harness.row({first->stillPicture(1), spread->stillPicture(1)}, 1),
                           "phone-foldable-open");
        // The editor on open spreads, the switch under the pages.
        if (camera.isLight()) {
            model.setPage(Page::homeScreen);
            settle(300);
            camera.shoot(window, "homescreen-foldable");
            model.setPage(Page::apps);
        }
        model.setHomeScreenPose(std::nullopt);
        simulator.removeDevice(device);
        pumpUntil([&] { return !model.connectionState().isReady(); }, 15);
    }

    // The preview window of a foldable, from its own sample models.
    {
        Sorrelby::DuoPreviewView preview;
        preview.show();
        settle(300);
        camera.shootWindow(preview, "duo-preview");
    }
}

// The Overview page of the full phone: its facts, masked, at twice the pixels, while reading and after a
// failed read.
void shootOverview(AppModel& model, Sorrelby::ContentView& window, Camera& camera)
{
    const auto drawn = [&] {
        return pumpUntil([&] {
            auto* view = qobject_cast<Sorrelby::DeviceOverviewView*>(window.detail()->content());
            return view && view->state() == Sorrelby::DeviceOverviewView::State::facts;
        }, 20);
    };
    const QSize size = window.size();
    window.resize(1280, 1960);
    model.setPage(Page::overview);
    drawn();
    settle(600);
    camera.shoot(window, "overview");
    if (camera.isLight()) {
        camera.shootScaled(window, "overview@2x", 2);
        model.setRevealIdentifiers(false);
        camera.shoot(window, "overview-hidden");
        model.setRevealIdentifiers(true);
        window.resize(size);
        const std::optional<DeviceCore::DeviceOverview> overview = model.overview();
        model.setOverview(std::nullopt);
        camera.shoot(window, "overview-reading");
        model.setOverviewError(DeviceCore::DeviceError::lockdown("InvalidService").guidance());
        camera.shoot(window, "overview-error");
        model.setOverviewError(std::nullopt);
        model.setOverview(overview);
    }
    window.resize(size);
}

// The Phone Change page against an old phone's saved scan and its checklist; the Reinstall List with ticks,
// empty, and served on loopback behind its code.
void shootPhoneChange(AppModel& model, Sorrelby::ContentView& window, Camera& camera)
{
    const AppModel::Identities remembered = model.identities();
    DeviceCore::DeviceIdentity old;
    old.udid = "00008101-000A1B2C3D4E5F60";
    old.name = "Anna's old iPhone";
    old.productType = "iPhone13,2";
    old.lastSeen = model.clock()->now().adding(-40 * 86400);
    AppModel::Identities both = remembered;
    both[old.udid] = old;
    DeviceCore::AppInventory previous;
    previous.device.udid = old.udid;
    previous.device.name = old.name;
    previous.device.productType = old.productType;
    previous.scannedAt = model.clock()->now().adding(-30 * 86400);
    previous.apps = model.apps();
    const auto earlier = [&](const std::string& id, const std::string& name) {
        DeviceCore::InstalledApp app;
        app.bundleID = id;
        app.displayName = name;
        app.applicationType = "User";
        previous.apps.push_back(app);
    };
    earlier("com.example.trails", "Trail Maps");
    earlier("com.example.radio", "Quiet Radio");
    earlier("com.example.gone", "Gone Game");
    if (!previous.apps.empty())
        previous.apps.erase(previous.apps.begin());
    model.scanStore()->save(previous);
    model.setIdentities(both);
    model.setPage(Page::phoneChange);
    settle();
    if (auto* page = qobject_cast<Sorrelby::PhoneChangeView*>(window.detail()->content())) {
        page->compare();
        pumpUntil([&] { return page->check().has_value(); }, 20);
        settle();
        camera.shoot(window, "phone-change");
        page->setMode(1);
        camera.shoot(window, "phone-change-handon");
    }
    model.scanStore()->remove(old.udid);
    model.setIdentities(remembered);

    model.setPage(Page::reinstall);
    std::size_t tick = 0;
    for (const auto& row : model.allRows())
        if (tick++ % 3 == 0)
            model.setReinstallTicked(row.bundleID(), true);
    settle();
    camera.shoot(window, "reinstall-list");
    if (auto* page = qobject_cast<Sorrelby::ReinstallListView*>(window.detail()->content())) {
        page->setShareAddress([] { return std::optional<std::string>("127.0.0.1"); });
        page->showQR();
        if (Sorrelby::QRShareSheet* sheet = page->qrSheet()) {
            pumpUntil([&] { return sheet->server().url().has_value(); }, 5);
            camera.shootWithDialog(window, *sheet, "reinstall-qr");
            model.setReinstallQRDismissed(true);
        }
    }
    model.setReinstallTicked(std::set<std::string>{});
    const std::vector<DeviceCore::InstalledApp> apps = model.apps();
    const std::vector<Sorrelby::DeletionRecord> records = model.deletionRecords();
    model.setApps({});
    model.setDeletionRecords({});
    camera.shoot(window, "reinstall-list-empty");
    model.setApps(apps);
    model.setDeletionRecords(records);
}

// The Overview page of a phone that reports almost nothing and of an iPad without a cellular radio.
void shootOverviewProfiles(AppModel& model, DeviceSim::DeviceSimulator& simulator, Sorrelby::ContentView& window,
                           Camera& camera)
{
    if (!camera.isLight())
        return;
    const QSize size = window.size();
    window.resize(1280, 1960);
    const std::pair<const char*, const char*> profiles[] = {{"iphone-missing-values.json", "overview-missing"},
                                                            {"ipad.json", "overview-ipad"}};
    for (const auto& [profile, name] : profiles) {
        DeviceSim::SimulatedDevice other = profileDevice(profile);
        const std::string udid = other.udid;
        const std::int64_t device = simulator.addDevice(std::move(other));
        model.setSidebarSelection(AppModel::SidebarItem(udid, Page::overview));
        pumpUntil([&] {
            auto* view = qobject_cast<Sorrelby::DeviceOverviewView*>(window.detail()->content());
            return model.connectionState().isReady() && model.deviceInfo() && model.deviceInfo()->udid == udid
                   && view && view->state() == Sorrelby::DeviceOverviewView::State::facts;
        }, 30);
        settle(600);
        camera.shoot(window, name);
        simulator.removeDevice(device);
        pumpUntil([&] { return !model.connectionState().isReady(); }, 15);
    }
    window.resize(size);
}

// The tour's first tip and its privacy tip, the settings window, and the stored data of two devices with
// one scan selected.
void shootTipsAndSettings(AppModel& model, Sorrelby::SorrelbyScene& scene, Sorrelby::ContentView& window,
                          Camera& camera)
{
    const auto shootTip = [&](const QString& name) {
        Sorrelby::TipsOverlay* tips = window.tips();
        if (!tips)
            return;
        tips->entrance()->setCurrentTime(tips->entrance()->duration());
        camera.shoot(window, name);
    };
    model.startTips();
    shootTip("tips-0");
    if (Sorrelby::TipsOverlay* tips = window.tips())
        tips->goTo(5);
    shootTip("tips-5");
    model.setShowTips(false);
    model.setPage(Page::dashboard);
    settle(300);

    if (QWidget* settings = scene.openWindow(Sorrelby::SorrelbyScene::settingsID)) {
        camera.shootWindow(*settings, "settings");
        settings->close();
    }

    const AppModel::Identities remembered = model.identities();
    AppModel::Identities both = remembered;
    DeviceCore::DeviceIdentity tablet;
    tablet.udid = "00008103-000E1D2C3B4A5968";
    tablet.name = "Tom's iPad";
    tablet.productType = "iPad13,4";
    both[tablet.udid] = tablet;
    model.setIdentities(both);
    std::vector<Sorrelby::ScanRecord> added;
    const auto save = [&](const DeviceCore::DeviceInfo& device, double daysAgo) {
        DeviceCore::AppInventory inventory;
        inventory.device = device;
        inventory.scannedAt = DeviceCore::Date::now().adding(-daysAgo * 86400);
        added.push_back(model.scanStore()->save(inventory));
    };
    DeviceCore::DeviceInfo tabletInfo;
    tabletInfo.udid = tablet.udid;
    tabletInfo.name = tablet.name;
    tabletInfo.productType = tablet.productType;
    for (double days : {1.0, 4.0, 9.0})
        save(tabletInfo, days);
    if (model.deviceInfo())
        for (double days : {0.5, 1.5, 2.5, 6.0})
            save(*model.deviceInfo(), days);
    {
        Sorrelby::StoredDataView stored(model);
        // Tall enough for the saved scans at the bottom.
        stored.resize(Sorrelby::StoredDataView::defaultWidth, 1320);
        stored.show();
        if (stored.scanList()->count() > 1)
            stored.scanList()->item(1)->setSelected(true);
        camera.shootWindow(stored, "stored-data");
    }
    model.scanStore()->delete_(added);
    model.scanStore()->remove(tablet.udid);
    model.setIdentities(remembered);
}

// The Insights page's Privacy tab, with the fixture's App Privacy Report imported and three apps on the
// checklist; one app's steps sheet over it; and the checklist printed through the card's "Print…".
void shootPrivacy(AppModel& model, Sorrelby::SorrelbyScene& scene, Sorrelby::ContentView& window, Camera& camera,
                  const QString& folder)
{
    const std::vector<DeviceCore::InstalledApp> before = model.apps();
    std::vector<DeviceCore::InstalledApp> apps = before;
    const std::map<std::string, std::vector<const char*>> asks = {
        {"com.example.runner", {"NSLocationWhenInUseUsageDescription", "NSHealthShareUsageDescription", "NSMotionUsageDescription"}},
        {"com.example.photostudio", {"NSPhotoLibraryUsageDescription", "NSCameraUsageDescription", "NSMicrophoneUsageDescription"}},
        {"com.example.podcasts", {"NSMicrophoneUsageDescription"}},
        {"com.example.recipes", {"NSCameraUsageDescription", "NSContactsUsageDescription"}},
        {"com.example.weather", {"NSLocationAlwaysAndWhenInUseUsageDescription"}},
    };
    for (DeviceCore::InstalledApp& app : apps)
        if (const auto found = asks.find(app.bundleID); found != asks.end()) {
            app.permissionPurposes.emplace();
            for (const char* key : found->second)
                (*app.permissionPurposes)[key] = "";
            if (app.bundleID == "com.example.weather")
                app.backgroundModeValues = std::vector<std::string>{"location", "fetch"};
        }
    model.setApps(apps);
    try {
        model.importPrivacyReport(SORRELBY_PRIVACY_FIXTURE);
    } catch (const std::exception& failure) {
        std::cerr << "sorrelby-screenshots: the privacy fixture did not import (" << failure.what() << ")\n";
    }
    model.addToPrivacyChecklist({"com.example.maps", "com.example.runner", "com.example.recipes"});
    model.dismissToast();

    model.defaults()->set("insights.tab", "Privacy");
    model.setPage(Page::insights);
    const QSize size = window.size();
    window.resize(1280, 1500);
    camera.shoot(window, "insights-privacy");
    auto* insights = qobject_cast<Sorrelby::InsightsView*>(window.detail()->content());
    Sorrelby::InsightsPrivacySection* section = insights ? insights->privacyTab() : nullptr;

    if (const auto found = model.rowsByID().find("com.example.runner"); found != model.rowsByID().end()) {
        model.setPrivacyStepsRow(found->second);
        if (QDialog* dialog = scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::privacySteps))
            camera.shootWithDialog(window, *dialog, "privacy-steps");
        model.setPrivacyStepsRow(std::nullopt);
    }

    if (camera.isLight()) {
        const QString pdf = folder + "/print-privacy-checklist.pdf";
        QFile::remove(pdf);
        Sorrelby::HTMLPrinter::shared().setDialog([pdf](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        if (section)
            section->checklistCard()->printButton()->click();
        settle(150);
        Sorrelby::HTMLPrinter::shared().setDialog({});
    }
    window.resize(size);
    model.defaults()->set("insights.tab", "Signals");
    model.removeFromPrivacyChecklist({"com.example.maps", "com.example.runner", "com.example.recipes"});
    model.setApps(before);
}

int run(const QString& folder, bool dark, const std::string& socketPath)
{
    DeviceSim::DeviceSimulator simulator;
    simulator.start(socketPath);

    // The store answers from the pictures' own fixtures: no network, and no notice that the computer is offline.
    Sorrelby::SorrelbyScene scene(
        [] { return AppModel::launchModel(std::make_shared<const FixtureStoreClient>(picturedListings())); });
    AppModel& model = scene.model();
    // No phone answers on this computer's network: Connect Now only looks at the simulator.
    AppModel::DeviceEnvironment environment;
    environment.neighborAddresses = [] { return std::vector<std::string>{}; };
    environment.discoveryTimeout = 0.2;
    model.setDeviceEnvironment(environment);

    // The update check reads a feed of the tool's own, with one newer release.
    Sorrelby::UpdateChecker::Fetch fetch = [](QUrl, std::stop_token) { return feedAnswer(); };
    model.setUpdates(std::make_unique<Sorrelby::UpdateChecker>(QUrl("https://updates.example.org/sorrelby/appcast.xml"),
                                                               "0.1.0", Sorrelby::UpdateChecker::currentSystemVersion(),
                                                               std::move(fetch)));

    Sorrelby::ContentView* window = scene.newMainWindow();
    Camera camera(folder, dark ? "-dark" : "");

    // Nothing attached.
    pumpUntil([&] { return !model.isLookingForDevices() && model.connectionState().isDisconnected(); }, 15);
    camera.shoot(*window, "status-no-device");
    {
        // Nothing saved yet.
        Sorrelby::StoredDataView stored(model);
        stored.resize(Sorrelby::StoredDataView::defaultWidth, 1060);
        stored.show();
        camera.shootWindow(stored, "stored-data-empty");
    }

    // The full phone, connected; its removals can be held.
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
    auto gate = std::make_shared<DeviceSim::RequestGate>();
    DeviceSim::SimulatedDevice fullPhone =
        DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone-full.json").simulatedDevice(&proxy);
    fullPhone.lockdown.gate = gate;
    const std::int64_t phone = simulator.addDevice(std::move(fullPhone));
    if (!pumpUntil([&] { return model.connectionState().isReady(); }, 30)) {
        std::cerr << "sorrelby-screenshots: the simulated phone did not connect ("
                  << model.connectionState().description() << ")\n";
        return 1;
    }
    const std::string udid = model.deviceInfo()->udid;
    // The scan that follows connecting.
    pumpUntil([&] { return model.scanPhase() == AppModel::ScanPhase::idle && model.lastScan(); }, 60);
    for (Page page : Sorrelby::Pages::allCases()) {
        if (page == Page::apps)
            continue;
        model.setPage(page);
        camera.shoot(*window, "page-" + QString::fromStdString(Sorrelby::Pages::rawValue(page)));
    }
    {
        // A tablet remembered from an earlier connection beside the connected phone.
        const AppModel::Identities remembered = model.identities();
        AppModel::Identities both = remembered;
        DeviceCore::DeviceIdentity tablet;
        tablet.udid = "00008103-000E1D2C3B4A5968";
        tablet.name = "Tom's iPad";
        tablet.productType = "iPad13,4";
        tablet.lastSeen = model.clock()->now().adding(-3 * 86400);
        both[tablet.udid] = tablet;
        model.setIdentities(both);
        model.setPage(Page::allDevices);
        // The cards come once the stored files are read off the main thread.
        pumpUntil([&] { return model.deviceSummaries().size() == both.size(); }, 10);
        settle(100);
        camera.shoot(*window, "all-devices");
        model.setIdentities(remembered);
    }
    shootDeviceCards(model, *window, camera);
    shootOverview(model, *window, camera);
    shootDashboard(model, *window, camera);
    const std::vector<DeviceCore::InstalledApp> pictured = fillApps(model, udid);
    model.setPage(Page::apps);
    camera.shoot(*window, "apps-table");
    {
        // The app menu of the selected row, as a right-click on it opens it.
        const std::set<std::string> target = model.selection();
        const auto items = Sorrelby::AppContextMenu::items(Sorrelby::AppContextMenu::facts(model, target));
        std::unique_ptr<QMenu> menu(Sorrelby::AppContextMenu::build(model, items, target, {}, window));
        camera.shootWithMenu(*window, *menu, QPoint(400, 180), "menu-app");
    }
    model.setAppsLayout(Sorrelby::AppsLayout::grid);
    camera.shoot(*window, "apps-grid");
    model.setAppsLayout(Sorrelby::AppsLayout::list);
    {
        // The steps page served on loopback behind its code, and the sheet when there is no address.
        const std::string steps =
            Sorrelby::PhonePage::steps(Sorrelby::OnDeviceSteps::steps(model.deviceWord(), std::nullopt), model.deviceWord());
        const QString word = QString::fromStdString(model.deviceWord());
        Sorrelby::HTMLQRSheet served("Open the steps on the " + word, steps, "Free up space.html", word, window,
                                     [] { return std::optional<std::string>("127.0.0.1"); });
        served.show();
        pumpUntil([&] { return served.server().url().has_value(); }, 5);
        camera.shootWithDialog(*window, served, "qr-sheet");
        served.accept();
        Sorrelby::HTMLQRSheet failed("Open the steps on the " + word, steps, "Free up space.html", word, window,
                                     [] { return std::optional<std::string>(); });
        failed.show();
        pumpUntil([&] { return failed.server().error().has_value(); }, 5);
        camera.shootWithDialog(*window, failed, "qr-sheet-error");
        failed.accept();
        if (!dark)
            writePhonePages(folder, model, udid);
    }
    // Stop in Scan's place, as while a scan lists the apps.
    model.setScanPhase(AppModel::ScanPhase::listing);
    camera.shoot(*window, "apps-scanning");
    // The first scan of a device, before any app is known: the large spinner over the empty table.
    const std::set<std::string> selected = model.selection();
    model.setSelection({});
    model.setApps({});
    camera.shoot(*window, "apps-first-scan");
    model.setScanPhase(AppModel::ScanPhase::idle);
    model.setApps(pictured);
    model.setSelection(selected);

    // The inspector: one app, one app's privacy, three apps; then the AI-assist sheet.
    fillInspector(model, udid);
    model.setSelection({"com.authy"});
    // Tall enough that the whole inspector of one app shows, down to its usage line and its actions.
    window->resize(1280, 1120);
    camera.shoot(*window, "inspector-app");
    {
        // The same at the inspector's narrowest, where its notes wrap onto the most lines, and an app that
        // shares no files, whose documents section is a note, at both widths.
        QSplitter* splitter = window->splitter();
        const QList<int> sizes = splitter->sizes();
        const int narrowest = window->inspector()->minimumWidth();
        const auto narrow = [&] {
            splitter->setSizes({sizes.value(0), sizes.value(1) + sizes.value(2) - narrowest, narrowest});
            settle(100);
        };
        const auto wide = [&] {
            splitter->setSizes(sizes);
            settle(100);
        };
        narrow();
        camera.shoot(*window, "inspector-app-narrow");
        wide();
        model.setSelection({"com.example.northbank"});
        settle(100);
        camera.shoot(*window, "inspector-data");
        narrow();
        camera.shoot(*window, "inspector-data-narrow");
        wide();
    }
    window->resize(1280, 760);
    model.setSelection({"com.example.maps"});
    settle(100);
    if (Sorrelby::AppDetailView* details = window->details(); details && details->single()) {
        Sorrelby::AppPrivacySections* privacy = details->single()->privacySections();
        privacy->privacySection()->titleRow()->click();
        privacy->backgroundSection()->titleRow()->click();
        settle(100);
        QScrollArea* scroll = details->single()->scrollArea();
        scroll->verticalScrollBar()->setValue(privacy->mapTo(scroll->widget(), QPoint(0, 0)).y() - 16);
    }
    camera.shoot(*window, "inspector-privacy");
    model.setSelection({"com.example.photostudio", "com.example.podcasts", "com.example.maps"});
    camera.shoot(*window, "inspector-apps");
    model.setSelection({"com.authy"});
    if (const auto found = model.rowsByID().find("com.authy"); found != model.rowsByID().end()) {
        model.askAI(found->second, Sorrelby::AIAssist::Topic::beforeDeleting());
        if (QDialog* dialog = scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::aiAssist))
            camera.shootWithDialog(*window, *dialog, "ai-assist");
        model.askAI(found->second, Sorrelby::AIAssist::Topic::clearData(found->second.dataSize()));
        if (QDialog* dialog = scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::aiAssist))
            camera.shootWithDialog(*window, *dialog, "ai-assist-clear-data");
        model.setAIAssistRow(std::nullopt);
    }

    // The check-up, tall enough for the family card, then with the identifiers ticked.
    model.setPage(Page::checkUp);
    window->resize(1280, 1640);
    camera.shoot(*window, "check-up");
    if (auto* checkUp = qobject_cast<Sorrelby::CheckUpView*>(window->detail()->content())) {
        checkUp->identifiersBox()->setChecked(true);
        camera.shoot(*window, "check-up-identifiers");
    }
    window->resize(1280, 760);
    shootPhoneChange(model, *window, camera);

    shootPrivacy(model, scene, *window, camera, folder);

    // The File menu and the device row's menu.
    if (QMenuBar* bar = window->menuBar(); bar && !bar->actions().isEmpty() && bar->actions().front()->menu())
        camera.shootWithMenu(*window, *bar->actions().front()->menu(), QPoint(4, bar->height()), "menu-file");
    if (Sorrelby::DeviceHeader* header = window->sidebar()->header(udid)) {
        std::unique_ptr<QMenu> menu(header->makeMenu(window));
        camera.shootWithMenu(*window, *menu, header->mapTo(window, QPoint(40, header->height() - 4)), "menu-device-row");
    }

    shootUninstallSheets(model, scene, *window, camera, *proxy, *gate);
    shootDocumentsSheets(model, scene, *window, camera, folder, dark);
    shootInsights(model, *window, camera, *proxy);

    // Each kind of toast.
    model.setPage(Page::dashboard);
    model.showToast("Reading the iPhone's Home Screen…", Sorrelby::Toast::Style::working, std::nullopt, std::nullopt, 0);
    camera.shoot(*window, "toast-working");
    model.showToast("Removed 3 apps, freeing 1.2 GB.", Sorrelby::Toast::Style::success, "Show on Home Screen",
                    Sorrelby::Toast::Action::showOnHomeScreen("com.example.app"), 60);
    camera.shoot(*window, "toast-success");
    model.showToast("Couldn't read the overview: the device stopped answering.", Sorrelby::Toast::Style::problem,
                    std::nullopt, std::nullopt, 60);
    camera.shoot(*window, "toast-problem");
    model.showToast("Moved 3 apps into the \u201CMaybe Delete\u201D folder on page 2 of the iPhone's Home Screen. In two "
                    "weeks Sorrelby shows which you opened. 2 others were only in the App Library, so they were left out.",
                    Sorrelby::Toast::Style::success, "Show on Home Screen",
                    Sorrelby::Toast::Action::showOnHomeScreen("com.example.app"), 60);
    camera.shoot(*window, "toast-folder-move");
    model.dismissToast();

    // The Forget confirmation.
    {
        DeviceCore::DeviceIdentity identity;
        identity.udid = udid;
        identity.name = model.deviceInfo()->name;
        model.setPendingForget(identity);
        if (QDialog* dialog = scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::forgetConfirmation))
            camera.shootWithDialog(*window, *dialog, "forget-dialog");
        model.setPendingForget(std::nullopt);
    }

    // The confirmation before deleting three icons of apps that are not downloaded.
    {
        model.setPendingPlaceholderDelete(Sorrelby::PlaceholderDeleteRequest(
            {{"com.example.kitchen", "Kitchen Timer"}, {"com.example.trails", "Trail Maps"}, {"com.example.words", "Word Hunt"}}));
        if (QDialog* dialog = scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::placeholderDeleteConfirmation))
            camera.shootWithDialog(*window, *dialog, "delete-icons");
        model.setPendingPlaceholderDelete(std::nullopt);
    }

    // The Recycle Bin's popover, empty and then with three apps (which makes the bin bounce; it settles first).
    {
        const std::vector<std::string> tray = model.tray();
        model.setPage(Page::apps);
        model.setSelection({});
        model.clearTray();
        auto shootBin = [&](const QString& name) {
            model.setShowTray(true);
            settle();
            Sorrelby::RecycleBinPanel* panel = window->sidebar()->recycleBin();
            if (Sorrelby::RecycleBinPopover* popover = panel->popover())
                camera.shootWithPopup(*window, *popover, name);
            model.setShowTray(false);
        };
        shootBin("recycle-bin-empty");
        model.addToTray({"com.example.oldgame", "com.example.northbank", "com.example.podcasts"});
        settle(900);
        shootBin("recycle-bin");
        model.setTray(tray);
    }

    // The update sheet in each status, the available release read from a feed of the tool's own, and the
    // acknowledgements.
    {
        using Status = Sorrelby::UpdateChecker::Status;
        Sorrelby::UpdateChecker& updates = model.updates();
        model.checkForUpdates();
        pumpUntil([&] { return updates.status().is<Status::Available>(); }, 10);
        auto shootUpdate = [&](const QString& name) {
            if (QDialog* dialog = scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::update))
                camera.shootWithDialog(*window, *dialog, name);
        };
        shootUpdate("update-available");
        updates.setStatus(Status::checking());
        shootUpdate("update-checking");
        updates.setStatus(Status::upToDate(updates.currentVersion()));
        shootUpdate("update-up-to-date");
        updates.setStatus(Status::failed(Sorrelby::UpdateChecker::failureMessage));
        shootUpdate("update-failed");
        updates.setStatus(Status::notConfigured());
        shootUpdate("update-not-configured");
        updates.setIsPresented(false);

        model.setShowAcknowledgements(true);
        if (QDialog* dialog = scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::acknowledgements))
            camera.shootWithDialog(*window, *dialog, "acknowledgements");
        model.setShowAcknowledgements(false);
    }

    shootTipsAndSettings(model, scene, *window, camera);
    // The Start page and each step of the setup guide over it.
    model.setPage(Page::start);
    camera.shoot(*window, "start");
    model.setShowSetupGuide(true);
    if (auto* guide = qobject_cast<Sorrelby::SetupGuideView*>(
            scene.presenter().dialog(Sorrelby::SheetPresenter::Slot::setupGuide))) {
        const char* const names[] = {"welcome", "connect", "wifi", "backup", "settings", "scan", "start"};
        for (int step = 0; step < 7; ++step) {
            guide->setStep(step);
            camera.shootWithDialog(*window, *guide, QString("setup-guide-") + names[step]);
        }
    }
    // Closed by the model, so that nothing records the guide as finished.
    model.setShowSetupGuide(false);

    // Unplugged, then shown from a saved scan.
    {
        DeviceCore::AppInventory inventory;
        inventory.device = *model.deviceInfo();
        inventory.scannedAt = DeviceCore::Date::now().adding(-2 * 3600);
        model.scanStore()->save(inventory);
    }
    simulator.removeDevice(phone);
    pumpUntil([&] { return !model.connectionState().isReady(); }, 15);
    model.setPage(Page::dashboard);
    camera.shoot(*window, "status-unplugged");
    model.selectOffline(udid);
    pumpUntil([&] { return model.isOffline(); }, 10);
    camera.shoot(*window, "offline");

    // A locked phone and one that doesn't trust this computer.
    const std::pair<const char*, const char*> panels[] = {{"iphone-locked.json", "status-locked"},
                                                          {"iphone-denied.json", "status-untrusted"}};
    for (const auto& [profile, name] : panels) {
        const std::int64_t device = simulator.addDevice(profileDevice(profile));
        model.setSidebarSelection(AppModel::SidebarItem(udid, Page::dashboard));
        pumpUntil([&] { return model.connectionState().isLocked() || model.connectionState().untrustedReason(); }, 20);
        camera.shoot(*window, name);
        simulator.removeDevice(device);
        pumpUntil([&] { return model.connectionState().isDisconnected(); }, 10);
    }

    shootOverviewProfiles(model, simulator, *window, camera);
    {
        // The phone that reports almost nothing, on the Dashboard.
        const std::string profile = "iphone-missing-values.json";
        const std::int64_t device = simulator.addDevice(profileDevice(profile));
        const std::string missingUDID =
            DeviceSim::DeviceProfile::loadJSON(std::string(SORRELBY_PROFILES) + "/" + profile)["udid"].get<std::string>();
        model.setSidebarSelection(AppModel::SidebarItem(missingUDID, Page::dashboard));
        if (pumpUntil([&] { return model.connectionState().isReady() && model.deviceInfo()
                                   && model.deviceInfo()->udid == missingUDID; }, 30)) {
            pumpUntil([&] { return model.scanPhase() == AppModel::ScanPhase::idle && model.lastScan(); }, 60);
            Sorrelby::DashboardView::setAnimationsEnabled(false);
            camera.shoot(*window, "dashboard-missing");
        } else {
            std::cerr << "sorrelby-screenshots: the simulated " << profile << " did not connect\n";
        }
        simulator.removeDevice(device);
        pumpUntil([&] { return model.connectionState().isDisconnected(); }, 10);
    }

    shootFreeUpSpace(model, simulator, *window, camera);
    shootHomeScreens(model, scene, simulator, *window, camera);

    window->close();
    settle(100);
    return camera.failures() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool dark = arguments.contains("--appearance-dark");
    arguments.removeAll("--appearance-dark");
    if (arguments.size() != 1) {
        std::cerr << "usage: sorrelby-screenshots DIR\n";
        return 2;
    }
    const QString folder = QDir(arguments.front()).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::cerr << "sorrelby-screenshots: cannot make " << folder.toStdString() << "\n";
        return 1;
    }

    // Settings, data and caches of this run live in a folder of its own; the window is drawn offscreen.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const QByteArray root = home.path().toUtf8();
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    DeviceSim::TemporarySocketPath socket;
    setenv("SORRELBY_USBMUXD_SOCKET", socket.path().c_str(), 1);

    std::vector<std::string> ownArguments{argv[0], "-SorrelbyNoTips"};
    if (dark)
        ownArguments.push_back("--appearance-dark");
    std::vector<char*> pointers;
    for (auto& argument : ownArguments)
        pointers.push_back(argument.data());
    int count = static_cast<int>(pointers.size());
    pointers.push_back(nullptr);

    QApplication application(count, pointers.data());
    Sorrelby::applyAppearance(Sorrelby::appearanceFromArguments(QApplication::arguments()));
    QApplication::setApplicationName("Sorrelby");
    QApplication::setWindowIcon(QIcon(":/sorrelby/com.varnholt.sorrelby.svg"));

    // Offscreen, the window's text needs a font installed on the computer.
    if (QFontDatabase::families().isEmpty()) {
        std::cerr << "sorrelby-screenshots: no fonts are installed (scripts/install-deps adds fonts-dejavu-core)\n";
        return 1;
    }
    int status = 0;
    try {
        status = run(folder, dark, socket.path());
    } catch (const std::exception& error) {
        std::cerr << "sorrelby-screenshots: " << error.what() << "\n";
        return 1;
    }
    Sorrelby::SorrelbyScene::letTasksEnd(5);
    if (status == 0 && !dark)
        // The dark pictures come from a run of their own: the appearance is chosen once, at the start.
        status = QProcess::execute(QCoreApplication::applicationFilePath(), {folder, "--appearance-dark"});
    return status;
}
