#pragma once
#include "SorrelbyApp/views/widgets/AppIconView.h"

#include "DeviceCore/plist/Date.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDrag;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class AppRow;
class DashboardCard;

// One line of a device card as its builder words it; the card's widget only lays the lines out.
struct CardLine {
    enum class Kind {
        text,     // a sentence, wrapped to its full height
        label,    // a symbol before a sentence
        row,      // an icon or symbol, a text with an optional detail beneath, a bar and a trailing value
        link,     // a link-style button with a symbol
        flow,     // a row of equal nodes (a value over a label) with connectors between them
        button,   // a push button
        progress, // a spinner, a text and a button that stops what runs
        gauge,    // a ring of `bar` with `text` inside, beside `lines`
        chart,    // a line of `points` over `range`
    };
    enum class Style { body, callout, calloutMedium, caption, caption2, headline, title3Semibold };
    enum class Colour { primary, secondary, tertiary, accent, green, orange };
    struct Bar {
        double value = 0;
        double scale = 1;
        QColor colour;
        bool operator==(const Bar&) const = default;
    };
    struct Node {
        QString value; // empty for a connector
        QString label;
        std::string symbol;
        bool operator==(const Node&) const = default;
    };

    Kind kind = Kind::text;
    QString text;
    Style style = Style::body;
    Colour colour = Colour::primary;
    std::string symbol;
    Colour symbolColour = Colour::secondary;
    QString toolTip;
    std::function<void(AppModel&)> action; // a click; none for lines that take none
    QString dragText;                      // what a drag of the line carries; empty when it can't be dragged
    std::optional<AppIconView::Icon> icon;
    double iconSize = 20;
    std::optional<QString> detail;          // beneath the text of a row
    double textWidth = 0;                   // a fixed column for a row's text; 0 takes what is left
    std::optional<Bar> bar;
    std::optional<QString> value;           // a row's trailing figure
    double valueWidth = 0;
    bool enabled = true;                    // of a button
    QString buttonTitle;                    // of the progress line's button
    std::vector<Node> nodes;                // of a flow
    std::vector<CardLine> lines;            // beside a gauge
    std::vector<std::pair<double, double>> points; // of a chart: seconds since 1970, value
    std::pair<double, double> range{0, 100};

    static CardLine sentence(QString text, Colour colour = Colour::secondary, Style style = Style::body);
    static CardLine footnote(QString text);
    // A symbol before a sentence, both in `colour`.
    static CardLine labelled(QString text, std::string symbol, Colour colour, Style style = Style::body);
};

// What a device card shows: its title row and its lines.
struct CardContent {
    QString title;
    QString actionTitle;                   // empty without an action
    std::function<void(AppModel&)> action; // none where the card offers nothing
    std::vector<CardLine> lines;
    int spacing = 8;

    // The texts of every line, nested ones included, in order: what tests and accessibility read.
    QStringList texts() const;
};

// What the cards' rows of single apps share.
namespace CardRows {

// The app's icon, falling back to its store listing's icon when the store lists it.
AppIconView::Icon icon(const std::string& bundleID, const AppRow* row);
// Whether the scan recorded what apps declare: some row has its permission purposes.
bool recordedDeclarations(const std::vector<AppRow>& rows);

} // namespace CardRows

// A device card over the model: builds its content from the model when a signal it follows fires, at most
// once per turn of the event loop, and lays the lines out in a `DashboardCard`.
class DeviceCardView : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<CardContent(const AppModel&, DeviceCore::Date)>;

    // What the card shows now.
    const CardContent& built() const { return m_content; }
    DashboardCard* card() const { return m_card; }
    int rebuilds() const { return m_rebuilds; }

    // The widget of one line, for a line kind the base does not lay out.
    virtual QWidget* makeLine(const CardLine& line, QWidget* parent);

    // Runs a drag from one of the card's rows; rebuilds wait until it ends.
    void runDrag(QDrag& drag);
    // What runs a row's drag in place of `QDrag::exec`, for tests; none restores it.
    using DragRunner = std::function<void(QDrag&)>;
    static void setDragRunner(DragRunner runner);

protected:
    DeviceCardView(AppModel& model, Builder builder, QWidget* parent);

    // Rebuilds whenever `signal` fires.
    template <typename Signal> void follow(Signal signal)
    {
        connect(&m_model, signal, this, &DeviceCardView::scheduleRebuild);
    }

    // Rebuilds whenever the device word may change.
    void followDeviceWord();
    AppModel& model() const { return m_model; }
    void scheduleRebuild();
    void rebuild();

private:
    AppModel& m_model;
    Builder m_builder;
    CardContent m_content;
    DashboardCard* m_card = nullptr;
    QVBoxLayout* m_stack = nullptr;
    bool m_pending = false;
    bool m_dragging = false;
    bool m_rebuildAfterDrag = false;
    int m_rebuilds = 0;

    static DragRunner& dragRunner();
};

} // namespace Sorrelby
