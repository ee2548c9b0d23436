#pragma once
#include <QLabel>
#include <QString>

namespace Sorrelby {

// A one-line label that shortens its text with "…" to the room it has, and shows the whole text as its
// tooltip while shortened. The text is always plain.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace Sorrelby
