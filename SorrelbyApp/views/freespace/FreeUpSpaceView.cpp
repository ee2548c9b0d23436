/*
 * Builds a page that plans how to reach a wanted amount of free space and acts on the ticked apps.
 * The page's own state lives in m_ticks: the target, ticks changed by hand and the last bin count.
 * refreshNow() makes a new plan from it and the model, runs the plan through static functions that
 * return texts and flags, and writes these into the widgets. Handlers for the page's controls
 * change m_ticks and then call refreshNow(), while model signals schedule it through m_redraw.
 * SuggestionRow draws one app and reports clicks and ticks by signals.
 */
#include "SorrelbyApp/views/freespace/FreeUpSpaceView.h"

#include "SorrelbyApp/views/checkup/CheckUpCard.h"
#include "SorrelbyApp/views/freespace/CameraRollVideos.h"
#include "SorrelbyApp/views/freespace/MaybeDeleteTrialCard.h"
#include "SorrelbyApp/views/freespace/OnDeviceStepsView.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/PageColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/freespace/MaybeDeleteTrial.h"
#include "SorrelbyApp/model/freespace/OnDeviceSteps.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

QString bytes(std::int64_t count) { return fromUtf8(ByteText::string(count)); }

QString number(double gigabytes)
{
    // No fewer than 0 and no more than 1 fractional digit, in the user's locale.
    QString text = QLocale().toString(gigabytes, 'f', 1);
    // Separator and zero are cut only as a pair, so 20 goes from "20.0" to "20" and keeps its own
    // zero, 12.5 stays "12.5" and 12.34 becomes "12.3". Both characters come from the locale, so
    // "20,0" is shortened as well.
    const QString zero = QLocale().decimalPoint() + QLocale().zeroDigit();
    if (text.endsWith(zero))
        text.chop(zero.size());
    return text;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    return label;
}

// A name on one line, shortened to the room it gets.
QLabel* fittingLine(const QString& text, QWidget* parent)
{
    auto* label = new FittingLabel(parent, false);
    label->setFullText(text);
    return label;
}

QLabel* symbolLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    ViewStyle::makePlain(*label);
    // The fixed size keeps the text beside it in place, whichever symbol is shown.
    label->setFixedSize(16, 16);
    return label;
}

void showSymbol(QLabel& label, const std::string& symbol, const QColor& color)
{
    label.setPixmap(Symbols::pixmap(symbol, color, 16, label.devicePixelRatioF()));
    // A pixmap doesn't tell which symbol it was made from, so the name is kept beside it as a
    // property.
    label.setProperty("symbol", fromUtf8(symbol));
}

QColor lineColor(const std::optional<ViewStyle::Tint>& tint, const QPalette& palette)
{
    // A line without a tint takes the ordinary text colour of the palette.
    return tint ? ViewStyle::color(*tint) : palette.color(QPalette::WindowText);
}

} // namespace

// ---- The page's own state ----

std::set<std::string> FreeUpSpaceView::Ticks::selection(const FreeUpSpacePlan& plan) const
{
    // Until a tick is changed by hand, the selection is what the plan picks and moves with every
    // new plan. Once customized it is the stored set, whatever the plan now suggests, and an empty
    // set then means that nothing is ticked.
    if (customized)
        return ticked;
    std::set<std::string> picked;
    for (const FreeUpSpacePlan::Suggestion& suggestion : plan.picked())
        picked.insert(suggestion.id());
    return picked;
}

void FreeUpSpaceView::Ticks::setTarget(double gigabytes)
{
    // Has to come before the clamp, which would let NaN through and make it the target.
    if (!std::isfinite(gigabytes))
        return;
    const double bounded = std::clamp(gigabytes, 0.0, largestTarget);
    // Returning here keeps the owner's ticks and the bin notice when the same target is committed
    // again. Without it, finishing an edit that changed nothing would reset both.
    if (bounded == targetGB)
        return;
    // A different target asks a new question, so the ticks go back to the plan's picks and the
    // notice about the last bin action goes away.
    targetGB = bounded;
    customized = false;
    staged.reset();
}

// The ticks follow the plan again, but the staged count stays, so putInBin() can call this after
// binned() without losing its notice.
void FreeUpSpaceView::Ticks::trayChanged() { customized = false; }

void FreeUpSpaceView::Ticks::toggle(const std::string& bundleID, bool on, const FreeUpSpacePlan& plan)
{
    // Starts from what is ticked on screen and not from the stored set, which may be empty or old.
    // With A and B picked by the plan, unticking B stores {A}; starting from an empty set would
    // have lost A as well.
    std::set<std::string> next = selection(plan);
    if (on)
        next.insert(bundleID);
    else
        next.erase(bundleID);
    ticked = std::move(next);
    customized = true;
}

void FreeUpSpaceView::Ticks::binned(std::size_t added)
{
    // The count may be 0 and is still shown. Setting customized with an empty set leaves nothing
    // ticked until trayChanged() or a new target hands the choice back to the plan.
    staged = static_cast<int>(added);
    customized = true;
    ticked.clear();
}

