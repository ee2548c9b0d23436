/*
 * Composes the wording of three uninstall notices and lays each out as wrapped text beside a
 * symbol. Static functions turn plain values such as app names, backup dates and management facts
 * into sentences, and the constructors put those sentences into labels. Values flow one way, from
 * constructor arguments through these functions into the labels and the accessible name. Nothing
 * is refreshed afterwards, so changed facts need a new widget.
 */
#include "SorrelbyApp/views/uninstall/UninstallNotices.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/core/HTTPSClient.h"
#include "SorrelbyApp/model/health/ManagingOrganization.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// The age stands in the middle of a sentence in BackupAdvice::content, so its text is lowered
// there.
QString lowered(const BackupAge& age)
{
    return fromUtf8(age.text()).toLower();
}

QLabel* wrapped(const QString& content, const QFont& font, const QColor& color, QWidget* parent)
{
    return SheetColumn::wrappingText(content, font, color, parent);
}

// The title is a layout rather than a label so that one symbol can stand beside several texts, as
// in DeletionBlockedNotice. The font comes last here but before the parent in
// SheetColumn::labelled.
QWidget* labelled(const std::string& symbol, const QColor& symbolColor, QLayout* title, QWidget* parent,
                  const QFont& font)
{
    return SheetColumn::labelled(symbol, symbolColor, title, font, parent);
}

} // namespace

// Five names A to E give "A, B, C and 2 more", exactly three give "A, B, C", and an empty list
// gives an empty string.
QString UninstallNotices::shortList(const std::vector<std::string>& names)
{
    QStringList first;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i)
        first << fromUtf8(names[i]);
    QString list = first.join(", ");
    // The sizes are unsigned, so the subtraction must stay behind this test: with two names it
    // would wrap round to a huge number.
    if (names.size() > 3)
        list += " and " + QString::number(names.size() - 3) + " more";
    return list;
}

// Built from its parts with the scheme fixed to https, which is what the click handler tests for
// before it opens the page.
QUrl SubscriptionReminder::subscriptionsURL()
{
    QUrl url;
    url.setScheme("https");
    url.setHost(appStoreWebHost);
    url.setPath("/account/subscriptions");
    return url;
}

QString SubscriptionReminder::text(const std::vector<std::string>& apps)
{
    // One app reads "A offers ... subscribed in it"; two read "A, B offer ... subscribed in one of
    // them". The choice follows the full count, not the three names that shortList may cut it to.
    const bool one = apps.size() == 1;
    return UninstallNotices::shortList(apps) + " " + (one ? "offers" : "offer") +
           " in-app purchases. If you subscribed in " + (one ? "it" : "one of them") +
           ", deleting the app does not cancel the subscription.";
}

// The browser shows the account signed in on this computer, which need not be the one on the
// device, so the text also gives the way to the same setting on the device.
QString SubscriptionReminder::accountText(const std::string& deviceWord)
{
    return "Shows the Apple Account signed in on this computer; on the " + fromUtf8(deviceWord) +
           ": Settings \u203A your name \u203A Subscriptions.";
}

SubscriptionReminder::SubscriptionReminder(std::vector<std::string> apps, std::string deviceWord, LinkOpener opener,
                                           QWidget* parent)
    : QWidget(parent)
{
    const QFont callout = ViewStyle::calloutFont(font());
    const QFont caption = ViewStyle::captionFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* title = new QVBoxLayout;
    m_text = wrapped(SubscriptionReminder::text(apps), callout, secondary, this);
    title->addWidget(m_text);
    column->addWidget(labelled("creditcard", ViewStyle::color(ViewStyle::Tint::orange), title, this, callout));

    auto* links = new QHBoxLayout;
    links->setSpacing(12);
    m_link = DetailParts::linkButton("Open Subscriptions", caption, this);
    m_link->setToolTip(ViewStyle::plainToolTip("Opens the App Store's subscriptions page in your web browser."));
    const QUrl page = subscriptionsURL();
    // The opener and the page are captured by value because a click comes long after the
    // constructor's parameters are gone. With an empty opener, or a page that is not HTTPS, the
    // click does nothing.
    connect(m_link, &QPushButton::clicked, this, [opener, page] {
        if (opener && HTTPSClient::isHTTPS(page))
            opener(page);
    });
    // The button keeps its own width; the text beside it has the stretch, so it takes the rest of
    // the row and wraps there.
    links->addWidget(m_link, 0, Qt::AlignVCenter);
    links->addWidget(wrapped(accountText(deviceWord), caption, ViewStyle::tertiaryText(palette()), this), 1);
    column->addLayout(links);
    setAccessibleName(m_text->text());
}

QString DeletionBlockedNotice::headline(const std::string& deviceWord)
{
    return "This " + fromUtf8(deviceWord) + " doesn't allow deleting apps right now, so nothing would be removed.";
}

