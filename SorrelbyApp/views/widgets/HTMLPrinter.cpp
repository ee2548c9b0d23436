/*
 * Rewrites an HTML page into what Qt's rich text can show, lays it out and paints it to a printer
 * or a PDF file. print() stores the page and queues runPrintOperation, which starts from the
 * shared page setup and asks where to print. On acceptance render() picks printToPrinter or
 * printToFile, and both paint through draw(), which gets its document from layout() and so its
 * HTML from printCopy(). Failures travel back as optional texts, none meaning success, and
 * render() ends the job with an alert or with printed().
 */
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"

#include "SorrelbyApp/views/widgets/FailureAlert.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextDocument>

namespace Sorrelby {

namespace {

// The end of the block whose "{" is at `open`: the index after its matching "}", or the text's end.
qsizetype blockEnd(const QString& text, qsizetype open)
{
    // Counting starts at the opening brace itself: over "{a{b}c}d" the depth goes 1, 2, 1, 0, and
    // 7, the index of "d", is returned.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return i + 1;
    }
    return text.size();
}

// The page's style elements; their content is the only CSS. The page's text may hold anything that looks
// like CSS (a device's name, say) and stays as it is.
const QRegularExpression& styleSheets()
{
    // The groups are the opening tag, the content and the closing tag. The lazy middle group stops
    // at the first closing tag, so two style elements match separately, and the dot also matches
    // line breaks because a sheet spans lines.
    static const QRegularExpression sheets(R"((<style\b[^>]*>)(.*?)(</style>))",
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    return sheets;
}

// The page with the content of each style element changed by `change`.
QString withStyleSheets(const QString& html, QString (*change)(QString))
{
    QString out;
    qsizetype last = 0;
    for (auto it = styleSheets().globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies up to and including the opening tag, then the changed content. The closing tag is
        // left for the next round or the final mid().
        out += html.mid(last, match.capturedStart(2) - last) + change(match.captured(2));
        last = match.capturedEnd(2);
    }
    return out + html.mid(last);
}

// Qt's CSS reader drops every rule after a media query of a feature, such as the dark scheme's; paper is
// light, so those blocks go.
QString withoutFeatureQueries(QString text)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1String("@media"), from, Qt::CaseInsensitive);
        if (at < 0)
            return text;
        qsizetype query = at + 6;
        while (query < text.size() && text[query].isSpace())
            ++query;
        const qsizetype open = text.indexOf('{', query);
        // Only a query that begins with a bracket is dropped: "@media (prefers-color-scheme: dark)
        // {…}" goes, while "@media print {…}" is stepped over and stays, as classesHiddenInPrint
        // needs it later.
        if (query >= text.size() || text[query] != '(' || open < 0) {
            from = at + 6;
            continue;
        }
        text.remove(at, blockEnd(text, open) - at);
        // The text behind the block has moved up to this index, so a query that followed directly
        // is still found.
        from = at;
    }
}

// "#RGBA" and "#RRGGBBAA" as Qt's "#AARRGGBB", which it reads instead of dropping with a warning.
QString withQtAlphaColours(QString css)
{
    // The lookahead leaves six-digit colours alone: "#336699" has too few digits for eight, and
    // its first four are followed by another hex digit.
    static const QRegularExpression colour("#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{4})(?![0-9A-Fa-f])");
    QString out;
    qsizetype last = 0;
    for (auto it = colour.globalMatch(css); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString digits = match.captured(1);
        if (digits.size() == 4) {
            QString doubled;
            for (const QChar c : digits)
                doubled += QString(2, c);
            digits = doubled;
        }
        // The alpha pair moves from the end to the front: "#1a2b3c80" becomes "#801a2b3c", and
        // "#f008" is first doubled to "ff000088", then written as "#88ff0000".
        out += css.mid(last, match.capturedStart() - last) + '#' + digits.right(2) + digits.left(6);
        last = match.capturedEnd();
    }
    return out + css.mid(last);
}

// The colours of the style attributes of the page's tags.
QString withQtAlphaColoursInAttributes(QString tag)
{
    static const QRegularExpression attribute(R"((\bstyle\s*=\s*)("[^"]*"|'[^']*'))",
                                              QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = attribute.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Group 2 includes the quotes, so the value goes back quoted as it was.
        out += tag.mid(last, match.capturedStart() - last) + match.captured(1) + withQtAlphaColours(match.captured(2));
        last = match.capturedEnd();
    }
    return out + tag.mid(last);
}

