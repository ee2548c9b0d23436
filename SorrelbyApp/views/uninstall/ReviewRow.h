#pragma once
#include "SorrelbyApp/model/uninstall/UninstallRequest.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;

namespace Sorrelby {

class ElidedLabel;
class IconStore;
class ImageLoader;

// One app an uninstall would remove: its icon, name and size, every warning that applies to it and, where
// its loss needs the owner's consent, a tick. The tick belongs to the sheet; the row only reads and writes
// it through its binding.
class ReviewRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSize = 20;
    static constexpr const char* inAppPurchasesText = "Offers in-app purchases: check for a subscription first.";
    static constexpr const char* notReinstallableText =
        "Not on the App Store anymore \u2014 after deleting, it can't be downloaded again.";

    // What the row shows for an item.
    struct Content {
        QString name;
        QString size;
        std::optional<QString> warning; // the sensitive kind's title, warning and reminder
        bool warningSecondary = false;  // a finance app's warning is information, not a warning
        bool inAppPurchases = false;
        bool notReinstallable = false;
        std::optional<QString> tick; // the tick's label, when the app's loss needs one
        std::optional<std::string> iconFallback;
        bool operator==(const Content&) const = default;
    };
    static Content content(const UninstallRequest::Item& item);

    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    ReviewRow(UninstallRequest::Item item, Binding acknowledged, IconStore* icons, ImageLoader& loader,
              QWidget* parent = nullptr);

    const UninstallRequest::Item& item() const { return m_item; }
    const Content& shown() const { return m_content; }
    ElidedLabel* nameLabel() const { return m_name; }
    QLabel* sizeLabel() const { return m_size; }
    QLabel* warningLabel() const { return m_warning; }
    // None without a tick.
    QCheckBox* tick() const { return m_tick; }

private:
    UninstallRequest::Item m_item;
    Binding m_acknowledged;
    Content m_content;
    ElidedLabel* m_name;
    QLabel* m_size;
    QLabel* m_warning = nullptr;
    QCheckBox* m_tick = nullptr;
};

} // namespace Sorrelby