// ---- Figures and texts ----

std::int64_t FreeUpSpaceView::targetBytes(double gigabytes)
{
    // A value that isn't finite gives 0 bytes. The rest is clamped before the cast, since
    // converting a double that doesn't fit the integer type is undefined; a fraction of a byte is
    // cut off.
    if (!std::isfinite(gigabytes))
        return 0;
    return static_cast<std::int64_t>(std::clamp(gigabytes, 0.0, largestTarget) * gigabyte);
}

double FreeUpSpaceView::stepped(double gigabytes, int direction)
{
    // Steps by 1 from the present value without rounding it: 12.5 becomes 13.5 or 11.5 when these
    // lie within the stepper's limits. A result beyond a limit lands on that limit. A direction of
    // 0 counts as up.
    return std::clamp(gigabytes + (direction < 0 ? -1.0 : 1.0), stepperMinimum, stepperMaximum);
}

std::int64_t FreeUpSpaceView::tickedTotal(const FreeUpSpacePlan& plan, const std::set<std::string>& selection)
{
    // Only ids that are both ticked and suggested by this plan add their size, so a tick left over
    // from an earlier plan counts for nothing.
    std::int64_t total = 0;
    for (const FreeUpSpacePlan::Suggestion& suggestion : plan.suggestions)
        if (selection.count(suggestion.id()))
            total = DeviceCore::PlistReading::addSizes(total, suggestion.bytes());
    return total;
}

FreeUpSpaceView::Header FreeUpSpaceView::header(const FreeUpSpacePlan& plan, bool hasOverview,
                                                const OSUpdateStatus& update, const std::string& osName,
                                                const std::string& deviceWord)
{
    const QString word = fromUtf8(deviceWord);
    Header header;
    // Without an overview there are no free-space figures to show, so the hint is the only text
    // set, and refreshNow() hides the parts whose optional stays empty.
    if (!hasOverview) {
        header.connectHint =
            "Connect the " + word + " to see its free space. The suggestions below come from its last scan.";
        return header;
    }
    header.freeNow = bytes(plan.freeNow) + " free now";
    // Zero purgeable bytes leave the optional empty, which hides the icon together with the text.
    if (plan.purgeable >= 1)
        header.purgeable = bytes(plan.purgeable) + " purgeable";
    if (const OSUpdateStatus::Available* available = update.availableValue())
        header.updateHint = fromUtf8(osName) + " " + fromUtf8(available->latest) +
                            " is available. Apple doesn't say how much space it needs; if Software Update on the " +
                            word + " asks for more, this page helps you get there.";
    return header;
}

std::optional<FreeUpSpaceView::Line> FreeUpSpaceView::coverage(const FreeUpSpacePlan& plan, bool hasOverview,
                                                               std::int64_t ticked, const std::string& deviceWord)
{
    // Take a shortfall of 8 GB. If the suggestions add up to 10 GB, ticks of 9 GB cover it and
    // ticks of 7 GB get the orange "isn't enough yet". If the suggestions add up to only 6 GB, the
    // last line appears whatever is ticked.
    const std::int64_t shortfall = plan.shortfall();
    if (shortfall <= 0) {
        // Free space is unknown without an overview, so no line is given rather than a claim that
        // the target is covered.
        if (!hasOverview)
            return std::nullopt;
        return Line{bytes(plan.freeNow) + " is already free, which covers " + bytes(plan.target) + ".",
                    "checkmark.circle.fill", ViewStyle::Tint::green};
    }
    if (plan.suggestedBytes() >= shortfall) {
        const bool enough = ticked >= shortfall;
        return Line{bytes(shortfall) + " more is needed. The ticked apps add up to " + bytes(ticked) +
                        (enough ? ", which covers it" : ", which isn't enough yet") + ".",
                    enough ? "checkmark.circle" : "circle.dashed",
                    enough ? std::nullopt : std::optional(ViewStyle::Tint::orange)};
    }
    return Line{"Even every suggested app (" + bytes(plan.suggestedBytes()) + ") doesn't cover the " +
                    bytes(shortfall) + " needed. The steps on the " + fromUtf8(deviceWord) +
                    " below, and the skipped apps, are where the rest is.",
                "exclamationmark.triangle.fill", ViewStyle::Tint::orange};
}

