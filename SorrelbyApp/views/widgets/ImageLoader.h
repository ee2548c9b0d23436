#pragma once
#include "SorrelbyApp/model/core/HTTPSClient.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <cstddef>
#include <list>

namespace Sorrelby {

// Loads the web images that stand in for icons the icon store lacks: https addresses only, fetched and
// decoded off the GUI thread through the application's web client, one request per address however many
// views ask, bodies of at most 2 MiB. An address that failed stays failed for the run; loaded images are
// kept in a bounded cache, the least recently asked for going first.
//
// It also keeps the icons that the icon views have scaled to a pixel size, up to a byte budget, so that a
// list of thousands of apps scales each icon once rather than each time it scrolls back into view (the
// global pixmap cache holds only a few hundred of them).
class ImageLoader final : public QObject {
    Q_OBJECT

public:
    enum class State { idle, loading, loaded, failed };

    static constexpr std::size_t maximumBytes = 2 * 1024 * 1024;

    // The application's one loader.
    static ImageLoader& shared();

    // Room for every icon of 5,000 apps at the table's and the grid's sizes.
    static constexpr std::size_t defaultScaledBudget = 128 * 1024 * 1024;

    explicit ImageLoader(std::size_t cacheLimit = 600, std::size_t scaledBudget = defaultScaledBudget,
                         QObject* parent = nullptr);
    ~ImageLoader() override;

    // The web client's options; tests trust their own authority.
    void setOptions(HTTPSClient::Options options);

    // The image once it is loaded; the first request for an address starts loading it. Anything but an
    // https address is never fetched and reads as failed.
    const QImage* image(const QString& address);
    State state(const QString& address) const;
    // Holds an image for an address as if it had been loaded (a stand-in store's icons).
    void preload(const QString& address, QImage image);
    // How many fetches were started.
    int requests() const { return m_requests; }

    // A scaled icon kept under `key`, or null; a found one counts as recently used.
    const QPixmap* scaledIcon(const QString& key) const;
    void keepScaledIcon(const QString& key, const QPixmap& pixmap);
    // The bytes the kept scaled icons take.
    std::size_t scaledBytes() const;

signals:
    // The load of the address ended, with an image or without.
    void finished(const QString& address);

private:
    void start(const QString& address);
    void keep(const QString& address, QImage image);

    HTTPSClient::Options m_options;
    std::size_t m_cacheLimit;
    int m_requests = 0;
    // Most recently asked for first.
    std::list<std::pair<QString, QImage>> m_images;
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> m_index;
    QHash<QString, State> m_states; // loading and failed addresses
    // Costs in KiB.
    mutable QCache<QString, QPixmap> m_scaled;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Sorrelby
