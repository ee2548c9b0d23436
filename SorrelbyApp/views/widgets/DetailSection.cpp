/*
 * Shows a title above a content box and, when a binding is given, lets a press on the title row
 * hide or show that box. The open state is not stored here: isOpen() asks the binding's getter
 * each time. A press runs toggle(), which writes the flipped value through the setter, then reads
 * it back to set the box's visibility and to have the row follow. refresh() does the same without
 * writing or turning, for a flag changed elsewhere. The row keeps a reference to its section, and
 * the accessibility object reads its name, value and state through that row.
 */
#include "SorrelbyApp/views/widgets/DetailSection.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace Sorrelby {

namespace {

constexpr int rowSpacing = 6;

QFont sectionTitleFont(const QFont& base)
{
    QFont font = ViewStyle::titleFont(base);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Takes its font from `parent`, which therefore must not be null.
QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setFont(sectionTitleFont(parent->font()));
    label->setAccessibleName(text);
    // A header for accessibility: its role is the static text of a heading.
    label->setProperty("accessibleHeading", true);
    return label;
}

// The side of the chevron's square is the line height of the callout font. Size hints, placement
// and painting all ask here, so the title starts just past the painted chevron at any font size.
int chevronSide(const QFont& font)
{
    return QFontMetrics(ViewStyle::calloutFont(font)).height();
}

// The title row as accessibility sees it: a button named by the title whose value says whether it is open.
class TitleRowAccessible final : public QAccessibleWidget {
public:
    explicit TitleRowAccessible(DetailSectionTitleRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override
    {
        // The cast holds because titleRowFactory creates this object only for a
        // DetailSectionTitleRow.
        auto* row = static_cast<DetailSectionTitleRow*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return row->section().title();
        case QAccessible::Value:
            return row->accessibleValue();
        case QAccessible::Help:
        case QAccessible::Description:
            return row->accessibleHint();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = static_cast<DetailSectionTitleRow*>(widget())->section().isOpen();
        state.collapsed = !state.expanded;
        return state;
    }
};

// Qt passes the meta-object's class name, namespace included, so the literal must change if the
// class is renamed or moved. Null leaves the object to Qt's other factories.
QAccessibleInterface* titleRowFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("Sorrelby::DetailSectionTitleRow") && object && object->isWidgetType())
        return new TitleRowAccessible(static_cast<DetailSectionTitleRow*>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    // The static's initialiser runs once, so the factory is registered a single time however many
    // rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(titleRowFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// Reads the section's title and summary at once, so the section must have set both before it
// creates the row. The texts are not read again for the labels; later changes only show or hide
// the summary.
DetailSectionTitleRow::DetailSectionTitleRow(DetailSection& section)
    : QAbstractButton(&section), m_section(section), m_title(titleLabel(section.title(), this)),
      m_summary(new ElidedLabel(this)), m_turn(new QVariantAnimation(this))
{
    installAccessibleFactory();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The labels only draw: every click lands on the row.
    for (QWidget* part : std::initializer_list<QWidget*>{m_title, m_summary})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_summary->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*m_summary, ViewStyle::secondaryText(palette()));
    m_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (section.summary())
        m_summary->setFullText(*section.summary());
    m_turn->setDuration(DetailSection::turnMilliseconds);
    m_turn->setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
    // The row never changes the flag itself; the section does, and then calls follow().
    connect(this, &QAbstractButton::clicked, &section, &DetailSection::toggle);
    setAccessibleName(section.title());
}

QString DetailSectionTitleRow::accessibleValue() const
{
    if (m_section.isOpen())
        return "expanded";
    if (m_section.summary())
        return "collapsed, " + *m_section.summary();
    return "collapsed";
}

QString DetailSectionTitleRow::accessibleHint() const
{
    return m_section.isOpen() ? "Hides this section" : "Shows this section";
}

// Brings summary, chevron and accessibility in line with isOpen(), so the bound flag must already
// hold its new value when this is called.
void DetailSectionTitleRow::follow(bool animated)
{
    const double target = m_section.isOpen() ? 90 : 0;
    m_summary->setVisible(!m_section.isOpen() && m_section.summary());
    if (animated) {
        m_turn->stop();
        // Starting at the current angle lets a press in mid-turn reverse without a jump: closed
        // again at 40 degrees, the chevron goes from 40 back to 0.
        m_turn->setStartValue(m_angle);
        m_turn->setEndValue(target);
        m_turn->start();
    } else {
        // A turn still running would overwrite the angle at its next step, so it is stopped first.
        m_turn->stop();
        m_angle = target;
    }
    setAccessibleDescription(accessibleHint());
    place();
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    }
}

