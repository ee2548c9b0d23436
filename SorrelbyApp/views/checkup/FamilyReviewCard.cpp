/*
 * Works out, from the app rows and the device's details, what a parent may want to look at, and
 * shows it as counted rows that open the filtered app list. content() is a pure step from data to
 * texts and counts; refresh() compares its result with what is shown and touches only the parts
 * that differ. Signals reach refresh() through a zero timer, so a burst of them causes one pass. A
 * click on a row goes straight to the model, which does the switching of pages.
 */
#include "SorrelbyApp/views/checkup/FamilyReviewCard.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

// One row with a value is enough, even if the value is empty, since its presence shows that the
// texts were read. With no rows at all the answer is "scan again to read".
QString FamilyReviewCard::permissionDetail(const std::vector<AppRow>& rows)
{
    const bool read = std::any_of(rows.begin(), rows.end(),
                                  [](const AppRow& row) { return row.app().permissionPurposes.has_value(); });
    return read ? "declared by the app" : "scan again to read";
}

FamilyReviewCard::Content FamilyReviewCard::content(const std::vector<AppRow>& rows,
                                                    const DeviceDetailsSnapshot& details, const std::string& deviceWord)
{
    const QString word = fromUtf8(deviceWord);
    const QString permissions = permissionDetail(rows);
    Content content;
    content.title = "Going through a child's " + word;
    // The order here is the order on the card. The counts start at 0 and are filled in below.
    content.entries = {
        {AppFilter::mature, "Rated 17+ or higher", "by the App Store's age rating"},
        {AppFilter::social, "Social and chat", "can talk to people outside the family"},
        {AppFilter::inAppPurchases, "Offer in-app purchases", "Ask to Buy in Family Sharing covers these"},
        {AppFilter::backgroundLocation, "Can use location in the background", permissions},
        {AppFilter::tracking, "Can ask to track", permissions},
        {AppFilter::otherAccount, "From another Apple Account", "a second account on the device"},
    };
    // These pointers lead into rows and are used only within this call, so nothing kept in the
    // content refers back to the model's list.
    std::vector<const AppRow*> all;
    all.reserve(rows.size());
    for (const AppRow& row : rows)
        all.push_back(&row);
    for (Entry& entry : content.entries)
        entry.count = static_cast<int>(AppFilters::apply(entry.filter, all).size());
    // Without management facts the optional stays empty, and refresh() hides the label instead of
    // showing a guess.
    if (const auto& management = details.management) {
        const auto allowed = [](const std::optional<bool>& blocked) {
            // Only an explicit true reads "not allowed"; false and an absent value both read
            // "allowed".
            return blocked.value_or(false) ? QString("not allowed") : QString("allowed");
        };
        content.management = "Deleting apps: " + allowed(management->appDeletionBlocked) +
                             " \u00b7 Installing apps: " + allowed(management->appInstallBlocked) +
                             " (Screen Time \u203a Content & Privacy Restrictions).";
    }
    content.note = "A computer can't see what the child allowed each app (camera, location\u2026), Screen Time "
                   "limits or who they talk to; those are in Settings on the " +
                   word + ".";
    return content;
}

FamilyReviewCard::FamilyReviewCard(AppModel& model, QWidget* parent)
    : CheckUpCard(8, parent), m_model(model), m_title(titleLabel(QString(), this)), m_rowsLayout(new QVBoxLayout),
      m_management(new QLabel(this)), m_note(new QLabel(this))
{
    stack()->addWidget(m_title);
    auto* intro = new QLabel(FamilyReviewCard::intro, this);
    ViewStyle::makePlain(*intro);
    intro->setWordWrap(true);
    intro->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*intro, ViewStyle::secondaryText(palette()));
    stack()->addWidget(intro);
    m_rowsLayout->setSpacing(2);
    stack()->addLayout(m_rowsLayout);
    m_management->setObjectName("management");
    ViewStyle::makePlain(*m_management);
    m_management->setWordWrap(true);
    m_management->setFont(ViewStyle::calloutFont(font()));
    stack()->addWidget(m_management);
    ViewStyle::makePlain(*m_note);
    m_note->setWordWrap(true);
    m_note->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*m_note, ViewStyle::tertiaryText(palette()));
    stack()->addWidget(m_note);

    for (auto signal : {&AppModel::allRowsChanged, &AppModel::detailsChanged, &AppModel::deviceInfoChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &FamilyReviewCard::scheduleRefresh);
    refresh();
}

