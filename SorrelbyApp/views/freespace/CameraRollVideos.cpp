/*
 * Draws a card with the largest videos of the device's camera roll and passes requests to read or
 * copy them to the model. The static content() turns the model's state into a Content value of
 * texts, flags and rows. refresh() compares that value with the one drawn and touches the widgets
 * only if they differ, and rebuildRows() replaces the row widgets only if the rows differ. Model
 * signals schedule a refresh through m_redraw, while the constructor calls refresh() directly for
 * the first drawing.
 */
#include "SorrelbyApp/views/freespace/CameraRollVideos.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <limits>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

using DeviceCore::CameraRollItem;
using ViewStyle::fromUtf8;

CameraRollVideos::Content CameraRollVideos::content(const std::optional<std::vector<CameraRollItem>>& listing,
                                                    bool reading, const std::optional<std::string>& message,
                                                    bool ready, const std::string& deviceWord)
{
    // One of three shapes results: an invitation without a listing, a "no videos" text for a
    // listing without any, or a summary with rows and copy texts. The early returns leave the
    // other optionals empty, and refresh() hides the widgets of those. The message is set before
    // the returns, so it can accompany any of the three.
    const QString word = fromUtf8(deviceWord);
    Content content;
    content.title = "Largest videos on the " + word;
    content.buttonTitle = listing ? "Look Again" : "Find Them";
    content.buttonEnabled = !reading && ready;
    content.spinning = reading;
    if (message)
        content.message = fromUtf8(*message);
    if (!listing) {
        content.invitation = "Lists the biggest videos kept on the " + word +
                             " (not the ones only in iCloud), so you can copy them to this computer first.";
        return content;
    }
    // Nothing is sorted here: the rows are the first ones CameraRollItem::videos() returns, so its
    // order decides which are shown.
    const std::vector<CameraRollItem> videos = CameraRollItem::videos(*listing);
    if (videos.empty()) {
        QString text = "No videos are stored on the " + word + " itself";
        if (!listing->empty())
            text += " (" + QString::number(static_cast<qulonglong>(listing->size())) + " photos are)";
        content.noVideos = text + ". With iCloud Photos, most originals live in iCloud.";
        return content;
    }
    // The sizes are the device's word: a negative one adds nothing and the sum stops at the largest count.
    std::int64_t total = 0;
    // The builtin stores the wrapped sum even when it reports an overflow, so total is replaced at
    // once. From the maximum, a further positive size overflows again and ends there too.
    for (const CameraRollItem& video : videos)
        if (video.bytes > 0 && __builtin_add_overflow(total, video.bytes, &total))
            total = std::numeric_limits<std::int64_t>::max();
    content.summary = QString::number(static_cast<qulonglong>(videos.size())) + " videos on the " + word + ", " +
                      fromUtf8(ByteText::string(total)) +
                      " in all. Copy what you want to keep, then delete them in Photos.";
    // The summary covers the whole list but the rows stop at shownVideos: with 23 videos it speaks
    // of 23 and their full size, while ten rows follow and the button says "Copy These 10".
    for (std::size_t i = 0; i < videos.size() && i < static_cast<std::size_t>(shownVideos); ++i) {
        const CameraRollItem& video = videos[i];
        std::optional<QString> date;
        if (video.modified)
            date = DateLabels::abbreviatedDate(*video.modified);
        content.rows.push_back({video, fromUtf8(video.name()), date, fromUtf8(ByteText::string(video.bytes))});
    }
    content.copyAllTitle = "Copy These " + QString::number(static_cast<qulonglong>(content.rows.size())) + " to a Folder\u2026";
    content.deleteNote = "To delete: Photos on the " + word +
                         " \u203a Albums \u203a Videos. Deleted items stay in Recently Deleted for 30 days.";
    return content;
}

