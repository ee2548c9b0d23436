#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "DeviceCore/session/DeviceSession.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

namespace Sorrelby {

class AppModel;

// A bar that splits an app's data into what lies in its shared Documents folder and what the app keeps
// for itself, with a legend below. The data size is the row's; the documents follow the model's listing.
class DocumentsSplitSummary final : public QWidget {
    Q_OBJECT

public:
    static constexpr double barHeight = 8;
    static constexpr double capsuleSpacing = 2;
    static constexpr double minimumShownWidth = 4;

    // What is drawn at a width: the two capsules of the bar and the legend's texts.
    struct Layout {
        QRectF shown; // the accent capsule; empty when nothing is shared
        QRectF kept;
        QString documentsText;
        std::optional<QString> keptText; // only when the app keeps at least 1 byte
        bool operator==(const Layout&) const = default;
    };
    // None unless the data size is at least 1 byte and the top level has been read.
    static std::optional<Layout> layout(std::optional<std::int64_t> dataSize,
                                        std::optional<std::int64_t> documentsTotal, double width);

    DocumentsSplitSummary(AppRow row, AppModel& model, QWidget* parent = nullptr);

    // What the widget draws now, at its width.
    std::optional<Layout> current() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    AppRow m_row;
    AppModel& m_model;
};

// The size of an app's whole shared folder: the sum of its top-level entries (a folder carries its
// contents), saturating rather than overflowing; none before the top level has been read.
std::optional<std::int64_t> documentsTotal(const AppModel& model, const std::string& bundleID);
std::int64_t documentsTotal(const std::vector<DeviceCore::DeviceSession::DocumentEntry>& entries);

} // namespace Sorrelby