std::int64_t FreeUpSpaceView::watchedDays(DeviceCore::Date from, DeviceCore::Date to)
{
    // A day that has begun counts in full: 36 hours are 1.5 days and give 2. The same moment
    // twice, or an end before the start, gives 1.
    const double days = std::ceil((to.secondsSince2001 - from.secondsSince2001) / 86'400.0);
    // Written as a negation so that NaN is caught too; a plain "days < 1" would be false for it
    // and let it reach the cast.
    if (!(days >= 1))
        return 1;
    // A span no report can have; kept countable all the same.
    return days > 1e15 ? static_cast<std::int64_t>(1e15) : static_cast<std::int64_t>(days);
}

std::optional<QString> FreeUpSpaceView::usageNote(const FreeUpSpacePlan& plan, const std::optional<UsageSummary>& usage,
                                                  const std::string& deviceWord)
{
    // Three outcomes: no usage known explains the order by size, usage known without a summary
    // says nothing, and a summary names the dates between which "Not opened" holds.
    if (!plan.usageKnown)
        return "Sorrelby hasn't collected a usage report from this " + fromUtf8(deviceWord) +
               " yet, so it can't tell which apps you use; these are ordered by size. Reports arrive about once a "
               "day while it's connected.";
    if (!usage)
        return std::nullopt;
    // Never below 1, so testing for 2 or more is enough to choose the plural.
    const std::int64_t days = watchedDays(usage->observedFrom, usage->observedTo);
    return "\"Not opened\" means not opened between " + DateLabels::abbreviatedDate(usage->observedFrom) + " and " +
           DateLabels::abbreviatedDate(usage->observedTo) + ", the " + QString::number(days) + " day" +
           (days >= 2 ? "s" : "") + " Sorrelby has watched. Earlier use isn't visible to a computer.";
}

FreeUpSpaceView::Actions FreeUpSpaceView::actions(std::size_t selected, bool ready, bool homeScreenKnown,
                                                  std::optional<int> staged, const std::string& deviceWord)
{
    Actions actions;
    actions.binTitle = "Put " + QString::number(static_cast<qulonglong>(selected)) + " in the Recycle Bin";
    // Both actions need a tick and a ready connection; the folder also needs the home screen to be
    // known.
    actions.binEnabled = selected > 0 && ready;
    actions.folderHelp = QString("Move them into a \"") + MaybeDeleteTrial::folderName + "\" folder on the " +
                         fromUtf8(deviceWord) +
                         " for two weeks; afterwards Sorrelby shows which you opened. Nothing is deleted.";
    actions.folderEnabled = selected > 0 && ready && homeScreenKnown;
    // Only an empty optional hides this notice. A count of 0, when the bin took nothing new, still
    // reads "0 put in the Recycle Bin".
    if (staged)
        actions.staged = QString::number(*staged) + " put in the Recycle Bin";
    return actions;
}

bool FreeUpSpaceView::showsSuggestions(const FreeUpSpacePlan& plan)
{
    // The box goes away only when nothing is needed and nothing is suggested. With a shortfall and
    // no suggestions it stays, and the "no suggestion" text appears in it.
    return plan.shortfall() > 0 || !plan.suggestions.empty();
}

std::optional<QString> FreeUpSpaceView::moreLine(const FreeUpSpacePlan& plan)
{
    if (plan.suggestions.size() <= static_cast<std::size_t>(shownSuggestions))
        return std::nullopt;
    // The return above guarantees more suggestions than are shown, so this unsigned subtraction
    // can't wrap.
    return "and " + QString::number(static_cast<qulonglong>(plan.suggestions.size() - shownSuggestions)) +
           " smaller ones";
}

QString FreeUpSpaceView::reasonLine(const FreeUpSpacePlan::Suggestion& suggestion)
{
    QStringList parts{fromUtf8(FreeUpSpacePlan::title(suggestion.reason))};
    // The match is on the exact words "Not opened", which are left out here; any other usage text
    // follows the reason. Rewording what usageText() returns would let it through.
    if (const std::optional<std::string> usage = suggestion.row.usageText(); usage && *usage != "Not opened")
        parts << fromUtf8(*usage);
    // Named only for an app with store data, and an unknown answer about purchases counts as no.
    if (suggestion.row.app().store && suggestion.row.hasInAppPurchases().value_or(false))
        parts << "offers in-app purchases";
    return parts.join(" \u00b7 ");
}

std::optional<QString> FreeUpSpaceView::dataNote(const AppRow& row)
{
    const std::optional<std::int64_t>& app = row.app().appSize;
    const std::optional<std::int64_t>& data = row.app().dataSize;
    // Both sizes must be known, and the data must exceed 200,000,000 bytes as well as the app
    // itself. Data of 250 MB gets a note beside an app of 150 MB but none beside one of 300 MB,
    // and exactly 200 MB gets none.
    if (!app || !data || *data <= 200'000'000 || *app >= *data)
        return std::nullopt;
    return bytes(*data) + " of it is the app's own data" +
           (row.supportsFileSharing() ? " (its Documents can be exported first)" : "") + "; deleting removes it.";
}

QString FreeUpSpaceView::skippedTitle(const FreeUpSpacePlan& plan)
{
    // Apps are counted, not groups: two groups of 3 and 4 rows give 7.
    std::size_t count = 0;
    for (const FreeUpSpacePlan::Skipped& group : plan.skipped)
        count += group.rows.size();
    return "Not suggested (" + QString::number(static_cast<qulonglong>(count)) + " apps), and why";
}

std::vector<FreeUpSpaceView::SkippedBlock> FreeUpSpaceView::skippedBlocks(const FreeUpSpacePlan& plan)
{
    std::vector<SkippedBlock> blocks;
    for (const FreeUpSpacePlan::Skipped& group : plan.skipped) {
        QStringList names;
        for (std::size_t i = 0; i < group.rows.size() && i < static_cast<std::size_t>(shownNames); ++i) {
            // The sizes come from the device: saturating, and a negative one counts as 0, as in the plan.
            const DeviceCore::InstalledApp& app = group.rows[i].app();
            using DeviceCore::PlistReading::addSizes;
            using DeviceCore::PlistReading::countedSize;
            // "n/a" appears only if both sizes are missing; one known size is enough for a figure.
            const QString size = app.appSize || app.dataSize
                                     ? bytes(addSizes(countedSize(app.appSize), countedSize(app.dataSize)))
                                     : QString("n/a");
            names << fromUtf8(group.rows[i].name()) + " (" + size + ")";
        }
        QString joined = names.join(", ");
        // The dots show that names were cut at shownNames; the heading still counts the whole
        // group.
        if (group.rows.size() > static_cast<std::size_t>(shownNames))
            joined += ", \u2026";
        blocks.push_back({fromUtf8(FreeUpSpacePlan::title(group.skip)) + ": " +
                              QString::number(static_cast<qulonglong>(group.rows.size())),
                          joined});
    }
    return blocks;
}

// ---- The page ----

FreeUpSpaceView::FreeUpSpaceView(AppModel& model, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_connect(plainLabel(QString(), nullptr)), m_figures(new QWidget),
      m_freeIcon(symbolLabel(nullptr)), m_free(plainLabel(QString(), nullptr)), m_purgeableRow(new QWidget),
      m_purgeable(plainLabel(QString(), nullptr)), m_update(plainLabel(QString(), nullptr)), m_field(new QLineEdit),
      m_down(new QToolButton), m_up(new QToolButton), m_coverageRow(new QWidget), m_coverageIcon(symbolLabel(nullptr)),
      m_coverage(plainLabel(QString(), nullptr)), m_usage(plainLabel(QString(), nullptr)),
      m_trial(new MaybeDeleteTrialCard(model)), m_box(new CheckUpCard(8)), m_stagedIcon(symbolLabel(nullptr)),
      m_staged(plainLabel(QString(), nullptr)), m_review(new QPushButton("Review the Bin")),
      m_folder(new QPushButton(Symbols::icon("folder.badge.questionmark"), "Try in a Folder First")),
      m_bin(new QPushButton(Symbols::icon("trash"), QString())), m_none(plainLabel(noSuggestion, nullptr)),
      m_rowsLayout(new QVBoxLayout), m_more(plainLabel(QString(), nullptr)), m_skippedToggle(new QToolButton),
      m_skippedContent(new QWidget), m_skippedLayout(new QVBoxLayout(m_skippedContent)),
      m_videos(new CameraRollVideos(model)), m_steps(new OnDeviceStepsView({}, model, QString()))
{
    // Many of the widgets were created above without a parent. They get one when the layouts below
    // take them in, so a widget added to this page must also be added to a layout or be given a
    // parent.
    QVBoxLayout* stack = fillPageColumn(*this, contentWidth, 18);
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QFont title3 = ViewStyle::title3Font(font());
    const QFont callout = ViewStyle::calloutFont(font());

    // The header.
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    QFont large = ViewStyle::largeTitleFont(font());
    QLabel* title = plainLabel("Free Up Space", this);
    title->setFont(large);
    header->addWidget(title);
    for (QLabel* label : {m_connect, m_update}) {
        label->setWordWrap(true);
        ViewStyle::setTextColor(*label, secondary);
    }
    header->addWidget(m_connect);
    auto* figures = new QHBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(18);
    // A figure with a holder can be hidden as a unit, icon and text together, which the purgeable
    // one needs. Without a holder the row goes straight into the figures' layout and shows or
    // hides with m_figures.
    const auto figure = [&](QLabel* icon, QLabel* text, const char* symbol, QWidget* holder) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        showSymbol(*icon, symbol, secondary);
        text->setFont(title3);
        ViewStyle::setTextColor(*text, secondary);
        row->addWidget(icon);
        row->addWidget(text);
        if (holder) {
            holder->setLayout(row);
            row->setContentsMargins(0, 0, 0, 0);
            figures->addWidget(holder);
        } else {
            figures->addLayout(row);
        }
    };
    figure(m_freeIcon, m_free, "externaldrive", nullptr);
    figure(symbolLabel(nullptr), m_purgeable, "externaldrive.badge.minus", m_purgeableRow);
    m_purgeableRow->setToolTip(purgeableHelp);
    figures->addStretch(1);
    header->addWidget(m_figures);
    m_update->setFont(callout);
    header->addWidget(m_update);
    stack->addLayout(header);

    // The target row.
    auto* target = new QHBoxLayout;
    target->setSpacing(10);
    QLabel* need = plainLabel("I need", this);
    need->setFont(title3);
    target->addWidget(need);
    m_field->setPlaceholderText("GB");
    m_field->setFixedWidth(70);
    m_field->setAccessibleName("Space needed, in gigabytes");
    // Sent on Return as well as when the field loses focus, so both commit what was typed.
    connect(m_field, &QLineEdit::editingFinished, this, &FreeUpSpaceView::commitTyped);
    target->addWidget(m_field);
    m_down->setText("\u2212");
    m_up->setText("+");
    m_down->setAccessibleName("Less space needed");
    m_up->setAccessibleName("More space needed");
    // The step starts from the last committed target, not from text that is still being typed.
    connect(m_down, &QToolButton::clicked, this, [this] { setTarget(stepped(m_ticks.targetGB, -1)); });
    connect(m_up, &QToolButton::clicked, this, [this] { setTarget(stepped(m_ticks.targetGB, 1)); });
    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(0);
    stepper->addWidget(m_down);
    stepper->addWidget(m_up);
    target->addLayout(stepper);
    QLabel* free = plainLabel("GB free", this);
    free->setFont(title3);
    target->addWidget(free);
    target->addSpacing(12);
    for (int preset : presets) {
        auto* button = new QPushButton(QString::number(preset) + " GB");
        button->setAutoDefault(false);
        // The value is captured as a copy, because the loop variable is gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [this, preset] { setTarget(preset); });
        target->addWidget(button);
        // The buttons stand in the order of presets, which refreshNow() relies on when it matches
        // the two by index.
        m_presets.push_back(button);
    }
    target->addStretch(1);
    stack->addLayout(target);

    // The coverage summary and the usage note.
    auto* summary = new QVBoxLayout;
    summary->setSpacing(6);
    auto* coverageRow = new QHBoxLayout(m_coverageRow);
    coverageRow->setContentsMargins(0, 0, 0, 0);
    coverageRow->setSpacing(6);
    coverageRow->addWidget(m_coverageIcon, 0, Qt::AlignTop);
    m_coverage->setFont(title3);
    m_coverage->setWordWrap(true);
    coverageRow->addWidget(m_coverage, 1);
    summary->addWidget(m_coverageRow);
    m_usage->setFont(callout);
    m_usage->setWordWrap(true);
    ViewStyle::setTextColor(*m_usage, secondary);
    summary->addWidget(m_usage);
    stack->addLayout(summary);

    stack->addWidget(m_trial);

    // The suggestions box.
    auto* box = static_cast<CheckUpCard*>(m_box);
    auto* actions = new QHBoxLayout;
    QLabel* suggested = CheckUpCard::titleLabel("Suggested apps", m_box);
    suggested->setWordWrap(false);
    actions->addWidget(suggested);
    actions->addStretch(1);
    showSymbol(*m_stagedIcon, "checkmark", ViewStyle::color(ViewStyle::Tint::green));
    actions->addWidget(m_stagedIcon);
    actions->addWidget(m_staged);
    m_review->setAutoDefault(false);
    connect(m_review, &QPushButton::clicked, this, [this] { m_model.setShowTray(true); });
    actions->addWidget(m_review);
    m_folder->setAutoDefault(false);
    connect(m_folder, &QPushButton::clicked, this, &FreeUpSpaceView::tryInFolder);
    actions->addWidget(m_folder);
    m_bin->setAutoDefault(false);
    m_bin->setDefault(false);
    m_bin->setToolTip(binHelp);
    // The prominent button: filled with the accent colour while it can be pressed, plain when not.
    QPalette filled = m_bin->palette();
    // The Disabled group is left out on purpose of the loop's two, and so keeps its plain look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        filled.setColor(group, QPalette::Button, filled.color(group, QPalette::Highlight));
        filled.setColor(group, QPalette::ButtonText, filled.color(group, QPalette::HighlightedText));
    }
    m_bin->setPalette(filled);
    connect(m_bin, &QPushButton::clicked, this, &FreeUpSpaceView::putInBin);
    actions->addWidget(m_bin);
    box->stack()->addLayout(actions);
    m_none->setWordWrap(true);
    ViewStyle::setTextColor(*m_none, secondary);
    box->stack()->addWidget(m_none);
    m_rowsLayout->setSpacing(4);
    box->stack()->addLayout(m_rowsLayout);
    m_more->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*m_more, ViewStyle::tertiaryText(palette()));
    box->stack()->addWidget(m_more);
    stack->addWidget(m_box);

    // The apps not suggested.
    m_skippedToggle->setCheckable(true);
    m_skippedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_skippedToggle->setArrowType(Qt::RightArrow);
    m_skippedToggle->setAutoRaise(true);
    m_skippedToggle->setFont(callout);
    connect(m_skippedToggle, &QToolButton::toggled, this, [this](bool open) {
        m_skippedToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_skippedContent->setVisible(open);
    });
    m_skippedLayout->setContentsMargins(0, 6, 0, 0);
    m_skippedLayout->setSpacing(10);
    // The toggle starts unchecked and sends no signal for that state, so the content is hidden by
    // hand to agree with it.
    m_skippedContent->hide();
    auto* skipped = new QVBoxLayout;
    skipped->setSpacing(0);
    skipped->addWidget(m_skippedToggle, 0, Qt::AlignLeft);
    skipped->addWidget(m_skippedContent);
    stack->addLayout(skipped);

    stack->addWidget(m_videos);
    stack->addWidget(m_steps);

    // A model value newly read by refreshNow() needs its signal here. trayChanged is connected
    // separately below, since it has to reset the ticks before the page is drawn.
    for (auto signal : {&AppModel::overviewChanged, &AppModel::allRowsChanged, &AppModel::usageSummaryChanged,
                        &AppModel::detailsChanged, &AppModel::connectionStateChanged, &AppModel::homeScreenStateChanged,
                        &AppModel::editedHomeScreenChanged, &AppModel::osFeedChanged, &AppModel::deviceInfoChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, [this] { m_redraw.schedule(); });
    connect(&model, &AppModel::trayChanged, this, [this] {
        // The bin action settles the ticks itself once the bin has taken what it takes.
        if (m_binning)
            return;
        m_ticks.trayChanged();
        m_redraw.schedule();
    });
    refreshNow();
}

