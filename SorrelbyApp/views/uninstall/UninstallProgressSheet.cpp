/*
 * Shows one uninstall run in a dialog that holds its own copy of the run and redraws when the
 * model reports a change. follow() accepts the model's run only if it has the same id, and draw()
 * then hands each item's status to the line at the same index and refreshes the heading, spinner,
 * summary and button. A line turns its status into a Look and skips the work if that is unchanged.
 * Done and Escape only ask the model to dismiss the run; the callbacks from sheet() tell the
 * presenter when a dialog is due.
 */
#include "SorrelbyApp/views/uninstall/UninstallProgressSheet.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QtMath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// 440 with a sheetWidth of 480. The list is fitted to this width, and a status text may take up to
// half of it, 220.
constexpr int bodyWidth = UninstallProgressSheet::sheetWidth - 40;

// Keyed by the symbol names that look() returns. Names not tested here end up red, as the failure
// mark does, so a new symbol in look() needs its own case to get another colour.
QColor symbolColor(const std::string& symbol, const QPalette& palette)
{
    if (symbol == "circle")
        return ViewStyle::tertiaryText(palette);
    if (symbol == "checkmark.circle.fill")
        return ViewStyle::color(ViewStyle::Tint::green);
    return ViewStyle::color(ViewStyle::Tint::red);
}

} // namespace

// A running item gets an empty symbol, which setStatus() takes as the sign to show the spinner. A
// status that is none of the three tested kinds counts as waiting.
UninstallProgressSheet::Look UninstallProgressSheet::look(const UninstallRun::Status& status)
{
    if (const auto* running = std::get_if<UninstallRun::Running>(&status))
        return {{}, fromUtf8(running->text)};
    if (const auto* done = std::get_if<UninstallRun::Done>(&status)) {
        // Only a missing size shortens the text. A size of 0 is still shown here, while summary()
        // leaves out a total below 1.
        if (!done->freedBytes)
            return {"checkmark.circle.fill", "Removed"};
        return {"checkmark.circle.fill", "Removed \u00B7 " + fromUtf8(ByteText::formatter().string(*done->freedBytes))};
    }
    if (const auto* failed = std::get_if<UninstallRun::Failed>(&status))
        return {"xmark.circle.fill", fromUtf8(failed->reason)};
    return {"circle", "Waiting"};
}

QString UninstallProgressSheet::heading(const UninstallRun& run)
{
    return run.isFinished ? QString("Finished") : QString("Uninstalling\u2026");
}

// With five items, four completed, one failed and nothing freed, the result is "Removed 4 of 5 · 1
// failed."
std::optional<QString> UninstallProgressSheet::summary(const UninstallRun& run)
{
    if (!run.isFinished)
        return std::nullopt;
    QStringList parts{"Removed " + QString::number(run.completed()) + " of " + QString::number(run.items.size())};
    if (const std::int64_t freed = run.freedBytes(); freed >= 1)
        parts << "freed " + fromUtf8(ByteText::formatter().string(freed));
    if (const int failed = run.failed(); failed >= 1)
        parts << QString::number(failed) + " failed";
    return parts.join(" \u00B7 ") + ".";
}

// Members are initialised in the order of their declaration, so m_mark has to stay declared before
// m_symbol and m_spinner, which take it as their parent.
UninstallProgressSheet::Line::Line(const UninstallRun::Item& item, ImageLoader& loader, IconStore* icons,
                                   QWidget* parent)
    : QWidget(parent), m_bundleID(item.id()), m_name(fromUtf8(item.row.name())), m_mark(new QStackedWidget(this)),
      m_symbol(new QLabel(m_mark)), m_spinner(new Spinner(Spinner::Size::mini, m_mark)),
      m_nameLabel(new ElidedLabel(this)), m_status(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    // The larger of the spinner and the text height, then fixed, so the row doesn't shift when the
    // mark changes from spinner to symbol.
    const int side = std::max(Spinner::diameter(Spinner::Size::mini), QFontMetrics(font()).height());
    m_mark->setFixedSize(side, side);
    m_symbol->setAlignment(Qt::AlignCenter);
    // The order of adding sets the page numbers that setStatus() uses: 0 for the symbol, 1 for the
    // spinner.
    m_mark->addWidget(m_symbol);
    // The stack stretches its current page over its whole area, so the spinner sits in a page of
    // its own that centres it.
    auto* turning = new QWidget(m_mark);
    auto* centred = new QHBoxLayout(turning);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_mark->addWidget(turning);
    layout->addWidget(m_mark, 0, Qt::AlignVCenter);
    auto* icon = new AppIconView(icons, loader, this);
    icon->setIcon({item.id(), item.row.iconURL()}, iconSize);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    m_nameLabel->setFullText(m_name);
    layout->addWidget(m_nameLabel, 1, Qt::AlignVCenter);
    ViewStyle::makePlain(*m_status);
    m_status->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*m_status, ViewStyle::secondaryText(palette()));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setWordWrap(true);
    m_status->setMaximumWidth(bodyWidth / 2);
    layout->addWidget(m_status, 0, Qt::AlignVCenter);
    // Comes last because it reads the mark's width and the status font set above.
    setStatus(item.status);
}

QString UninstallProgressSheet::Line::nameText() const
{
    return m_nameLabel->fullText();
}

