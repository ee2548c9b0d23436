/*
 * Builds the dialog that asks once more before an uninstall and passes the answer to the model.
 * Static functions turn the request into texts; the constructor lays them out from its own copy of
 * the request, and afterwards only the message is rewritten, as the device word can change.
 * Cancelling clears the model's final confirmation and confirming hands over the copied request;
 * neither handler closes the dialog itself. The functions set up by sheet() link the dialog's life
 * to the request in the model.
 */
#include "SorrelbyApp/views/uninstall/FinalConfirmationSheet.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// The names are cut for 480 - 40 = 440 pixels. If the label were laid out at another width, the
// ellipsis would no longer fall at the end of its last line.
constexpr int bodyWidth = FinalConfirmationSheet::sheetWidth - 40;

// Adds an "s" for every count but one: 1 gives "1 app", 0 gives "0 apps".
QString counted(std::size_t count, const char* word)
{
    return QString::number(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

QString FinalConfirmationSheet::title(const UninstallRequest& request)
{
    return "Uninstall " + counted(request.allowed().size(), "app") + " now?";
}

QString FinalConfirmationSheet::message(const std::string& deviceWord)
{
    return "This removes them and everything they stored from the " + fromUtf8(deviceWord) + ". There is no undo.";
}

QString FinalConfirmationSheet::names(const UninstallRequest& request)
{
    QStringList names;
    for (const UninstallRequest::Item& item : request.allowed())
        names << fromUtf8(item.row.name());
    return names.join(", ");
}

std::optional<QString> FinalConfirmationSheet::sizeLine(const UninstallRequest& request)
{
    const auto freed = request.freedBytes();
    if (!freed)
        return std::nullopt;
    return "Frees " + fromUtf8(ByteText::formatter().string(*freed)) + ".";
}

QString FinalConfirmationSheet::confirmLabel(const UninstallRequest& request)
{
    return "Uninstall " + counted(request.allowed().size(), "App");
}

// Breaks the text into lines until one more than `lines` turns up. With a limit of 4, a fifth line
// sets `more` while `lastStart` still points at the start of the fourth. Text that fits comes back
// unchanged, so a caller can compare the result with the input to learn whether it was cut.
QString FinalConfirmationSheet::fittedToLines(const QString& text, const QFont& font, int width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // A single name wider than the line breaks inside the word instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends, so it has to be set before the next line is
        // created.
        line.setLineWidth(width);
        if (count == lines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        ++count;
    }
    layout.endLayout();
    if (!more)
        return text;
    // The last line shown ends in an ellipsis after what fits of the rest.
    const QString kept = QFontMetricsF(font).elidedText(text.mid(lastStart), Qt::ElideRight, width);
    return text.left(lastStart) + kept;
}

// The texts are made from m_request, not from the parameter, which has already been moved from.
// This relies on m_request being declared before the labels and buttons.
FinalConfirmationSheet::FinalConfirmationSheet(UninstallRequest request, AppModel& model, QWidget* parent)
    : QDialog(parent), m_request(std::move(request)), m_model(model), m_title(new QLabel(title(m_request), this)),
      m_message(new QLabel(this)), m_names(new QLabel(this)), m_cancel(DetailParts::plainButton("Cancel", {}, this)),
      m_confirm(DetailParts::destructiveButton(confirmLabel(m_request), this))
{
    setWindowTitle("Uninstall");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();

    auto* symbol = new QLabel(this);
    symbol->setPixmap(Symbols::icon("exclamationmark.triangle.fill").pixmap(QSize(36, 36), devicePixelRatioF()));
    symbol->setFixedSize(36, 36);
    symbol->setProperty("symbol", QString("exclamationmark.triangle.fill"));
    column->addLayout(SheetColumn::header(symbol, *m_title, *m_message));

    const QFont callout = ViewStyle::calloutFont(font());
    const QString all = names(m_request);
    ViewStyle::makePlain(*m_names);
    m_names->setWordWrap(true);
    m_names->setFont(callout);
    m_names->setText(fittedToLines(all, callout, bodyWidth, nameLines));
    // The label may hold a shortened list, so the accessible name carries the full one; the
    // tooltip does so only when something was cut.
    m_names->setAccessibleName(all);
    // However the label breaks the lines, a fifth one never shows.
    m_names->setMaximumHeight(qCeil(QFontMetricsF(callout).lineSpacing() * nameLines) + 1);
    if (m_names->text() != all)
        m_names->setToolTip(ViewStyle::plainToolTip(all));
    column->addWidget(m_names);

    if (const auto line = sizeLine(m_request)) {
        m_size = SheetColumn::wrappingText(*line, callout, ViewStyle::secondaryText(palette()), this);
        column->addWidget(m_size);
    }

    m_cancel->setToolTip(ViewStyle::plainToolTip("Nothing is removed (Escape)"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.setFinalConfirmation(std::nullopt); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The model closes this sheet; nothing of it is used after the call.
        const UninstallRequest shown = m_request;
        AppModel& model = m_model;
        model.confirmUninstall(shown);
    });
    column->addLayout(SheetColumn::buttonRow(*m_cancel, *m_confirm));

    // After these signals the device word is read again. Title, names and size come from the
    // copied request and stay as they were built.
    for (auto signal : {&AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &FinalConfirmationSheet::refresh);
    refresh();
    setAccessibleName(m_title->text());
}

void FinalConfirmationSheet::refresh()
{
    m_message->setText(message(m_model.deviceWord()));
}

// The base class's reject() is not called, so Escape withdraws the request from the model but does
// not hide the dialog by itself.
void FinalConfirmationSheet::reject()
{
    m_model.setFinalConfirmation(std::nullopt);
}

// The functions keep a reference to the model, which must outlive the returned sheet.
SheetPresenter::Sheet FinalConfirmationSheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& request = model.finalConfirmation())
            return "final|" + request->id.toString().toStdString();
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        // Without a request there is nothing to copy, so no dialog is made rather than an empty
        // optional read.
        if (!model.finalConfirmation())
            return nullptr;
        return new FinalConfirmationSheet(*model.finalConfirmation(), model, parent);
    };
    sheet.closed = [&model] { model.setFinalConfirmation(std::nullopt); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::finalConfirmationChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
