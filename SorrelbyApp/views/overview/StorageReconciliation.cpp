/*
 * Chooses the notes that apply to a storage usage and stacks them as word-wrapped labels. The
 * static notes() makes every decision about text, tone and symbol from its arguments alone; the
 * constructor stores its result and only lays it out. The three conditions are independent, so the
 * list can be empty or combine notes, in a fixed order: purgeable space, scaling, then reading in
 * progress.
 */
#include "SorrelbyApp/views/overview/StorageReconciliation.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

QString bytesText(std::int64_t bytes)
{
    return QString::fromStdString(ByteText::string(bytes));
}

} // namespace

std::vector<StorageReconciliation::Note> StorageReconciliation::notes(const StorageUsage& usage,
                                                                      const std::string& deviceWord, bool reading)
{
    std::vector<Note> notes;
    const QString device = QString::fromStdString(deviceWord);
    // Without at least one purgeable byte there is no gap to explain, so both notes are left out
    // together.
    if (usage.reportedPurgeable >= 1) {
        const auto free = usage.bytes.find(StorageUsage::Segment::available);
        // A missing free figure reads as 0 bytes here, since the sentence needs an amount.
        const QString a = bytesText(free == usage.bytes.end() ? 0 : free->second);
        const QString p = bytesText(usage.reportedPurgeable);
        // Taken as reported, not added up from the two amounts above, so the three need not sum
        // exactly.
        const QString m = bytesText(usage.reportedAvailableWithPurgeable);
        notes.push_back({a + " is free right now. iOS can clear another " + p
                             + " by itself when it needs room (caches, downloaded iCloud files, offloaded copies), for up to "
                             + m + ".",
                         FactRow::Tone::primary, {}});
        notes.push_back({"Settings on the " + device
                             + " counts part of that purgeable space as Available, so it shows a figure between " + a
                             + " and " + m + ". iOS doesn't share how it splits it.",
                         FactRow::Tone::secondary, {}});
    }
    if (usage.scaled)
        notes.push_back({"Apps, Photos and Apple Apps were measured at different times and together came to more than "
                         "is in use now, so they're shown scaled to fit. Scan again for exact figures.",
                         FactRow::Tone::secondary, {}});
    // The only note with a symbol, and so the only one that goes through the icon branch of the
    // constructor.
    if (reading)
        notes.push_back({"Asking the " + device + " for its storage categories (takes about 20 seconds)\u2026",
                         FactRow::Tone::secondary, "hourglass"});
    return notes;
}

StorageReconciliation::StorageReconciliation(const StorageUsage& usage, const std::string& deviceWord, bool reading,
                                             QWidget* parent)
    : QWidget(parent), m_notes(notes(usage, deviceWord, reading))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QFont caption = ViewStyle::captionFont(font());
    for (const Note& note : m_notes) {
        auto* text = new QLabel(note.text, this);
        ViewStyle::makePlain(*text);
        text->setFont(caption);
        text->setWordWrap(true);
        // Primary notes keep the label's default colour.
        if (note.tone == FactRow::Tone::secondary)
            ViewStyle::setTextColor(*text, ViewStyle::secondaryText(text->palette()));
        if (note.symbol.empty()) {
            column->addWidget(text);
            continue;
        }
        // Created without a parent; addLayout() below hands it to the column, which then owns it.
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        auto* icon = new QLabel(this);
        // One caption line high, so that with the top alignment the icon sits beside the first
        // line of a note that wraps.
        const int side = QFontMetrics(caption).height();
        icon->setPixmap(Symbols::icon(note.symbol).pixmap(QSize(side, side), devicePixelRatioF()));
        line->addWidget(icon, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
}

} // namespace Sorrelby