QSize DetailSectionTitleRow::sizeHint() const
{
    const int height = std::max(m_title->sizeHint().height(), chevronSide(font()));
    // The summary is left out of the width, so a long one never makes the row ask for more room.
    return {chevronSide(font()) + rowSpacing + m_title->sizeHint().width(), height + 2};
}

QSize DetailSectionTitleRow::minimumSizeHint() const
{
    return {chevronSide(font()) + rowSpacing + 20, sizeHint().height()};
}

void DetailSectionTitleRow::resizeEvent(QResizeEvent*)
{
    place();
}

// The title is served first and the summary gets the rest. With a chevron of 14 and a title of 80,
// a row 200 wide puts the title at 20 and the summary at 112 with 88 pixels; a row 60 wide cuts
// the title to 40 and leaves the summary 0.
void DetailSectionTitleRow::place()
{
    const int chevron = chevronSide(font());
    const int x = chevron + rowSpacing;
    const int titleWidth = std::min(m_title->sizeHint().width(), std::max(0, width() - x));
    m_title->setGeometry(x, (height() - m_title->sizeHint().height()) / 2, titleWidth, m_title->sizeHint().height());
    const int summaryX = x + titleWidth + rowSpacing * 2;
    const int summaryHeight = m_summary->sizeHint().height();
    m_summary->setGeometry(summaryX, (height() - summaryHeight) / 2, std::max(0, width() - summaryX), summaryHeight);
}

void DetailSectionTitleRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = chevronSide(font());
    const QRectF square(0, (height() - side) / 2.0, side, side);
    // With the origin at the square's centre, the rotation turns the chevron about its own middle
    // instead of the row's corner.
    painter.translate(square.center());
    painter.rotate(m_angle);
    const QPixmap chevron =
        Symbols::pixmap("chevron.right", ViewStyle::secondaryText(palette()), side, devicePixelRatioF());
    painter.drawPixmap(QRectF(-side / 2.0, -side / 2.0, side, side), chevron, QRectF(chevron.rect()));
    // The focus ring is drawn in the row's own coordinates, so the turn must be undone first. Its
    // half-pixel inset keeps the one-pixel line inside the row.
    painter.resetTransform();
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

DetailSection::DetailSection(const QString& title, std::optional<QString> summary, std::optional<Binding> isExpanded,
                             QWidget* content, QWidget* parent)
    : QWidget(parent), m_title(title), m_summary(std::move(summary)), m_binding(std::move(isExpanded)),
      m_content(content), m_box(new DetailParts::GroupBox(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);
    if (m_binding) {
        m_row = new DetailSectionTitleRow(*this);
        column->addWidget(m_row);
    } else {
        column->addWidget(titleLabel(title, this));
    }
    auto* inside = new QVBoxLayout(m_box);
    inside->setContentsMargins(10, 8, 10, 10);
    inside->setSpacing(0);
    if (m_content) {
        // The box becomes the content's parent, so the content is hidden and destroyed along with
        // it. Null content leaves an empty box.
        m_content->setParent(m_box);
        inside->addWidget(m_content);
    }
    column->addWidget(m_box);
    setAccessibleName(title);
    // Comes last because it needs the box and the row; it already calls the binding's getter.
    refresh();
}

bool DetailSection::isOpen() const
{
    // No binding means open; a binding without a getter means closed.
    return !m_binding || (m_binding->get && m_binding->get());
}

bool DetailSection::showsSummary() const
{
    return m_row && m_summary && !isOpen();
}

void DetailSection::refresh()
{
    m_box->setVisible(isOpen());
    if (m_row)
        m_row->follow(false);
}

// Does nothing without a setter, so such a section stays as its getter says.
void DetailSection::toggle()
{
    if (!m_binding || !m_binding->set)
        return;
    m_binding->set(!isOpen());
    // The flag is read again rather than assumed: if the setter leaves it unchanged, the box and
    // the chevron stay with it.
    m_box->setVisible(isOpen());
    if (m_row)
        m_row->follow(true);
}

} // namespace Sorrelby
