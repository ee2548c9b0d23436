/*
 * Builds the cellular tile from the model's overview, taking the first case that fits: no overview
 * yet, no radio, no lines reported, or a row for each line up to the cap with the SIM below. The
 * static content function only reads the model, so the constructor can hand it to the base class,
 * then follow the model's changes and ask for a first build.
 */
#include "SorrelbyApp/views/dashboard/CellularCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/views/widgets/DeviceFactTexts.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;

QString orUnknown(const std::optional<std::string>& code)
{
    return code ? ViewStyle::fromUtf8(*code) : QString("?");
}

// Without a carrier name the codes make the title: 262 and 02 give "Carrier 262-02", and a missing
// code becomes a question mark.
CardLine lineRow(const DeviceCore::CellularInfo::Line& line)
{
    CardLine row;
    row.kind = CardLine::Kind::row;
    row.symbol = "antenna.radiowaves.left.and.right";
    row.iconSize = 22;
    row.style = S::title3Semibold;
    row.text = line.carrier ? ViewStyle::fromUtf8(*line.carrier)
                            : "Carrier " + orUnknown(line.mcc) + "-" + orUnknown(line.mnc);
    QStringList parts;
    if (line.settingsVersion)
        parts << "Carrier settings " + ViewStyle::fromUtf8(*line.settingsVersion);
    // An mnc alone adds nothing here, while mcc 262 without an mnc reads "network 262-?". With
    // neither part the detail is empty.
    if (line.mcc)
        parts << "network " + orUnknown(line.mcc) + "-" + orUnknown(line.mnc);
    row.detail = parts.join(QString::fromUtf8(" \u00B7 "));
    return row;
}

} // namespace

CardContent CellularCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"Cellular", "Details", [](AppModel& m) { m.setPage(Page::overview); }, {}};
    const QString word = QString::fromStdString(model.deviceWord());
    if (!model.overview()) {
        card.lines.push_back(CardLine::sentence("Appears once the " + word + " is connected."));
        return card;
    }
    const DeviceCore::CellularInfo& cellular = model.overview()->cellular;
    if (cellular.hasCellular == false) {
        card.lines.push_back(CardLine::sentence("This " + word + " has no cellular radio."));
        return card;
    }
    if (cellular.lines.empty()) {
        card.lines.push_back(CardLine::sentence(
            cellular.simStatus ? "SIM: " + ViewStyle::fromUtf8(*cellular.simStatus) + ". No carrier reported."
                               : QString("No carrier reported.")));
        return card;
    }
    // With ten lines reported the loop stops after eight, and the SIM row still follows.
    for (std::size_t i = 0; i < cellular.lines.size() && i < shownLines; ++i)
        card.lines.push_back(lineRow(cellular.lines[i]));
    if (std::optional<QString> sim = DeviceFactTexts::simText(cellular.simStatus, cellular.physicalSIMInserted,
                                                               cellular.firstLineIsESIM))
        card.lines.push_back(CardLine::labelled(*sim, "simcard", C::primary, S::callout));
    return card;
}

CellularCard::CellularCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &CellularCard::content, parent)
{
    // The sentences also name the device, so its word is followed besides the overview. Anything
    // else content comes to read needs its own follow here.
    follow(&AppModel::overviewChanged);
    followDeviceWord();
    rebuild();
}

} // namespace Sorrelby
