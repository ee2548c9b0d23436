/*
 * Asks whether to delete an app's documents, then shows the deletion and its outcome in the same
 * dialog. The sheet holds its own copy of the run, and its buttons only call the model. The
 * model's documentDeletionChanged signal leads to follow, which renews the copy and calls draw.
 * phase turns the run's flags into one of four states, and draw shows the parts that belong to it.
 * sheet() wraps the dialog for a SheetPresenter, with the run's id as its identity.
 */
#include "SorrelbyApp/views/documents/DocumentDeletionSheet.h"

#include "SorrelbyApp/views/documents/DocumentRow.h"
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

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// Only fits words that form their plural with "s". A count of 0 gives "0 items", 1 gives "1 item".
QString plural(std::size_t count, const char* word)
{
    return QString::number(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

// The order of the checks matters: an error counts as failed only once the run is finished, and
// until then the phase stays at deleting.
DocumentDeletionSheet::Phase DocumentDeletionSheet::phase(const DocumentDeletionRun& run)
{
    if (!run.confirmed)
        return Phase::asking;
    if (!run.finished)
        return Phase::deleting;
    return run.error ? Phase::failed : Phase::deleted;
}

QString DocumentDeletionSheet::title(const DocumentDeletionRun& run)
{
    if (!run.confirmed)
        return "Delete these from " + fromUtf8(run.row.name()) + "?";
    if (run.error)
        return "Couldn't delete";
    if (!run.finished)
        return "Deleting\u2026";
    return "Files deleted";
}

QString DocumentDeletionSheet::deleteLabel(std::size_t count)
{
    return "Delete " + plural(count, "Item");
}

QString DocumentDeletionSheet::warning(const DocumentDeletionRun& run, const std::string& deviceWord)
{
    return "This permanently deletes " + plural(run.entries.size(), "item") + " (" +
           fromUtf8(ByteText::formatter().string(run.bytes())) + ") from the " + fromUtf8(deviceWord) +
           ". There is no undo and no trash. Export first if you may want them back.";
}

// A list of exactly listedEntries needs no extra line; one entry more gives "and 1 more".
std::optional<QString> DocumentDeletionSheet::moreLine(std::size_t count)
{
    if (count <= listedEntries)
        return std::nullopt;
    return "and " + QString::number(count - listedEntries) + " more";
}

// The entry lines and the warning are built once from the run given here, and follow does not
// renew them. The delete button's label reads m_run because `run` has been moved from by then, so
// m_run has to be declared before m_delete in the class.
DocumentDeletionSheet::DocumentDeletionSheet(DocumentDeletionRun run, AppModel& model, ImageLoader& loader,
                                             QWidget* parent)
    : QDialog(parent), m_run(std::move(run)), m_model(model), m_title(new QLabel(this)), m_subtitle(new QLabel(this)),
      m_spinner(new Spinner(Spinner::Size::small, this)), m_question(new QWidget(this)), m_warning(nullptr),
      m_outcome(nullptr), m_deleted(nullptr), m_cancel(DetailParts::plainButton("Cancel", {}, this)),
      m_delete(DetailParts::destructiveButton(deleteLabel(m_run.entries.size()), this)),
      m_done(DetailParts::plainButton("Done", {}, this))
{
    setWindowTitle("Delete Documents");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();

    auto* icon = new AppIconView(model.iconStore().get(), loader, this);
    icon->setIcon({m_run.row.bundleID(), m_run.row.iconURL()}, 40);
    QHBoxLayout* header = SheetColumn::header(icon, *m_title, *m_subtitle);
    header->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_subtitle->setText(fromUtf8(m_run.row.name()) + " stays installed.");
    column->addLayout(header);

    const QFont callout = ViewStyle::calloutFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    auto* question = new QVBoxLayout(m_question);
    question->setContentsMargins(0, 0, 0, 0);
    question->setSpacing(14);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    const std::size_t shown = std::min(listedEntries, m_run.entries.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& entry = m_run.entries[i];
        auto* line = new QWidget(m_question);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* symbol = new QLabel(line);
        const int side = QFontMetrics(callout).height();
        const char* name = entry.isDirectory ? "folder" : "doc";
        symbol->setPixmap(Symbols::icon(name, secondary).pixmap(QSize(side, side), devicePixelRatioF()));
        symbol->setFixedSize(side, side);
        // A pixmap does not tell which symbol it shows, so the name is kept as a property.
        symbol->setProperty("symbol", QString(name));
        row->addWidget(symbol);
        auto* text = new ElidedLabel(line);
        text->setFont(callout);
        text->setFullText(DocumentRow::oneLine(fromUtf8(entry.name)));
        row->addWidget(text, 1);
        // The accessible name is the entry's name as it stands, not the form that oneLine makes
        // for display.
        line->setAccessibleName(fromUtf8(entry.name));
        lines->addWidget(line);
        m_lines.push_back(line);
    }
    if (const auto more = moreLine(m_run.entries.size())) {
        QLabel* line = SheetColumn::wrappingText(*more, callout, secondary, m_question);
        lines->addWidget(line);
        m_lines.push_back(line);
    }
    question->addLayout(lines);
    m_warning = SheetColumn::symbolText("exclamationmark.triangle.fill", ViewStyle::color(ViewStyle::Tint::orange),
                                        warning(m_run, model.deviceWord()), callout,
                                        palette().color(QPalette::WindowText), m_question);
    question->addWidget(m_warning);
    column->addWidget(m_question);

    // A layout of its own for the results, so that a failure text added later by draw still lands
    // above the buttons.
    m_outcome = new QVBoxLayout;
    m_outcome->setContentsMargins(0, 0, 0, 0);
    m_deleted = SheetColumn::symbolText("checkmark.circle.fill", ViewStyle::color(ViewStyle::Tint::green), deletedText,
                                        callout, palette().color(QPalette::WindowText), this);
    m_outcome->addWidget(m_deleted);
    column->addLayout(m_outcome);

    QHBoxLayout* buttons = SheetColumn::buttonRow(*m_cancel, *m_delete);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    m_cancel->setToolTip(ViewStyle::plainToolTip("Nothing is deleted (Escape)"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.dismissDocumentDeletion(); });
    // The phase is checked again at the click, so that a run already confirmed is not confirmed a
    // second time.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (phase(m_run) == Phase::asking)
            m_model.confirmDocumentDeletion();
    });
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_run.finished)
            m_model.dismissDocumentDeletion();
    });

    connect(&model, &AppModel::documentDeletionChanged, this, &DocumentDeletionSheet::follow);
    draw();
}

