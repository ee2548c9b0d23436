#pragma once
#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace Sorrelby {

class PhoneScreenView;

// What a screen reader finds in a drawn Home Screen: the drawing as one container named after its
// page, holding one element per tile, per page dot and for the Today panel, each with its label.
class PhoneScreenAccessibility final : public QAccessibleWidget {
public:
    struct Element {
        QString label;
        QRectF rect; // in the view's coordinates
        QAccessible::Role role = QAccessible::Button;
    };

    // Makes the interface for every phone drawing; installed once.
    static void install();
    // The drawing's elements, in drawing order: the Today panel, the tiles, the dots.
    static std::vector<Element> elements(const PhoneScreenView& view);

    explicit PhoneScreenAccessibility(PhoneScreenView* view);
    ~PhoneScreenAccessibility() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;

private:
    mutable std::vector<QAccessible::Id> m_children;
};

} // namespace Sorrelby