// The members are destroyed before the base class deletes the child widgets, so a late
// editingFinished would run commitTyped() on a destroyed m_ticks.
FreeUpSpaceView::~FreeUpSpaceView()
{
    // A focused field finishes its editing as the widgets go; by then the page's own state is gone.
    disconnect(m_field, nullptr, this, nullptr);
}

FreeUpSpacePlan FreeUpSpaceView::makePlan() const
{
    // Stays empty while there is no overview, so the plan is told that the storage is unknown
    // instead of getting a figure of 0.
    std::optional<DeviceCore::DeviceOverview::Storage> storage;
    if (m_model.overview())
        storage = m_model.overview()->storage;
    const std::vector<std::string>& tray = m_model.tray();
    return FreeUpSpacePlan::make(targetBytes(m_ticks.targetGB), storage, m_model.allRows(),
                                 std::set<std::string>(tray.begin(), tray.end()));
}

void FreeUpSpaceView::setTarget(double gigabytes)
{
    m_ticks.setTarget(gigabytes);
    // Written even while the field has focus, which refreshNow() wouldn't do; a preset or a step
    // thus replaces unfinished typing.
    m_field->setText(number(m_ticks.targetGB));
    refreshNow();
}

void FreeUpSpaceView::commitTyped()
{
    bool read = false;
    // Read in the user's locale, the same one number() writes in, so a decimal comma works where
    // the locale uses one.
    const double typed = QLocale().toDouble(m_field->text().trimmed(), &read);
    // What can't be read as a number keeps the last target; the field shows it again.
    if (read)
        m_ticks.setTarget(typed);
    // After Return the field still has focus and refreshNow() leaves it alone, so the text is set
    // here. This is also how a value beyond the bounds is seen to be cut back.
    m_field->setText(number(m_ticks.targetGB));
    refreshNow();
}

