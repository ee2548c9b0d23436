/*
 * Builds the dialog that puts a question about one app to an outside AI assistant, from the
 * wording through to a browser link or the clipboard. The sheet holds its own copy of the row but
 * reads the topic from the model each time. refresh() writes both into the widgets, while open()
 * and copy() compose the prompt afresh from the same two sources, so what leaves the sheet matches
 * the current topic. Its lifetime hangs on the model's row: sheet() derives whether and for which
 * app a dialog is wanted from that row, and Done merely clears it.
 */
#include "SorrelbyApp/views/inspector/AIAssistSheet.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/HTTPSClient.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// An app with no sensitive match gives nullopt, which refresh() uses to leave out the kind and the
// reminder.
std::optional<SensitiveKind> kindOf(const AppRow& row)
{
    if (row.sensitive())
        return row.sensitive()->kind;
    return std::nullopt;
}

// A destination's button: "Ask <title>" over its one-line detail, both at the leading edge; as tall as
// they need.
class DestinationButton final : public QPushButton {
public:
    // The text lives in two child labels, because a push button's own text cannot hold a medium
    // title over a wrapped caption. The button's own text stays empty, so size and accessibility
    // have to be supplied by hand.
    DestinationButton(const AIAssist::Destination& destination, QWidget* parent) : QPushButton(parent)
    {
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Return could
        // then open a browser page.
        setAutoDefault(false);
        setDefault(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 7, 12, 7);
        column->setSpacing(2);
        auto* title = new QLabel("Ask " + fromUtf8(destination.title), this);
        ViewStyle::makePlain(*title);
        QFont medium = title->font();
        medium.setWeight(QFont::Medium);
        title->setFont(medium);
        auto* detail = new QLabel(fromUtf8(destination.detail), this);
        ViewStyle::makePlain(*detail);
        detail->setWordWrap(true);
        detail->setFont(ViewStyle::captionFont(font()));
        ViewStyle::setTextColor(*detail, ViewStyle::secondaryText(palette()));
        for (QLabel* label : {title, detail}) {
            // Presses and hovering over the labels reach the button, so its whole face acts as
            // one.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(label);
        }
        setAccessibleName(title->text());
        setAccessibleDescription(detail->text());
    }

    // These four answer from the layout, since QPushButton would measure its own empty text. The
    // height depends on the width because the detail wraps: a narrower button needs more lines.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }
};

QPushButton* destinationButton(const AIAssist::Destination& destination, QWidget* parent)
{
    return new DestinationButton(destination, parent);
}

} // namespace

// The question names the app by its store name, while heading() shows the row's name().
std::string AIAssistSheet::prompt(const AppRow& row, const AIAssist::Topic& topic)
{
    return AIAssist::prompt(row.storeName(), row.vendor(), row.bundleID(), kindOf(row), topic);
}

QString AIAssistSheet::heading(const AppRow& row, const AIAssist::Topic& topic)
{
    if (topic.isBeforeDeleting())
        return "Get help before deleting " + fromUtf8(row.name());
    return "How to clear " + fromUtf8(row.name()) + "'s data";
}

AIAssistSheet::AIAssistSheet(AppRow row, AppModel& model, QWidget* parent)
    : AIAssistSheet(std::move(row), model, ImageLoader::shared(), browserLinkOpener(), parent)
{
}