CameraRollVideos::CameraRollVideos(AppModel& model, QWidget* parent)
    : CheckUpCard(8, parent), m_model(model), m_title(titleLabel(QString(), this)),
      m_spinner(new Spinner(Spinner::Size::small, this)), m_find(new QPushButton(this)), m_invitation(new QLabel(this)),
      m_summary(new QLabel(this)), m_rowsLayout(new QVBoxLayout),
      m_copyAll(new QPushButton(Symbols::icon("square.and.arrow.down"), QString(), this)), m_note(new QLabel(this)),
      m_noVideos(new QLabel(this)), m_message(new QLabel(this))
{
    const QFont callout = ViewStyle::calloutFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    auto* header = new QHBoxLayout;
    m_title->setWordWrap(false);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_spinner);
    m_find->setAutoDefault(false);
    connect(m_find, &QPushButton::clicked, this, [this] { m_model.readCameraRoll(); });
    header->addWidget(m_find);
    stack()->addLayout(header);
    for (QLabel* label : {m_invitation, m_summary, m_noVideos, m_message, m_note}) {
        ViewStyle::makePlain(*label);
        label->setWordWrap(true);
        ViewStyle::setTextColor(*label, secondary);
    }
    for (QLabel* label : {m_invitation, m_summary, m_message})
        label->setFont(callout);
    m_note->setFont(ViewStyle::captionFont(font()));
    // Replaces the secondary colour that the loop above gave this label along with the others.
    ViewStyle::setTextColor(*m_note, ViewStyle::tertiaryText(palette()));
    stack()->addWidget(m_invitation);
    stack()->addWidget(m_summary);
    m_rowsLayout->setSpacing(4);
    stack()->addLayout(m_rowsLayout);
    m_copyAll->setAutoDefault(false);
    // The items are gathered at the click from the content now drawn, so what is copied matches
    // the number in the button's title.
    connect(m_copyAll, &QPushButton::clicked, this, [this] {
        std::vector<CameraRollItem> items;
        for (const Row& row : m_content.rows)
            items.push_back(row.item);
        m_model.copyCameraRollItems(items);
    });
    stack()->addWidget(m_copyAll, 0, Qt::AlignLeft);
    stack()->addWidget(m_note);
    stack()->addWidget(m_noVideos);
    stack()->addWidget(m_message);

    // A model value newly read in refresh() needs its signal in this list, or the card keeps
    // showing the old one.
    for (auto signal : {&AppModel::cameraRollChanged, &AppModel::isReadingCameraRollChanged,
                        &AppModel::cameraRollMessageChanged, &AppModel::connectionStateChanged,
                        &AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, [this] { m_redraw.schedule(); });
    refresh();
}

void CameraRollVideos::refresh()
{
    m_redraw.ran();
    Content next = content(m_model.cameraRoll(), m_model.isReadingCameraRoll(), m_model.cameraRollMessage(),
                           m_model.connectionState().isReady(), m_model.deviceWord());
    // m_built marks the first pass, which must fill the widgets even if the new content happened
    // to equal the default one.
    if (m_built && next == m_content)
        return;
    // Has to be worked out before m_content is replaced below. It is false on the first pass, so
    // the rows are built then.
    const bool sameRows = m_built && next.rows == m_content.rows;
    m_built = true;
    m_content = std::move(next);
    m_title->setText(m_content.title);
    m_find->setText(m_content.buttonTitle);
    m_find->setEnabled(m_content.buttonEnabled);
    m_spinner->setVisible(m_content.spinning);
    // An empty optional hides the widget and also clears its text, so nothing from an earlier
    // state lingers in a hidden label or button.
    const auto put = [](QWidget* widget, const std::optional<QString>& text) {
        widget->setVisible(text.has_value());
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text.value_or(QString()));
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            button->setText(text.value_or(QString()));
    };
    put(m_invitation, m_content.invitation);
    put(m_summary, m_content.summary);
    put(m_copyAll, m_content.copyAllTitle);
    put(m_note, m_content.deleteNote);
    put(m_noVideos, m_content.noVideos);
    put(m_message, m_content.message);
    if (!sameRows)
        rebuildRows();
}

void CameraRollVideos::rebuildRows()
{
    // Both pointer lists are emptied together with the rows; otherwise copyButtons() would still
    // hand out buttons of retired rows.
    for (QWidget* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        ViewStyle::retire(row, &m_model);
    }
    m_rows.clear();
    m_copyButtons.clear();
    const QColor secondary = ViewStyle::secondaryText(palette());
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with its own size, so it is brought to that of the callout
    // text.
    mono.setPointSizeF(ViewStyle::calloutFont(font()).pointSizeF());
    for (const Row& shown : m_content.rows) {
        auto* holder = new QWidget(this);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* symbol = new QLabel(holder);
        ViewStyle::makePlain(*symbol);
        symbol->setPixmap(Symbols::pixmap("video", secondary, 16, devicePixelRatioF()));
        row->addWidget(symbol);
        auto* name = new QLabel(shown.name, holder);
        name->setFont(mono);
        row->addWidget(name);
        if (shown.date) {
            auto* date = new QLabel(*shown.date, holder);
            date->setFont(ViewStyle::captionFont(font()));
            ViewStyle::setTextColor(*date, secondary);
            ViewStyle::makePlain(*date);
            row->addWidget(date);
        }
        row->addStretch(1);
        auto* size = new QLabel(shown.size, holder);
        ViewStyle::setTextColor(*size, secondary);
        row->addWidget(size);
        for (QLabel* label : {name, size})
            ViewStyle::makePlain(*label);
        auto* copy = new QPushButton("Copy\u2026", holder);
        copy->setAutoDefault(false);
        // The item is captured by value, because the loop's reference points into m_content, which
        // a later refresh() replaces.
        connect(copy, &QPushButton::clicked, this, [this, item = shown.item] { m_model.copyCameraRollItems({item}); });
        row->addWidget(copy);
        m_rowsLayout->addWidget(holder);
        // Both lists grow in step, so the button at an index belongs to the row at the same index.
        m_rows.push_back(holder);
        m_copyButtons.push_back(copy);
    }
}

} // namespace Sorrelby
