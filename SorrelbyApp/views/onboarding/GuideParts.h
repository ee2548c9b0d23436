#pragma once
#include "SorrelbyApp/views/widgets/FittingLabel.h"

#include "SorrelbyApp/model/core/Page.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

class QLabel;

namespace Sorrelby {

class Spinner;

// The building blocks of the setup guide's pages.
namespace GuideParts {

// How a status row is marked: done (the green check), under way (a spinner) or neither (a dashed circle).
enum class Mark { complete, working, neither };

// `color` at `alpha` opacity.
QColor faded(QColor color, double alpha);

// A sentence wrapping over as many lines as it needs.
QLabel* text(const QString& sentence, const QFont& font, QWidget* parent);
// Numbered sentences, counting from 1, each number in a faint accent disc.
QWidget* numberedSteps(const QStringList& sentences, QWidget* parent);
// A sentence after a symbol in the accent colour.
QWidget* guidePoint(const std::string& symbol, const QString& sentence, QWidget* parent);
// A setting on the device: its title with a symbol, its Settings path (selectable) and what it does.
QWidget* settingCard(const QString& title, const std::string& symbol, const QString& path, const QString& explanation,
                     QWidget* parent);

} // namespace GuideParts

// A box drawn as a rounded rectangle filled with one colour.
class TintedBox : public QWidget {
    Q_OBJECT
public:
    TintedBox(QColor fill, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    double m_radius;
};

// A live status sentence with its mark, on a faint rounded fill (green once done).
class StatusRow final : public TintedBox {
    Q_OBJECT
public:
    StatusRow(const QString& sentence, GuideParts::Mark mark, QWidget* parent = nullptr);

    QString sentence() const;
    GuideParts::Mark mark() const { return m_mark; }
    QLabel* textLabel() const { return m_text; }
    // The spinner of a row under way, none otherwise.
    Spinner* spinner() const { return m_spinner; }
    // The symbol drawn for a row that is not under way ("checkmark.circle.fill", "circle.dashed").
    QString symbol() const;

private:
    GuideParts::Mark m_mark;
    FittingLabel* m_text;
    QLabel* m_icon = nullptr;
    Spinner* m_spinner = nullptr;
};

// A rounded card that is a button as a whole, drawn plainly, a little darker under the pointer.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    // The colour of its 1-point rim: the palette's separator colour, or a faint secondary one.
    enum class Outline { separator, faint };
    CardButton(double radius, Outline outline, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double m_radius;
    Outline m_outline;
    bool m_hovered = false;
};

// One choice of the guide's last page: a symbol, a title and a detail on a card.
class ChoiceCard final : public CardButton {
    Q_OBJECT
public:
    ChoiceCard(const std::string& symbol, const QString& title, const QString& detail, Page page,
               QWidget* parent = nullptr);

    Page page() const { return m_page; }
    QString title() const;

private:
    Page m_page;
    QLabel* m_title;
};

} // namespace Sorrelby