QString DeletionBlockedNotice::guidance(const std::optional<DeviceCore::ManagementInfo>& management,
                                        const std::string& deviceWord)
{
    // Missing management information, an unknown managed state and a plain "not managed" all lead
    // to the Screen Time advice below. Only a definite yes sends the reader to an administrator.
    if (management && management->isManaged().value_or(false)) {
        // A managed device whose organization can't be named still gets a whole sentence: "It's
        // managed by an organization".
        const QString organization = fromUtf8(managingOrganization(*management).value_or("an organization"));
        return "It's managed by " + organization + " (a profile or supervision sets this). Ask whoever manages it.";
    }
    return "On the " + fromUtf8(deviceWord) +
           ": Settings \u203A Screen Time \u203A Content & Privacy Restrictions, then set Deleting Apps to Allow "
           "(it's with the App Store purchase settings).";
}

DeletionBlockedNotice::DeletionBlockedNotice(std::optional<DeviceCore::ManagementInfo> management,
                                             std::string deviceWord, QWidget* parent)
    : QWidget(parent)
{
    const QFont callout = ViewStyle::calloutFont(font());
    const QColor red = ViewStyle::color(ViewStyle::Tint::red);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new DetailParts::TintedBox(DetailParts::tinted(red, 0.08), this);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(10, 10, 10, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QFont semibold = callout;
    semibold.setWeight(QFont::DemiBold);
    // Both texts are children of the tinted box, not of the notice, because they are laid out
    // inside it.
    m_headline = SheetColumn::wrappingText(headline(deviceWord), semibold, std::nullopt, box);
    m_guidance = SheetColumn::wrappingText(guidance(management, deviceWord), callout, std::nullopt, box);
    texts->addWidget(m_headline);
    texts->addWidget(m_guidance);
    inside->addWidget(labelled("lock.fill", red, texts, box, callout));
    outer->addWidget(box);
    // Joined so that assistive technology gets the problem and the way out of it as one message.
    setAccessibleName(m_headline->text() + " " + m_guidance->text());
}

// Works from its arguments alone; the current time is passed in, so the same input gives the same
// content. A recent backup on this computer beside an older iCloud one still sets advised, with
// both ages named in the text.
BackupAdvice::Content BackupAdvice::content(const DeviceCore::DeviceOverview::Backups& backups,
                                            const std::vector<std::string>& sharing, const std::string& deviceWord,
                                            DeviceCore::Date now)
{
    // Both ages are measured against the same moment and the same limit, staleAfterDays, so the
    // two can be compared within one sentence.
    const BackupAge cloud = BackupAge::of(backups.lastCloud, now, staleAfterDays);
    const BackupAge local = BackupAge::of(backups.lastLocal, now, staleAfterDays);
    Content content;
    // Only the iCloud backup decides; the one on this computer is named but changes nothing.
    content.advised = cloud.kind != BackupAge::Kind::recent;
    // The symbol and the advice both follow advised, and so does the tint in the constructor, so
    // the three can't contradict each other.
    content.symbol = content.advised ? "exclamationmark.icloud.fill" : "checkmark.icloud";
    const QString advice = content.advised
                               ? "Back up on the " + fromUtf8(deviceWord) +
                                     " first (Settings \u203A your name \u203A iCloud \u203A iCloud Backup \u203A Back Up "
                                     "Now) if you may want this data back."
                               : QString("A recent backup is the only way back to what these apps stored.");
    content.text = "Backups: iCloud " + lowered(cloud) + " \u00B7 this computer " + lowered(local) + ". " + advice;
    // Left without a value when no app shares documents, which makes the constructor drop the
    // whole second row.
    if (!sharing.empty())
        content.sharing = UninstallNotices::shortList(sharing) +
                          " share documents you can export first (Details \u203A Export Documents).";
    return content;
}

// The content is computed once, before the body runs, and the body reads m_content only. What
// shown() returns is therefore what the labels say.
BackupAdvice::BackupAdvice(const DeviceCore::DeviceOverview::Backups& backups, const std::vector<std::string>& sharing,
                           const std::string& deviceWord, DeviceCore::Date now, QWidget* parent)
    : QWidget(parent), m_content(content(backups, sharing, deviceWord, now))
{
    const QFont callout = ViewStyle::calloutFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* first = new QVBoxLayout;
    first->addWidget(wrapped(m_content.text, callout, secondary, this));
    const QColor tint = ViewStyle::color(m_content.advised ? ViewStyle::Tint::orange : ViewStyle::Tint::green);
    column->addWidget(labelled(m_content.symbol, tint, first, this, callout));
    // Grows with the second row when there is one, so the accessible name holds the same sentences
    // as the visible labels.
    QString accessible = m_content.text;
    if (m_content.sharing) {
        auto* second = new QVBoxLayout;
        second->addWidget(wrapped(*m_content.sharing, callout, secondary, this));
        column->addWidget(labelled("square.and.arrow.down", secondary, second, this, callout));
        accessible += " " + *m_content.sharing;
    }
    setAccessibleName(accessible);
}

} // namespace Sorrelby
