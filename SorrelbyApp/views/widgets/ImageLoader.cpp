/*
 * Loads images by address on worker threads and caches them, beside a second cache of scaled
 * pixmaps. image() answers from a list ordered by last use or, for an address not yet tried,
 * starts a load and returns null; finished() tells when to ask again. m_index leads from an
 * address to its list entry, and m_states holds only the addresses that are loading or have
 * failed.
 */
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "SorrelbyApp/model/core/Tasks.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <optional>

namespace Sorrelby {

namespace {

// On a worker thread: the body, decoded; none for any failure.
std::optional<QImage> fetchImage(const QUrl& url, const HTTPSClient::Options& options)
{
    try {
        const QByteArray body = HTTPSClient::get(url, options, {});
        QImage image;
        if (!image.loadFromData(body))
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Everything is taken by value, because the arguments must live in the coroutine across the wait.
QCoro::Task<> load(QPointer<ImageLoader> loader, std::shared_ptr<bool> alive, QString address, QUrl url,
                   HTTPSClient::Options options, std::function<void(const QString&, std::optional<QImage>)> done)
{
    auto work = [url, options] { return fetchImage(url, options); };
    std::optional<QImage> image = co_await QtConcurrent::run(work);
    // done holds a bare pointer to the loader, so this check has to come after the wait and before
    // the call.
    if (!loader || !*alive)
        co_return;
    done(address, std::move(image));
}

} // namespace

ImageLoader& ImageLoader::shared()
{
    static ImageLoader* loader = new ImageLoader;
    return *loader;
}

namespace {

// The cost of a pixmap in the scaled cache, rounded up and at least 1: at 32 bits, 32 by 32 pixels
// are 4096 bytes and cost 4, while 10 by 10 are 400 bytes and cost 1.
qsizetype kibibytes(const QPixmap& pixmap)
{
    const qsizetype bytes = static_cast<qsizetype>(pixmap.width()) * pixmap.height() * std::max(1, pixmap.depth() / 8);
    return std::max<qsizetype>(1, (bytes + 1023) / 1024);
}

} // namespace

ImageLoader::ImageLoader(std::size_t cacheLimit, std::size_t scaledBudget, QObject* parent)
    : QObject(parent), m_cacheLimit(cacheLimit), m_scaled(static_cast<qsizetype>(scaledBudget / 1024))
{
    m_options.timeout = 30;
    m_options.maximumBody = maximumBytes;
}

ImageLoader::~ImageLoader() { *m_alive = false; }

void ImageLoader::setOptions(HTTPSClient::Options options)
{
    // Callers can lower the limit on the body but not raise it above maximumBytes.
    options.maximumBody = std::min(options.maximumBody, maximumBytes);
    m_options = std::move(options);
}

ImageLoader::State ImageLoader::state(const QString& address) const
{
    if (m_index.contains(address))
        return State::loaded;
    return m_states.value(address, State::idle);
}

const QImage* ImageLoader::image(const QString& address)
{
    if (auto found = m_index.find(address); found != m_index.end()) {
        // Moves the entry to the front without copying it. List iterators stay valid, so m_index
        // needs no change.
        m_images.splice(m_images.begin(), m_images, found.value());
        return &m_images.front().second;
    }
    // Loading and failed addresses are both in m_states, so neither starts another request here.
    if (!m_states.contains(address))
        start(address);
    return nullptr;
}

void ImageLoader::start(const QString& address)
{
    const std::optional<QUrl> url = HTTPSClient::parseURL(address);
    if (!url) {
        m_states.insert(address, State::failed);
        return;
    }
    m_states.insert(address, State::loading);
    ++m_requests;
    QPointer<ImageLoader> self(this);
    std::shared_ptr<bool> alive = m_alive;
    const QUrl target = *url;
    const HTTPSClient::Options options = m_options;
    auto done = [this](const QString& loaded, std::optional<QImage> image) {
        if (image && !image->isNull()) {
            m_states.remove(loaded);
            keep(loaded, std::move(*image));
        } else {
            m_states.insert(loaded, State::failed);
        }
        emit finished(loaded);
    };
    spawn([self, alive, address, target, options, done](TaskHandle) {
        return load(self, alive, address, target, options, done);
    });
}

void ImageLoader::preload(const QString& address, QImage image)
{
    m_states.remove(address);
    keep(address, std::move(image));
    emit finished(address);
}

void ImageLoader::keep(const QString& address, QImage image)
{
    m_images.emplace_front(address, std::move(image));
    m_index.insert(address, m_images.begin());
    // The back of the list is the image unused for longest.
    while (m_images.size() > m_cacheLimit) {
        // A dropped image is loaded again when it is asked for again.
        m_index.remove(m_images.back().first);
        m_images.pop_back();
    }
}

const QPixmap* ImageLoader::scaledIcon(const QString& key) const { return m_scaled.object(key); }

void ImageLoader::keepScaledIcon(const QString& key, const QPixmap& pixmap)
{
    // The cache owns this copy and deletes it to make room, or at once when it costs more than the
    // whole budget. A pointer from scaledIcon() therefore shouldn't be kept across an insert.
    m_scaled.insert(key, new QPixmap(pixmap), kibibytes(pixmap));
}

std::size_t ImageLoader::scaledBytes() const { return static_cast<std::size_t>(m_scaled.totalCost()) * 1024; }

} // namespace Sorrelby
