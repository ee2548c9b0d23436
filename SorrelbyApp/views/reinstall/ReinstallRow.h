#pragma once
#include "SorrelbyApp/model/apps/ReinstallList.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Sorrelby {

class IconStore;

// One app of the reinstall list: its tick box, icon, name, caption line, a warning when the store no
// longer offers it, and its App Store link. A click anywhere on the row but the box and the link toggles
// the tick once; the box and the link take their own clicks.
class ReinstallRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSide = 32;

    // The caption: the vendor, and for an app removed earlier "Removed " + the date (a "·" between when
    // both are there).
    struct Caption {
        QString vendor;
        bool separator = false;
        QString removed;
        bool operator==(const Caption&) const = default;
    };
    static Caption caption(const ReinstallList::Entry& entry, const std::string& locale = {},
                           const std::string& timeZone = {});
    // The store answered that it no longer offers the app.
    static bool showsUnlisted(const ReinstallList::Entry& entry);
    // The link's address: only an https one.
    static std::optional<QString> storeLink(const ReinstallList::Entry& entry);
    static QString tickName(const ReinstallList::Entry& entry);

    using Toggle = std::function<void(bool ticked)>;
    using Opener = std::function<void(const QUrl&)>;
    ReinstallRow(const ReinstallList::Entry& entry, bool ticked, Toggle onToggle, IconStore* icons, Opener opener,
                 QWidget* parent = nullptr);

    const ReinstallList::Entry& entry() const { return m_entry; }
    bool ticked() const { return m_ticked; }
    void setTicked(bool ticked);

    QCheckBox* tickBox() const { return m_box; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* vendorLabel() const { return m_vendor; }
    QLabel* removedLabel() const { return m_removed; }
    QWidget* unlistedLabel() const { return m_unlisted; }
    QPushButton* storeButton() const { return m_store; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshName();

    ReinstallList::Entry m_entry;
    bool m_ticked;
    Toggle m_onToggle;
    bool m_pressed = false;
    QCheckBox* m_box;
    QLabel* m_name;
    QLabel* m_vendor;
    QLabel* m_separator;
    QLabel* m_removed;
    QWidget* m_unlisted = nullptr;
    QPushButton* m_store = nullptr;
};

} // namespace Sorrelby
