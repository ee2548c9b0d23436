/*
 * Checks the functions that turn the model's facts into rows and sections, without building the
 * page itself. A test edits the fixture's overview, hands it to the model with apply(), calls a
 * row builder and searches the returned list by label. Edits add up within a test because the same
 * overview is changed again, and the builders see them only after the next apply(). The battery
 * report, the device details and the connection reach the model through setters of their own. The
 * present moment is passed to the builders as an argument, so ages do not depend on a running
 * clock.
 */
#include "SorrelbyApp/views/overview/OverviewRows.h"
#include "SorrelbyApp/views/overview/StorageLegend.h"
#include "SorrelbyApp/views/overview/StorageReconciliation.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

namespace Sorrelby {
namespace {

using Tone = FactRow::Tone;

// Row builders over a model whose facts each test sets.
class OverviewRowsTest : public ViewTest::ModelWidgetTest {
protected:
    // One fixed moment for every builder call; backup dates are set relative to it.
    DeviceCore::Date now = DeviceCore::Date::fromUnix(1'750'000'000);

    // The tests start from an overview without values rather than from none, since sections()
    // returns an empty list when the model has no overview.
    void SetUp() override { model->setOverview(DeviceCore::DeviceOverview{}); }

    // The overview a test changes, shown by apply().
    DeviceCore::DeviceOverview& overview() { return m_overview; }
    // Needed after each round of edits. Without it the builders still work from the overview that
    // was set before.
    void apply() { model->setOverview(m_overview); }

    // Sets what is known from the connection, which is separate from the identity inside the
    // overview. The kind of device in labels and sentences comes from here in these tests, and the
    // name is a fixed "Device" so that it can be told from an overview's name.
    void connect(const std::string& deviceClass, const std::string& link = "USB")
    {
        DeviceCore::DeviceInfo info;
        info.name = "Device";
        info.deviceClass = deviceClass;
        // Any class other than "iPad" gets the phone's product type.
        info.productType = deviceClass == "iPad" ? "iPad13,4" : "iPhone15,2";
        info.link = link;
        model->setDeviceInfo(info);
    }

    // Returns the first row with the label, or null. The pointer leads into the list passed in, so
    // with a list returned straight from a builder it may be used only within the same expression;
    // keep the list in a variable for anything longer.
    static const OverviewRow* find(const std::vector<OverviewRow>& rows, const QString& label)
    {
        for (const OverviewRow& row : rows)
            if (row.label() == label)
                return &row;
        return nullptr;
    }
    // A missing row gives "(no row)", which no comparison can confuse with an empty text. The
    // power cases use it as the expected value for rows that must not be there.
    static QString value(const std::vector<OverviewRow>& rows, const QString& label)
    {
        const OverviewRow* row = find(rows, label);
        return row ? row->text() : QString("(no row)");
    }
    // Keeps the order of the rows, so comparing the result checks order and completeness together.
    static QStringList labels(const std::vector<OverviewRow>& rows)
    {
        QStringList list;
        for (const OverviewRow& row : rows)
            list << row.label();
        return list;
    }
    // Reads the model, so apply() and the battery setter have to run first.
    QStringList titles() const
    {
        QStringList list;
        for (const OverviewSection& section : OverviewRows::sections(*model, now))
            list << section.title;
        return list;
    }

private:
    // Lives as long as one test. A value set for one case stays for the next unless that case
    // overwrites it, so the case loops assign each field they depend on.
    DeviceCore::DeviceOverview m_overview;
};

TEST_F(OverviewRowsTest, AboutJoinsTheStateAndGivesTheSecondLineNone)
{
    struct Case {
        std::optional<std::string> activation;
        std::optional<bool> locked;
        const char* state;
    };
    // Whichever parts are known are joined with a comma. An unknown lock state is left out and not
    // taken for unlocked, and "Not reported" stands only when both parts are missing.
    const Case cases[] = {
        {"Activated", false, "Activated, Unlocked"},
        {"Activated", true, "Activated, Locked"},
        {"Activated", std::nullopt, "Activated"},
        {std::nullopt, true, "Locked"},
        {std::nullopt, std::nullopt, "Not reported"},
    };
    for (const Case& c : cases) {
        overview().identity.activationState = c.activation;
        overview().identity.isLocked = c.locked;
        apply();
        EXPECT_EQ(value(OverviewRows::aboutRows(*model, now), "State"), c.state);
    }
    // The last case left the overview without values, so this list shows that the rows stay in
    // place even when nothing is known.
    const auto rows = OverviewRows::aboutRows(*model, now);
    EXPECT_EQ(labels(rows), (QStringList{"Model", "Capacity", "Home Screen", "Phone Number", "ICCID", "IMEI", "ICCID 2",
                                         "IMEI 2", "State", "Battery", "Battery Health"}));
    for (const char* label : {"Model", "Capacity", "Home Screen", "Phone Number", "ICCID", "IMEI", "Battery Health"})
        EXPECT_EQ(value(rows, label), "Not reported") << label;
    // Many phones have no second line, so its absence is an ordinary answer: "None" in the quieter
    // tone, where the first line's rows say "Not reported".
    for (const char* label : {"ICCID 2", "IMEI 2"}) {
        EXPECT_EQ(value(rows, label), "None") << label;
        EXPECT_EQ(find(rows, label)->fact.tone, Tone::secondary);
    }
    // The charge has a kind of row of its own, with its figure kept outside the text.
    EXPECT_EQ(find(rows, "Battery")->kind, OverviewRow::Kind::battery);
    // A negative capacity counts as missing and must not be formatted as a size.
    overview().storage.totalDiskCapacity = -1;
    apply();
    EXPECT_EQ(value(OverviewRows::aboutRows(*model, now), "Capacity"), "Not reported");
}

TEST_F(OverviewRowsTest, AnEmptyPhoneNumberIsNotReportedShownOrHidden)
{
    // An empty string is a value that is present but says nothing, so it has to read like a
    // missing one.
    overview().identity.phoneNumber = "";
    overview().identity.imei = "356789012345678";
    apply();
    for (bool revealed : {true, false}) {
        model->setRevealIdentifiers(revealed);
        const auto rows = OverviewRows::aboutRows(*model, now);
        EXPECT_EQ(value(rows, "Phone Number"), "Not reported");
        // Masking keeps the last four digits: 356789012345678 becomes four bullets and 5678.
        EXPECT_EQ(value(rows, "IMEI"), revealed ? QString("356789012345678") : QString::fromUtf8("\u2022\u2022\u2022\u2022 5678"));
        EXPECT_TRUE(find(rows, "IMEI")->fact.identifier);
        // The visible text is "Not reported" in both modes, with no bullets suggesting a number.
        // The spoken text still follows the switch and ends in ": hidden" while identifiers are
        // masked.
        EXPECT_EQ(find(rows, "Phone Number")->fact.accessibleText.endsWith(": hidden"), !revealed);
    }
}

TEST_F(OverviewRowsTest, TheModelFallsBackToTheProductTypeAndTheTitleToTheConnectedName)
{
    EXPECT_EQ(OverviewRows::title(*model), "iPhone");
    connect("iPad");
    // Drops the connection again, which shows that the title does not remember the device that was
    // there.
    model->setDeviceInfo(std::nullopt);
    EXPECT_EQ(OverviewRows::title(*model), "iPhone");
    connect("iPad");
    // The title takes the overview's name first, then the connected device's name, then "iPhone".
    // The overview has no name at this point.
    EXPECT_EQ(OverviewRows::title(*model), "Device");
    overview().identity.name = "Tom's iPad";
    overview().identity.productType = "iPad13,4";
    apply();
    EXPECT_EQ(OverviewRows::title(*model), "Tom's iPad");
    // The product type stands in while there is no marketing name, and gives way once one is set
    // below.
    EXPECT_EQ(value(OverviewRows::aboutRows(*model, now), "Model"), "iPad13,4");
    overview().identity.marketingName = "iPad Pro";
    apply();
    EXPECT_EQ(value(OverviewRows::aboutRows(*model, now), "Model"), "iPad Pro");
}

TEST_F(OverviewRowsTest, TechInfoJoinsVersionAndProductParts)
{
    struct Case {
        std::optional<std::string> version, build, type, hardware, number;
        const char* versionText;
        const char* productText;
    };
    // The build goes in brackets after the version, so 17.5 with 21F79 reads "17.5 (21F79)", and
    // either of them can stand alone. "Not reported" appears when none of the parts is known.
    const Case cases[] = {
        {"17.5", "21F79", "iPhone15,2", "D73AP", "MQ9T3", "17.5 (21F79)", "iPhone15,2 \u00B7 D73AP \u00B7 MQ9T3"},
        {"17.5", std::nullopt, std::nullopt, "D73AP", "MQ9T3", "17.5", "\u00B7 D73AP \u00B7 MQ9T3"},
        {std::nullopt, "21F79", "iPhone15,2", std::nullopt, std::nullopt, "(21F79)", "iPhone15,2"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Not reported", "Not reported"},
    };
    for (const Case& c : cases) {
        // A reference into the fixture's overview, so the assignments below change what apply()
        // sends. All five fields are set in each pass, which clears what the case before left
        // behind.
        auto& identity = overview().identity;
        identity.productVersion = c.version;
        identity.buildVersion = c.build;
        identity.productType = c.type;
        identity.hardwareModel = c.hardware;
        identity.modelNumber = c.number;
        apply();
        const auto rows = OverviewRows::techInfoRows(*model, now);
        EXPECT_EQ(value(rows, "iOS Version"), QString::fromUtf8(c.versionText));
        EXPECT_EQ(value(rows, "Product Type"), QString::fromUtf8(c.productText));
        // No result of an update check is set in this test, and a known version alone does not
        // change this row.
        EXPECT_EQ(value(rows, "Software Update"), "Not checked");
    }
    // The label follows the connected device's class, so code looking for the row by name has to
    // allow for both systems.
    connect("iPad");
    EXPECT_TRUE(find(OverviewRows::techInfoRows(*model, now), "iPadOS Version"));
    overview().identity.regionInfo = "LL/A";
    overview().identity.timeZone = "Europe/Berlin";
    apply();
    // Region and time zone share one row, joined by the same dot as the product parts.
    EXPECT_EQ(value(OverviewRows::techInfoRows(*model, now), "Region"), QString::fromUtf8("LL/A \u00B7 Europe/Berlin"));
}

TEST_F(OverviewRowsTest, CellularLabelsCarryTheSlotOrThePositionWithTwoLines)
{
    using Line = DeviceCore::CellularInfo::Line;
    struct Case {
        std::vector<Line> lines;
        QStringList labels;
    };
    // The fields are, in order: carrier, version of the carrier settings, country code, network
    // code and slot.
    const Line first{"Telekom", "61.0", "262", "01", "1"};
    const Line second{"Vodafone", std::nullopt, "262", std::nullopt, "2"};
    const Line noSlot{"Telekom", "61.0", std::nullopt, "01", std::nullopt};
    // The slot can also come as "kOne" or "kTwo", which count as 1 and 2.
    const Line slotOne{"Telekom", "61.0", "262", "01", "kOne"};
    const Line slotTwo{"Vodafone", "58.1", "262", "02", "kTwo"};
    const Line emptySlot{"Telekom", "61.0", "262", "01", ""};
    // With two lines the labels carry the slot number, or the position in the list where the slot
    // is missing or empty: a line without a slot followed by slot 2 gives 1 and 2. A single line
    // has no number even though its slot is known. With no lines the Carrier and SIM rows remain,
    // while settings and network code are dropped.
    const Case cases[] = {
        {{first, second},
         {"Carrier 1", "Carrier Settings 1", "Network Code 1", "Carrier 2", "Carrier Settings 2", "Network Code 2", "SIM"}},
        {{noSlot, noSlot},
         {"Carrier 1", "Carrier Settings 1", "Network Code 1", "Carrier 2", "Carrier Settings 2", "Network Code 2", "SIM"}},
        {{noSlot, second},
         {"Carrier 1", "Carrier Settings 1", "Network Code 1", "Carrier 2", "Carrier Settings 2", "Network Code 2", "SIM"}},
        {{slotOne, slotTwo},
         {"Carrier 1", "Carrier Settings 1", "Network Code 1", "Carrier 2", "Carrier Settings 2", "Network Code 2", "SIM"}},
        {{emptySlot, second},
         {"Carrier 1", "Carrier Settings 1", "Network Code 1", "Carrier 2", "Carrier Settings 2", "Network Code 2", "SIM"}},
        {{first}, {"Carrier", "Carrier Settings", "Network Code", "SIM"}},
        {{}, {"Carrier", "SIM"}},
    };
    for (const Case& c : cases) {
        overview().cellular.lines = c.lines;
        overview().cellular.hasCellular = true;
        apply();
        EXPECT_EQ(labels(OverviewRows::cellularRows(*model, now)), c.labels);
    }
    // The second line lacks its settings version and network code, so the checks below cover a
    // full line and a partial one side by side.
    overview().cellular.lines = {first, second};
    apply();
    const auto rows = OverviewRows::cellularRows(*model, now);
    EXPECT_EQ(value(rows, "Carrier Settings 1"), "Version 61.0");
    EXPECT_EQ(value(rows, "Network Code 1"), "262-01 (MCC-MNC)");
    // A known country code with an unknown network code is still shown, with "?" for the missing
    // half.
    EXPECT_EQ(value(rows, "Network Code 2"), "262-? (MCC-MNC)");
    EXPECT_EQ(value(rows, "Carrier Settings 2"), "Not reported");
    EXPECT_EQ(value(rows, "SIM"), "Not reported");
    // Codes are kept as text, so a network code of three digits such as 410 appears as it is.
    overview().cellular.lines = {{"AT&T", "61.0", "310", "410", std::nullopt}};
    apply();
    EXPECT_EQ(value(OverviewRows::cellularRows(*model, now), "Network Code"), "310-410 (MCC-MNC)");
    // The reverse does not hold: a network code without its country code identifies no network, so
    // the row says "Not reported".
    overview().cellular.lines = {{std::nullopt, std::nullopt, std::nullopt, "410", std::nullopt}};
    apply();
    EXPECT_EQ(value(OverviewRows::cellularRows(*model, now), "Network Code"), "Not reported");
    overview().cellular.lines = {};
    apply();
    const auto none = OverviewRows::cellularRows(*model, now);
    // Having no carrier is an ordinary state of a phone, so it gets its own words in the quieter
    // tone instead of "Not reported".
    const OverviewRow* carrier = find(none, "Carrier");
    EXPECT_EQ(carrier->text(), "No carrier");
    EXPECT_EQ(carrier->fact.tone, Tone::secondary);
}

TEST_F(OverviewRowsTest, SectionsShowCellularAndPowerOnlyWithTheirFacts)
{
    struct Case {
        std::optional<bool> hasCellular;
        bool lines;
        bool battery;
        QStringList titles;
    };
    // Cellular appears when the device says it has a radio or when at least one line is listed, so
    // a line outweighs a reported "false". An unknown radio without lines counts as none. Power
    // depends on whether there is a battery report, not on what it contains.
    const Case cases[] = {
        {false, false, false, {"About", "Tech Info", "Connections", "Backups", "Storage"}},
        {std::nullopt, false, false, {"About", "Tech Info", "Connections", "Backups", "Storage"}},
        {true, false, false, {"About", "Tech Info", "Cellular", "Connections", "Backups", "Storage"}},
        {false, true, true, {"About", "Tech Info", "Cellular", "Power", "Connections", "Backups", "Storage"}},
    };
    for (const Case& c : cases) {
        overview().cellular.hasCellular = c.hasCellular;
        overview().cellular.lines.clear();
        if (c.lines)
            overview().cellular.lines.push_back({"Telekom", {}, {}, {}, {}});
        apply();
        // Even a report without values is enough for the Power section, so the test passes a
        // default one.
        model->setBattery(c.battery ? std::optional<DeviceCore::BatteryHealth>(DeviceCore::BatteryHealth{}) : std::nullopt);
        EXPECT_EQ(titles(), c.titles);
    }
    // Without a battery report the overview's own charge still shows.
    model->setBattery(std::nullopt);
    overview().battery.percent = 87;
    apply();
    const auto about = OverviewRows::aboutRows(*model, now);
    EXPECT_FALSE(titles().contains("Power"));
    // The charge comes from the overview here, while Battery Health needs the capacities of a
    // report and stays unknown.
    EXPECT_EQ(find(about, "Battery")->battery.percent, 87);
    EXPECT_EQ(value(about, "Battery Health"), "Not reported");
    // Without an overview there are no sections at all, not even empty ones.
    model->setOverview(std::nullopt);
    EXPECT_TRUE(titles().isEmpty());
}

TEST_F(OverviewRowsTest, PowerRowsFollowTheChargerAndTheGaugesEstimates)
{
    using Battery = DeviceCore::BatteryHealth;
    struct Case {
        const char* name;
        // Edits a report without values, so a case names just the fields that matter and the rest
        // stay unknown.
        std::function<void(Battery&)> set;
        std::vector<std::pair<QString, QString>> expected; // "(no row)" for a row that must be missing
    };
    // Milliwatts are shown in watts with one decimal, so 12400 reads "12.4 W". The device's load
    // joins the charger's line when the incoming power is known and gets a row of its own when it
    // is not. Time to Empty needs a charger known to be disconnected; an unknown charger is not
    // enough. 135 minutes read "2 h 15 min". Time to Full needs active charging and an estimate
    // above zero, so 0 gives no row.
    const Case cases[] = {
        {"from the charger with a load",
         [](Battery& b) { b.externalConnected = true; b.powerInMilliwatts = 12400; b.deviceLoadMilliwatts = 3100; },
         {{"From the Charger", "12.4 W, iPhone using 3.1 W"}, {"iPhone Using", "(no row)"}, {"Charger", "Connected"}}},
        {"five watts",
         [](Battery& b) { b.externalConnected = true; b.powerInMilliwatts = 5000; b.deviceLoadMilliwatts = 3100; },
         {{"From the Charger", "5.0 W, iPhone using 3.1 W"}, {"iPhone Using", "(no row)"}}},
        {"a load without a power figure",
         [](Battery& b) { b.externalConnected = true; b.deviceLoadMilliwatts = 3100; },
         {{"From the Charger", "(no row)"}, {"iPhone Using", "3.1 W"}}},
        {"on battery",
         [](Battery& b) { b.externalConnected = false; b.isCharging = false; b.minutesToEmpty = 135; },
         {{"Charger", "Not connected"},
          {"Time to Empty", "2 h 15 min at the current draw (the battery gauge's estimate)"},
          {"Time to Full", "(no row)"}}},
        {"plugged in, not charging",
         [](Battery& b) { b.externalConnected = true; b.isCharging = false; b.minutesToEmpty = 135; },
         {{"Time to Empty", "(no row)"}, {"Time to Full", "(no row)"}}},
        {"charger unknown",
         [](Battery& b) { b.minutesToEmpty = 135; },
         {{"Charger", "Not reported"}, {"Time to Empty", "(no row)"}}},
        {"charging without an estimate",
         [](Battery& b) { b.externalConnected = true; b.isCharging = true; b.timeRemainingMinutes = 0; },
         {{"Time to Full", "(no row)"}, {"Time to Empty", "(no row)"}}},
        {"charging",
         [](Battery& b) { b.externalConnected = true; b.isCharging = true; b.timeRemainingMinutes = 45; },
         {{"Time to Full", "45 min (the battery gauge's estimate)"}}},
        {"charge and gauge",
         [](Battery& b) { b.remainingCapacity = 2350; b.fullChargeCapacity = 2980; b.voltageMillivolts = 3870; b.temperatureCelsius = 29.4; },
         {{"Charge", "2,350 mAh now \u00B7 2,980 mAh when full"}, {"Voltage, Temperature", "3.87 V \u00B7 29.4 \u00B0C"}}},
        {"only the full charge",
         [](Battery& b) { b.fullChargeCapacity = 2980; b.temperatureCelsius = std::nan(""); },
         {{"Charge", "2,980 mAh when full"}, {"Voltage, Temperature", "Not reported"}, {"Battery", "Not reported"}}},
        {"negative gauge readings",
         [](Battery& b) { b.remainingCapacity = -1; b.fullChargeCapacity = 2980; b.voltageMillivolts = -1; b.temperatureCelsius = -4.5; },
         {{"Charge", "2,980 mAh when full"}, {"Voltage, Temperature", "-4.5 \u00B0C"}}},
        {"a held charge",
         [](Battery& b) { Battery::Charger c; c.watts = 20; c.notChargingReason = 4; b.charger = c; b.externalConnected = true; },
         {{"Charger", "20 W"}, {"Charging", "iOS is holding charging (reason code 4)"}}},
        {"a charger without a hold",
         [](Battery& b) { b.charger = Battery::Charger{}; b.externalConnected = true; },
         {{"Charging", "(no row)"}}},
    };
    for (const Case& c : cases) {
        // A new report in each pass, unlike the overview, so no reading carries over from one case
        // to the next.
        Battery battery;
        c.set(battery);
        model->setBattery(battery);
        // Gauge readings are judged one by one. A negative charge or voltage and a temperature
        // that is not a number are left out, while -4.5 degrees is a real reading and stays. 3870
        // millivolts read "3.87 V". When neither voltage nor temperature is left, the row says
        // "Not reported".
        const auto rows = OverviewRows::powerRows(*model, now);
        // The Charging row appears when the charger gives a reason for holding back, such as code
        // 4, and is missing for a charger without one. The Charger row shows the watts if known
        // and otherwise just "Connected".
        for (const auto& [label, text] : c.expected)
            EXPECT_EQ(value(rows, label), text) << c.name << ": " << label.toStdString();
        // The Charger row leads in every case, including those where nothing is known about it.
        EXPECT_EQ(rows.front().label(), "Charger") << c.name;
    }
    // The device's kind is part of the label, so the load row is called "iPad Using" from here on.
    connect("iPad");
    Battery load;
    load.deviceLoadMilliwatts = 2000;
    model->setBattery(load);
    EXPECT_EQ(value(OverviewRows::powerRows(*model, now), "iPad Using"), "2.0 W");
    // No report gives an empty list, which matches the missing Power section.
    model->setBattery(std::nullopt);
    EXPECT_TRUE(OverviewRows::powerRows(*model, now).empty());
}

TEST_F(OverviewRowsTest, ConnectionRowsNameTheLinkAndOnlyAnIPhoneHasAWatchRow)
{
    EXPECT_EQ(value(OverviewRows::connectionRows(*model, now), "Connected By"), "Not reported");
    // Only the exact name "Wi-Fi" counts as wireless. Any other link that is set, even "wifi" in
    // small letters, reads as USB, while no connection at all says "Not reported".
    for (const auto& [link, shown] : std::vector<std::pair<std::string, QString>>{
             {"Wi-Fi", "Wi-Fi"}, {"USB", "USB"}, {"Network", "USB"}, {"wifi", "USB"}}) {
        connect("iPhone", link);
        EXPECT_EQ(value(OverviewRows::connectionRows(*model, now), "Connected By"), shown) << link;
    }
    struct Watches {
        std::optional<int> paired;
        const char* text;
    };
    // Zero is a real answer and reads "None paired". A negative count is treated like a missing
    // one.
    for (const Watches& w : {Watches{std::nullopt, "Not reported"}, Watches{0, "None paired"}, Watches{1, "1 paired"},
                             Watches{3, "3 paired"}, Watches{-1, "Not reported"}}) {
        DeviceDetailsSnapshot details;
        details.pairedWatches = w.paired;
        model->setDetails(details);
        EXPECT_EQ(value(OverviewRows::connectionRows(*model, now), "Apple Watch"), w.text);
    }
    // The details still hold a watch count, so it is the device class that removes the row.
    connect("iPad");
    EXPECT_FALSE(find(OverviewRows::connectionRows(*model, now), "Apple Watch"));

    // The details set last have no management part, and its three rows are missing rather than
    // marked as unknown.
    const auto rows = OverviewRows::connectionRows(*model, now);
    for (const char* label : {"Deleting Apps", "Installing Apps", "Management"})
        EXPECT_FALSE(find(rows, label)) << label;
    EXPECT_EQ(value(rows, "Apple Accounts"), "Appears after a scan");
    EXPECT_EQ(value(rows, "Wi-Fi Network"), "iOS hides the network name (it sends \"SSID Redacted\")");
    EXPECT_EQ(value(rows, "Wi-Fi Sync"), "Not reported");
    model->setWifiSyncEnabled(true);
    EXPECT_EQ(value(OverviewRows::connectionRows(*model, now), "Wi-Fi Sync"),
              "On (seen over Wi-Fi when on the same network)");

    DeviceDetailsSnapshot managed;
    // Creates the management part with its values unset; the lines below then fill in some of
    // them.
    managed.management.emplace();
    managed.management->appDeletionBlocked = true;
    // A restriction known to be off reads "Allowed", which differs from one that was not reported.
    managed.management->appInstallBlocked = false;
    managed.management->isSupervised = true;
    model->setDetails(managed);
    const auto withManagement = OverviewRows::connectionRows(*model, now);
    EXPECT_EQ(value(withManagement, "Deleting Apps"), "Not allowed (Screen Time or a profile)");
    EXPECT_EQ(value(withManagement, "Installing Apps"), "Allowed");
    // Supervision alone makes the device managed. The profile count is still given, here as 0
    // because none was set.
    EXPECT_EQ(value(withManagement, "Management"), "Managed: supervised, 0 profiles");
    // A management part without values keeps the rows and says "Not reported". This is the middle
    // case between known answers and no management part.
    managed.management = DeviceCore::ManagementInfo{};
    model->setDetails(managed);
    const auto unknown = OverviewRows::connectionRows(*model, now);
    EXPECT_EQ(value(unknown, "Deleting Apps"), "Not reported");
    EXPECT_EQ(value(unknown, "Management"), "Not reported");
}

TEST_F(OverviewRowsTest, BackupRowsWarnBeforeDeletingAppsWithoutABackup)
{
    // Neither kind of backup has a date yet, so the list ends with a warning row, which has an
    // empty label.
    auto rows = OverviewRows::backupRows(*model, now);
    EXPECT_EQ(labels(rows), (QStringList{"Latest iCloud Backup", "iCloud Backup", "Latest Computer Backup",
                                         "Encrypted Computer Backups", ""}));
    // The age stands apart from the row's text. "Never" comes without brackets, while the age of a
    // known date is put in brackets, as in "(Yesterday)" below.
    EXPECT_EQ(rows[0].backup.ageText, "Never");
    EXPECT_EQ(rows.back().kind, OverviewRow::Kind::warning);
    EXPECT_EQ(rows.back().symbol, "exclamationmark.triangle.fill");
    // One computer backup, 86,400 seconds or a day old, is enough to drop the warning, even though
    // iCloud backup is off and has no date.
    overview().backups.lastLocal = now.adding(-86400);
    overview().backups.localEncrypted = true;
    overview().backups.cloudEnabled = false;
    apply();
    rows = OverviewRows::backupRows(*model, now);
    // Four rows are left because the warning is gone.
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].backup.ageText, "(Yesterday)");
    EXPECT_EQ(value(rows, "Encrypted Computer Backups"), "Yes");
    EXPECT_EQ(value(rows, "iCloud Backup"), "Off");
}

TEST_F(OverviewRowsTest, StorageWithoutCapacitiesIsOneSentence)
{
    connect("iPad");
    // No capacity is known, so there is nothing to draw a bar from, and a single note naming the
    // device takes the place of the section.
    auto rows = OverviewRows::storageRows(*model, now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, OverviewRow::Kind::note);
    EXPECT_EQ(rows[0].text(), "The iPad did not report its storage capacities.");

    overview().storage.totalDiskCapacity = 128'000'000'000;
    overview().storage.totalDataCapacity = 110'000'000'000;
    overview().storage.amountDataAvailable = 40'000'000'000;
    apply();
    // The bar and legend are built from the model's usage, which exists once the capacities are
    // set: 40 GB free of 110 GB for data on a 128 GB disk.
    ASSERT_TRUE(model->storageUsage());
    // Set by hand to stand for details that are still being read for the first time.
    model->setIsReadingStorageDetails(true);
    rows = OverviewRows::storageRows(*model, now);
    std::vector<OverviewRow::Kind> kinds;
    for (const OverviewRow& row : rows)
        kinds.push_back(row.kind);
    // Checks the order as well as the kinds, because the lines after it pick rows by position.
    EXPECT_EQ(kinds, (std::vector<OverviewRow::Kind>{OverviewRow::Kind::usageBar, OverviewRow::Kind::legend,
                                                     OverviewRow::Kind::reconciliation, OverviewRow::Kind::link,
                                                     OverviewRow::Kind::note}));
    EXPECT_TRUE(rows[2].reading);
    EXPECT_EQ(rows[3].text(), "What a computer can't measure, and how to free up space");
    EXPECT_EQ(rows[3].link, OverviewRow::Link::freeUpSpace);
    // No scan has run here, so the app sizes are unknown and a note says when they will appear.
    EXPECT_EQ(rows[4].text(), "Apps and App Data appear once the scan has measured sizes.");
    // Once the categories are there, a later reading is no first one.
    DeviceDetailsSnapshot details;
    // Empty categories are enough: what counts is that a first reading has finished. The model's
    // reading flag is still on at this point.
    details.storageCategories = DeviceCore::StorageCategories{};
    model->setDetails(details);
    EXPECT_FALSE(OverviewRows::storageRows(*model, now)[2].reading);
    model->setIsReadingStorageDetails(false);
    // Takes the categories away again with the flag off. The row is marked as reading only when
    // the flag is on and no categories are there.
    model->setDetails({});
    EXPECT_FALSE(OverviewRows::storageRows(*model, now)[2].reading);
}

TEST_F(OverviewRowsTest, ANegativeStorageFigureReadsAsNotReported)
{
    // Gives the sentence below its device name.
    connect("iPhone");
    struct Case {
        const char* name;
        std::optional<std::int64_t> data;
        std::optional<std::int64_t> amountAvailable;
        std::optional<std::int64_t> totalAvailable;
        QString free; // "" for the one sentence
    };
    // A value of -1 counts as missing. Either free figure can stand in for the other: with -1 and
    // 50'000'000'000 the free space is 50 GB, with 40'000'000'000 and -1 it is 40 GB. If both are
    // missing, or the data capacity is, no usage can be worked out and the one sentence is shown.
    const std::vector<Case> cases{
        {"free without purgeable", 110'000'000'000, -1, 50'000'000'000, "50 GB"},
        {"free with purgeable", 110'000'000'000, 40'000'000'000, -1, "40 GB"},
        {"both free figures", 110'000'000'000, -1, -1, ""},
        {"data capacity", -1, 40'000'000'000, 50'000'000'000, ""},
    };
    for (const Case& c : cases) {
        // Names the case in every failure message of this pass, as the checks below do not print
        // it themselves.
        SCOPED_TRACE(c.name);
        // Valid in every case, so what the section shows depends on the three figures that vary.
        overview().storage.totalDiskCapacity = 128'000'000'000;
        overview().storage.totalDataCapacity = c.data;
        overview().storage.amountDataAvailable = c.amountAvailable;
        overview().storage.totalDataAvailable = c.totalAvailable;
        apply();
        const auto rows = OverviewRows::storageRows(*model, now);
        ASSERT_FALSE(rows.empty());
        // These cases have no usage, so the pass ends here before the checks that need one.
        if (c.free.isEmpty()) {
            EXPECT_EQ(rows[0].text(), "The iPhone did not report its storage capacities.");
            continue;
        }
        // Has to hold before the usage is dereferenced on the next line.
        ASSERT_TRUE(rows[0].usage);
        const StorageUsage& usage = *rows[0].usage;
        // No entry may start with a minus sign, whichever segment it stands for, because a
        // negative input could otherwise leak into a size computed from it. The exact amount is
        // compared for the free segment alone.
        for (const StorageLegend::Entry& entry : StorageLegend::entries(usage)) {
            EXPECT_FALSE(entry.size.startsWith('-')) << entry.title.toStdString();
            if (entry.segment == StorageUsage::Segment::available) {
                EXPECT_EQ(entry.size, c.free);
            }
        }
        // Only one free figure is left, so there is no purgeable space to explain.
        EXPECT_TRUE(StorageReconciliation::notes(usage, "iPhone", false).empty());
    }
}

} // namespace
} // namespace Sorrelby
