#pragma once
#include <QString>
#include <QWidget>

#include <string>

class QLabel;

namespace Sorrelby {

// A one-line notice across the top of a page: a symbol and a sentence on a pale yellow band.
class NoticeBar final : public QWidget {
    Q_OBJECT

public:
    NoticeBar(const QString& text, const std::string& symbol, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return m_symbol; }
    // Whether the band paints its own tint (a bar inside a tinted row leaves it to the row).
    void setTinted(bool tinted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_text;
    std::string m_symbol;
    bool m_tinted = true;
};

// The tint of notice bars: yellow at 18 %.
QColor noticeTint();

} // namespace Sorrelby
