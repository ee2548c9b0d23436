/*
 * Shows the state of the update check in a dialog and lets the user open the download or the
 * release notes. The checker in the model owns the state: its statusChanged signal leads to
 * refresh, which turns the status into a Content value and rebuilds the widgets from it. Buttons
 * pass their addresses to the opener given at construction. Visibility follows the checker's
 * presented flag, which sheet connects to the presenter, so Done changes that flag instead of
 * closing the dialog directly.
 */
#include "SorrelbyApp/views/updates/UpdateSheet.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/BundleInfo.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using Status = UpdateChecker::Status;

// The length is passed along because a string_view need not end in a null character.
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QFont headingFont(const QFont& base)
{
    QFont font = ViewStyle::titleFont(base);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The text is set to plain before the label is used, since details can carry a failure message
// from the checker. The label belongs to the parent passed in.
QLabel* wrappingLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setWordWrap(true);
    label->setFont(font);
    ViewStyle::setTextColor(*label, ViewStyle::secondaryText(label->palette()));
    return label;
}

} // namespace

// The returned function silently ignores an address that isn't https, so a click on such a link
// has no visible effect.
UpdateSheet::Opener UpdateSheet::browserOpener()
{
    return [](const QUrl& url) {
        // Addresses come from the feed: nothing but a web page is handed on.
        if (HTTPSClient::isHTTPS(url))
            QDesktopServices::openUrl(url);
    };
}

// Maps a status to display data without touching widgets or the model, so equal inputs can be
// compared through Content. Idle is shown like Checking, which avoids an empty sheet before a
// check reports. The last branch takes whatever status the earlier ones didn't match.
UpdateSheet::Content UpdateSheet::content(const Status& status, std::optional<std::string_view> feedText,
                                          const std::string& locale, const std::string& timeZone)
{
    Content content;
    if (status.is<Status::Idle>() || status.is<Status::Checking>()) {
        content.spinner = true;
        content.heading = "Checking for updates…";
    } else if (const auto* upToDate = status.get<Status::UpToDate>()) {
        content.heading = "Sorrelby " + upToDate->version + " is up to date.";
        content.symbol = "checkmark.circle.fill";
    } else if (const auto* available = status.get<Status::Available>()) {
        const UpdateRelease& release = available->release;
        content.heading = "Sorrelby " + release.version + " is available.";
        content.symbol = "arrow.down.circle.fill";
        // A release without a date leaves this field unset, and refresh then adds no line for it,
        // so no gap remains.
        if (release.publishedAt)
            content.released = "Released " + DateLabels::longDate(*release.publishedAt, locale, timeZone) + ".";
        content.detail = "The download opens in your web browser. Install it the way you installed this copy, then "
                         "start Sorrelby again.";
        content.download = release.downloadURL;
        content.releaseNotes = release.releaseNotesURL;
    } else if (const auto* failed = status.get<Status::Failed>()) {
        content.heading = "Couldn't check for updates";
        content.symbol = "exclamationmark.triangle.fill";
        content.detail = failed->message;
    } else {
        content.heading = "Updates aren't set up for this build.";
        content.symbol = "info.circle";
        // Without a feed address the sentence ends "Released copies check the appcast."
        content.detail = "Development builds don't have an update feed. Released copies check " +
                         (feedText ? fromView(*feedText) : QString("the appcast")) + ".";
    }
    return content;
}

// Builds the parts that stay, namely margins, footer and Done, and leaves the changing part to
// refresh. The model is held by reference and must outlive the dialog.
UpdateSheet::UpdateSheet(AppModel& model, QWidget* parent, Opener opener)
    : QDialog(parent), m_model(model), m_opener(std::move(opener)), m_body(new QVBoxLayout),
      m_done(new QPushButton("Done", this))
{
    setWindowTitle("Check for Updates");
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // The dialog is held at its layout's size hint, so it grows and shrinks when refresh swaps the
    // body. The width stays steady because the body is fixed at 400, and 400 plus two margins of
    // 20 makes the 440 set above.
    column->setSizeConstraint(QLayout::SetFixedSize);
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_done);
    column->addLayout(footer);

    // Done is the cancel button: Escape, never Return.
    m_done->setAutoDefault(false);
    m_done->setToolTip("Closes this window; a check that is still running goes on (Escape).");
    // Clearing the flag emits through the checker, and the presenter learns of it by the watch
    // callback in sheet. The check itself isn't cancelled here.
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.updates().setIsPresented(false); });
    connect(&model.updates(), &UpdateChecker::statusChanged, this, &UpdateSheet::refresh);
    // The first call fills the body, so the heading and the status widget exist once construction
    // is done.
    refresh();
}