// A signal about no run or about another one is ignored, and the sheet keeps showing the last
// state of its own run.
void DocumentDeletionSheet::follow()
{
    const auto& current = m_model.documentDeletion();
    if (!current || current->id != m_run.id)
        return;
    m_run = *current;
    draw();
}

// Sets every part that depends on the phase, so it can be called again for any state. The
// constructor calls it once and follow after each change.
void DocumentDeletionSheet::draw()
{
    const Phase now = phase(m_run);
    m_title->setText(title(m_run));
    m_spinner->setVisible(now == Phase::deleting);
    m_question->setVisible(now == Phase::asking);
    m_deleted->setVisible(now == Phase::deleted);
    // The failure text is known only when the run fails, so its widget is made at the first such
    // draw. Later draws only show or hide it.
    if (now == Phase::failed && !m_failure) {
        m_failure = SheetColumn::symbolText("xmark.octagon.fill", ViewStyle::color(ViewStyle::Tint::red),
                                            fromUtf8(m_run.error.value_or(std::string())),
                                            ViewStyle::calloutFont(font()), ViewStyle::color(ViewStyle::Tint::red), this);
        m_outcome->addWidget(m_failure);
    }
    if (m_failure)
        m_failure->setVisible(now == Phase::failed);

    const bool asking = now == Phase::asking;
    m_cancel->setVisible(asking);
    m_delete->setVisible(asking);
    m_delete->setEnabled(asking && m_model.canDeleteDocuments());
    m_done->setVisible(!asking);
    m_done->setEnabled(m_run.finished);
    // One default button at a time, so that Return answers only the one shown, and only while enabled.
    m_delete->setDefault(asking);
    m_done->setDefault(!asking);
    // A disabled button takes no focus, so this has no effect while the deletion runs and takes
    // hold once Done is enabled.
    if (!asking)
        m_done->setFocus();
    setAccessibleName(m_title->text());
}

// Qt calls this for Escape and when the window is closed. The base method is not called, so the
// dialog does not hide itself.
void DocumentDeletionSheet::reject()
{
    // The model keeps a deletion that runs; the sheet follows what it decides.
    m_model.dismissDocumentDeletion();
}

// Each function holds a reference to the model, which therefore has to outlive the returned sheet.
SheetPresenter::Sheet DocumentDeletionSheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    // The string stays the same while one run moves through its phases, and a run with another id
    // gives a different one.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& run = model.documentDeletion())
            return "deletion|" + run->id.toString().toStdString();
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        // The run may be gone by the time the dialog is to be made, and the line below reads it
        // without a check.
        if (!model.documentDeletion())
            return nullptr;
        return new DocumentDeletionSheet(*model.documentDeletion(), model, ImageLoader::shared(), parent);
    };
    sheet.closed = [&model] { model.dismissDocumentDeletion(); };
    // True only from the confirmation until the run finishes; while asking and after the outcome
    // the sheet may close.
    sheet.keepsOpen = [&model] {
        const auto& run = model.documentDeletion();
        return run && run->confirmed && !run->finished;
    };
    // The connection is tied to `context` and ends when that object is destroyed.
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::documentDeletionChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
