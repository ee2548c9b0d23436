/*
 * Builds the content of a dashboard card that lists how much space the device's media folders
 * take. content() is a pure reading of the model: it turns the last measurement, a running one or
 * none at all into lines, and ends with a single control that starts or stops the measuring. Its
 * actions only call the model. The new state comes back through the signals the constructor
 * follows, which schedule another run of content().
 */
#include "SorrelbyApp/views/dashboard/MediaCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QLocale>

#include <algorithm>
#include <map>

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;

// Only a count of exactly 1 drops the "s": 0 gives "0 photos", 1 gives "1 photo". The noun must
// therefore be one that takes a plain "s".
QString counted(int count, const char* noun)
{
    return QLocale().toString(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

// The match is exact, case included, so "dcim" would be shown as it is and not as the camera roll.
QString MediaCard::folderLabel(const std::string& name)
{
    static const std::map<std::string, const char*> labels = {
        {"DCIM", "Camera Roll originals"},
        {"PhotoData", "Photo library database, thumbnails"},
        {"iTunes_Control", "Music and videos synced from a computer"},
        {"Books", "Books and PDFs"},
        {"Downloads", "Downloads"},
        {"Recordings", "Voice Memos (older)"},
        {"Podcasts", "Podcasts (synced)"},
        {"Purchases", "Purchases in progress"},
        {"MediaAnalysis", "Photo analysis"},
        {"MotionAssets", "Live wallpapers"},
        {"Radio", "Radio"},
        {"Music", "Music"},
        {"CloudAssets", "iCloud shared albums"},
    };
    if (auto found = labels.find(name); found != labels.end())
        return found->second;
    return ViewStyle::fromUtf8(name);
}

CardContent MediaCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"Media Folders", {}, {}, {}};
    const DeviceDetailsSnapshot& details = model.details();
    const bool measuring = model.isMeasuringMedia();
    // Earlier results stay on the card while a new measurement runs. Without results the
    // explanation shows only when nothing is running, so a first measurement leaves just the
    // progress line and any error.
    if (details.mediaFolders && details.mediaMeasuredAt) {
        std::vector<std::pair<std::string, DeviceCore::MediaFolderSize>> folders;
        for (const auto& [name, size] : *details.mediaFolders)
            if (size.bytes > 0)
                folders.emplace_back(name, size);
        // Largest first, because only the first shownCount rows are shown and the front one sets
        // the bars' scale. The stable sort leaves folders of equal size in the order mediaFolders
        // gives them.
        std::stable_sort(folders.begin(), folders.end(),
                         [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
        // All bars share the largest folder's size as their scale: with folders of 4 GB and 1 GB,
        // the first bar holds 4 of 4 and the second 1 of 4. An empty list takes 1.0, since front()
        // needs an element.
        const double scale = folders.empty() ? 1.0 : static_cast<double>(std::max<std::int64_t>(folders.front().second.bytes, 1));
        const QColor colour = QColor::fromRgbF(0.98f, 0.62f, 0.15f, 0.65f);
        for (std::size_t i = 0; i < folders.size() && i < static_cast<std::size_t>(shownCount); ++i) {
            const auto& [name, size] = folders[i];
            CardLine row;
            row.kind = CardLine::Kind::row;
            row.text = folderLabel(name);
            row.style = S::callout;
            row.textWidth = 170;
            row.bar = CardLine::Bar{static_cast<double>(size.bytes), scale, colour};
            const QString bytes = ViewStyle::fromUtf8(ByteText::string(size.bytes));
            // A truncated count stopped early, so its size is a lower bound and gets a "≥" in
            // front.
            row.value = size.truncated ? QString::fromUtf8("\u2265 ") + bytes : bytes;
            row.valueWidth = 70;
            // Gives the real folder name, which folderLabel() may have replaced in the row's text.
            row.toolTip = "/" + ViewStyle::fromUtf8(name) + ": " + QLocale().toString(size.files) + " files"
                          + (size.truncated ? " (stopped counting at the limit)" : "");
            card.lines.push_back(row);
        }
        // Looked up in the full map and not in the sorted list, so the sentence appears even when
        // DCIM is empty or falls outside the rows shown.
        if (auto roll = details.mediaFolders->find("DCIM"); roll != details.mediaFolders->end()) {
            const DeviceCore::MediaFolderSize& dcim = roll->second;
            card.lines.push_back(CardLine::sentence(
                "Camera Roll on the " + QString::fromStdString(model.deviceWord()) + ": "
                    + (dcim.truncated ? "at least " : "") + counted(dcim.photos, "photo") + ", "
                    + counted(dcim.videos, "video")
                    + ". With iCloud Photos, most originals live in iCloud and only recent ones are here.",
                C::secondary, S::caption));
        }
        card.lines.push_back(CardLine::sentence("Measured " + DateLabels::abbreviatedDateTime(*details.mediaMeasuredAt) + ".",
                                                C::tertiary, S::caption2));
    } else if (!measuring) {
        card.lines.push_back(CardLine::sentence("Counts photos, books, downloads and synced music folder by folder. "
                                                "It reads every file, so it takes a few minutes; scans and deletes "
                                                "keep working meanwhile.",
                                                C::secondary, S::callout));
    }
    // Independent of the branches above: an error can stand beneath older results as well as
    // beneath the explanation.
    if (const std::optional<std::string>& error = model.mediaError())
        card.lines.push_back(CardLine::sentence(ViewStyle::fromUtf8(*error), C::orange, S::caption));
    CardLine control;
    if (measuring) {
        // sentence() sets the text, colour and style; changing the kind afterwards turns the same
        // line into the spinner with its stop button.
        control = CardLine::sentence(QString::fromUtf8("Measuring media\u2026"), C::secondary, S::callout);
        control.kind = CardLine::Kind::progress;
        control.buttonTitle = "Stop";
        control.action = [](AppModel& m) { m.cancelMediaMeasurement(); };
    } else {
        control.kind = CardLine::Kind::button;
        control.text = details.mediaFolders ? "Measure Again" : "Measure Media";
        // Measuring needs a ready connection. The constructor follows connectionStateChanged so
        // that the button is enabled or disabled as that changes.
        control.enabled = model.connectionState().isReady();
        control.action = [](AppModel& m) { m.measureMedia(); };
    }
    card.lines.push_back(control);
    return card;
}

// Each signal stands for something content() reads, so a new model value used there needs its own
// follow() here. The final rebuild() fills the card at once, as follow() only reacts to later
// changes.
MediaCard::MediaCard(AppModel& model, QWidget* parent) : DeviceCardView(model, &MediaCard::content, parent)
{
    follow(&AppModel::detailsChanged);
    follow(&AppModel::isMeasuringMediaChanged);
    follow(&AppModel::mediaErrorChanged);
    follow(&AppModel::connectionStateChanged);
    followDeviceWord();
    rebuild();
}

} // namespace Sorrelby
