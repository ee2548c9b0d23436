/*
 * Shows one document export as a dialog that redraws itself from its own copy of the model's run.
 * The constructor lays out the fixed widgets and ends in draw(); afterwards the model's
 * exportRunChanged signal reaches follow(), which takes the new state over if it belongs to the
 * same run and calls draw() again. Done and reject() don't close the dialog themselves but ask the
 * model to dismiss the run. sheet() packs the callbacks by which a presenter learns from the model
 * whether the dialog belongs on screen and whether it must stay there.
 */
#include "SorrelbyApp/views/documents/ExportProgressSheet.h"

#include "SorrelbyApp/views/documents/DocumentRow.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace Sorrelby {

using ViewStyle::fromUtf8;

QString ExportProgressSheet::title(const DocumentExportRun& run)
{
    // An unfinished run keeps this title even if an error is already set; the error only chooses
    // between the two outcomes below.
    if (!run.finished)
        return "Exporting documents\u2026";
    return run.error ? "Export failed" : "Documents exported";
}

QString ExportProgressSheet::counts(const DocumentExportRun& run)
{
    // One file gives "1 file", while 0 and 2 give "0 files" and "2 files". The part about links is
    // left out altogether when none was skipped.
    QString text = QString::number(run.files) + " file" + (run.files == 1 ? "" : "s") + " \u00B7 " +
                   fromUtf8(ByteText::formatter().string(run.bytes));
    if (run.skipped >= 1)
        text += " \u00B7 " + QString::number(run.skipped) + " link" + (run.skipped == 1 ? "" : "s") + " skipped";
    return text;
}

// The run is moved into m_run, which is declared first, so m_name can already read the row from
// it. The parameter is spent after that, and the body must read m_run instead.
ExportProgressSheet::ExportProgressSheet(DocumentExportRun run, AppModel& model, ImageLoader& loader,
                                         ShareMenu::FileOpener opener, QWidget* parent)
    : QDialog(parent), m_run(std::move(run)), m_model(model), m_opener(std::move(opener)), m_title(new QLabel(this)),
      m_name(new QLabel(fromUtf8(m_run.row.name()), this)), m_spinner(new Spinner(Spinner::Size::small, this)),
      m_counts(new QLabel(this)), m_current(new ElidedLabel(this)), m_destination(new QLabel(this)),
      m_show(DetailParts::plainButton("Show in Folder", {}, this)), m_done(DetailParts::plainButton("Done", {}, this))
{
    setWindowTitle("Export Documents");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();
    // Kept so that draw() can insert the error row later, once a run has failed.
    m_column = column;

    auto* icon = new AppIconView(model.iconStore().get(), loader, this);
    icon->setIcon({m_run.row.bundleID(), m_run.row.iconURL()}, 40);
    QHBoxLayout* header = SheetColumn::header(icon, *m_title, *m_name);
    header->addWidget(m_spinner, 0, Qt::AlignVCenter);
    column->addLayout(header);

    const QFont callout = ViewStyle::calloutFont(font());
    const QFont caption = ViewStyle::captionFont(font());
    auto* status = new QVBoxLayout;
    status->setSpacing(2);
    ViewStyle::makePlain(*m_counts);
    m_counts->setFont(callout);
    status->addWidget(m_counts);
    m_current->setFont(caption);
    ViewStyle::setTextColor(*m_current, ViewStyle::secondaryText(palette()));
    status->addWidget(m_current);
    column->addLayout(status);

    ViewStyle::makePlain(*m_destination);
    m_destination->setFont(caption);
    ViewStyle::setTextColor(*m_destination, ViewStyle::tertiaryText(palette()));
    m_destination->setWordWrap(true);
    m_destination->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QString path = fromUtf8(m_run.destination.string());
    // The path as it is, so that a copy of it is the path; lines break after its slashes, two at most show.
    m_destination->setText(path);
    m_destination->setAccessibleName(path);
    m_destination->setToolTip(ViewStyle::plainToolTip(path));
    // Two lines, rounded up, with one pixel to spare: a line spacing of 15.2 gives 30.4, then 31,
    // then 32 pixels.
    m_destination->setMaximumHeight(qCeil(QFontMetricsF(caption).lineSpacing() * 2) + 1);
    column->addWidget(m_destination);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_show);
    buttons->addStretch(1);
    m_done->setDefault(true);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    // draw() hides this button until a run has succeeded, and the conditions are checked here
    // again. An empty opener makes the click do nothing. What opens is the parent of the
    // destination: for /home/docs/App it is /home/docs.
    connect(m_show, &QPushButton::clicked, this, [this] {
        if (m_run.finished && !m_run.error && m_opener)
            m_opener(QUrl::fromLocalFile(fromUtf8(m_run.destination.parent_path().string())));
    });
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.dismissExportRun(); });

    connect(&model, &AppModel::exportRunChanged, this, &ExportProgressSheet::follow);
    draw();
}

