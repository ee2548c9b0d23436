#pragma once
#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace Sorrelby {

class ElidedLabel;
class DetailSection;

// The title row of a collapsible section: one button over the whole row (the empty stretch included),
// with the turning chevron, the title and, while closed, the summary.
class DetailSectionTitleRow final : public QAbstractButton {
    Q_OBJECT

public:
    explicit DetailSectionTitleRow(DetailSection& section);

    DetailSection& section() const { return m_section; }
    // What accessibility reads: "expanded", or "collapsed" with ", " and the summary.
    QString accessibleValue() const;
    QString accessibleHint() const;
    // The chevron's turn in degrees: 90 while open, 0 while closed, between while it turns.
    double chevronAngle() const { return m_angle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class DetailSection;
    void follow(bool animated);
    void place();

    DetailSection& m_section;
    QLabel* m_title;
    ElidedLabel* m_summary;
    QVariantAnimation* m_turn;
    double m_angle = 0;
};

// A titled section of the inspector: a semibold title over a group box with the content. Always open
// without a binding; with one it is collapsible, open while the bound flag (owned by its builder) is true,
// and the title row toggles it.
class DetailSection final : public QWidget {
    Q_OBJECT

public:
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    // The chevron turns in this long, eased.
    static constexpr int turnMilliseconds = 500;

    DetailSection(const QString& title, std::optional<QString> summary, std::optional<Binding> isExpanded,
                  QWidget* content, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const std::optional<QString>& summary() const { return m_summary; }
    bool isCollapsible() const { return m_binding.has_value(); }
    bool isOpen() const;
    // The title row's button; null for an always-open section.
    DetailSectionTitleRow* titleRow() const { return m_row; }
    QWidget* box() const { return m_box; }
    QWidget* content() const { return m_content; }
    // Whether the summary shows now.
    bool showsSummary() const;

    // Follows the bound flag after its builder changed it (no animation).
    void refresh();
    // What a press on the title row does: flips the bound flag, turning the chevron.
    void toggle();

private:
    QString m_title;
    std::optional<QString> m_summary;
    std::optional<Binding> m_binding;
    QWidget* m_content;
    QWidget* m_box;
    DetailSectionTitleRow* m_row = nullptr;
};

} // namespace Sorrelby
