/*
 * Lists steps as blocks of title, path and detail, under a header that holds the controls for
 * sending them. The steps are kept both here and in the send button, so showSteps() passes new
 * ones to both before rebuild() replaces all the blocks.
 */
#include "SorrelbyApp/views/freespace/OnDeviceStepsView.h"

#include "SorrelbyApp/views/freespace/SendStepsButton.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

OnDeviceStepsView::OnDeviceStepsView(std::vector<OnDeviceSteps::Step> steps, AppModel& model, const QString& title,
                                     QWidget* parent)
    : CheckUpCard(10, parent), m_model(model), m_title(titleLabel(title, this)),
      m_send(new SendStepsButton(steps, model, this)), m_blocksLayout(new QVBoxLayout)
{
    auto* header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    header->addWidget(m_send, 0, Qt::AlignVCenter);
    stack()->addLayout(header);
    auto* explained = new QLabel(explanation, this);
    ViewStyle::makePlain(*explained);
    explained->setWordWrap(true);
    explained->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*explained, ViewStyle::secondaryText(palette()));
    stack()->addWidget(explained);
    m_blocksLayout->setSpacing(10);
    stack()->addLayout(m_blocksLayout);
    // Moved only now because the send button took its copy from the same parameter. m_steps is
    // declared before m_send, so moving in the initialiser list would have left the button an
    // empty list.
    m_steps = std::move(steps);
    rebuild();
}

void OnDeviceStepsView::showSteps(std::vector<OnDeviceSteps::Step> steps, const QString& title)
{
    // Set before the comparison, since the title can change while the steps stay the same.
    m_title->setText(title);
    // An empty list of blocks never counts as up to date; with no steps the rebuild simply makes
    // none.
    if (steps == m_steps && !m_blocks.empty())
        return;
    m_steps = std::move(steps);
    // Passes m_steps, as the parameter has just been moved from.
    m_send->setSteps(m_steps);
    rebuild();
}

void OnDeviceStepsView::rebuild()
{
    // Each block leaves the layout before it is retired, and the list is cleared afterwards, so
    // that blocks() holds only the current ones.
    for (QWidget* block : m_blocks) {
        m_blocksLayout->removeWidget(block);
        ViewStyle::retire(block, &m_model);
    }
    m_blocks.clear();
    const QFont caption = ViewStyle::captionFont(font());
    QFont medium = ViewStyle::calloutFont(font());
    medium.setWeight(QFont::Medium);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size; this gives the path the size of the detail
    // text.
    mono.setPointSizeF(caption.pointSizeF());
    for (const OnDeviceSteps::Step& step : m_steps) {
        auto* block = new QWidget(this);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* title = new QLabel(fromUtf8(step.title), block);
        title->setFont(medium);
        auto* path = new QLabel(fromUtf8(step.path), block);
        path->setFont(mono);
        ViewStyle::setTextColor(*path, ViewStyle::secondaryText(palette()));
        auto* detail = new QLabel(fromUtf8(step.detail), block);
        detail->setFont(caption);
        ViewStyle::setTextColor(*detail, ViewStyle::tertiaryText(palette()));
        for (QLabel* label : {title, path, detail}) {
            ViewStyle::makePlain(*label);
            label->setWordWrap(true);
            column->addWidget(label);
        }
        // The owner copies the path to find the setting.
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_blocksLayout->addWidget(block);
        m_blocks.push_back(block);
    }
}

} // namespace Sorrelby