void FreeUpSpaceView::putInBin()
{
    // Taken from the plan last drawn, so what goes into the bin is what was ticked on screen.
    const std::set<std::string> selection = m_ticks.selection(m_plan);
    // A copy, not a reference: addToTray() changes the model's list, and a reference would compare
    // that list with itself.
    const std::vector<std::string> before = m_model.tray();
    // Mutes this page's own trayChanged handler while the call runs. The handler would otherwise
    // hand the ticks back to the plan and schedule a drawing before the count is known.
    m_binning = true;
    m_model.addToTray(selection);
    m_binning = false;
    const std::vector<std::string>& after = m_model.tray();
    // What the bin really gained: stale ticks and apps already there are skipped by the bin.
    m_ticks.binned(after.size() >= before.size() ? after.size() - before.size() : 0);
    // Has to follow binned(), which leaves an empty, customized selection. If the bin changed, the
    // ticks go back to the plan's picks for the drawing below; if not, nothing stays ticked. With
    // three apps ticked and one of them already in the bin, the notice counts 2.
    if (after != before)
        m_ticks.trayChanged();
    refreshNow();
}

void FreeUpSpaceView::tryInFolder()
{
    // The ticks are neither cleared nor reset here, so the same apps stay selected after the
    // request.
    m_model.moveAppsToDeviceFolder(m_ticks.selection(m_plan), MaybeDeleteTrial::folderName, true, folderNote);
}