// The colours of the style sheets and of the style attributes.
QString withQtAlphaColoursInStyles(const QString& html)
{
    // The first alternative takes a style element whole, so nothing inside it is matched as a tag.
    // Text between tags matches neither alternative and is copied unchanged.
    static const QRegularExpression tags(R"((<style\b[^>]*>.*?</style>)|(<[A-Za-z][^>]*>))",
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    const QString sheets = withStyleSheets(html, withQtAlphaColours);
    QString out;
    qsizetype last = 0;
    for (auto it = tags.globalMatch(sheets); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A group that took no part in the match starts at -1. Since last is not moved, the style
        // element is copied along with the next stretch.
        if (match.capturedStart(2) < 0)
            continue; // a style element, done above
        out += sheets.mid(last, match.capturedStart() - last) + withQtAlphaColoursInAttributes(match.captured(2));
        last = match.capturedEnd();
    }
    return out + sheets.mid(last);
}

// The classes that a print rule hides with "display:none".
QSet<QString> classesHiddenInPrint(const QString& page)
{
    QString html;
    for (auto it = styleSheets().globalMatch(page); it.hasNext();)
        html += it.next().captured(2) + '\n';
    static const QRegularExpression printQuery(R"(@media\s+print\s*\{)", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rule(R"(([^{}]+)\{([^{}]*)\})");
    // Accepts a lone class such as ".no-print". Selectors like "nav .item" or ".a:hover" are
    // passed over, because the class name alone doesn't say which elements they hide.
    static const QRegularExpression classSelector(R"(^\.[A-Za-z_][A-Za-z0-9_-]*$)");
    QSet<QString> hidden;
    for (auto blocks = printQuery.globalMatch(html); blocks.hasNext();) {
        const QRegularExpressionMatch block = blocks.next();
        const qsizetype open = block.capturedEnd() - 1;
        // blockEnd gives the index after the closing brace, so both braces are taken off the
        // length: for "{abc}" at index 0 that is 5 - 0 - 2 = 3.
        const QString body = html.mid(open + 1, blockEnd(html, open) - open - 2);
        for (auto rules = rule.globalMatch(body); rules.hasNext();) {
            const QRegularExpressionMatch each = rules.next();
            // Lower case and no spaces let one search find "Display: None" as well.
            QString declarations = each.captured(2).toLower();
            declarations.remove(' ');
            if (!declarations.contains(QLatin1String("display:none")))
                continue;
            for (const QString& selector : each.captured(1).split(',')) {
                const QString name = selector.trimmed();
                if (classSelector.match(name).hasMatch())
                    hidden.insert(name.mid(1));
            }
        }
    }
    return hidden;
}

// Qt ignores "display:none", so the elements of those classes are taken out, their content with them.
QString withoutHiddenElements(QString html)
{
    const QSet<QString> hidden = classesHiddenInPrint(html);
    if (hidden.isEmpty())
        return html;
    static const QRegularExpression opening(R"re(<([A-Za-z][A-Za-z0-9]*)\b[^>]*?\bclass\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+))[^>]*>)re",
                                            QRegularExpression::CaseInsensitiveOption);
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = opening.match(html, from);
        if (!match.hasMatch())
            return html;
        // The three groups are the value in double quotes, in single quotes or bare. One of them
        // takes part in a match and the others are empty, so joining them gives the value.
        QString classes = match.captured(3) + match.captured(4) + match.captured(5);
        bool hides = false;
        for (const QString& name : classes.split(' ', Qt::SkipEmptyParts))
            hides = hides || hidden.contains(name);
        if (!hides) {
            from = match.capturedEnd();
            continue;
        }
        // The element's end: its closing tag at the same depth, else the opening tag alone.
        const QString tag = match.captured(1);
        // Only tags of the same name count towards the depth. In "<div
        // class='x'><div></div></div>" the inner opening tag raises it to 2, its closing tag
        // lowers it to 1, and the outer one reaches 0.
        const QRegularExpression sameTag("<(/?)" + QRegularExpression::escape(tag) + R"(\b[^>]*>)",
                                         QRegularExpression::CaseInsensitiveOption);
        qsizetype end = match.capturedEnd();
        int depth = 1;
        for (auto it = sameTag.globalMatch(html, match.capturedEnd()); it.hasNext();) {
            const QRegularExpressionMatch other = it.next();
            depth += other.captured(1).isEmpty() ? 1 : -1;
            if (depth == 0) {
                end = other.capturedEnd();
                break;
            }
        }
        html.remove(match.capturedStart(), end - match.capturedStart());
        // Searching again from the place of the removed element finds a hidden one that came right
        // after it.
        from = match.capturedStart();
    }
}

// Qt draws no form inputs: a checkbox is written as its ticked or empty box.
QString withCheckboxesAsText(const QString& html)
{
    static const QRegularExpression input(R"(<input\b[^>]*>)", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression checkbox(R"(\btype\s*=\s*["']?checkbox\b)", QRegularExpression::CaseInsensitiveOption);
    // The whitespace in front keeps an attribute such as "data-checked" from counting as ticked.
    static const QRegularExpression checked(R"(\schecked\b)", QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = input.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString element = match.captured(0);
        out += html.mid(last, match.capturedStart() - last);
        if (checkbox.match(element).hasMatch())
            out += checked.match(element).hasMatch() ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
        else
            out += element;
        last = match.capturedEnd();
    }
    return out + html.mid(last);
}

// Prefers the active window, else takes a visible top-level one that is neither a popup nor a
// tooltip. Null when there is none; the dialogs then block the whole application.
QWidget* dialogWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible() && !(widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip))
            return widget;
    return nullptr;
}

} // namespace

