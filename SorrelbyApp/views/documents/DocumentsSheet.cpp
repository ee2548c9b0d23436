/*
 * Builds the dialog for one app's documents and decides when its buttons act. The static checks
 * build on each other: deleting asks for what exporting asks for, which in turn asks for a ready
 * device. follow() applies them whenever one of the connected model signals fires, and the click
 * handlers ask once more before they call the model. "Done" and Escape do not close the window
 * themselves: they clear the model's documents row, which sheet() gives the presenter as the
 * slot's identity and as the thing to watch.
 */
#include "SorrelbyApp/views/documents/DocumentsSheet.h"

#include "SorrelbyApp/views/documents/DocumentsList.h"
#include "SorrelbyApp/views/documents/DocumentsSplitSummary.h"
#include "SorrelbyApp/views/documents/PrivateDataNote.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace Sorrelby {

using ViewStyle::fromUtf8;

QString DocumentsSheet::title(const AppRow& row)
{
    return fromUtf8(row.name()) + " \u2014 Documents & Files";
}

QString DocumentsSheet::subtitle(const AppRow& row, const std::string& deviceWord)
{
    return "Documents & data on the " + fromUtf8(deviceWord) + ": " + fromUtf8(ByteText::string(row.dataSize())) +
           ". Deleting files here keeps the app.";
}

bool DocumentsSheet::actionsEnabled(const AppModel& model)
{
    return model.connectionState().isReady() && !model.isUninstalling();
}

bool DocumentsSheet::canExport(const AppModel& model, const std::string& bundleID)
{
    // The errors are kept by bundle ID, so another app's failed reading does not disable this one.
    return actionsEnabled(model) && !model.documentsError().count(bundleID);
}

bool DocumentsSheet::canDeleteSelected(const AppModel& model, const std::string& bundleID)
{
    // While the reading failed its ticks are out of sight, and the device refuses the folder anyway.
    if (!canExport(model, bundleID))
        return false;
    // The app's ticks, then the first listed entry among them: a tick redraws this at once, however
    // long the folder is.
    const std::string prefix = AppModel::folderKey(bundleID, "");
    // The keys are ordered, so the walk starts at the app's first tick and stops at the first key
    // without the prefix. It relies on the key of an empty path being the start of the app's other
    // keys; what follows the prefix is then the path as the entries carry it.
    const auto& selected = model.selectedDocuments();
    std::unordered_set<std::string> ticked;
    for (auto key = selected.lower_bound(prefix); key != selected.end() && key->compare(0, prefix.size(), prefix) == 0;
         ++key)
        ticked.insert(key->substr(prefix.size()));
    if (ticked.empty())
        return false;
    const auto listed = [&](const std::vector<DeviceCore::DeviceSession::DocumentEntry>& entries) {
        return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return ticked.count(entry.path) > 0; });
    };
    // Until the top level is read nothing counts as listed, even if ticks are held for the app.
    const auto top = model.documents().find(bundleID);
    if (top == model.documents().end())
        return false;
    if (listed(top->second))
        return true;
    // A tick may lie inside a folder, so the read subfolders are searched too, again by prefix. A
    // tick whose entry no listing holds does not enable the button.
    const auto& children = model.documentChildren();
    for (auto folder = children.lower_bound(prefix);
         folder != children.end() && folder->first.compare(0, prefix.size(), prefix) == 0; ++folder)
        if (listed(folder->second))
            return true;
    return false;
}

// Members are set in the order the header declares them: m_row takes over `row` first, so the
// later ones must read m_row, as `row` has been moved from.
DocumentsSheet::DocumentsSheet(AppRow row, AppModel& model, ImageLoader& loader, QWidget* parent)
    : QDialog(parent), m_row(std::move(row)), m_model(model), m_title(new QLabel(title(m_row), this)),
      m_subtitle(new QLabel(this)), m_split(new DocumentsSplitSummary(m_row, model, this)),
      m_list(new DocumentsList(m_row, model, this)), m_note(new PrivateDataNote(m_row, model, this)),
      m_export(DetailParts::plainButton("Export All\u2026", "square.and.arrow.down", this)),
      m_delete(DetailParts::destructiveButton("Delete Selected\u2026", this)),
      m_done(DetailParts::plainButton("Done", {}, this))
{
    // Qt gives "[*]" in a window title a meaning of its own, so the title is escaped here while
    // the label keeps the plain text.
    setWindowTitle(ViewStyle::escapedForWindowTitle(m_title->text()));
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();

    auto* icon = new AppIconView(model.iconStore().get(), loader, this);
    icon->setIcon({m_row.bundleID(), m_row.iconURL()}, 44);
    column->addLayout(SheetColumn::header(icon, *m_title, *m_subtitle));
    column->addWidget(m_split);
    m_list->setTreeHeights(treeMinimumHeight, treeMaximumHeight);
    column->addWidget(m_list);
    column->addWidget(m_note);

    auto* actions = new QHBoxLayout;
    actions->addWidget(m_export);
    actions->addWidget(m_delete);
    actions->addStretch(1);
    actions->addWidget(m_done);
    column->addLayout(actions);

    connect(m_export, &QPushButton::clicked, this, [this] {
        if (canExport(m_model, m_row.bundleID()))
            m_model.chooseDocumentsExportFolder(m_row);
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (canDeleteSelected(m_model, m_row.bundleID()))
            m_model.requestDocumentDeletion(m_row);
    });
    m_done->setToolTip(ViewStyle::plainToolTip("Close (Escape)"));
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.setDocumentsRow(std::nullopt); });

    // These cover what the checks and the subtitle read. If one were left out, a button could keep
    // a stale state until another signal came.
    for (auto signal : {&AppModel::connectionStateChanged, &AppModel::uninstallRunChanged,
                        &AppModel::selectedDocumentsChanged, &AppModel::documentsChanged,
                        &AppModel::documentChildrenChanged, &AppModel::documentsErrorChanged,
                        &AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged})
        connect(&model, signal, this, &DocumentsSheet::follow);
    follow();
    setAccessibleName(m_title->text());
}

void DocumentsSheet::follow()
{
    m_subtitle->setText(subtitle(m_row, m_model.deviceWord()));
    m_export->setEnabled(canExport(m_model, m_row.bundleID()));
    m_done->setEnabled(actionsEnabled(m_model));
    m_delete->setEnabled(canDeleteSelected(m_model, m_row.bundleID()));
}

// QDialog::reject is not called: the dialog stays up until the cleared row is acted on.
void DocumentsSheet::reject()
{
    // Always closes, even while "Done" waits for the device.
    m_model.setDocumentsRow(std::nullopt);
}

SheetPresenter::Sheet DocumentsSheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    // Another row of the same app gives the same string, such as "documents|com.example.notes", so
    // the identity changes only with the app.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& row = model.documentsRow())
            return "documents|" + row->bundleID();
        return std::nullopt;
    };
    // The row is looked up anew, since it may have been cleared after the identity was read. The
    // callbacks hold the model by reference, so it must outlive them.
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        if (!model.documentsRow())
            return nullptr;
        return new DocumentsSheet(*model.documentsRow(), model, ImageLoader::shared(), parent);
    };
    sheet.closed = [&model] { model.setDocumentsRow(std::nullopt); };
    // Qt drops the connection when `context` is destroyed, so `changed` is not called after that.
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::documentsRowChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
