#pragma once
#include "SorrelbyApp/views/reinstall/QRShareSheet.h"
#include "SorrelbyApp/views/reinstall/ReinstallToolbar.h"
#include "SorrelbyApp/views/sharing/ShareMenu.h"

#include "SorrelbyApp/model/apps/ReinstallList.h"
#include "SorrelbyApp/model/sharing/LocalShareServer.h"
#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ContentUnavailableView;
class ReinstallRow;

// The Reinstall List page: every app of the device (and, when asked, those removed with Sorrelby) by App
// Store category, each with a tick kept per device, and the ways to get the list onto a new device. Its
// toolbar group stands in the main window's toolbar while the page shows. The list is made afresh from the
// model whenever what it reads changes; the page keeps only its sheet flags and the copy feedback.
class ReinstallListView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 820;
    static constexpr double copiedSeconds = 2;

    // The texts, from the model's values.
    static bool showsEmptyState(std::size_t apps, std::size_t deletionRecords);
    static QString emptyDescription(const QString& deviceWord);
    static QString title(const std::string& family);
    static QString tickNote(const QString& deviceWord);
    static QString explanationTitle(const QString& deviceWord);
    static QString explanation();
    static QString firstRoute();
    static QString secondRoute();
    static ReinstallToolbar::State toolbarState(const ReinstallList& list, const std::set<std::string>& ticked,
                                                bool includesRemoved, bool copied);

    explicit ReinstallListView(AppModel& model, QWidget* parent = nullptr);
    ~ReinstallListView() override;

    // Where Share, Open in Browser and the served page go; tests give their own.
    void setShareTargets(ShareMenu::FileOpener opener, std::optional<std::filesystem::path> exportsFolder);
    void setShareAddress(LocalShareServer::AddressProvider address) { m_address = std::move(address); }
    void setLinkOpener(std::function<void(const QUrl&)> opener) { m_linkOpener = std::move(opener); }

    // The group the main window puts in its toolbar; it goes with the page.
    ReinstallToolbar* toolbar() const { return m_toolbar; }

    bool copied() const { return m_copied; }
    bool showsQR() const { return m_qr != nullptr; }
    QRShareSheet* qrSheet() const { return m_qr; }
    QMessageBox* clearTicksConfirmation() const { return m_confirm; }

    ContentUnavailableView* emptyState() const { return m_empty; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* tickNoteLabel() const { return m_tickNote; }
    QWidget* explanationBox() const { return m_explanation; }
    QStringList sectionTitles() const;
    const std::vector<ReinstallRow*>& rows() const { return m_rows; }

    // The toolbar's actions.
    void share();
    void showQR();
    void confirmClearTicks();
    void copyMarkdown();

private:
    void scheduleRefresh();
    void refreshNow();
    void rebuildSections(const ReinstallList& list);
    void copyFeedbackEnded();

    AppModel& m_model;
    ShareMenu::FileOpener m_opener = ShareMenu::defaultOpener();
    std::optional<std::filesystem::path> m_exportsFolder;
    LocalShareServer::AddressProvider m_address = LocalShareServer::defaultAddress();
    std::function<void(const QUrl&)> m_linkOpener;
    CoalescedRefresh m_redraw{this, [this] { refreshNow(); }};
    bool m_copied = false;
    std::optional<std::vector<ReinstallList::Group>> m_drawnGroups;
    QPointer<ReinstallToolbar> m_toolbar;
    QPointer<QRShareSheet> m_qr;
    QPointer<QMessageBox> m_confirm;
    ContentUnavailableView* m_empty;
    QScrollArea* m_scroll;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_tickNote;
    QWidget* m_explanation;
    QLabel* m_explanationTitle;
    QLabel* m_explanationText;
    QVBoxLayout* m_sectionsLayout;
    std::vector<QWidget*> m_sections;
    std::vector<QLabel*> m_sectionTitles;
    std::vector<ReinstallRow*> m_rows;
};

} // namespace Sorrelby
