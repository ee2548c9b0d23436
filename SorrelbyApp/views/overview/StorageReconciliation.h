#pragma once
#include "SorrelbyApp/views/overview/FactRow.h"

#include "SorrelbyApp/model/health/StorageUsage.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace Sorrelby {

// Why the free figure differs from the one the device's Settings shows: short notes in the caption
// font, each wrapping onto as many lines as it needs. Empty when none applies.
class StorageReconciliation final : public QWidget {
    Q_OBJECT

public:
    struct Note {
        QString text;
        FactRow::Tone tone = FactRow::Tone::secondary;
        std::string symbol; // empty for none
        bool operator==(const Note&) const = default;
    };

    static std::vector<Note> notes(const StorageUsage& usage, const std::string& deviceWord, bool reading);

    StorageReconciliation(const StorageUsage& usage, const std::string& deviceWord, bool reading,
                          QWidget* parent = nullptr);

    const std::vector<Note>& shownNotes() const { return m_notes; }

private:
    std::vector<Note> m_notes;
};

} // namespace Sorrelby