void FreeUpSpaceView::refreshNow()
{
    // Reported first, because handlers also call this method directly and not only by way of
    // m_redraw.
    m_redraw.ran();
    // Replaced before any widget is touched: the rest of this drawing reads the new plan, and the
    // handlers for ticks, bin and folder use it until the next one.
    m_plan = makePlan();
    const std::string word = m_model.deviceWord();
    const bool hasOverview = m_model.overview().has_value();

    const Header head = header(m_plan, hasOverview, m_model.osUpdateStatus(), m_model.osName(), word);
    m_connect->setVisible(head.connectHint.has_value());
    m_connect->setText(head.connectHint.value_or(QString()));
    m_figures->setVisible(hasOverview);
    m_free->setText(head.freeNow);
    m_purgeableRow->setVisible(head.purgeable.has_value());
    m_purgeable->setText(head.purgeable.value_or(QString()));
    m_update->setVisible(head.updateHint.has_value());
    m_update->setText(head.updateHint.value_or(QString()));

    // What the owner is typing stays until it is committed, whatever the model does meanwhile.
    if (!m_field->hasFocus())
        m_field->setText(number(m_ticks.targetGB));
    // Beyond a limit only the button that leads further away is disabled; the other one brings the
    // target back within the stepper's range.
    m_down->setEnabled(m_ticks.targetGB > stepperMinimum);
    m_up->setEnabled(m_ticks.targetGB < stepperMaximum);
    const QPalette plain = QPalette();
    for (std::size_t i = 0; i < m_presets.size(); ++i) {
        // An exact comparison works here because small whole numbers are exact as double. A typed
        // number equal to a preset marks its button as well.
        const bool chosen = m_ticks.targetGB == presets[i];
        // Started afresh from the parent's palette and not from the button's own, so that the
        // highlight of an earlier choice disappears.
        QPalette palette = m_presets[i]->parentWidget() ? m_presets[i]->parentWidget()->palette() : plain;
        if (chosen) {
            palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
            palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
        }
        m_presets[i]->setPalette(palette);
        m_presets[i]->setProperty("chosen", chosen);
    }

    // Computed once for this drawing, so the sum, the number on the bin button and the tick boxes
    // agree.
    const std::set<std::string> selection = m_ticks.selection(m_plan);
    const std::optional<Line> covered = coverage(m_plan, hasOverview, tickedTotal(m_plan, selection), word);
    // The text and symbol aren't cleared when there is no line; hiding the row is enough, as both
    // are set again before it shows.
    m_coverageRow->setVisible(covered.has_value());
    if (covered) {
        m_coverage->setText(covered->text);
        ViewStyle::setTextColor(*m_coverage, lineColor(covered->tint, palette()));
        showSymbol(*m_coverageIcon, covered->symbol, lineColor(covered->tint, palette()));
    }
    const std::optional<QString> note = usageNote(m_plan, m_model.usageSummary(), word);
    m_usage->setVisible(note.has_value());
    m_usage->setText(note.value_or(QString()));

    m_box->setVisible(showsSuggestions(m_plan));
    const Actions shown = actions(selection.size(), m_model.connectionState().isReady(),
                                  m_model.homeScreen().has_value(), m_ticks.staged, word);
    for (QWidget* part : std::initializer_list<QWidget*>{m_stagedIcon, m_staged, m_review})
        part->setVisible(shown.staged.has_value());
    m_staged->setText(shown.staged.value_or(QString()));
    m_folder->setToolTip(shown.folderHelp);
    m_folder->setEnabled(shown.folderEnabled);
    m_bin->setText(shown.binTitle);
    m_bin->setEnabled(shown.binEnabled);
    m_none->setVisible(m_plan.suggestions.empty());
    const std::optional<QString> more = moreLine(m_plan);
    m_more->setVisible(more.has_value());
    m_more->setText(more.value_or(QString()));
    rebuildRows();
    // Runs after rebuildRows(), so new rows get their ticks too.
    for (SuggestionRow* row : m_rows) {
        // Without the blocker, setChecked() would send toggled on to tickChanged, which would mark
        // the ticks as changed by hand and call refreshNow() again from inside itself.
        const QSignalBlocker quiet(row->tick());
        row->tick()->setChecked(selection.count(row->bundleID()) > 0);
    }

    m_skippedToggle->setText(skippedTitle(m_plan));
    rebuildSkipped();

    // Left empty while the storage categories are unknown, so that the steps can tell this from 0
    // bytes of photos.
    std::optional<std::int64_t> photos;
    if (const auto& categories = m_model.details().storageCategories)
        photos = categories->photos;
    m_steps->showSteps(OnDeviceSteps::steps(word, photos), "On the " + fromUtf8(word) + " itself");
    // Set last: until then both rebuild methods skip their comparison with what was shown and
    // build unconditionally.
    m_drawn = true;
}