HTMLPrinter& HTMLPrinter::shared()
{
    static HTMLPrinter* const printer = new HTMLPrinter; // lives until the application ends
    return *printer;
}

// Filled on the first call from a default QPrinter, so that call must come after the application
// object exists. Accepted jobs change it through the reference, and it lasts as long as the
// process.
HTMLPrinter::PageSetup& HTMLPrinter::pageSetup()
{
    static PageSetup setup = [] {
        QPrinter defaults;
        return PageSetup{defaults.printerName(), defaults.pageLayout()};
    }();
    return setup;
}

// The steps run from the innermost out. withoutHiddenElements reads the style sheets' print
// queries, so the earlier steps must leave those in place, and the checkboxes come last, when
// hidden ones are already gone.
QString HTMLPrinter::printCopy(const QString& html)
{
    return withCheckboxesAsText(
        withoutHiddenElements(withQtAlphaColoursInStyles(withStyleSheets(html, withoutFeatureQueries))));
}

std::unique_ptr<QTextDocument> HTMLPrinter::layout(const QString& html, QSizeF printable)
{
    auto document = std::make_unique<QTextDocument>();
    // Must be set before setHtml, which reads the style sheets; it makes the rules for print
    // apply.
    document->setMetaInformation(QTextDocument::CssMedia, QStringLiteral("print"));
    document->setDocumentMargin(0);
    document->setHtml(printCopy(html));
    // Keeps the proportions of the printable area: 500 by 700 gives a page height of 760 * 700 /
    // 500 = 1064. A width of zero gives a square page instead of a division by zero.
    const double height = printable.width() > 0 ? pageWidth * printable.height() / printable.width() : pageWidth;
    document->setPageSize(QSizeF(pageWidth, height));
    return document;
}

void HTMLPrinter::print(const QString& html, const QString& title)
{
    m_document = html;
    m_jobTitle = title;
    // Each call raises the number and queues an operation that carries it. After three calls in
    // one turn only the third operation still matches m_generation; the other two return at once.
    const int generation = ++m_generation;
    QMetaObject::invokeMethod(this, [this, generation] { runPrintOperation(generation); }, Qt::QueuedConnection);
}