// The least width of the status follows its text, rounded up with 1 to spare: a text 100.4 wide
// gets 102, while one 300 wide is held to 220 and wraps.
void UninstallProgressSheet::Line::setStatus(const UninstallRun::Status& status)
{
    const Look now = look(status);
    // A fresh m_look equals the look of a running item with an empty text. Without m_drawn, such a
    // first status would be taken for unchanged and never drawn.
    if (m_drawn && now == m_look)
        return;
    m_drawn = true;
    m_look = now;
    if (m_look.symbol.empty()) {
        m_mark->setCurrentIndex(1);
    } else {
        const int side = m_mark->width() - 2;
        // Rendered for the screen's pixel ratio to stay sharp: a mark of 18 asks for a 16 by 16
        // symbol, which is 32 by 32 physical pixels at a ratio of 2.
        m_symbol->setPixmap(Symbols::icon(m_look.symbol, symbolColor(m_look.symbol, palette()))
                                .pixmap(QSize(side, side), devicePixelRatioF()));
        // A pixmap doesn't carry the name of its symbol, so the label keeps it as a property.
        m_symbol->setProperty("symbol", fromUtf8(m_look.symbol));
        m_mark->setCurrentIndex(0);
    }
    m_status->setText(m_look.text);
    // A short text on one line; a long one wraps within half the line.
    m_status->setMinimumWidth(std::min(qCeil(QFontMetricsF(m_status->font()).horizontalAdvance(m_look.text)) + 1,
                                       bodyWidth / 2));
    // One element for assistive technology: the app and how it stands.
    setAccessibleName(m_name + ", " + m_look.text);
    // A longer text may take more lines: the list measures again.
    updateGeometry();
}

UninstallProgressSheet::UninstallProgressSheet(UninstallRun run, AppModel& model, ImageLoader& loader, QWidget* parent)
    : QDialog(parent), m_run(std::move(run)), m_model(model), m_heading(new QLabel(this)),
      m_spinner(new Spinner(Spinner::Size::small, this)), m_list(new QScrollArea(this)), m_summary(new QLabel(this)),
      m_done(new QPushButton("Done", this))
{
    setWindowTitle("Uninstalling");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    headingRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    ViewStyle::makePlain(*m_heading);
    QFont heading = ViewStyle::title3Font(font());
    heading.setWeight(QFont::DemiBold);
    m_heading->setFont(heading);
    headingRow->addWidget(m_heading, 1, Qt::AlignVCenter);
    column->addLayout(headingRow);

    QVBoxLayout* rows = SheetColumn::scrollingList(*m_list, "Apps being uninstalled", 4, 2);
    QWidget* content = m_list->widget();
    IconStore* icons = model.iconStore().get();
    // Lines are created here only, in the order of the items. draw() relies on that order when it
    // pairs lines and items by index.
    for (const UninstallRun::Item& item : m_run.items) {
        auto* line = new Line(item, loader, icons, content);
        m_lines.push_back(line);
        rows->addWidget(line);
    }
    // Takes up spare height, so a few lines stay at the top of the list.
    rows->addStretch(1);
    column->addWidget(m_list);

    ViewStyle::makePlain(*m_summary);
    m_summary->setWordWrap(true);
    m_summary->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*m_summary, ViewStyle::secondaryText(palette()));
    column->addWidget(m_summary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done->setAutoDefault(false);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.dismissUninstallRun(); });
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    connect(&model, &AppModel::uninstallRunChanged, this, &UninstallProgressSheet::follow);
    // The signal reports later changes only, so the state at opening is drawn here.
    draw();
}

void UninstallProgressSheet::follow()
{
    const auto& current = m_model.uninstallRun();
    // Once the run is dismissed or replaced, the sheet keeps its last state. The lines were built
    // for this run's apps and would show wrong statuses for another's.
    if (!current || current->id != m_run.id)
        return;
    m_run = *current;
    draw();
}

void UninstallProgressSheet::fitList()
{
    // As tall as the lines within its limits, again whenever a status takes more lines; more lines scroll inside.
    SheetColumn::fitList(*m_list, bodyWidth, listMinimumHeight, listMaximumHeight);
}

void UninstallProgressSheet::draw()
{
    // Bounded by both counts, so a run with fewer items leaves the remaining lines as they were
    // instead of reading past the end.
    for (std::size_t i = 0; i < m_lines.size() && i < m_run.items.size(); ++i)
        m_lines[i]->setStatus(m_run.items[i].status);
    // Has to follow the statuses, since a longer text can make a line taller and change the height
    // the list needs.
    fitList();
    m_heading->setText(heading(m_run));
    m_spinner->setVisible(!m_run.isFinished);
    const auto line = summary(m_run);
    m_summary->setText(line.value_or(QString()));
    // Hidden while the run goes on, so that an empty label takes no room in the column.
    m_summary->setVisible(line.has_value());
    m_done->setEnabled(m_run.isFinished);
    m_done->setToolTip(m_run.isFinished ? QString() : QString("Apps are still being removed."));
    setAccessibleName(m_heading->text());
}

// QDialog::reject() is not called, so the dialog stays visible; QDialog ignores a window close
// when the dialog is still visible after reject().
void UninstallProgressSheet::reject()
{
    m_model.dismissUninstallRun();
}

// The callbacks hold the model by reference, so it must outlive the returned sheet.
SheetPresenter::Sheet UninstallProgressSheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&model]() -> std::optional<std::string> {
        // The key contains the run's id: it stays the same while one run progresses and differs
        // for the next run.
        if (const auto& run = model.uninstallRun())
            return "run|" + run->id.toString().toStdString();
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        // Tested here as well as in identity, because the line below dereferences the run to copy
        // it into the dialog.
        if (!model.uninstallRun())
            return nullptr;
        return new UninstallProgressSheet(*model.uninstallRun(), model, ImageLoader::shared(), parent);
    };
    sheet.closed = [&model] { model.dismissUninstallRun(); };
    sheet.keepsOpen = [&model] { return model.isUninstalling(); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        // Tied to the context object, so the connection ends when that object is destroyed.
        QObject::connect(&model, &AppModel::uninstallRunChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
