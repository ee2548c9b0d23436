/*
 * Offers a button that asks the AI assistant how to clear an app's data when that data far exceeds
 * the shared documents. The row is copied at construction, while the documents total is looked up
 * again in follow() after each documentsChanged signal, and shows() then decides whether the whole
 * widget is visible.
 */
#include "SorrelbyApp/views/documents/PrivateDataNote.h"

#include "SorrelbyApp/views/documents/DocumentsSplitSummary.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace Sorrelby {

bool PrivateDataNote::shows(std::optional<std::int64_t> dataSize, std::optional<std::int64_t> documentsTotal)
{
    // An unknown size hides the note. Data of 80,000,000 with documents of 30,000,000 differ by
    // exactly the margin and don't show it; one byte more of data does.
    if (!dataSize || !documentsTotal)
        return false;
    // Compared without adding, so that a total near the top of the range can't overflow.
    return *documentsTotal < *dataSize && *dataSize - *documentsTotal > margin;
}

PrivateDataNote::PrivateDataNote(AppRow row, AppModel& model, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)), m_model(model),
      m_button(DetailParts::plainButton("How to clear the rest", "sparkles", this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button->setFont(ViewStyle::calloutFont(font()));
    layout->addWidget(m_button);
    layout->addStretch(1);
    QPointer<AppModel> owner(&model);
    connect(m_button, &QPushButton::clicked, this, [this, owner] {
        if (owner)
            owner->askAI(m_row, AIAssist::Topic::clearData(m_row.dataSize()));
    });
    connect(&model, &AppModel::documentsChanged, this, &PrivateDataNote::follow);
    follow();
}

void PrivateDataNote::follow()
{
    setVisible(shows(m_row.dataSize(), documentsTotal(m_model, m_row.bundleID())));
}

} // namespace Sorrelby