void HTMLPrinter::runPrintOperation(int generation)
{
    if (generation != m_generation || !m_document)
        return; // a newer page took its place
    // A copy, because print() may replace m_document while the dialog is open and this job must
    // still print its own page.
    const QString html = *m_document;
    // Shared because a window-modal dialog outlives this function: the handler connected below
    // keeps the printer alive for it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    const PageSetup& setup = pageSetup();
    if (!setup.printerName.isEmpty())
        printer->setPrinterName(setup.printerName);
    if (setup.layout.isValid())
        printer->setPageLayout(setup.layout);
    // On this job only; the shared setup keeps its own margins.
    printer->setPageMargins(QMarginsF(jobMargin, jobMargin, jobMargin, jobMargin), QPageLayout::Point);
    printer->setDocName(m_jobTitle);

    const auto accepted = [this, html](QPrinter& chosen) {
        PageSetup& shared = pageSetup();
        shared.printerName = chosen.printerName();
        // Size and orientation are copied one by one, since the chosen layout as a whole carries
        // this job's margins.
        shared.layout.setPageSize(chosen.pageLayout().pageSize());
        shared.layout.setOrientation(chosen.pageLayout().orientation());
        render(chosen, html);
    };
    QWidget* window = dialogWindow();
    if (m_dialog) {
        if (m_dialog(*printer, window))
            accepted(*printer);
        return;
    }
    if (window) {
        auto* dialog = new QPrintDialog(printer.get(), window);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QDialog::accepted, this, [printer, accepted] { accepted(*printer); });
        dialog->open();
        return;
    }
    QPrintDialog dialog(printer.get());
    if (dialog.exec() == QDialog::Accepted)
        accepted(*printer);
}

bool HTMLPrinter::draw(QPagedPaintDevice& device, int resolution, const QString& html)
{
    const QRectF printable = device.pageLayout().paintRectPixels(resolution);
    const std::unique_ptr<QTextDocument> document = layout(html, printable.size());
    // Device pixels for each layout unit: a printable width of 9500 pixels gives 9500 / 760 =
    // 12.5.
    const double scale = printable.width() / pageWidth;
    const double pageHeight = document->pageSize().height();
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    bool whole = true;
    for (int page = 0; whole && page < document->pageCount(); ++page) {
        // Beginning to paint has already opened the first page, so a new one is asked for only
        // from the second on.
        if (page > 0 && !device.newPage()) {
            whole = false;
            break;
        }
        painter.save();
        painter.scale(scale, scale);
        // Comes after the scaling, so the shift is in layout units. With pages 1064 high, the page
        // at index 2 moves up by 2128, and its strip lands at the top of the paper.
        painter.translate(0, -page * pageHeight);
        document->drawContents(&painter, QRectF(0, page * pageHeight, pageWidth, pageHeight));
        painter.restore();
    }
    // end() stands first so that it runs even when a page was refused.
    return painter.end() && whole;
}

std::optional<QString> HTMLPrinter::printToFile(const QPrinter& printer, const QString& html)
{
    // Qt's own PDF output neither reports a failed write nor takes back what it wrote, so the document is
    // made here, into a file that takes the chosen one's place only once it is whole.
    QSaveFile file(printer.outputFileName());
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    bool drawn = false;
    {
        // The writer lives in its own scope, so it has let go of the file before that is committed
        // or cancelled.
        QPdfWriter writer(&file);
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setPdfVersion(printer.pdfVersion());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        drawn = draw(writer, writer.resolution(), html);
    }
    if (!drawn) {
        // The file's own error names the real cause, such as a full disk; the general text is for
        // a drawing that failed without one.
        const QString failure = file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QString("The document couldn't be drawn.");
        file.cancelWriting();
        return failure;
    }
    // commit() also fails when an earlier write did, so an error that draw() didn't notice comes
    // out here, and a file already at that path stays as it was.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> HTMLPrinter::printToPrinter(QPrinter& printer, const QString& html)
{
    // The state is read after drawing, so a job that was painted in full but ended in error or was
    // aborted counts as failed too.
    if (!draw(printer, printer.resolution(), html) || printer.printerState() == QPrinter::Error ||
        printer.printerState() == QPrinter::Aborted)
        return "The printer \u201C" + printer.printerName() + "\u201D didn't take the job.";
    return std::nullopt;
}

void HTMLPrinter::render(QPrinter& printer, const QString& html)
{
    // An output file name is set when the job goes to a file instead of a printer.
    const std::optional<QString> failure =
        printer.outputFileName().isEmpty() ? printToPrinter(printer, html) : printToFile(printer, html);
    if (failure) {
        showFailureAlert(dialogWindow(), "The page couldn't be printed.", *failure);
        return;
    }
    Q_EMIT printed();
}

} // namespace Sorrelby