void FreeUpSpaceView::rebuildRows()
{
    // Only the first shownSuggestions get a row. A suggestion further down can still be in the
    // selection, and then counts in the total and on the bin button.
    const std::size_t count = std::min(m_plan.suggestions.size(), static_cast<std::size_t>(shownSuggestions));
    std::vector<FreeUpSpacePlan::Suggestion> shown(m_plan.suggestions.begin(),
                                                   m_plan.suggestions.begin() + static_cast<std::ptrdiff_t>(count));
    // Rows are made again only when what they show changed; the ticks are set on every drawing.
    if (m_drawn && m_rowsShown == shown)
        return;
    m_rowsShown = shown;
    // A tick can lead back here through refreshNow() while the row is still sending its signal, so
    // the old rows are handed to ViewStyle::retire() and not deleted on the spot.
    for (SuggestionRow* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        ViewStyle::retire(row, &m_model);
    }
    m_rows.clear();
    for (const FreeUpSpacePlan::Suggestion& suggestion : shown) {
        auto* row = new SuggestionRow(suggestion, m_model, m_box);
        // Copied for the two handlers below, because the suggestion belongs to a local list that
        // ends with this method.
        const std::string id = suggestion.id();
        // The guarded pointer becomes null when the model is destroyed, and the click then does
        // nothing.
        connect(row, &SuggestionRow::clicked, this, [model = QPointer<AppModel>(&m_model), id] {
            if (model)
                model->showInApps(id);
        });
        // Uses the plan current at the time of the tick, not the one the row was made from, since
        // a row can outlive several plans.
        connect(row, &SuggestionRow::tickChanged, this, [this, id](bool on) {
            m_ticks.toggle(id, on, m_plan);
            refreshNow();
        });
        m_rowsLayout->addWidget(row);
        m_rows.push_back(row);
    }
}