// Raises a flag and lets a zero timer do the work, so that signals arriving together, say new rows
// and new details, lead to one refresh.
void FamilyReviewCard::scheduleRefresh()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_scheduled)
            refresh();
    });
}

void FamilyReviewCard::refresh()
{
    m_scheduled = false;
    Content next = content(m_model.allRows(), m_model.details(), m_model.deviceWord());
    // m_built is false until the first pass, so the starting m_content is not taken for something
    // already drawn.
    if (m_built && next == m_content)
        return;
    // Has to be worked out before next is moved from. If only the device word changes, the texts
    // are replaced and the row buttons survive with their focus; if one count goes from 3 to 4,
    // the rows are all rebuilt.
    const bool sameEntries = m_built && next.entries == m_content.entries;
    m_built = true;
    m_content = std::move(next);
    m_title->setText(m_content.title);
    m_management->setVisible(m_content.management.has_value());
    m_management->setText(m_content.management.value_or(QString()));
    m_note->setText(m_content.note);
    if (sameEntries)
        return;
    for (QAbstractButton* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        // The row may be handling the press that led here.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const Entry& entry : m_content.entries) {
        auto* row = new FamilyReviewRow(entry, this);
        const AppFilter filter = entry.filter;
        // The filter is copied because entry refers into m_content, which a later refresh
        // replaces. The model is held through a QPointer, so a click after it is gone does
        // nothing.
        connect(row, &QAbstractButton::clicked, this, [model = QPointer<AppModel>(&m_model), filter] {
            if (model)
                model->showApps(filter);
        });
        m_rowsLayout->addWidget(row);
        m_rows.push_back(row);
    }
}

FamilyReviewRow::FamilyReviewRow(const FamilyReviewCard::Entry& entry, QWidget* parent)
    : QAbstractButton(parent), m_title(new QLabel(entry.title, this)), m_detail(new QLabel(entry.detail, this)),
      m_count(new QLabel(QString::number(entry.count), this))
{
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab but not by clicking; as paintEvent also fills a focused row, a click
    // would otherwise leave the fill behind after the pointer has moved on.
    setFocusPolicy(Qt::TabFocus);
    const QFont caption = ViewStyle::captionFont(font());
    const QColor tertiary = ViewStyle::tertiaryText(palette());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(8);
    m_detail->setFont(caption);
    ViewStyle::setTextColor(*m_detail, tertiary);
    ViewStyle::setTextColor(*m_count, ViewStyle::secondaryText(palette()));
    m_count->setObjectName("count");
    auto* chevron = new QLabel(this);
    for (QLabel* label : {m_title, m_detail, m_count, chevron})
        ViewStyle::makePlain(*label);
    // The chevron is drawn as tall as a line of the caption font, so it grows with the detail text
    // beside it.
    const int side = QFontMetrics(caption).height();
    chevron->setPixmap(Symbols::pixmap("chevron.right", tertiary, side, devicePixelRatioF()));
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addWidget(m_detail, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    // The texts live in child labels and the button's own text is empty, so a screen reader gets
    // its name from here, in the form "title, detail, count".
    setAccessibleName(entry.title + ", " + entry.detail + ", " + QString::number(entry.count));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Keyboard focus gets the same fill as hovering, and that fill is the only mark of focus this row
// paints.
void FamilyReviewRow::paintEvent(QPaintEvent*)
{
    // Drawn plainly: only a faint fill under the pointer or while pressed shows that the row is a button.
    if (!m_hovered && !isDown() && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ViewStyle::quaternaryFill(palette()));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

void FamilyReviewRow::enterEvent(QEnterEvent* event)
{
    // Kept as a flag because painting happens later: update() only asks for a repaint, and
    // paintEvent then reads it.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FamilyReviewRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace Sorrelby