// The row is taken by value and moved in, so the sheet keeps its facts after the model's row is
// cleared. The model and the loader are held or passed by reference and must outlive the sheet.
AIAssistSheet::AIAssistSheet(AppRow row, AppModel& model, ImageLoader& loader, LinkOpener opener, QWidget* parent)
    : QDialog(parent), m_row(std::move(row)), m_model(model), m_opener(std::move(opener)), m_heading(new QLabel(this)),
      m_kind(new QLabel(this)), m_guidance(new QLabel(this)), m_prompt(new QPlainTextEdit(this)),
      m_copy(DetailParts::plainButton("Copy Prompt", {}, this)), m_done(DetailParts::plainButton("Done", {}, this))
{
    setWindowTitle("Ask AI");
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // The dialog is held at its layout's size hint, so it grows or shrinks by itself when
    // refresh() shows, hides or rewords the kind and the guidance.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // The header: the icon, the heading and, before deleting a sensitive app, its kind.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new AppIconView(model.iconStore().get(), loader, this);
    icon->setIcon({m_row.bundleID(), m_row.iconURL()}, 40);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    for (QLabel* label : {m_heading, m_kind, m_guidance})
        ViewStyle::makePlain(*label);
    QFont title = ViewStyle::titleFont(font());
    // Scaled from the shared title font, so a 20-point title becomes 17 points here.
    title.setPointSizeF(title.pointSizeF() * 0.85);
    title.setWeight(QFont::DemiBold);
    m_heading->setFont(title);
    m_heading->setWordWrap(true);
    ViewStyle::setTextColor(*m_kind, ViewStyle::secondaryText(palette()));
    titles->addWidget(m_heading);
    titles->addWidget(m_kind);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The reminder before deleting a sensitive app, or the note on clearing data.
    m_guidance->setWordWrap(true);
    m_guidance->setFont(ViewStyle::calloutFont(font()));
    // The sheet's width less the 20-pixel margins at both sides: 520 - 40 = 480. A fixed width
    // also settles where the wrapped text breaks, and with it the height.
    m_guidance->setFixedWidth(sheetWidth - 40);
    column->addWidget(m_guidance);

    auto* asked = new QGroupBox("What will be asked", this);
    auto* askedColumn = new QVBoxLayout(asked);
    m_prompt->setReadOnly(true);
    m_prompt->setFixedHeight(promptHeight);
    m_prompt->setFont(ViewStyle::calloutFont(font()));
    // The box has a fixed height, so a long prompt scrolls; a bar that is always there shows this
    // and keeps the wrapping width constant.
    m_prompt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setAccessibleName("What will be asked");
    askedColumn->addWidget(m_prompt);
    column->addWidget(asked);

    QWidget* note = DetailParts::symbolText("lock.shield", ViewStyle::secondaryText(palette()), AIAssist::privacyNote,
                                            ViewStyle::captionFont(font()), ViewStyle::secondaryText(palette()), this);
    note->setFixedWidth(sheetWidth - 40);
    column->addWidget(note);

    for (const AIAssist::Destination& destination : AIAssist::destinations()) {
        QPushButton* button = destinationButton(destination, this);
        // The destination is captured by value, because the loop's reference is gone by the time
        // of a click.
        connect(button, &QPushButton::clicked, this, [this, destination] { open(destination); });
        m_destinations.push_back(button);
        column->addWidget(button);
    }

    auto* footer = new QHBoxLayout;
    m_copy->setToolTip("Paste it into any assistant you already use");
    connect(m_copy, &QPushButton::clicked, this, &AIAssistSheet::copy);
    footer->addWidget(m_copy);
    footer->addStretch(1);
    // Done is the cancel key's (Escape); no button answers Return.
    m_done->setToolTip("Closes this window (Escape)");
    // Done does not close the dialog itself. Clearing the row makes the identity in sheet() empty,
    // which is how the presenter learns that no sheet is wanted.
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.setAIAssistRow(std::nullopt); });
    footer->addWidget(m_done);
    column->addLayout(footer);

    connect(&model, &AppModel::aiAssistTopicChanged, this, &AIAssistSheet::refresh);
    // The same app written again with newer facts (its store listing arrived): the question follows.
    connect(&model, &AppModel::aiAssistRowChanged, this, [this] {
        // A cleared row or another app's row is ignored, so this sheet never changes to a
        // different app.
        if (const auto& shown = m_model.aiAssistRow(); shown && shown->bundleID() == m_row.bundleID()) {
            m_row = *shown;
            refresh();
        }
    });
    // The first fill; the labels and the prompt have no text before it.
    refresh();
}

// Three cases decide the header. Before deleting a sensitive app, its kind and reminder show;
// before deleting any other app, both are hidden; for clearing data, the cache note shows and the
// kind stays hidden even when the app is sensitive.
void AIAssistSheet::refresh()
{
    const AIAssist::Topic& topic = m_model.aiAssistTopic();
    m_heading->setText(heading(m_row, topic));
    const auto kind = kindOf(m_row);
    const bool beforeDeleting = topic.isBeforeDeleting();
    m_kind->setVisible(beforeDeleting && kind);
    m_kind->setText(beforeDeleting && kind ? fromUtf8(kind->title()) : QString());
    if (beforeDeleting && kind) {
        m_guidance->setText(fromUtf8(kind->reminder()));
        m_guidance->setVisible(true);
    } else if (!beforeDeleting) {
        m_guidance->setText("iOS gives a computer no way to clear an app's cache; the app itself usually can. The AI "
                            "is asked exactly where that control is for this app.");
        m_guidance->setVisible(true);
    } else {
        m_guidance->clear();
        m_guidance->setVisible(false);
    }
    m_prompt->setPlainText(fromUtf8(prompt(m_row, topic)));
    m_copy->setText(m_copied ? "Copied" : "Copy Prompt");
    setAccessibleName(m_heading->text());
}

// Nothing happens when no address could be made, when the opener is empty or when the address is
// not HTTPS; the sheet stays open in each case.
void AIAssistSheet::open(const AIAssist::Destination& destination)
{
    const auto address = AIAssist::url(destination, prompt(m_row, m_model.aiAssistTopic()));
    if (address && m_opener && HTTPSClient::isHTTPS(*address))
        m_opener(*address);
}

void AIAssistSheet::copy()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        // The whole prompt is copied, whatever part of it is selected in the text view.
        clipboard->setText(fromUtf8(prompt(m_row, m_model.aiAssistTopic())));
    }
    m_copied = true;
    m_copy->setText("Copied");
}

// The callbacks hold the model by reference, so it must outlive the presenter's use of them. The
// opener is copied into the one that makes the dialog.
SheetPresenter::Sheet AIAssistSheet::sheet(AppModel& model, LinkOpener opener)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&model]() -> std::optional<std::string> {
        // A row for com.example.app gives "ai-assist|com.example.app". Newer facts for the same
        // app leave the identity unchanged, so the open sheet can take them in through its own
        // handler.
        if (const auto& row = model.aiAssistRow())
            return "ai-assist|" + row->bundleID();
        return std::nullopt;
    };
    sheet.make = [&model, opener](QWidget* parent) -> QDialog* {
        if (!model.aiAssistRow())
            return nullptr;
        return new AIAssistSheet(*model.aiAssistRow(), model, ImageLoader::shared(), opener, parent);
    };
    // Dismissing the dialog has to clear the row too, or the identity would go on asking for a
    // sheet.
    sheet.closed = [&model] { model.setAIAssistRow(std::nullopt); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        // The context object bounds the connection: once it is destroyed, the model no longer
        // calls back.
        QObject::connect(&model, &AppModel::aiAssistRowChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
