#pragma once
#include <QObject>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPrinter;
class QTextDocument;
class QWidget;

namespace Sorrelby {

// The application's one printer of the HTML pages it makes. A page is laid out as Qt's rich text, 760 px
// wide, and each printed page holds the content scaled to the printable width.
class HTMLPrinter final : public QObject {
    Q_OBJECT
public:
    static HTMLPrinter& shared();

    // Keeps the page and its title, dropping any held before, and prints from the event loop; only the
    // newest page of one turn is printed.
    void print(const QString& html, const QString& title);

    const std::optional<QString>& document() const { return m_document; }
    const QString& jobTitle() const { return m_jobTitle; }

    // Asks where to print: true to print into `printer` as it was left. `window` is the window the
    // dialog is modal on; none when it blocks the whole application.
    using Dialog = std::function<bool(QPrinter& printer, QWidget* window)>;
    // Stands in for the print dialog (tests); none restores it.
    void setDialog(Dialog dialog) { m_dialog = std::move(dialog); }

    // The page setup every job starts from: the printer and paper chosen last. Jobs add their own margins.
    struct PageSetup {
        QString printerName;
        QPageLayout layout;
    };
    static PageSetup& pageSetup();

    // The copy of a page that Qt lays out as a browser prints it (see the .cpp for each difference).
    static QString printCopy(const QString& html);
    // The page laid out for printing on pages whose printable area has the proportions of `printable`.
    static std::unique_ptr<QTextDocument> layout(const QString& html, QSizeF printable);
    static constexpr double pageWidth = 760;
    static constexpr double jobMargin = 36; // points, on every side

Q_SIGNALS:
    // A job went whole to its printer or file (not emitted when the dialog was cancelled, nor when the job
    // failed: the failure alert says why then).
    void printed();

private:
    HTMLPrinter() = default;
    void runPrintOperation(int generation);
    void render(QPrinter& printer, const QString& html);
    // Each gives the reason when the job did not go out whole.
    static std::optional<QString> printToFile(const QPrinter& printer, const QString& html);
    static std::optional<QString> printToPrinter(QPrinter& printer, const QString& html);
    // False when the device refused a page or the end of the document.
    static bool draw(QPagedPaintDevice& device, int resolution, const QString& html);

    std::optional<QString> m_document;
    QString m_jobTitle;
    int m_generation = 0;
    Dialog m_dialog;
};

} // namespace Sorrelby
