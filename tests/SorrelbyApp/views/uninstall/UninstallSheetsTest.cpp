/*
 * Checks the uninstall flow from the review of the chosen apps, through a last confirmation, to
 * the progress of a run. The first tests call static functions with small requests built by the
 * row helpers and compare exact texts, flags and tick rules without opening a window. The later
 * ones put real sheets over a shared model, press keys and buttons or change the model, and read
 * back both the widgets and the model's pending request, final request or run. A test drives an
 * open progress sheet by copying the model's run, editing statuses and setting it again. Ticks are
 * recorded by app identifier, so the helpers derive predictable identifiers from names. The last
 * test scans the view sources as text.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/shell/Appearance.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/uninstall/FinalConfirmationSheet.h"
#include "SorrelbyApp/views/uninstall/ReviewRow.h"
#include "SorrelbyApp/views/uninstall/UninstallConfirmationSheet.h"
#include "SorrelbyApp/views/uninstall/UninstallNotices.h"
#include "SorrelbyApp/views/uninstall/UninstallProgressSheet.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "DeviceCore/models/UninstallPolicy.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::ManagementInfo;
using Origin = UninstallRequest::Origin;
using Backups = DeviceCore::DeviceOverview::Backups;

// Decimal units, as the expected texts need: 2 * MB + 500 * KB is 2,500,000 bytes and is expected
// to show as "2.5 MB".
constexpr std::int64_t KB = 1000;
constexpr std::int64_t MB = 1000 * 1000;

// Lets layouts, shows and other queued work finish before a test reads sizes or looks for dialogs.
// Checks that come straight after a model change leave it out on purpose, since they prove the
// sheet reacts synchronously.
void settle()
{
    // Handling one event can post further ones, such as a layout request after a show, so one pass
    // may not be enough.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Qt holds back deferred deletions when processEvents() runs outside an event loop, so widgets
    // dropped with deleteLater() would linger without this explicit delivery.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A user app with a name and sizes, optionally changed further, with its store answer.
AppRow userApp(const std::string& id, const std::string& name, std::optional<StoreLookupResult> store = listed("L"),
               const std::function<void(InstalledApp&)>& change = {})
{
    // The defaults add up to 4 KB (3 KB app plus 1 KB data), which many expected texts count on:
    // "This frees 4 KB", or 8 KB for two such apps. The change callback runs last so that it can
    // override or clear what was set here.
    return row(app(id,
                   [&](InstalledApp& a) {
                       a.applicationType = "User";
                       a.displayName = name;
                       a.appSize = 3 * KB;
                       a.dataSize = 1 * KB;
                       if (change)
                           change(a);
                   }),
               std::move(store));
}

// The identifier comes from the name, so apps that share a request need different names to stay
// apart; tests then refer to them as "com.example.Gone" and the like.
AppRow plain(const std::string& name = "Plain") { return userApp("com.example." + name, name); }
AppRow notListed(const std::string& name = "Gone") { return userApp("com.example." + name, name, StoreLookupResult::notListed()); }
// Marked as finance through the store genre. It is listed by default and then needs no tick; pass
// notListed() to get the variant that does.
AppRow finance(const std::string& name = "Bank", std::optional<StoreLookupResult> store = listed("Bank"))
{
    return userApp("com.example." + name, name, std::move(store), [](InstalledApp& a) {
        a.store.emplace();
        a.store->genre = "Finance";
    });
}
// Sets no genre, unlike finance(). Not listed by default, though the row tests show that an
// authenticator asks for a tick even when the store still has it.
AppRow authenticator(std::optional<StoreLookupResult> store = StoreLookupResult::notListed())
{
    return userApp("com.example.auth", "Authenticator Pro", std::move(store));
}
// The refused app of these tests: its type is "User" like the others, yet the policy turns it down
// with the reason "com.apple.x is an Apple app".
AppRow apple() { return userApp("com.apple.x", "Apple X"); }
// The flag has three states: true sells in-app purchases, false denies it, and nullopt leaves a
// store record that says nothing. The last two must both stay out of the subscription reminder.
AppRow purchases(const std::string& name, std::optional<bool> offers = true)
{
    return userApp("com.example." + name, name, listed(name), [&](InstalledApp& a) {
        a.store.emplace();
        a.store->hasInAppPurchases = offers;
    });
}
AppRow sharing(const std::string& name)
{
    return userApp("com.example." + name, name, listed(name), [](InstalledApp& a) { a.supportsFileSharing = true; });
}

// A direct origin is the default. Origin::tray matters for a lone app, whose main button then
// reads "Continue…" instead of "Uninstall".
UninstallRequest request(std::vector<AppRow> rows, Origin origin = Origin::direct)
{
    return UninstallRequest(rows, DeviceCore::UninstallPolicy::anyUserApp(), origin);
}

// Goes through a whole request so that the item carries whatever the request works out for it. The
// item is returned by value because the temporary request is gone once the statement ends.
UninstallRequest::Item item(AppRow r) { return request({std::move(r)}).items.front(); }

// Takes fractions of a day, which lets a test sit between two whole-day ages, as 7.5 does.
DeviceCore::Date daysAgo(DeviceCore::Date now, double days) { return now.adding(-days * 86400); }

// ---- The confirmation sheet's texts and rules ----

TEST(UninstallConfirmationTexts, TitlesListsButtonsAndTicksPerRequest)
{
    struct Case {
        const char* what;
        UninstallRequest request;
        QString title;
        // Whether the apps are listed in the sheet. A lone plain app is named in the title and
        // needs no list; an app that needs a tick or gets skipped does.
        bool list;
        // Compared with whether the request has items needing acknowledgement, the condition under
        // which the sheet explains the ticks.
        bool hint;
        QString button;
        // The answer of canProceed() for an empty set of ticks. It is false both when a tick is
        // missing and when nothing in the request may be removed, so a false here doesn't imply
        // that ticks would help.
        bool proceedsUnticked;
        std::set<std::string> ticks; // what makes it proceed, when it doesn't unticked
    };
    // The title counts allowed apps, while the list also shows refused ones: apple() with plain()
    // is still "Uninstall Plain?" but gets a list, so that the skipped app is seen. Two or more
    // allowed apps, or one from the bin, give "Continue…". A finance app needs a tick when it's no
    // longer listed, not for being a finance app.
    const Case cases[] = {
        {"one plain app", request({plain()}), "Uninstall Plain?", false, false, "Uninstall", true, {}},
        {"the same from the bin", request({plain()}, Origin::tray), "Uninstall Plain?", false, false, "Continue\u2026",
         true, {}},
        {"one app no longer listed", request({notListed()}), "Uninstall Gone?", true, true, "Uninstall", false,
         {"com.example.Gone"}},
        {"one finance app", request({finance()}), "Uninstall Bank?", false, false, "Uninstall", true, {}},
        {"a finance app that can't come back", request({finance("Bank", StoreLookupResult::notListed())}),
         "Uninstall Bank?", true, true, "Uninstall", false, {"com.example.Bank"}},
        {"two apps, one needing a tick", request({plain(), notListed()}), "Review 2 apps to uninstall", true, true,
         "Continue\u2026", false, {"com.example.Gone"}},
        {"three plain apps", request({plain("A"), plain("B"), plain("C")}), "Review 3 apps to uninstall", true, false,
         "Continue\u2026", true, {}},
        {"only a refused app", request({apple()}), "Nothing to uninstall", true, false, "Uninstall", false, {}},
        {"a refused app beside an allowed one", request({apple(), plain()}), "Uninstall Plain?", true, false,
         "Uninstall", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UninstallConfirmationSheet::title(c.request), c.title);
        EXPECT_EQ(UninstallConfirmationSheet::showsList(c.request), c.list);
        EXPECT_EQ(!c.request.itemsNeedingAcknowledgement().empty(), c.hint);
        EXPECT_EQ(UninstallConfirmationSheet::mainButtonLabel(c.request), c.button);
        EXPECT_EQ(UninstallConfirmationSheet::canProceed(c.request, {}), c.proceedsUnticked);
        // Cases without ticks either proceed already or can't proceed at all, so there is nothing
        // to unlock in them.
        if (!c.ticks.empty()) {
            EXPECT_TRUE(UninstallConfirmationSheet::canProceed(c.request, c.ticks));
            // In the case of two apps, Plain is part of the request but needs no tick, so naming
            // it must not stand in for the missing tick of Gone.
            EXPECT_FALSE(UninstallConfirmationSheet::canProceed(c.request, {"com.example.Plain"}))
                << "another app's tick doesn't count";
        }
    }
    // Ticking a refused app doesn't make it removable: at least one allowed app is needed,
    // whatever the set of ticks holds.
    EXPECT_FALSE(UninstallConfirmationSheet::canProceed(request({apple()}), {"com.apple.x"}))
        << "nothing allowed: never";
    EXPECT_EQ(UninstallConfirmationSheet::skippedText(request({apple()}).items.front()),
              "Will be skipped: com.apple.x is an Apple app");
}

TEST(UninstallConfirmationTexts, TheFreedSpaceLine)
{
    // Sizes that were not measured must read differently from sizes measured as zero, hence this
    // app beside the next one.
    const AppRow sizeless = userApp("com.example.s", "S", listed("S"), [](InstalledApp& a) {
        a.appSize.reset();
        a.dataSize.reset();
    });
    const AppRow empty = userApp("com.example.z", "Z", listed("Z"), [](InstalledApp& a) {
        a.appSize = 0;
        a.dataSize = 0;
    });
    // This app has sizes of 4 KB, but as it's refused the line speaks of the refusal and promises
    // no space.
    EXPECT_EQ(UninstallConfirmationSheet::freedSpaceLine(request({apple()}), "iPhone"),
              "This build won't remove the selected apps.");
    EXPECT_EQ(UninstallConfirmationSheet::freedSpaceLine(request({sizeless}), "iPhone"),
              "Space freed is unknown until sizes are measured.");
    // An app without sizes adds nothing to the sum and doesn't hide it either: 3 KB + 1 KB +
    // unknown gives "4 KB". The line about unknown space is expected when no allowed app has a
    // size.
    EXPECT_EQ(UninstallConfirmationSheet::freedSpaceLine(request({plain(), sizeless}), "iPad"),
              "This frees 4 KB on the iPad.");
    EXPECT_EQ(UninstallConfirmationSheet::freedSpaceLine(request({empty}), "iPhone"), "This frees Zero KB on the iPhone.");
    EXPECT_EQ(UninstallConfirmationSheet::closingText("iPad"),
              "The app and everything it stored on the iPad are removed. You can download it again from the App Store "
              "if it's still available, but its data won't come back.");
}

TEST(UninstallConfirmationTexts, TheNoticesFollowTheDeviceFacts)
{
    DeviceCore::DeviceInfo iPhone;
    iPhone.deviceClass = "iPhone";
    DeviceCore::DeviceInfo iPad;
    iPad.deviceClass = "iPad";
    ManagementInfo blocked;
    blocked.appDeletionBlocked = true;
    ManagementInfo allowed;
    allowed.appDeletionBlocked = false;
    // Management facts were read but don't mention app deletion. That must not count as blocked.
    ManagementInfo unsaid;
    DeviceCore::DeviceOverview overview;
    // The date itself doesn't matter here, since this test looks at whether backup advice is
    // present and not at its wording.
    overview.backups.lastCloud = DeviceCore::Date{1000};

    // One app per outcome: Game sells purchases, Files shares documents, Quiet doesn't say, Free
    // denies it, and the Apple app is refused. Of these, Game alone may reach the subscription
    // names.
    const UninstallRequest apps = request({purchases("Game"), sharing("Files"), purchases("Quiet", std::nullopt),
                                           purchases("Free", false), apple()});
    struct Case {
        const char* what;
        std::optional<ManagementInfo> management;
        std::optional<int> watches;
        std::optional<DeviceCore::DeviceInfo> device;
        // Decides two results at once: without an overview there is no backup advice, and the
        // names of apps that share documents stay empty too, although Files is in the request.
        bool withOverview;
        bool blocks;
        // Needs both a watch count above zero and a device whose class is known to be "iPhone".
        // Two watches with an iPad, zero with an iPhone, or one with no device at all give false.
        bool watch;
    };
    const Case cases[] = {
        {"nothing read yet", std::nullopt, std::nullopt, std::nullopt, false, false, false},
        {"deletion blocked", blocked, 1, iPhone, true, true, true},
        {"deletion allowed", allowed, 2, iPhone, true, false, true},
        {"management without the flag", unsaid, std::nullopt, iPhone, true, false, false},
        {"an iPad with a watch count", std::nullopt, 2, iPad, false, false, false},
        {"an iPhone without a watch", std::nullopt, 0, iPhone, false, false, false},
        {"a watch count without a device", std::nullopt, 1, std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceDetailsSnapshot details;
        details.management = c.management;
        details.pairedWatches = c.watches;
        // The last argument stays "iPhone" in every case, even for the iPad. The watch flag
        // therefore has to follow the device's class and not this word.
        const auto shown = UninstallConfirmationSheet::notices(
            apps, details, c.withOverview ? std::optional(overview) : std::nullopt, c.device, "iPhone");
        EXPECT_EQ(shown.blocked.has_value(), c.blocks);
        // The snapshot's own answer has to agree with the notice for the same facts, so that the
        // two can't drift apart.
        EXPECT_EQ(details.deletionBlocked(), c.blocks);
        EXPECT_EQ(shown.watch, c.watch);
        EXPECT_EQ(shown.backups.has_value(), c.withOverview);
        EXPECT_EQ(shown.sharing, c.withOverview ? std::vector<std::string>{"Files"} : std::vector<std::string>{});
        // Only an allowed app that says it sells in-app purchases; absent says nothing.
        EXPECT_EQ(shown.subscriptions, std::vector<std::string>{"Game"});
    }
    EXPECT_TRUE(UninstallConfirmationSheet::notices(request({plain()}), {}, std::nullopt, iPhone, "iPhone")
                    .subscriptions.empty());
}

// ---- The review row ----

TEST(ReviewRowContent, LinesAndTicksPerKindOfApp)
{
    // The expected warnings are put together from the kind's own texts. Rewording a kind leaves
    // these cases intact; what they check is which kind was picked and the form "title: warning
    // reminder".
    const SensitiveKind authKind = SensitiveKind::authenticator;
    const SensitiveKind bankKind = SensitiveKind::finance;
    const QString authWarning = QString::fromStdString(authKind.title() + ": " + authKind.warning() + " " + authKind.reminder());
    const QString bankWarning = QString::fromStdString(bankKind.title() + ": " + bankKind.warning() + " " + bankKind.reminder());
    struct Case {
        const char* what;
        AppRow row;
        std::optional<QString> warning;
        // Whether the warning is shown in the secondary, quieter way. The finance cases expect it
        // and the authenticator ones don't.
        bool secondary;
        bool purchases;
        // True for a definite "not listed" answer from the store. A failed lookup or a missing
        // answer leaves it false, because neither proves that the app is gone.
        bool gone;
        // The label of the tick box, or nullopt when the row has none.
        std::optional<QString> tick;
    };
    const Case cases[] = {
        {"a plain listed app", plain(), std::nullopt, false, false, false, std::nullopt},
        {"a finance app", finance(), bankWarning, true, false, false, std::nullopt},
        {"a finance app that can't come back", finance("Bank", StoreLookupResult::notListed()), bankWarning, true, false,
         true, "I've taken care of this"},
        {"an authenticator that can't come back", authenticator(), authWarning, false, false, true,
         "I've taken care of this"},
        {"a listed authenticator", authenticator(listed("A")), authWarning, false, false, false, "I've taken care of this"},
        {"a plain app that can't come back", notListed(), std::nullopt, false, false, true,
         "I understand it can't be reinstalled"},
        {"a failed lookup", userApp("com.example.u", "U", unavailable()), std::nullopt, false, false, false, std::nullopt},
        {"no store answer", userApp("com.example.n", "N", std::nullopt), std::nullopt, false, false, false, std::nullopt},
        {"in-app purchases", purchases("Game"), std::nullopt, false, true, false, std::nullopt},
        {"purchases not said", purchases("Game", std::nullopt), std::nullopt, false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReviewRow::Content shown = ReviewRow::content(item(c.row));
        EXPECT_EQ(shown.name, QString::fromStdString(c.row.name()));
        EXPECT_EQ(shown.warning, c.warning);
        EXPECT_EQ(shown.warningSecondary, c.secondary);
        EXPECT_EQ(shown.inAppPurchases, c.purchases);
        EXPECT_EQ(shown.notReinstallable, c.gone);
        EXPECT_EQ(shown.tick, c.tick);
    }
}

TEST(ReviewRowContent, SizesAndIconFallback)
{
    // Builds an item from the two sizes and returns the text that the row would show for them.
    const auto sized = [](std::optional<std::int64_t> appSize, std::optional<std::int64_t> dataSize) {
        return ReviewRow::content(item(userApp("com.example.s", "S", listed("S"), [&](InstalledApp& a) {
                                      a.appSize = appSize;
                                      a.dataSize = dataSize;
                                  })))
            .size;
    };
    // "n/a" needs both sizes to be missing. With one present, the missing one counts as nothing:
    // no app size and 5 KB of data gives "5 KB".
    EXPECT_EQ(sized(std::nullopt, std::nullopt), "n/a");
    EXPECT_EQ(sized(2 * MB, std::nullopt), "2 MB");
    EXPECT_EQ(sized(std::nullopt, 5 * KB), "5 KB");
    EXPECT_EQ(sized(2 * MB, 500 * KB), "2.5 MB");

    // The fallback icon comes from the store listing, so a failed lookup and an app that is no
    // longer listed have none to offer.
    const AppRow withIcon =
        userApp("com.example.i", "I", listed("I", [](StoreListing& l) { l.iconURL = "https://is1.example/i.png"; }));
    EXPECT_EQ(ReviewRow::content(item(withIcon)).iconFallback, "https://is1.example/i.png");
    EXPECT_FALSE(ReviewRow::content(item(userApp("com.example.u", "U", unavailable()))).iconFallback);
    EXPECT_FALSE(ReviewRow::content(item(notListed())).iconFallback);
}

// ---- The notices ----

TEST(UninstallNoticesTexts, ShortListsAndTheSubscriptionReminder)
{
    using Names = std::vector<std::string>;
    // Up to three names are written out, and the rest become a number: four names leave 4 - 3 = 1
    // more, and five leave 2 more.
    EXPECT_EQ(UninstallNotices::shortList({"A"}), "A");
    EXPECT_EQ(UninstallNotices::shortList({"A", "B", "C"}), "A, B, C");
    EXPECT_EQ(UninstallNotices::shortList({"A", "B", "C", "D"}), "A, B, C and 1 more");
    EXPECT_EQ(SubscriptionReminder::text(Names{"Game"}),
              "Game offers in-app purchases. If you subscribed in it, deleting the app does not cancel the subscription.");
    // The wording changes with the number of apps: one app "offers" and asks about subscribing "in
    // it", several "offer" and ask about "one of them".
    EXPECT_EQ(SubscriptionReminder::text(Names{"A", "B"}),
              "A, B offer in-app purchases. If you subscribed in one of them, deleting the app does not cancel the "
              "subscription.");
    EXPECT_EQ(SubscriptionReminder::text(Names{"A", "B", "C", "D", "E"}),
              "A, B, C and 2 more offer in-app purchases. If you subscribed in one of them, deleting the app does not "
              "cancel the subscription.");
    EXPECT_EQ(SubscriptionReminder::accountText("iPad"),
              "Shows the Apple Account signed in on this computer; on the iPad: Settings \u203A your name \u203A "
              "Subscriptions.");
    // Compared in parts, so that a failure tells whether the scheme, the host or the path changed.
    const QUrl page = SubscriptionReminder::subscriptionsURL();
    EXPECT_EQ(page.scheme(), "https");
    EXPECT_EQ(page.host(), SubscriptionReminder::appStoreWebHost);
    EXPECT_EQ(page.path(), "/account/subscriptions");
}

TEST(UninstallNoticesTexts, WhyDeletingIsBlocked)
{
    // Expected when nothing points to an organization, including when no management facts were
    // read at all.
    const QString screenTime = "On the iPhone: Settings \u203A Screen Time \u203A Content & Privacy Restrictions, then "
                               "set Deleting Apps to Allow (it's with the App Store purchase settings).";
    // Deletion is blocked in each of these; what varies is the cause. For profiles, nullopt means
    // they weren't reported, while an empty vector means that there are none.
    const auto managed = [](std::optional<bool> supervised, std::optional<std::vector<ManagementInfo::Profile>> profiles) {
        ManagementInfo info;
        info.appDeletionBlocked = true;
        info.isSupervised = supervised;
        info.profiles = std::move(profiles);
        return info;
    };
    using Profiles = std::vector<ManagementInfo::Profile>;
    // Has no organization, so it can't supply a name for the text.
    const ManagementInfo::Profile anonymous{"p1", "Wi-Fi", std::nullopt};
    const ManagementInfo::Profile acme{"p2", "Mail", "Acme Corp"};
    const ManagementInfo::Profile other{"p3", "VPN", "Other Inc"};
    struct Case {
        const char* what;
        std::optional<ManagementInfo> management;
        QString text;
    };
    // The first profile with an organization that isn't blank gives the name, even on a device
    // that isn't supervised. In the last case the empty one and the anonymous one are passed over,
    // then Acme Corp wins over Other Inc because it comes first. Without a name, supervision gives
    // the general wording, and a device with neither gets the Screen Time steps. A name of just a
    // space and a tab counts as blank.
    const Case cases[] = {
        {"no management facts", std::nullopt, screenTime},
        {"not supervised, no profiles", managed(false, Profiles{}), screenTime},
        {"supervision and profiles not reported", managed(std::nullopt, std::nullopt), screenTime},
        {"supervised, profiles without an organization", managed(true, Profiles{anonymous}),
         "It's managed by an organization (a profile or supervision sets this). Ask whoever manages it."},
        {"supervised, profiles not reported", managed(true, std::nullopt),
         "It's managed by an organization (a profile or supervision sets this). Ask whoever manages it."},
        {"a blank organization names none", managed(true, Profiles{{"p4", "Wi-Fi", " \t"}}),
         "It's managed by an organization (a profile or supervision sets this). Ask whoever manages it."},
        {"the first profile that names one", managed(false, Profiles{{"p5", "Wi-Fi", ""}, anonymous, acme, other}),
         "It's managed by Acme Corp (a profile or supervision sets this). Ask whoever manages it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeletionBlockedNotice::guidance(c.management, "iPhone"), c.text);
    }
    EXPECT_EQ(DeletionBlockedNotice::headline("iPad"),
              "This iPad doesn't allow deleting apps right now, so nothing would be removed.");
}

TEST(UninstallNoticesTexts, BackupAgesAndAdvice)
{
    // A fixed moment that is passed in along with the backups, so the ages don't depend on when
    // the test runs.
    const DeviceCore::Date now{800'000'000};
    const QString backUp = "Back up on the iPhone first (Settings \u203A your name \u203A iCloud \u203A iCloud Backup "
                           "\u203A Back Up Now) if you may want this data back.";
    const QString recent = "A recent backup is the only way back to what these apps stored.";
    struct Case {
        const char* what;
        std::optional<DeviceCore::Date> cloud;
        std::optional<DeviceCore::Date> local;
        bool advised;
        QString text;
    };
    // Age is counted in whole days: 7.5 days reads as 7 and is still recent, 8 is stale. The
    // iCloud date alone decides the advice: a computer backup from today doesn't help when iCloud
    // has none, and a missing one does no harm. A date one hour ahead, as clocks that disagree can
    // give, reads as today instead of a negative age.
    const Case cases[] = {
        {"iCloud 7 days ago is recent", daysAgo(now, 7.5), daysAgo(now, 0.2), false,
         "Backups: iCloud 7 days ago \u00B7 this computer today. " + recent},
        {"iCloud 8 days ago is stale", daysAgo(now, 8), std::nullopt, true,
         "Backups: iCloud 8 days ago \u00B7 this computer never. " + backUp},
        {"no iCloud date, whatever the computer's", std::nullopt, daysAgo(now, 0), true,
         "Backups: iCloud never \u00B7 this computer today. " + backUp},
        {"a computer backup that never happened changes nothing", daysAgo(now, 1), std::nullopt, false,
         "Backups: iCloud yesterday \u00B7 this computer never. " + recent},
        {"a date in the future counts as today", now.adding(3600), daysAgo(now, 30), false,
         "Backups: iCloud today \u00B7 this computer 30 days ago. " + recent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Backups backups;
        backups.lastCloud = c.cloud;
        backups.lastLocal = c.local;
        const BackupAdvice::Content shown = BackupAdvice::content(backups, {}, "iPhone", now);
        EXPECT_EQ(shown.advised, c.advised);
        // The symbol goes with the advice, so the warning cloud and the text asking for a backup
        // appear together.
        EXPECT_EQ(shown.symbol, c.advised ? "exclamationmark.icloud.fill" : "checkmark.icloud");
        EXPECT_EQ(shown.text, c.text);
        EXPECT_FALSE(shown.sharing) << "no app shares documents: the first line only";
    }
    // Document sharing has a line of its own, filled even when no backup date is known. It
    // shortens names like the other notices: four apps become three names "and 1 more".
    EXPECT_EQ(BackupAdvice::content({}, {"Files", "Notes", "Scans", "Books"}, "iPhone", now).sharing,
              "Files, Notes, Scans and 1 more share documents you can export first (Details \u203A Export Documents).");
}

// ---- The final confirmation ----

TEST(FinalConfirmationTexts, CountsNamesAndTheSizeLine)
{
    const AppRow sizeless = userApp("com.example.s", "Sizeless", listed("S"), [](InstalledApp& a) {
        a.appSize.reset();
        a.dataSize.reset();
    });
    // One measured size is enough for a size line: app size 0 with unknown data gives "Frees Zero
    // KB.", while the app with neither size gets no line.
    const AppRow empty = userApp("com.example.z", "Empty", listed("Z"), [](InstalledApp& a) {
        a.appSize = 0;
        a.dataSize.reset();
    });
    struct Case {
        const char* what;
        UninstallRequest request;
        QString title;
        QString button;
        QString names;
        // nullopt means that the sheet has no size line, in contrast to a line that says zero.
        std::optional<QString> size;
    };
    // Refused apps drop out of the count, the names and the sum alike: A and B at 4 KB each give 8
    // KB, without the 4 KB of the Apple app that stands between them.
    const Case cases[] = {
        {"one app from the bin", request({plain()}, Origin::tray), "Uninstall 1 app now?", "Uninstall 1 App", "Plain",
         "Frees 4 KB."},
        {"two apps, one refused", request({plain("A"), apple(), plain("B")}), "Uninstall 2 apps now?",
         "Uninstall 2 Apps", "A, B", "Frees 8 KB."},
        {"sizes never measured", request({sizeless}, Origin::tray), "Uninstall 1 app now?", "Uninstall 1 App",
         "Sizeless", std::nullopt},
        {"nothing to free", request({empty}, Origin::tray), "Uninstall 1 app now?", "Uninstall 1 App", "Empty",
         "Frees Zero KB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FinalConfirmationSheet::title(c.request), c.title);
        EXPECT_EQ(FinalConfirmationSheet::confirmLabel(c.request), c.button);
        EXPECT_EQ(FinalConfirmationSheet::names(c.request), c.names);
        EXPECT_EQ(FinalConfirmationSheet::sizeLine(c.request), c.size);
    }
    EXPECT_EQ(FinalConfirmationSheet::message("iPad"),
              "This removes them and everything they stored from the iPad. There is no undo.");
}

// Cuts a long list of names to four lines at a width of 440, then lays the result out again to
// count its lines independently.
TEST(FinalConfirmationTexts, MoreNamesThanFourLinesAreCutAtTheFourth)
{
    QStringList many;
    // Sixty names make a text far longer than four lines of this width, so the cut has to happen.
    for (int i = 0; i < 60; ++i)
        many << "Some App " + QString::number(i);
    const QString all = many.join(", ");
    const QFont font = QApplication::font();
    const QString fitted = FinalConfirmationSheet::fittedToLines(all, font, 440, 4);
    EXPECT_TRUE(fitted.endsWith(QChar(0x2026))) << fitted.toStdString();
    // Leaves out the last two characters, the ellipsis and the one in front of it, before checking
    // that the rest is an unchanged beginning of the full text.
    EXPECT_TRUE(all.startsWith(fitted.left(fitted.size() - 2)));
    QTextLayout layout(fitted, font);
    QTextOption option;
    // The line count depends on where the text may break, so the wrap mode is set explicitly
    // instead of relying on the default.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A QTextLine takes up its share of the text when its width is set, so this has to happen
        // before the loop creates the next line.
        line.setLineWidth(440);
        ++lines;
    }
    layout.endLayout();
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(FinalConfirmationSheet::fittedToLines("A, B", font, 440, 4), "A, B") << "what fits stays whole";
}

// ---- The progress sheet ----

TEST(UninstallProgressTexts, SymbolAndTextPerStatus)
{
    using Look = UninstallProgressSheet::Look;
    EXPECT_EQ(UninstallProgressSheet::look(UninstallRun::Waiting{}), (Look{"circle", "Waiting"}));
    EXPECT_EQ(UninstallProgressSheet::look(UninstallRun::Running{"Removing app\u2026 40%"}),
              (Look{"", "Removing app\u2026 40%"}));
    // When the freed size is unknown the text is just "Removed"; with a size it follows after a
    // dot.
    EXPECT_EQ(UninstallProgressSheet::look(UninstallRun::Done{std::nullopt}), (Look{"checkmark.circle.fill", "Removed"}));
    EXPECT_EQ(UninstallProgressSheet::look(UninstallRun::Done{4 * MB}),
              (Look{"checkmark.circle.fill", "Removed \u00B7 4 MB"}));
    // A skipped app has no status of its own: it's a failure whose message is "Skipped", so it
    // gets the same cross here and counts among the failed in the summary.
    EXPECT_EQ(UninstallProgressSheet::look(UninstallRun::Failed{"Skipped"}), (Look{"xmark.circle.fill", "Skipped"}));
    EXPECT_EQ(UninstallProgressSheet::look(UninstallRun::Failed{"The iPhone refused."}),
              (Look{"xmark.circle.fill", "The iPhone refused."}));
}

TEST(UninstallProgressTexts, TheSummaryOnceFinished)
{
    // Makes a run with one app per status. The apps are created first and the statuses written
    // over them by index, so status i belongs to "App" followed by i.
    const auto run = [](std::vector<UninstallRun::Status> statuses, bool finished = true) {
        std::vector<AppRow> rows;
        for (std::size_t i = 0; i < statuses.size(); ++i)
            rows.push_back(plain("App" + std::to_string(i)));
        UninstallRun made(rows);
        for (std::size_t i = 0; i < statuses.size(); ++i)
            made.items[i].status = statuses[i];
        made.isFinished = finished;
        return made;
    };
    using Done = UninstallRun::Done;
    using Failed = UninstallRun::Failed;
    // There is no summary while the run goes on, even when its single app is already done.
    EXPECT_FALSE(UninstallProgressSheet::summary(run({Done{KB}}, false)));
    EXPECT_EQ(UninstallProgressSheet::heading(run({Done{KB}}, false)), "Uninstalling\u2026");
    EXPECT_EQ(UninstallProgressSheet::heading(run({Done{KB}})), "Finished");
    EXPECT_EQ(UninstallProgressSheet::summary(run({Failed{"No."}})), "Removed 0 of 1 \u00B7 1 failed.");
    EXPECT_EQ(UninstallProgressSheet::summary(run({Done{std::nullopt}})), "Removed 1 of 1.") << "nothing freed";
    // Zero bytes freed is treated like an unknown size: the "freed" part is left out instead of
    // showing a zero.
    EXPECT_EQ(UninstallProgressSheet::summary(run({Done{0}})), "Removed 1 of 1.");
    // Two of the three are done, which gives "Removed 2 of 3". The sum is 3 MB because the second
    // one freed an unknown amount, and the skipped app makes up the "1 failed".
    EXPECT_EQ(UninstallProgressSheet::summary(run({Done{3 * MB}, Done{std::nullopt}, Failed{"Skipped"}})),
              "Removed 2 of 3 \u00B7 freed 3 MB \u00B7 1 failed.");
    EXPECT_EQ(UninstallProgressSheet::summary(run({Done{2 * MB}, Failed{"No."}, Failed{"Skipped"}, Failed{"Skipped"}})),
              "Removed 1 of 4 \u00B7 freed 2 MB \u00B7 3 failed.");
    // A finished run whose app still waits counts it as neither removed nor failed, so the total
    // alone mentions it.
    UninstallRun none({plain()});
    none.items[0].status = UninstallRun::Waiting{};
    none.isFinished = true;
    EXPECT_EQ(UninstallProgressSheet::summary(none), "Removed 0 of 1.") << "the shortest summary";
}

// ---- The sheets over a model ----

class UninstallSheetTest : public ViewTest::ModelWidgetTest {
protected:
    // Passed by reference to the sheets and rows. Being a member of the fixture, it outlives the
    // ones that the tests build on the stack.
    ImageLoader loader;
    QWidget window;
    // Collects the addresses that a sheet asks to open, so a test can check them without starting
    // a browser.
    std::vector<QUrl> opened;

    void SetUp() override
    {
        // The sheets get this as their parent, and it is shown first because a child of a hidden
        // window wouldn't count as visible.
        window.resize(900, 700);
        window.show();
    }

    template <typename Sheet> QPushButton* buttonTitled(Sheet& sheet, const QString& title)
    {
        for (QPushButton* button : sheet.template findChildren<QPushButton*>())
            if (button->text() == title)
                return button;
        return nullptr;
    }
};

TEST_F(UninstallSheetTest, TicksGateTheMainButtonAndReturnNeverFiresItDisabled)
{
    // Plain needs no tick, Gone needs one as it's no longer listed, and the authenticator needs
    // one for its kind. That makes three rows with two tick boxes.
    UninstallConfirmationSheet sheet(request({plain(), notListed(), authenticator()}), *model, loader,
                                     [this](const QUrl& url) { opened.push_back(url); }, &window);
    sheet.show();
    settle();
    EXPECT_EQ(sheet.width(), UninstallConfirmationSheet::sheetWidth);
    ASSERT_TRUE(sheet.list());
    EXPECT_GE(sheet.list()->height(), UninstallConfirmationSheet::listMinimumHeight);
    EXPECT_LE(sheet.list()->height(), UninstallConfirmationSheet::listMaximumHeight);
    ASSERT_EQ(sheet.reviewRows().size(), 3u);
    for (ReviewRow* row : sheet.reviewRows())
        EXPECT_EQ(row->nameLabel()->text(), row->nameLabel()->fullText()) << "a name with room to spare shows whole";
    ASSERT_TRUE(sheet.tickHintRow());
    EXPECT_EQ(sheet.tickHintRow()->accessibleName(), UninstallConfirmationSheet::tickHint);
    QPushButton* main = sheet.mainButton();
    EXPECT_EQ(main->text(), "Continue\u2026");
    EXPECT_TRUE(main->isDefault());
    // In a dialog, an auto-default button becomes the default while it has the focus, so Return
    // would press Cancel there. Both properties have to be off on the other buttons for Return to
    // stay with the main one.
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button != main) {
            EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
            EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
        }

    QSignalSpy clicks(main, &QPushButton::clicked);
    // Gathered in row order. The first row has no tick box, so ticks[0] belongs to
    // reviewRows()[1], which the check of the acknowledged identifiers relies on.
    std::vector<QCheckBox*> ticks;
    for (ReviewRow* row : sheet.reviewRows())
        if (row->tick())
            ticks.push_back(row->tick());
    ASSERT_EQ(ticks.size(), 2u) << "the plain app has no tick";
    EXPECT_FALSE(main->isEnabled());
    // Pressed with no ticks set. The spy's count is read after the second Return further down, so
    // that one check covers both presses.
    QTest::keyClick(&sheet, Qt::Key_Return);
    ticks[0]->click();
    EXPECT_EQ(sheet.acknowledged(), (std::set<std::string>{sheet.reviewRows()[1]->item().id()}));
    EXPECT_FALSE(main->isEnabled()) << "one tick is still missing";
    // With the focus on a tick box, Return must neither press the disabled main button nor set the
    // tick, which would enable it too early.
    ticks[1]->setFocus();
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 0) << "Return never fires a disabled button";
    ticks[1]->click();
    EXPECT_TRUE(main->isEnabled());
    // Taking a tick back has to remove the identifier from the acknowledged set, or the sheet
    // could go on with a warning that is no longer confirmed.
    ticks[0]->click();
    EXPECT_FALSE(main->isEnabled()) << "unticking disables it again";
    EXPECT_EQ(sheet.acknowledged().size(), 1u);
    ticks[0]->click();
    ASSERT_TRUE(main->isEnabled());
    // The hardest place for the focus: on another button, where an auto-default Cancel would take
    // the key.
    sheet.cancelButton()->setFocus();
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 1) << "Return is the main button's, wherever the focus is";
}

TEST_F(UninstallSheetTest, OnePlainAppGetsNoListAndNoHint)
{
    UninstallConfirmationSheet one(request({plain()}), *model, loader, {}, &window);
    EXPECT_FALSE(one.list());
    EXPECT_FALSE(one.tickHintRow());
    EXPECT_EQ(one.titleLabel()->text(), "Uninstall Plain?");
    EXPECT_EQ(one.freedLabel()->text(), "This frees 4 KB on the iPhone.");
    EXPECT_EQ(one.mainButton()->text(), "Uninstall");
    EXPECT_TRUE(one.mainButton()->isEnabled());
    EXPECT_FALSE(one.blockedNotice());
    EXPECT_FALSE(one.backupAdvice()) << "no overview read yet";
    EXPECT_FALSE(one.watchRow());
    EXPECT_FALSE(one.subscriptionReminder());
    EXPECT_EQ(one.closingLabel()->text(), UninstallConfirmationSheet::closingText("iPhone"));

    // A sheet with a refused app alone still opens and explains itself: it has a list but no
    // review rows, and a main button that stays disabled.
    UninstallConfirmationSheet refused(request({apple()}), *model, loader, {}, &window);
    ASSERT_TRUE(refused.list());
    EXPECT_TRUE(refused.reviewRows().empty());
    EXPECT_EQ(refused.titleLabel()->text(), "Nothing to uninstall");
    EXPECT_FALSE(refused.mainButton()->isEnabled());
    bool skipped = false;
    // A skipped app isn't among reviewRows(), so its line is found by the accessible name, which
    // joins the app's name and the reason.
    for (QWidget* row : refused.list()->widget()->findChildren<QWidget*>())
        skipped = skipped || row->accessibleName() == "Apple X, Will be skipped: com.apple.x is an Apple app";
    EXPECT_TRUE(skipped);
}

TEST_F(UninstallSheetTest, DeviceFactsArrivingWhileOpenShowTheirNoticesAtOnce)
{
    // Both apps may be removed without a tick, so whatever disables the main button later in this
    // test comes from the device facts.
    UninstallConfirmationSheet sheet(request({purchases("Game"), sharing("Files")}), *model, loader,
                                     [this](const QUrl& url) { opened.push_back(url); }, &window);
    sheet.show();
    ASSERT_TRUE(sheet.mainButton()->isEnabled());
    ASSERT_TRUE(sheet.subscriptionReminder());
    EXPECT_FALSE(sheet.blockedNotice());

    DeviceDetailsSnapshot details;
    ManagementInfo management;
    management.appDeletionBlocked = true;
    management.isSupervised = true;
    management.profiles = std::vector<ManagementInfo::Profile>{{"p", "Mail", "Acme Corp"}};
    details.management = management;
    details.pairedWatches = 1;
    // From here the checks follow the model's setters without settle(), because a button that
    // stays enabled until the next event could still be pressed on a blocked device.
    model->setDetails(details);
    ASSERT_TRUE(sheet.blockedNotice()) << "at once, without waiting for the event loop";
    EXPECT_FALSE(sheet.mainButton()->isEnabled());
    EXPECT_EQ(sheet.blockedNotice()->guidanceLabel()->text(),
              "It's managed by Acme Corp (a profile or supervision sets this). Ask whoever manages it.");
    // One paired watch is already known, but the watch line also waits for the device class, which
    // arrives next.
    EXPECT_FALSE(sheet.watchRow()) << "no device known to be an iPhone";

    DeviceCore::DeviceInfo phone;
    phone.deviceClass = "iPhone";
    phone.productType = "iPhone15,2";
    model->setDeviceInfo(phone);
    ASSERT_TRUE(sheet.watchRow());
    EXPECT_EQ(sheet.watchRow()->accessibleName(), UninstallConfirmationSheet::watchText);

    DeviceCore::DeviceOverview overview;
    // Taken from the model's clock, which keeps the age at two days, well under the eight that
    // make a backup stale.
    overview.backups.lastCloud = model->clock()->now().adding(-2 * 86400);
    model->setOverview(overview);
    ASSERT_TRUE(sheet.backupAdvice());
    EXPECT_FALSE(sheet.backupAdvice()->shown().advised);
    EXPECT_EQ(sheet.backupAdvice()->shown().sharing,
              "Files share documents you can export first (Details \u203A Export Documents).");

    management.appDeletionBlocked = false;
    // The snapshot holds management as a value of its own, so the changed flag has to be assigned
    // again before the details are set.
    details.management = management;
    model->setDetails(details);
    EXPECT_FALSE(sheet.blockedNotice());
    EXPECT_TRUE(sheet.mainButton()->isEnabled());

    // An iPad: the words follow, the watch line goes.
    phone.deviceClass = "iPad";
    // The class changes while the sheet is open, so texts already on screen have to be rewritten
    // and the watch line removed, although the watch count is still 1.
    phone.productType = "iPad13,1";
    model->setDeviceInfo(phone);
    EXPECT_FALSE(sheet.watchRow());
    EXPECT_EQ(sheet.closingLabel()->text(), UninstallConfirmationSheet::closingText("iPad"));
    // Two apps of 4 KB each.
    EXPECT_EQ(sheet.freedLabel()->text(), "This frees 8 KB on the iPad.");

    // The subscriptions page, over https only.
    ASSERT_TRUE(sheet.subscriptionReminder());
    sheet.subscriptionReminder()->linkButton()->click();
    // One click must lead to one request to open the page, handed to the callback given to the
    // sheet.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl("https://apps.apple.com/account/subscriptions"));
    EXPECT_EQ(sheet.subscriptionReminder()->linkButton()->text(), "Open Subscriptions");
}

TEST_F(UninstallSheetTest, EscapeAndCancelDropTheRequestAndTheFinalOne)
{
    model->setPendingUninstall(request({plain()}));
    UninstallConfirmationSheet first(*model->pendingUninstall(), *model, loader, {}, &window);
    first.show();
    QTest::keyClick(&first, Qt::Key_Escape);
    EXPECT_FALSE(model->pendingUninstall());
    // The same sheet is used again after Escape: the request is put back into the model, so that
    // the Cancel button can be seen to clear it by itself.
    model->setPendingUninstall(request({plain()}));
    first.cancelButton()->click();
    EXPECT_FALSE(model->pendingUninstall());

    model->setFinalConfirmation(request({plain("A"), plain("B")}));
    FinalConfirmationSheet final(*model->finalConfirmation(), *model, &window);
    final.show();
    EXPECT_EQ(final.width(), FinalConfirmationSheet::sheetWidth);
    EXPECT_TRUE(final.confirmButton()->isDefault());
    // Cancel must not become the default by getting the focus, as in the first sheet; here Return
    // confirms.
    EXPECT_FALSE(final.cancelButton()->isDefault());
    EXPECT_FALSE(final.cancelButton()->autoDefault());
    QTest::keyClick(&final, Qt::Key_Escape);
    EXPECT_FALSE(model->finalConfirmation());
    model->setFinalConfirmation(request({plain("A"), plain("B")}));
    final.cancelButton()->click();
    EXPECT_FALSE(model->finalConfirmation());
    // Both ways out of the final sheet clear its request without starting a run.
    EXPECT_FALSE(model->uninstallRun()) << "nothing was removed";
}

TEST_F(UninstallSheetTest, ARunningProgressSheetStaysAndAFinishedOneClosesWithEscape)
{
    std::vector<AppRow> rows;
    // Twelve lines are more than the list's greatest height can hold, so it stops there and
    // scrolls.
    for (int i = 0; i < 12; ++i)
        rows.push_back(plain("App" + std::to_string(i)));
    model->setUninstallRun(UninstallRun(rows));
    SheetPresenter presenter([this] { return &window; });
    // The run is already in the model when the slot is plugged, and the presenter still has to
    // show its dialog, which settle() then lets happen.
    presenter.plug(SheetPresenter::Slot::uninstallProgress, UninstallProgressSheet::sheet(*model));
    settle();
    auto* sheet = qobject_cast<UninstallProgressSheet*>(presenter.dialog(SheetPresenter::Slot::uninstallProgress));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width(), UninstallProgressSheet::sheetWidth);
    EXPECT_EQ(sheet->list()->height(), UninstallProgressSheet::listMaximumHeight) << "twelve lines scroll inside";
    EXPECT_EQ(sheet->headingLabel()->text(), "Uninstalling\u2026");
    EXPECT_FALSE(sheet->doneButton()->isEnabled());
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    // isVisibleTo() asks whether the label itself is hidden inside the sheet, whatever the state
    // of the windows around it.
    EXPECT_FALSE(sheet->summaryLabel()->isVisibleTo(sheet));

    // Tries four ways of closing in turn: Escape, closing the window, rejecting the dialog, and
    // Return on the disabled default button. The run in the model and the same dialog have to
    // survive them together.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    sheet->reject();
    QTest::keyClick(sheet, Qt::Key_Return);
    settle();
    EXPECT_TRUE(model->uninstallRun()) << "nothing closes a running run";
    EXPECT_EQ(presenter.dialog(SheetPresenter::Slot::uninstallProgress), sheet);
    EXPECT_TRUE(sheet->isVisible());
    // A false answer refuses to close the window, which would otherwise take the sheet and the
    // view of the running work with it.
    EXPECT_FALSE(presenter.windowClosing(&window, nullptr)) << "it keeps its window open";

    // Works on a copy of the run. The sheet learns of the new statuses when the copy is set in the
    // model, and the checks after it expect the lines to follow at once.
    UninstallRun run = *model->uninstallRun();
    run.items[0].status = UninstallRun::Done{4 * KB};
    run.items[1].status = UninstallRun::Running{"Verifying\u2026"};
    model->setUninstallRun(run);
    EXPECT_EQ(sheet->lines()[0]->shown().text, "Removed \u00B7 4 KB");
    EXPECT_EQ(sheet->lines()[1]->statusLabel()->text(), "Verifying\u2026");
    EXPECT_EQ(sheet->lines()[2]->shown().text, "Waiting");
    EXPECT_EQ(sheet->lines()[1]->accessibleName(), "App1, Verifying\u2026");

    // With this the run has one app done, one failed and ten still waiting. The waiting ones show
    // up in the total alone: "Removed 1 of 12", 4 KB freed, 1 failed.
    run.items[1].status = UninstallRun::Failed{"Skipped"};
    run.isFinished = true;
    model->setUninstallRun(run);
    EXPECT_EQ(sheet->headingLabel()->text(), "Finished");
    EXPECT_TRUE(sheet->summaryLabel()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->summaryLabel()->text(), "Removed 1 of 12 \u00B7 freed 4 KB \u00B7 1 failed.");
    EXPECT_EQ(sheet->lines()[1]->shown().symbol, "xmark.circle.fill");
    EXPECT_TRUE(sheet->doneButton()->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Gives the presenter time to take the dialog down. The sheet pointer must not be used after
    // this until it's fetched again for the next run.
    settle();
    EXPECT_FALSE(model->uninstallRun()) << "a finished run closes with Escape";
    EXPECT_FALSE(presenter.dialog(SheetPresenter::Slot::uninstallProgress));

    // One app still gets the least height.
    model->setUninstallRun(UninstallRun({plain()}));
    settle();
    sheet = qobject_cast<UninstallProgressSheet*>(presenter.dialog(SheetPresenter::Slot::uninstallProgress));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->list()->height(), UninstallProgressSheet::listMinimumHeight);
}

TEST_F(UninstallSheetTest, OutsideTextIsPlain)
{
    // A label that guesses its format would take this for rich text, drop the tags and show bold
    // text, so the name tests both the tags and the "&".
    const std::string marked = "<b>A & B</b>";
    const AppRow odd = userApp("com.example.odd", marked, StoreLookupResult::notListed());
    UninstallConfirmationSheet first(request({odd, plain()}), *model, loader, {}, &window);
    first.show();
    ASSERT_EQ(first.reviewRows().size(), 2u);
    // Looks the row up by identifier instead of counting on the order of the rows.
    ReviewRow* row = first.reviewRows()[0]->item().id() == "com.example.odd" ? first.reviewRows()[0] : first.reviewRows()[1];
    EXPECT_EQ(row->nameLabel()->fullText(), QString::fromStdString(marked));
    EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(row->accessibleName().startsWith(QString::fromStdString(marked) + ", "));
    UninstallConfirmationSheet single(request({odd}), *model, loader, {}, &window);
    EXPECT_EQ(single.titleLabel()->text(), "Uninstall <b>A & B</b>?");
    EXPECT_EQ(single.titleLabel()->textFormat(), Qt::PlainText);

    FinalConfirmationSheet final(request({odd, plain()}), *model, &window);
    EXPECT_TRUE(final.namesLabel()->text().contains(QString::fromStdString(marked)));
    EXPECT_EQ(final.namesLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(final.namesLabel()->accessibleName().contains(QString::fromStdString(marked)));

    // Built directly from a run that isn't set in the model, since this checks the first look of
    // the lines and not how they follow changes.
    UninstallProgressSheet progress(UninstallRun({odd}), *model, loader, &window);
    progress.show();
    ASSERT_EQ(progress.lines().size(), 1u);
    EXPECT_EQ(progress.lines()[0]->nameText(), QString::fromStdString(marked));
    EXPECT_EQ(progress.lines()[0]->accessibleName(), QString::fromStdString(marked) + ", Waiting");

    // A name too long for its line shows whole, and literally, in the tooltip.
    const AppRow longOne = userApp("com.example.long", "<i>" + std::string(300, 'W') + "</i>", listed("L"));
    UninstallProgressSheet longer(UninstallRun({longOne}), *model, loader, &window);
    longer.show();
    settle();
    // Tooltips guess whether their text is rich, so the name's tags have to be escaped to be shown
    // as typed. The run has a single app, which makes the first elided label found the one with
    // its name.
    const QString tip = longer.findChild<ElidedLabel*>()->toolTip();
    EXPECT_FALSE(tip.isEmpty());
    EXPECT_TRUE(tip.contains("&lt;i&gt;")) << tip.toStdString();
    EXPECT_LE(longer.width(), UninstallProgressSheet::sheetWidth) << "a long name doesn't widen the sheet";

    // No button of the sheets carries outside text, so none has an "&" to escape; the texts never name a Mac.
    for (QWidget* sheet : std::initializer_list<QWidget*>{&first, &single, &final, &progress})
        for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->text().contains('&')) << button->text().toStdString();
}

TEST_F(UninstallSheetTest, AnEmptyTickBoxStandsOutFromTheListInBothAppearances)
{
    // A widget doesn't take ownership of a style set on it, so this pointer keeps it. It's
    // declared outside the loop in order to outlive the tick boxes that use it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    ASSERT_TRUE(fusion);
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget list;
        list.setPalette(palette);
        list.setBackgroundRole(QPalette::Window);
        // Makes the widget paint its own background, so the grabbed picture has the list's colour
        // behind the row.
        list.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&list);
        // The two callbacks stand in for the sheet: the first reports the tick as not set, which
        // keeps the box empty, and the second ignores changes.
        auto* row = new ReviewRow(item(notListed()), {[] { return false; }, [](bool) {}}, nullptr, loader, &list);
        layout->addWidget(row);
        QCheckBox* tick = row->tick();
        ASSERT_TRUE(tick);
        tick->setStyle(fusion.get());
        list.resize(440, list.sizeHint().height());
        list.show();
        settle();

        QStyleOptionButton option;
        option.initFrom(tick);
        // Asks the style where it draws the box itself, as the widget's rectangle also covers the
        // label.
        const QRect box = fusion->subElementRect(QStyle::SE_CheckBoxIndicator, &option, tick);
        const QImage drawn = list.grab().toImage();
        // A point just below the middle of the box, converted from the tick box's coordinates to
        // those of the grabbed list.
        const QPoint inside = tick->mapTo(&list, box.center() + QPoint(0, 2));
        const int fill = qGray(drawn.pixel(inside));
        const int behind = qGray(palette.color(QPalette::Window).rgb());
        // Compared as grey values from 0 to 255: a difference of at least 12 in either direction
        // will do, as the box may be lighter or darker than the list.
        EXPECT_GE(std::abs(fill - behind), 12) << "box " << fill << ", list " << behind;
    }
}

TEST_F(UninstallSheetTest, TheProgressListGrowsWhenAStatusTakesMoreLines)
{
    // Three short lines fit into the least height, which gives the starting point for the growth
    // below.
    model->setUninstallRun(UninstallRun({plain("A"), plain("B"), plain("C")}));
    UninstallProgressSheet sheet(*model->uninstallRun(), *model, loader, &window);
    sheet.show();
    settle();
    EXPECT_EQ(sheet.list()->height(), UninstallProgressSheet::listMinimumHeight);

    // A failure explained at length, as the device's errors are, on the middle line.
    UninstallRun run = *model->uninstallRun();
    run.items[0].status = UninstallRun::Done{4 * KB};
    run.items[1].status = UninstallRun::Failed{
        "A service on the iPhone or iPad reported an error (APIInternalError: Could not uninstall com.example.B: "
        "the app is being updated, try again once the update has finished)."};
    run.items[2].status = UninstallRun::Failed{"Skipped"};
    run.isFinished = true;
    model->setUninstallRun(run);
    // The new height depends on how the long text wraps, so it's read after the layout has run.
    settle();
    EXPECT_GT(sheet.list()->height(), UninstallProgressSheet::listMinimumHeight);
    EXPECT_LE(sheet.list()->height(), UninstallProgressSheet::listMaximumHeight);
    // A scroll range of zero means that the content fits; growing by too little would leave
    // something to scroll.
    EXPECT_EQ(sheet.list()->verticalScrollBar()->maximum(), 0) << "every line in sight without scrolling";
    // The last line is the one pushed down by the failure above it. Its rectangle is converted to
    // the viewport's coordinates to see whether it's still fully inside.
    const QRect last(sheet.lines()[2]->mapTo(sheet.list()->viewport(), QPoint(0, 0)), sheet.lines()[2]->size());
    EXPECT_TRUE(sheet.list()->viewport()->rect().contains(last));
    // If the list grew but the sheet didn't, the Done button would be pushed out of the sheet.
    EXPECT_TRUE(sheet.rect().contains(QRect(sheet.doneButton()->mapTo(&sheet, QPoint(0, 0)), sheet.doneButton()->size())))
        << "the sheet grows with its list";
}

TEST(UninstallSheetsSource, NoViewNamesAMac)
{
    QDirIterator files(QString(SORRELBY_SOURCE_DIR) + "/SorrelbyApp/views", {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    // Counts the files because a wrong directory would yield none, and the loop would then pass
    // without having checked anything.
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Searches the raw text, so the phrase is found in code comments as well as in strings
        // that are shown.
        EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains("this Mac")) << file.fileName().toStdString();
        ++read;
    }
    EXPECT_GT(read, 20);
}

} // namespace
} // namespace Sorrelby
