#pragma once
#include "SorrelbyApp/model/scan/ScanDiff.h"

#include "DeviceCore/models/InstalledApp.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class InsightsRow;

// What changed between the latest scan and an earlier saved scan of the device: a picker of the earlier
// scan and the apps added, removed, updated, grown or shrunk, each row leading back to the Apps list.
// Drawn once from the model; the page makes it again when what it reads changes.
class WhatChangedCard final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { added, removed, updated, grew, shrank };
    struct Section {
        Kind kind;
        std::vector<DeviceCore::InstalledApp> apps;
        bool operator==(const Section&) const = default;
    };

    // Rows shown per section; the rest is counted in one line.
    static constexpr std::size_t shownRows = 12;

    static QString waitingText();
    static QString firstScanText(const std::string& deviceWord);
    static QString chooseText();
    static QString noChangesText();
    static QString savedScansText(std::size_t count);
    // Only when both totals are known.
    static std::optional<QString> summaryLine(const ScanDiff& diff);
    // The sections with apps, in their fixed order.
    static std::vector<Section> sections(const ScanDiff& diff);
    static QString sectionTitle(const Section& section);
    static std::string symbol(Kind kind);
    static QColor colour(Kind kind);
    // Whether the section's apps are on the device now, so that a row can lead to them.
    static bool onDevice(Kind kind) { return kind != Kind::removed; }
    // The text at a row's end; none when nothing matches.
    static std::optional<QString> detail(Kind kind, const DeviceCore::InstalledApp& app, const ScanDiff& diff);
    // "+" and the size of the change, or U+2212 and the size of a fall.
    static QString signedBytes(std::int64_t before, std::int64_t after);
    // "and N more" under a list cut at `shown`; empty when nothing is left out.
    static QString moreText(std::size_t count, std::size_t shown);

    WhatChangedCard(AppModel& model, QWidget* parent = nullptr);

    // None while there is no earlier scan to choose.
    QComboBox* picker() const { return m_picker; }
    QLabel* savedScansLabel() const { return m_savedScans; }
    // The one sentence in place of the comparison; none while a comparison is shown.
    QLabel* sentenceLabel() const { return m_sentence; }
    QLabel* summaryLabel() const { return m_summary; }
    const std::vector<QLabel*>& sectionTitles() const { return m_sectionTitles; }
    const std::vector<InsightsRow*>& rows() const { return m_rows; }

private:
    void addSections(QVBoxLayout& stack, const ScanDiff& diff);
    QWidget* makeSection(const Section& section, const ScanDiff& diff);

    AppModel& m_model;
    QComboBox* m_picker = nullptr;
    QLabel* m_savedScans = nullptr;
    QLabel* m_sentence = nullptr;
    QLabel* m_summary = nullptr;
    std::vector<QLabel*> m_sectionTitles;
    std::vector<InsightsRow*> m_rows;
};

} // namespace Sorrelby
