/*
 * Shows the bin button in the sidebar and runs the popover that lists its apps. Whether the
 * popover is open follows the model's showTray: a click flips it, the model's signal makes a panel
 * open or close the popover, and a popover closed by the user writes false back. Text drops go to
 * the model, whose trayChanged then renews the caption, tool tip and drawn count and schedules one
 * check for the bounce. The panels share a list, from which one is chosen to present the popover.
 */
#include "SorrelbyApp/views/uninstall/RecycleBinPanel.h"

#include "SorrelbyApp/views/homescreen/HomeScreenDropTarget.h"
#include "SorrelbyApp/views/uninstall/RecycleBinContents.h"
#include "SorrelbyApp/views/uninstall/TrashBinIcon.h"
#include "SorrelbyApp/views/widgets/AnimatedValue.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

namespace {

// Every panel there is: with several main windows, the one in the active window shows the popover.
std::vector<RecycleBinPanel*>& panels()
{
    // Raw pointers in order of construction: a panel adds itself in its constructor and takes
    // itself out in its destructor.
    static std::vector<RecycleBinPanel*> all;
    return all;
}

const QSizeF iconFrame(40, 46);

} // namespace

RecycleBinPopover::RecycleBinPopover(RecycleBinPanel& panel)
    : QFrame(&panel, Qt::Popup), m_panel(panel)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Holds the frame at its layout's size hint, so it fits whatever contents are put in.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setAccessibleName("Recycle Bin");
}

RecycleBinContents* RecycleBinPopover::contents() const
{
    return m_contents;
}

// Null only forgets the contents; taking the widget away is left to the caller, as the panel's
// closed handler does.
void RecycleBinPopover::setContents(RecycleBinContents* contents)
{
    m_contents = contents;
    if (contents)
        layout()->addWidget(contents);
}

void RecycleBinPopover::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The default action, only while it is allowed.
        if (m_contents && m_contents->emptyButton()->isVisible() && m_contents->emptyButton()->isEnabled())
            m_contents->emptyButton()->click();
        // Taken even when the button is hidden or disabled, so Return then does nothing at all.
        event->accept();
        return;
    case Qt::Key_Escape:
        close();
        event->accept();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void RecycleBinPopover::mousePressEvent(QMouseEvent* event)
{
    // A click on the panel itself only closes the popover: handed on, it would open it again.
    const QPoint global = event->globalPosition().toPoint();
    const QRect panel(m_panel.mapToGlobal(QPoint(0, 0)), m_panel.size());
    // Written on every press, so a click outside both popover and panel is still replayed to what
    // lies under it. It has to be set before the base class handles the press, which closes the
    // popup.
    setAttribute(Qt::WA_NoMouseReplay, !rect().contains(event->position().toPoint()) && panel.contains(global));
    QFrame::mousePressEvent(event);
}

void RecycleBinPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Escape, a click outside and closePopover() all end here, which gives the panel one place to
    // clear up.
    emit closed();
}

QString RecycleBinPanel::caption(std::int64_t count, std::int64_t bytes, bool targeted)
{
    if (targeted)
        return "Drop to add";
    if (count == 0)
        return "Empty \u00B7 drag apps here";
    return RecycleBinContents::totalsText(count, bytes);
}

QString RecycleBinPanel::toolTipText(std::int64_t count, std::int64_t bytes)
{
    if (count == 0)
        return "Drag apps here; they wait until you empty the bin";
    return RecycleBinContents::appsText(count) + " waiting, " + ViewStyle::fromUtf8(ByteText::string(bytes)) +
           ". Click to see them.";
}

QString RecycleBinPanel::accessibleText(std::int64_t count)
{
    return "Recycle Bin, " + RecycleBinContents::appsText(count);
}

std::vector<std::string> RecycleBinPanel::droppedStrings(const QString& text)
{
    std::vector<std::string> strings;
    for (QString line : text.split('\n', Qt::SkipEmptyParts)) {
        // Text with Windows line ends leaves a carriage return on each line. A line holding
        // nothing else passes SkipEmptyParts and only becomes empty here, hence the second test.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            strings.push_back(line.toStdString());
    }
    return strings;
}

RecycleBinPanel::RecycleBinPanel(AppModel& model, QWidget* parent) : RecycleBinPanel(model, ImageLoader::shared(), parent)
{
}

