#pragma once
#include <QPushButton>
#include <QString>

namespace Sorrelby {

// A push button whose one-line title is shortened with "…" to the width it gets, so that a long name
// never widens its column. It asks for the whole title's width and makes do with less; the whole title is
// its accessible name, and its tooltip while shortened unless it has a tooltip of its own.
class ElidedButton final : public QPushButton {
    Q_OBJECT

public:
    explicit ElidedButton(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    // The title as plain text: an "&" shows as itself.
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    bool isShortened() const { return m_shortened; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void elide();
    int chrome() const;

    QString m_fullText;
    Qt::TextElideMode m_mode;
    bool m_shortened = false;
    QString m_ownToolTip;
    bool m_settingToolTip = false;
};

} // namespace Sorrelby
