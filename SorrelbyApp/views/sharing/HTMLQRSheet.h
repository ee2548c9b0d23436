#pragma once
#include "SorrelbyApp/model/sharing/LocalShareServer.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

namespace Sorrelby {

// Hands one page to the phone: while the sheet is open its own server serves the page on the local
// network, and the sheet shows the address as a QR code for the phone's camera. Owned by its caller. Each
// presentation starts a new server, which runs until the sheet goes away (closed, hidden, or with the window
// under it); a minimise is not going away.
class HTMLQRSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 520;
    static constexpr int pictureSide = 200;

    HTMLQRSheet(const QString& title, std::string html, std::string fileName, const QString& deviceWord,
                QWidget* parent, LocalShareServer::AddressProvider address = LocalShareServer::defaultAddress());
    ~HTMLQRSheet() override;

    // "Opened once", "Opened 3 times"; empty before the first.
    static QString hitText(qint64 hits);

    // How a sheet of this kind looks: its width, the code's side and the texts beside the code.
    struct Look {
        int width = sheetWidth;
        int pictureSide = HTMLQRSheet::pictureSide;
        QString instruction;
        QString note;
        bool showsAddress = false;
    };
    static Look pageLook(const QString& deviceWord);

    const LocalShareServer& server() const { return m_server; }

protected:
    HTMLQRSheet(const QString& title, std::string html, std::string fileName, Look look, QWidget* parent,
                LocalShareServer::AddressProvider address);
    // The page a new presentation serves: the one the sheet was made with, unless a sheet makes its own.
    virtual std::string pageToServe() { return m_html; }
    QPushButton* doneButton() const { return m_done; }

public:
    // The address as text, under the note; none unless the look shows it.
    QTextEdit* addressText() const { return m_address; }

protected:

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void endPresentation();

    LocalShareServer m_server;
    std::string m_html;
    std::string m_fileName;
    Look m_look;
    bool m_presented = false; // shown, and not gone since
    QLabel* m_title;
    QWidget* m_error;
    QLabel* m_errorText;
    QWidget* m_code;
    QLabel* m_picture;
    QTextEdit* m_address = nullptr;
    QWidget* m_hits;
    QLabel* m_hitText;
    QWidget* m_starting;
    QPushButton* m_done;
};

} // namespace Sorrelby
