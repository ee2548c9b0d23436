#pragma once
#include "SorrelbyApp/views/widgets/DetailParts.h"

#include "SorrelbyApp/model/apps/SensitiveApps.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>
#include <string>

class QPushButton;

namespace Sorrelby {

// The tinted box that warns before deleting an app of a sensitive kind: what it can cost, what to do
// first, why the app matched, and a button that asks an AI assistant for help.
class WarningCallout final : public QWidget {
    Q_OBJECT

public:
    // How a kind is shown: a banking or finance app as information in the secondary colour, every other
    // kind as a warning in orange.
    struct Look {
        std::string symbol;
        bool secondary = false; // the palette's secondary colour rather than orange
        bool operator==(const Look&) const = default;
    };
    static Look look(SensitiveKind kind);
    static QColor color(SensitiveKind kind, const QPalette& palette);

    WarningCallout(SensitiveKind kind, const std::string& reason, std::function<void()> askAI,
                   QWidget* parent = nullptr);

    SensitiveKind kind() const { return m_kind; }
    QPushButton* askButton() const { return m_ask; }
    QString titleText() const;
    QString matchedText() const;

private:
    SensitiveKind m_kind;
    QPushButton* m_ask;
    QLabel* m_title;
    QLabel* m_matched;
};

} // namespace Sorrelby
