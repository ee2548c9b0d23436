#pragma once
#include <QString>
#include <QWidget>

#include <string>

class QLabel;

namespace Sorrelby {

// The standard "nothing to show" look: a large symbol, a title and a line below it, centred.
class ContentUnavailableView final : public QWidget {
    Q_OBJECT

public:
    explicit ContentUnavailableView(QWidget* parent = nullptr);
    void set(const std::string& symbol, const QString& title, const QString& description);

    QString title() const;
    QString description() const;
    const std::string& symbol() const { return m_symbol; }

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
    std::string m_symbol;
};

} // namespace Sorrelby