// Without a run, or with a run of another id, the last state stays drawn, so this dialog can't
// start to show a different export.
void ExportProgressSheet::follow()
{
    const auto& current = m_model.exportRun();
    if (!current || current->id != m_run.id)
        return;
    m_run = *current;
    draw();
}

// Safe to repeat on any change of the run, because it sets each widget from m_run alone; only the
// error row is created here, and m_errorRow keeps it from being inserted twice.
void ExportProgressSheet::draw()
{
    m_title->setText(title(m_run));
    m_spinner->setVisible(!m_run.finished);
    if (m_run.error && !m_errorRow) {
        const QColor red = ViewStyle::color(ViewStyle::Tint::red);
        m_errorRow = SheetColumn::symbolText("xmark.octagon.fill", red, fromUtf8(*m_run.error),
                                             ViewStyle::calloutFont(font()), red, this);
        // Below the header, in place of the counts.
        m_column->insertWidget(1, m_errorRow);
    }
    const bool failed = m_run.error.has_value();
    m_counts->setVisible(!failed);
    m_counts->setText(counts(m_run));
    // The current file has a line only while the copy runs without an error and has a name to
    // give. Otherwise the text is cleared as well as hidden.
    const bool current = !failed && !m_run.finished && !m_run.current.empty();
    m_current->setVisible(current);
    m_current->setFullText(current ? DocumentRow::oneLine(fromUtf8(m_run.current)) : QString());
    m_show->setVisible(m_run.finished && !failed);
    m_done->setEnabled(m_run.finished);
    m_done->setToolTip(m_run.finished ? QString() : QString("The documents are still being copied."));
    setAccessibleName(m_title->text());
}

// Escape arrives here too. QDialog::reject() isn't called, so the dialog doesn't hide by itself;
// it goes when the model has let the run go.
void ExportProgressSheet::reject()
{
    m_model.dismissExportRun();
}

SheetPresenter::Sheet ExportProgressSheet::sheet(AppModel& model, ShareMenu::FileOpener opener)
{
    SheetPresenter::Sheet sheet;
    // The run's id is part of the identity, so a second export counts as a new sheet instead of
    // reusing the first one's. These callbacks hold the model by reference, so it must outlive the
    // returned Sheet.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& run = model.exportRun())
            return "export|" + run->id.toString().toStdString();
        return std::nullopt;
    };
    sheet.make = [&model, opener](QWidget* parent) -> QDialog* {
        if (!model.exportRun())
            return nullptr;
        return new ExportProgressSheet(*model.exportRun(), model, ImageLoader::shared(), opener, parent);
    };
    sheet.closed = [&model] { model.dismissExportRun(); };
    // True only for a run that is held and unfinished; a finished run, or none, lets the sheet
    // close.
    sheet.keepsOpen = [&model] { return model.exportRun() && !model.exportRun()->finished; };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::exportRunChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