// Both counts start at what the bin holds already, so apps from before the panel bring no bounce.
// m_latestCount copies m_seenCount and so relies on being declared after it.
RecycleBinPanel::RecycleBinPanel(AppModel& model, ImageLoader& loader, QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_loader(loader), m_iconFrame(new QWidget(this)),
      m_icon(new TrashBinIcon(iconFrame, this)), m_title(new QLabel(this)), m_caption(new QLabel(this)),
      m_scale(new AnimatedValue(1, [this] { m_icon->setScale(m_scale->value()); }, this)),
      m_seenCount(static_cast<std::int64_t>(model.tray().size())), m_latestCount(m_seenCount), m_popover(new RecycleBinPopover(*this))
{
    panels().push_back(this);
    setFocusPolicy(Qt::TabFocus);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    m_iconFrame->setFixedSize(static_cast<int>(iconFrame.width()), static_cast<int>(iconFrame.height()));
    m_iconFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The frame is an empty placeholder in the layout; the filter lets the drawn bin follow it
    // when the layout moves it.
    m_iconFrame->installEventFilter(this);
    row->addWidget(m_iconFrame, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    // Centred beside the bin, the caption as tall as its lines.
    texts->addStretch(1);
    QFont title = ViewStyle::subheadlineFont(font());
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_title->setText("Recycle Bin");
    m_caption->setFont(ViewStyle::captionFont(font()));
    m_caption->setWordWrap(true);
    m_caption->setMaximumHeight(2 * QFontMetrics(m_caption->font()).lineSpacing() + 1);
    ViewStyle::setTextColor(*m_caption, ViewStyle::secondaryText(palette()));
    for (QLabel* label : {m_title, m_caption}) {
        ViewStyle::makePlain(*label);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    texts->addStretch(1);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addStretch(0);

    // The drawn bin lies over its frame with room around it to lift, glow and grow.
    m_icon->raise();
    // Set without animation; refreshTexts() below then finds the same count and starts none.
    m_icon->setCount(m_seenCount, false);

    connect(this, &QAbstractButton::clicked, this, [this] { m_model.setShowTray(!m_model.showTray()); });
    connect(&model, &AppModel::trayChanged, this, [this] {
        refreshTexts();
        // One look at the count once the change is complete, however many steps it was made in. The look
        // itself reads only what is noted here: the model may be gone by then.
        m_latestCount = static_cast<std::int64_t>(m_model.tray().size());
        // Going from 5 to 3 to 6 in one go thus brings one look, which compares 6 with 5 and
        // bounces once; from 5 to 0 and back to 5 brings no bounce.
        if (!m_countCheckPending) {
            m_countCheckPending = true;
            QTimer::singleShot(0, this, &RecycleBinPanel::countChanged);
        }
    });
    connect(&model, &AppModel::rowsByIDChanged, this, &RecycleBinPanel::refreshTexts);
    connect(&model, &AppModel::showTrayChanged, this, &RecycleBinPanel::followShowTray);
    connect(m_popover, &RecycleBinPopover::closed, this, [this] {
        if (RecycleBinContents* contents = m_popover->contents()) {
            // Let go of first, so contents() is null from here on; openPopover() builds new ones
            // each time.
            m_popover->setContents(nullptr);
            ViewStyle::retire(contents, &m_model);
        }
        // Only a close that did not come from the model is reported back; the flag marks those
        // that closePopover() makes while following it.
        if (!m_closingPopover && m_model.showTray())
            m_model.setShowTray(false);
    });
    refreshTexts();
}

RecycleBinPanel::~RecycleBinPanel()
{
    // Other panels walk this list and would otherwise call into a deleted one.
    std::erase(panels(), this);
    // An open popover that goes with the panel says nothing to a panel that is half gone, nor to a model
    // that may be gone already.
    QObject::disconnect(m_popover, nullptr, this, nullptr);
    delete m_popover;
}

RecycleBinPopover* RecycleBinPanel::popover() const
{
    return m_popover->isVisible() ? m_popover : nullptr;
}

void RecycleBinPanel::refreshTexts()
{
    const std::int64_t count = static_cast<std::int64_t>(m_model.tray().size());
    const std::int64_t bytes = m_model.trayBytes();
    m_caption->setText(caption(count, bytes, m_targeted));
    setToolTip(toolTipText(count, bytes));
    setAccessibleName(accessibleText(count));
    m_icon->setCount(count);
}

void RecycleBinPanel::countChanged()
{
    m_countCheckPending = false;
    const std::int64_t count = m_latestCount;
    const bool grew = count > m_seenCount;
    // Taken over when the bin shrinks too: after 5 to 3, a later rise to 4 counts as growth.
    m_seenCount = count;
    if (!grew)
        return;
    setBounce(true);
    // Each growth brings its own reset.
    QTimer::singleShot(bounceMs, this, [this] { setBounce(false); });
    emit bounced();
}

void RecycleBinPanel::setBounce(bool bounce)
{
    // A second growth during a bounce starts nothing new: with growths at 0 and 100 ms, the reset
    // at 220 ms ends the bounce and the one at 320 ms finds nothing to do.
    if (bounce == m_bounce)
        return;
    m_bounce = bounce;
    if (bounce)
        m_scale->springTo(bounceScale, Spring{0.22, 0.45});
    else
        m_scale->springTo(1, Spring{0.3, 0.6});
}

void RecycleBinPanel::setTargeted(bool targeted)
{
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    m_icon->setTargeted(targeted);
    refreshTexts();
}

void RecycleBinPanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText() || !HomeScreenDropTarget::copies(*event)) {
        event->ignore();
        return;
    }
    setTargeted(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void RecycleBinPanel::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText() && HomeScreenDropTarget::copies(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else
        event->ignore();
}

void RecycleBinPanel::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    event->accept();
}

void RecycleBinPanel::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the targeted look has to end here.
    setTargeted(false);
    // The model is asked last, so a drop that fails the first two tests never reaches it, and its
    // answer decides whether the drop counts as accepted.
    const bool accepted = event->mimeData()->hasText() && HomeScreenDropTarget::copies(*event) &&
                          m_model.dropIntoRecycleBin(droppedStrings(event->mimeData()->text()));
    if (accepted) {
        // Always a copy: a source that offers a move must not delete what it dragged here.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

// The first visible panel found in the active window wins. With no such panel, the first visible
// one in order of construction does, so the popover still has a place while another program is in
// front. Hidden panels are passed over.
bool RecycleBinPanel::presentsPopover() const
{
    const RecycleBinPanel* chosen = nullptr;
    for (const RecycleBinPanel* panel : panels()) {
        if (!panel->isVisible())
            continue;
        if (panel->window()->isActiveWindow())
            return panel == this;
        if (!chosen)
            chosen = panel;
    }
    return chosen == this;
}

void RecycleBinPanel::followShowTray()
{
    if (m_model.showTray()) {
        if (presentsPopover())
            openPopover();
    } else {
        // Not limited to the presenting panel, since the active window may have changed after the
        // popover opened. Panels without an open popover return at once.
        closePopover();
    }
}

QPoint RecycleBinPanel::popoverPosition(QSize size) const
{
    // To the right of the sidebar, level with the panel, inside the window's height where it fits.
    const QPoint anchor = mapToGlobal(QPoint(width() + 6, height() / 2));
    const QRect frame(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    int y = anchor.y() - size.height() / 2;
    // For a window from 0 to 799 and an anchor at 700, a popover 300 high would start at 550 and
    // is pulled up to 491. One 900 high gets -109 here and 8 from the next line: the top edge is
    // kept in view last, so it wins.
    y = std::min(y, frame.bottom() - 8 - size.height());
    y = std::max(y, frame.top() + 8);
    return {anchor.x(), y};
}

void RecycleBinPanel::openPopover()
{
    if (m_popover->isVisible())
        return;
    auto* contents = new RecycleBinContents(m_model, m_loader, m_popover);
    m_popover->setContents(contents);
    connect(contents, &RecycleBinContents::resized, m_popover, [this] {
        m_popover->adjustSize();
        m_popover->move(popoverPosition(m_popover->size()));
    });
    m_popover->adjustSize();
    // Sized before it is placed, since the position depends on the size.
    m_popover->move(popoverPosition(m_popover->size()));
    m_popover->show();
    // The frame itself takes the keys, so Return and Escape reach its keyPressEvent().
    m_popover->setFocus(Qt::PopupFocusReason);
}

void RecycleBinPanel::closePopover()
{
    if (!m_popover->isVisible())
        return;
    // hide() delivers the hide event, and with it closed(), before it returns, so the flag covers
    // just this call.
    m_closingPopover = true;
    m_popover->hide();
    m_closingPopover = false;
}

void RecycleBinPanel::placeIcon()
{
    const QRect frame = m_iconFrame->geometry();
    // Frame and icon are both children of the panel and share its coordinates; the icon is larger
    // by its margin on each side, so it starts that much further up and left.
    m_icon->move(frame.topLeft() - QPoint(TrashBinIcon::margin, TrashBinIcon::margin));
}

bool RecycleBinPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_iconFrame && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeIcon();
    return QAbstractButton::eventFilter(watched, event);
}

void RecycleBinPanel::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    placeIcon();
    // showTray may have turned true while this panel was hidden and could not present the popover.
    // It catches up here, unless another panel has the popover open already.
    if (m_model.showTray() && presentsPopover()) {
        const bool shownElsewhere = std::any_of(panels().begin(), panels().end(),
                                                [this](RecycleBinPanel* panel) { return panel != this && panel->popover(); });
        if (!shownElsewhere)
            openPopover();
    }
}

void RecycleBinPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewStyle::quaternaryFill(palette()));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        // initFrom() sets the rectangle to the whole widget, so the inset one has to be set after
        // it.
        option.initFrom(this);
        option.rect = rect().adjusted(2, 1, -2, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace Sorrelby
