/*
 * Draws one app of the reinstall list and turns clicks into ticks. The static functions decide
 * from the entry what is shown, and the constructor lays it out once. After that only the tick
 * changes, kept in m_ticked and mirrored by the box and the struck-out name. A click on the box or
 * elsewhere on the row updates these and then calls the owner's toggle handler, while setTicked
 * brings in a tick from outside and calls no handler.
 */
#include "SorrelbyApp/views/reinstall/ReinstallRow.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

ReinstallRow::Caption ReinstallRow::caption(const ReinstallList::Entry& entry, const std::string& locale,
                                            const std::string& timeZone)
{
    Caption caption;
    if (entry.vendor)
        caption.vendor = fromUtf8(*entry.vendor);
    if (const auto& removed = entry.status.removedDate()) {
        caption.removed = "Removed " + DateLabels::abbreviatedDate(*removed, locale, timeZone);
        // The dot needs a text on both sides. Vendor and removal date give all three parts; a date
        // alone or a vendor alone shows no dot.
        caption.separator = !caption.vendor.isEmpty();
    }
    return caption;
}

bool ReinstallRow::showsUnlisted(const ReinstallList::Entry& entry)
{
    // While the listing is not known the answer is false, whatever isListed holds, so the red note
    // appears only for an app known to be unlisted.
    return entry.listingKnown && !entry.isListed;
}

std::optional<QString> ReinstallRow::storeLink(const ReinstallList::Entry& entry)
{
    if (!entry.storeURL)
        return std::nullopt;
    // Strict mode refuses a malformed address where the default mode would try to mend it. An
    // https address with a host passes; plain http, "https:" without a host and an empty text all
    // give no link, and the row then has no store button.
    const QUrl url(fromUtf8(*entry.storeURL), QUrl::StrictMode);
    // A spoofed listing or an edited history could name any scheme; only a web page opens.
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty())
        return std::nullopt;
    return url.toString();
}

QString ReinstallRow::tickName(const ReinstallList::Entry& entry)
{
    return fromUtf8(entry.name) + " installed on the new device";
}

ReinstallRow::ReinstallRow(const ReinstallList::Entry& entry, bool ticked, Toggle onToggle, IconStore* icons,
                           Opener opener, QWidget* parent)
    : QWidget(parent), m_entry(entry), m_ticked(ticked), m_onToggle(std::move(onToggle)), m_box(new QCheckBox(this)),
      m_name(new FittingLabel(this, false)), m_vendor(new QLabel(this)), m_separator(new QLabel("\u00b7", this)),
      m_removed(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(12);

    ViewStyle::keepTickBoxVisible(*m_box);
    // setChecked does not emit `clicked`, the signal connected below, so setting the box from code
    // here, in setTicked or after a row click never calls the toggle handler.
    m_box->setChecked(ticked);
    m_box->setAccessibleName(tickName(entry));
    // The box's own click changes the tick; it never reaches the row.
    connect(m_box, &QCheckBox::clicked, this, [this](bool checked) {
        m_ticked = checked;
        refreshName();
        if (m_onToggle)
            m_onToggle(checked);
    });
    row->addWidget(m_box, 0, Qt::AlignVCenter);

    auto* icon = new AppIconView(icons, ImageLoader::shared(), this);
    icon->setIcon({entry.bundleID, entry.iconURL}, iconSide);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The cast holds because the constructor made m_name as a FittingLabel; it must change along
    // with that initializer.
    static_cast<FittingLabel*>(m_name)->setFullText(fromUtf8(entry.name));
    texts->addWidget(m_name);

    const QFont captionFont = ViewStyle::captionFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    const Caption shown = caption(entry);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    for (QLabel* part : {m_vendor, m_separator, m_removed}) {
        ViewStyle::makePlain(*part);
        part->setFont(captionFont);
        ViewStyle::setTextColor(*part, secondary);
        line->addWidget(part);
    }
    line->addStretch(1);
    m_vendor->setText(shown.vendor);
    m_vendor->setVisible(!shown.vendor.isEmpty());
    m_separator->setVisible(shown.separator);
    QFont italic = captionFont;
    italic.setItalic(true);
    // Replaces the upright font set in the loop, so only the removal note is italic.
    m_removed->setFont(italic);
    m_removed->setText(shown.removed);
    m_removed->setVisible(!shown.removed.isEmpty());
    // An installed app without a vendor keeps an empty caption line.
    auto* lineHolder = new QWidget(this);
    lineHolder->setLayout(line);
    line->setContentsMargins(0, 0, 0, 0);
    // Hidden labels take no room in a layout, so this minimum of one text line is what keeps the
    // height when all three parts are hidden.
    lineHolder->setMinimumHeight(QFontMetrics(captionFont).height());
    texts->addWidget(lineHolder);

    if (showsUnlisted(entry)) {
        m_unlisted = DetailParts::symbolText("exclamationmark.triangle.fill", ViewStyle::color(ViewStyle::Tint::red),
                                             ReinstallList::unlistedNote, captionFont,
                                             ViewStyle::color(ViewStyle::Tint::red), this);
        texts->addWidget(m_unlisted);
    }
    row->addLayout(texts, 1);

    if (const std::optional<QString> link = storeLink(entry)) {
        m_store = DetailParts::linkButton("App Store", ViewStyle::calloutFont(font()), this);
        m_store->setIcon(Symbols::icon("arrow.up.forward.app"));
        m_store->setToolTip("View in the App Store");
        // The opener and the address are stored in the handler, since the parameters are gone by
        // the time of a click. An empty opener makes the click do nothing.
        connect(m_store, &QPushButton::clicked, this, [opener = std::move(opener), url = QUrl(*link)] {
            if (opener)
                opener(url);
        });
        row->addWidget(m_store, 0, Qt::AlignVCenter);
    }
    setAccessibleName(fromUtf8(entry.name));
    refreshName();
}

void ReinstallRow::setTicked(bool ticked)
{
    // Both the field and the box must already match before the call is skipped, so a box that
    // differs from the field is still put right.
    if (ticked == m_ticked && m_box->isChecked() == ticked)
        return;
    m_ticked = ticked;
    m_box->setChecked(ticked);
    refreshName();
}

void ReinstallRow::refreshName()
{
    // Starts from the row's own font each time, so the name follows it, and unticking removes the
    // strike-out.
    QFont font = this->font();
    font.setStrikeOut(m_ticked);
    m_name->setFont(font);
    ViewStyle::setTextColor(*m_name, m_ticked ? ViewStyle::secondaryText(palette()) : palette().color(QPalette::WindowText));
}

void ReinstallRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting the press keeps it from going on to the parent widget and makes Qt deliver the
    // matching release to this row.
    event->accept();
}

void ReinstallRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Press and release must both be of the left button, with the release inside the row. A press
    // dragged off the row before release changes nothing, and pressing another button in between
    // cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (!click)
        return;
    m_ticked = !m_ticked;
    m_box->setChecked(m_ticked);
    refreshName();
    // Called last, when field, box and name already show the new state, so a refresh that brings
    // the same tick back through setTicked finds nothing to change.
    if (m_onToggle)
        m_onToggle(m_ticked);
}

} // namespace Sorrelby