void FreeUpSpaceView::rebuildSkipped()
{
    // An empty layout goes on to the rebuild even when nothing changed; with no skipped groups
    // both loops below simply have nothing to do.
    if (m_drawn && m_skippedShown == m_plan.skipped && !m_skippedLayout->isEmpty())
        return;
    m_skippedShown = m_plan.skipped;
    // takeAt() hands over the layout item but leaves its widget alive, so the widget is retired
    // and the item deleted separately.
    while (QLayoutItem* item = m_skippedLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            ViewStyle::retire(widget, &m_model);
        delete item;
    }
    for (const SkippedBlock& block : skippedBlocks(m_plan)) {
        auto* holder = new QWidget(m_skippedContent);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        QLabel* heading = plainLabel(block.heading, holder);
        QFont medium = ViewStyle::calloutFont(font());
        medium.setWeight(QFont::Medium);
        heading->setFont(medium);
        heading->setWordWrap(true);
        QLabel* names = plainLabel(block.names, holder);
        names->setFont(ViewStyle::captionFont(font()));
        names->setWordWrap(true);
        ViewStyle::setTextColor(*names, ViewStyle::secondaryText(palette()));
        column->addWidget(heading);
        column->addWidget(names);
        m_skippedLayout->addWidget(holder);
    }
}

// ---- One suggestion ----

SuggestionRow::SuggestionRow(const FreeUpSpacePlan::Suggestion& suggestion, AppModel& model, QWidget* parent)
    : QWidget(parent), m_bundleID(suggestion.id()), m_tick(new QCheckBox(this)),
      m_name(fittingLine(fromUtf8(suggestion.row.name()), this)),
      m_reason(plainLabel(FreeUpSpaceView::reasonLine(suggestion), this)), m_dataNote(plainLabel(QString(), this)),
      m_size(plainLabel(bytes(suggestion.bytes()), this))
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(ViewStyle::plainToolTip("Click to see " + fromUtf8(suggestion.row.name()) + "'s details"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    // The box has no text of its own, so the app's name is what tells a screen reader which app it
    // ticks.
    m_tick->setAccessibleName(fromUtf8(suggestion.row.name()));
    m_tick->setCursor(Qt::ArrowCursor);
    ViewStyle::keepTickBoxVisible(*m_tick);
    // Passes on every change of the box, including one made in code, which is why refreshNow()
    // blocks the box's signals when it sets the ticks.
    connect(m_tick, &QCheckBox::toggled, this, &SuggestionRow::tickChanged);
    row->addWidget(m_tick);
    auto* icon = new AppIconView(model.iconStore().get(), ImageLoader::shared(), this);
    icon->setIcon({suggestion.id(), suggestion.row.iconURL()}, 26);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_name);
    const QFont caption = ViewStyle::captionFont(font());
    m_reason->setFont(caption);
    ViewStyle::setTextColor(*m_reason, ViewStyle::secondaryText(palette()));
    texts->addWidget(m_reason);
    const std::optional<QString> note = FreeUpSpaceView::dataNote(suggestion.row);
    m_dataNote->setFont(caption);
    m_dataNote->setWordWrap(true);
    ViewStyle::setTextColor(*m_dataNote, ViewStyle::color(ViewStyle::Tint::orange));
    m_dataNote->setText(note.value_or(QString()));
    m_dataNote->setVisible(note.has_value());
    texts->addWidget(m_dataNote);
    row->addLayout(texts, 1);
    ViewStyle::setTextColor(*m_size, ViewStyle::secondaryText(palette()));
    row->addWidget(m_size);
}

void SuggestionRow::mousePressEvent(QMouseEvent* event)
{
    // Any other button clears the mark, so a right press during a left one cancels the click.
    // Accepting the event keeps it from going on to the parent widget.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SuggestionRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button pressed and released on this row: pressing, dragging off the
    // row and letting go does nothing.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Emitted last, after the state is reset, so nothing in this row is touched once the receivers
    // have run.
    if (click)
        emit clicked();
}

} // namespace Sorrelby
