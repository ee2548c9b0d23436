#pragma once
#include "SorrelbyApp/model/core/Page.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace Sorrelby {

class AppModel;
class NoticeBar;

// A full-width bar with its own pale tint behind it.
class TintedBar : public QWidget {
    Q_OBJECT

public:
    TintedBar(QColor tint, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};

// Above the app list while it was opened from another page: the way back, and what narrows the list.
class BackBar final : public TintedBar {
    Q_OBJECT

public:
    // "Showing apps that can ask for <permission, lower case>", "Showing: <filter>" or "".
    static QString description(const AppModel& model);

    BackBar(AppModel& model, Page origin, QWidget* parent = nullptr);

    QToolButton* backButton() const { return m_back; }
    QLabel* descriptionLabel() const { return m_description; }
    QToolButton* showAllButton() const { return m_showAll; }

private:
    void refresh();

    AppModel& m_model;
    QToolButton* m_back;
    QLabel* m_description;
    QToolButton* m_showAll;
};

// Above the app list while the Home Screen holds icons of apps that are not downloaded.
class NotDownloadedBar final : public TintedBar {
    Q_OBJECT

public:
    static QString sentence(const QStringList& names, const QString& deviceWord);

    explicit NotDownloadedBar(AppModel& model, QWidget* parent = nullptr);

    QLabel* sentenceLabel() const { return m_sentence; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* showButton() const { return m_show; }

private:
    void refresh();

    AppModel& m_model;
    QLabel* m_icon;
    QLabel* m_sentence;
    QToolButton* m_delete;
    QToolButton* m_show;
};

// The notice of a build whose uninstalls are limited to the designated test app. This build limits
// nothing, so the Apps page never shows it.
class DevelopmentBanner final : public QWidget {
    Q_OBJECT

public:
    static QString text();
    explicit DevelopmentBanner(QWidget* parent = nullptr);
    NoticeBar* notice() const { return m_notice; }

private:
    NoticeBar* m_notice;
};

} // namespace Sorrelby
