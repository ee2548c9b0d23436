#pragma once
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/UsageSummary.h"
#include "SorrelbyApp/model/text/DateText.h"

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class AppPrivacySections;
class ImageLoader;

// The inspector of one app: a scrolling column of its header, warnings and notes, storage, App Store
// listing, documents, privacy sections, account and stability notes, use and the two removing actions.
// A redraw for the same app keeps the open sections, the expanded description and the scroll position.
class SingleAppDetail final : public QWidget {
    Q_OBJECT

public:
    // Whether the App Store block shows the whole description; the inspector may own it.
    struct DescriptionFlag {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    // The texts of the blocks, worked out from the row and the model's facts.
    static QString usageText(const AppRow& row, const std::optional<UsageSummary>& summary,
                             const std::string& deviceWord, const DateText& dates = DateText::current());
    static std::optional<QString> stabilityText(const AppRow& row, const std::string& deviceWord);
    static QString ratingText(double average, std::int64_t count, const QLocale& locale = QLocale());
    static bool showsAccountNote(const AppRow& row, const std::vector<AppRow>& allRows);
    static QString offloadedText(const std::string& deviceWord);
    static QString accountText(const std::string& deviceWord);
    static QString privateDataText(const std::optional<std::int64_t>& dataSize);
    static constexpr const char* notListedText =
        "Not on the App Store anymore. If you delete it, you won't be able to download it again.";

    SingleAppDetail(AppRow row, AppModel& model, QWidget* parent = nullptr);
    SingleAppDetail(AppRow row, AppModel& model, ImageLoader& loader, LinkOpener opener,
                    std::optional<DescriptionFlag> showFullDescription, QWidget* parent = nullptr);

    const AppRow& row() const { return m_row; }
    // Redraws for this row (the same app or, from the Home Screen editor, another one).
    void setRow(AppRow row);
    // Redraws from the model's current facts.
    void refresh();

    bool showFullDescription() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    AppPrivacySections* privacySections() const { return m_privacy; }
    // How many times the blocks were made.
    int builds() const { return m_builds; }

private:
    void build();
    QWidget* makeTop();
    QWidget* makeBottom();
    QWidget* header(QWidget* parent);
    QWidget* storageSection(QWidget* parent);
    QWidget* storeSection(QWidget* parent);
    QWidget* documentsSection(QWidget* parent);
    QWidget* actionRow(QWidget* parent);
    void setShowFullDescription(bool value);

    AppRow m_row;
    AppModel& m_model;
    ImageLoader& m_loader;
    LinkOpener m_opener;
    std::optional<DescriptionFlag> m_flag;
    bool m_ownFlag = false;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_top;
    QPointer<QWidget> m_bottom;
    AppPrivacySections* m_privacy = nullptr;
    int m_builds = 0;
};

} // namespace Sorrelby
