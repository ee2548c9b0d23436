#pragma once
#include <QLabel>
#include <QString>

namespace Sorrelby {

// Plain text that never widens its column: wrapping at its spaces, a word too wide for the label (a name
// without a break, say) is shortened with "…" to the label's width; on one line, the line is. The whole
// text is its accessible name, and its tooltip while shortened.
class FittingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit FittingLabel(QWidget* parent = nullptr, bool wraps = true);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    bool isShortened() const { return text() != m_fullText; }
    // `text` with each word wider than `width` shortened to it.
    static QString shortenedWords(const QString& text, const QFontMetrics& metrics, int width);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The width no single word makes the label ask for more than.
    int widestWord() const;
    void elide();

    QString m_fullText;
};

} // namespace Sorrelby
