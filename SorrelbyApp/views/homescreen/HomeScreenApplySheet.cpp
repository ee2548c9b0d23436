/*
 * Asks for confirmation before the edited Home Screen goes to the device. The model's
 * showHomeScreenApply flag is the one thing that decides whether the sheet is up: the presenter
 * reads it through the callbacks from sheet(), and cancelling only lowers it. While open, the
 * sheet listens to the model and rewrites its texts, so the device's name and the move count stay
 * current. Confirming passes control to the model.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenApplySheet.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// Paired by position with the strings from notes(): the constructor indexes this array with the
// note's index, so both need the same number of entries in the same order.
const char* const noteSymbols[] = {"clock.arrow.circlepath", "square.stack.3d.up", "iphone"};

} // namespace

QString HomeScreenApplySheet::title(const std::string& deviceWord)
{
    return "Apply Home Screen changes to the " + fromUtf8(deviceWord) + "?";
}

// Only exactly one is singular: 1 gives "1 app moved.", 0 gives "0 apps moved."
QString HomeScreenApplySheet::countLine(int moves)
{
    return QString::number(moves) + " app" + (moves == 1 ? "" : "s") + " moved.";
}

QStringList HomeScreenApplySheet::notes(const std::string& deviceWord)
{
    const QString device = fromUtf8(deviceWord);
    return {"A copy of the current layout is saved on this computer first; Restore Previous Layout puts it back.",
            "Widgets and widget stacks are sent back exactly as the " + device + " reported them.",
            "The " + device + " may still tidy the result (for example by closing gaps)."};
}

HomeScreenApplySheet::HomeScreenApplySheet(AppModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_title(new QLabel(this)), m_count(new QLabel(this)),
      m_cancel(DetailParts::plainButton("Cancel", {}, this)), m_apply(DetailParts::plainButton("Apply", {}, this))
{
    setWindowTitle("Apply");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();

    auto* symbol = new QLabel(this);
    // Passing the device pixel ratio gets a pixmap with enough pixels to stay sharp on a
    // high-density screen, while the label keeps its 36 by 36 logical size.
    symbol->setPixmap(Symbols::icon("square.grid.3x3.square").pixmap(QSize(36, 36), devicePixelRatioF()));
    symbol->setFixedSize(36, 36);
    symbol->setProperty("symbol", QString("square.grid.3x3.square"));
    column->addLayout(SheetColumn::header(symbol, *m_title, *m_count));

    auto* notesColumn = new QVBoxLayout;
    notesColumn->setSpacing(6);
    const QFont callout = ViewStyle::calloutFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QStringList texts = notes(model.deviceWord());
    for (int i = 0; i < texts.size(); ++i) {
        auto* textColumn = new QVBoxLayout;
        textColumn->setContentsMargins(0, 0, 0, 0);
        QWidget* note = SheetColumn::labelled(noteSymbols[i], secondary, textColumn, callout, this);
        QLabel* label = SheetColumn::wrappingText(texts[i], callout, secondary, note);
        textColumn->addWidget(label);
        // Both widgets are kept so that refresh() can rewrite the note in place, without building
        // the row again.
        m_notes.push_back(Note{note, label});
        notesColumn->addWidget(note);
    }
    column->addLayout(notesColumn);

    m_cancel->setToolTip(ViewStyle::plainToolTip("Nothing is written; the moves stay (Escape)"));
    connect(m_cancel, &QPushButton::clicked, this, &HomeScreenApplySheet::reject);
    // The model closes this sheet; nothing of it is used after the call.
    connect(m_apply, &QPushButton::clicked, this, [&model] { model.applyHomeScreenEdits(); });
    column->addLayout(SheetColumn::buttonRow(*m_cancel, *m_apply));

    // Whatever can change the device word or the number of moves leads to a refresh. A braced list
    // in a range-for needs elements of one type, so a signal with other parameters has to be
    // connected separately.
    for (auto signal : {&AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged,
                        &AppModel::homeScreenMoveCountChanged})
        connect(&model, signal, this, &HomeScreenApplySheet::refresh);
    // The title and count labels are still empty at this point, and the rows have no accessible
    // names; this first call fills them.
    refresh();
}

QStringList HomeScreenApplySheet::noteTexts() const
{
    QStringList texts;
    for (const Note& note : m_notes)
        texts << note.text->text();
    return texts;
}

// Rewrites every text from the model. The rows are fixed at construction, so notes() must return
// at least as many strings as it did then, whatever the device word is.
void HomeScreenApplySheet::refresh()
{
    m_title->setText(title(m_model.deviceWord()));
    m_count->setText(countLine(m_model.homeScreenMoveCount()));
    setAccessibleName(m_title->text());
    const QStringList texts = notes(m_model.deviceWord());
    for (std::size_t i = 0; i < m_notes.size(); ++i) {
        const QString& text = texts[static_cast<int>(i)];
        m_notes[i].row->setAccessibleName(text);
        m_notes[i].text->setText(text);
    }
}

// Does not call QDialog::reject(): lowering the flag is what tells the presenter, through the
// connection made in watch, that the sheet should go. When the flag is already down there is
// nothing left to do.
void HomeScreenApplySheet::reject()
{
    if (m_model.showHomeScreenApply())
        m_model.setShowHomeScreenApply(false);
}

// The callbacks hold the model by reference, so it has to outlive the returned value.
SheetPresenter::Sheet HomeScreenApplySheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (model.showHomeScreenApply())
            return "homeScreenApply";
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        // The flag is checked again here because it may have been lowered since the identity was
        // read; a null result means there is no dialog to show.
        if (!model.showHomeScreenApply())
            return nullptr;
        return new HomeScreenApplySheet(model, parent);
    };
    sheet.closed = [&model] { model.setShowHomeScreenApply(false); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        // Tying the connection to the context object ends it when that object is destroyed.
        QObject::connect(&model, &AppModel::showHomeScreenApplyChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