// Replaces the whole status widget instead of editing it, so nothing from an earlier status can
// linger. All labels and buttons made here are children of that widget and go with it; Done lies
// outside and survives.
void UpdateSheet::refresh()
{
    m_content = content(m_model.updates().status(), BundleInfo::updateFeed());
    // A button that goes may be the one whose click led here.
    if (m_status) {
        // Deletion waits for the event loop, so the old widget is hidden at once; otherwise it
        // would keep its place in the layout beside the new one.
        m_status->hide();
        m_status->deleteLater();
    }
    m_status = new QWidget(this);
    m_status->setFixedWidth(400);
    auto* stack = new QVBoxLayout(m_status);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(m_content.spinner ? 12 : 8);
    m_heading = new QLabel(m_content.heading, m_status);
    ViewStyle::makePlain(*m_heading);
    m_heading->setWordWrap(true);
    m_heading->setFont(headingFont(font()));
    // The symbol is a square as high as one heading line. The size is in logical pixels, and the
    // device ratio passed with it below keeps the image sharp on dense screens.
    const int side = QFontMetrics(m_heading->font()).height();
    if (m_content.spinner) {
        headingRow->addWidget(new Spinner(Spinner::Size::small, m_status), 0, Qt::AlignVCenter);
    } else if (!m_content.symbol.empty()) {
        auto* symbol = new QLabel(m_status);
        // The accent colour is the palette's; the other symbols carry their own tint.
        const QIcon icon = m_content.symbol == "arrow.down.circle.fill"
                               ? Symbols::icon(m_content.symbol, palette().color(QPalette::Highlight))
                               : Symbols::icon(m_content.symbol);
        symbol->setPixmap(icon.pixmap(QSize(side, side), devicePixelRatioF()));
        headingRow->addWidget(symbol, 0, Qt::AlignVCenter);
    }
    headingRow->addWidget(m_heading, 1, Qt::AlignVCenter);
    stack->addLayout(headingRow);

    if (m_content.released)
        stack->addWidget(wrappingLabel(*m_content.released, font(), m_status));
    if (m_content.detail)
        stack->addWidget(wrappingLabel(*m_content.detail, ViewStyle::calloutFont(font()), m_status));

    // The old buttons belong to the widget awaiting deletion. Without this reset the accessors
    // would return them for a status that has no download.
    m_download = nullptr;
    m_releaseNotes = nullptr;
    if (m_content.download) {
        auto* buttons = new QHBoxLayout;
        // The notes link is built inside the download branch, so release notes without a download
        // address show no button.
        if (m_content.releaseNotes) {
            m_releaseNotes = new QPushButton("What's new", m_status);
            m_releaseNotes->setFlat(true);
            m_releaseNotes->setAutoDefault(false);
            m_releaseNotes->setCursor(Qt::PointingHandCursor);
            m_releaseNotes->setToolTip("Opens this release's notes in your web browser.");
            ViewStyle::setTextColor(*m_releaseNotes, palette().color(QPalette::Link));
            // The click handler keeps its own copy of the address, independent of m_content, which
            // the next refresh overwrites.
            const QUrl notes = *m_content.releaseNotes;
            connect(m_releaseNotes, &QPushButton::clicked, this, [this, notes] { m_opener(notes); });
            buttons->addWidget(m_releaseNotes);
        }
        buttons->addStretch(1);
        m_download = new QPushButton("Download", m_status);
        // Return triggers the download. Done and the notes button have autoDefault off so that
        // focus on them doesn't take Return over.
        m_download->setDefault(true);
        m_download->setToolTip("Opens the download in your web browser (Return).");
        const QUrl download = *m_content.download;
        connect(m_download, &QPushButton::clicked, this, [this, download] { m_opener(download); });
        buttons->addWidget(m_download);
        stack->addLayout(buttons);
    }
    m_body->addWidget(m_status);
    setAccessibleName(m_content.heading);
}

// Packs the presenter's callbacks around the checker's flag. They capture the model by reference,
// so it must outlive the returned sheet; the opener is copied into make and from there into the
// dialog.
SheetPresenter::Sheet UpdateSheet::sheet(AppModel& model, Opener opener)
{
    SheetPresenter::Sheet sheet;
    // A constant name while presented means the sheet keeps one identity across status changes;
    // nullopt means there is nothing to show.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (model.updates().isPresented())
            return std::string("update");
        return std::nullopt;
    };
    sheet.make = [&model, opener](QWidget* parent) { return new UpdateSheet(model, parent, opener); };
    // Dismissal from the window side clears the flag too, so the checker and the screen agree and
    // a later request is seen as a change.
    sheet.closed = [&model] { model.updates().setIsPresented(false); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        // Using context as the receiver ends the connection when that object is destroyed, so
        // changed isn't called after it.
        QObject::connect(&model.updates(), &UpdateChecker::isPresentedChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
