#pragma once
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "DeviceCore/models/ConnectionState.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace Sorrelby {

// The capsule in the window's toolbar that names the selected device's connection state.
class ConnectionBadge final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QString label;
        ViewStyle::Tint dot = ViewStyle::Tint::gray;
        bool operator==(const Look&) const = default;
    };
    // The label and dot colour of a state; `link` is the connected device's link name.
    static Look look(const DeviceCore::ConnectionState& state, const std::optional<std::string>& link);

    struct Layout {
        QRectF capsule;
        QRectF dot;
        QRectF text;
        bool operator==(const Layout&) const = default;
    };
    // Where the capsule, its dot and its label go for a label of `textSize`, from the origin.
    static Layout layout(QSizeF textSize);

    explicit ConnectionBadge(QWidget* parent = nullptr);

    void setState(const DeviceCore::ConnectionState& state, const std::optional<std::string>& link);
    const Look& currentLook() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont labelFont() const;
    Layout currentLayout() const;

    Look m_look;
};

} // namespace Sorrelby
