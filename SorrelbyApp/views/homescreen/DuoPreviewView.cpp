/*
 * Shows two sample Home Screens side by side in a scrolling window, with a slider that sizes both.
 * The constructor first makes one model per posture, then builds a drawing from each model's
 * layout and gives it a width. Moving the slider turns its step into a scale, which is stored and
 * passed on to both drawings as new widths. The drawings refer to the models, so the models have
 * to outlive them.
 */
#include "SorrelbyApp/views/homescreen/DuoPreviewView.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/UserDefaults.h"
#include "SorrelbyApp/model/stores/DeletionHistory.h"
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"
#include "SorrelbyApp/model/stores/IconStore.h"
#include "SorrelbyApp/model/stores/ScanRetention.h"
#include "SorrelbyApp/model/stores/ScanStore.h"

#include "AppStoreMetadata/URLSessionHTTPClient.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/session/DeviceManager.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/Timeouts.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace Sorrelby {

using DeviceCore::Plist;
using DeviceCore::PlistArray;
using DeviceCore::PlistDictionary;

namespace {

// The slider's steps: continuous to the eye.
constexpr int sliderSteps = 900;

// Both identifier keys carry the same id, so a sample app is found under one id whichever key is
// read.
Plist sampleApp(const std::string& id, const std::string& name)
{
    return PlistDictionary{{"bundleIdentifier", id}, {"displayIdentifier", id}, {"displayName", name}};
}

// Ids come from the position in the list, not from the name, so two apps may share a name: "Music"
// is sample.d3 in one list and sample.9 in another.
PlistArray sampleList(const std::string& prefix, const std::vector<const char*>& names)
{
    PlistArray list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list.push_back(sampleApp(prefix + std::to_string(i), names[i]));
    return list;
}

// One settings file for every preview: two files of the same name would overwrite each other's writes.
std::shared_ptr<UserDefaults> suite()
{
    // The weak pointer lets later calls share the living object without keeping it alive. Once the
    // last holder lets go, the next call makes a new one.
    static std::weak_ptr<UserDefaults> shared;
    std::shared_ptr<UserDefaults> defaults = shared.lock();
    if (!defaults) {
        defaults = std::make_shared<UserDefaults>(DuoPreviewView::suiteFile(), std::vector<std::string>{});
        shared = defaults;
    }
    return defaults;
}

} // namespace

std::filesystem::path DuoPreviewView::suiteFile() { return UserDefaults::standardFile().parent_path() / suiteName; }

// Each list has its own id prefix, so equal positions stay distinct: sample.d0, sample.0 and
// sample.b0.
Plist DuoPreviewView::sampleIconState()
{
    return PlistArray{
        sampleList("sample.d", {"Phone", "Safari", "Messages", "Music"}),
        sampleList("sample.", {"Photos", "Camera", "Maps", "Notes", "Weather", "Clock", "Calendar", "Mail", "Reminders",
                               "Music", "Podcasts", "Books", "Wallet", "Health", "Files", "Shortcuts", "Compass",
                               "Measure", "Translate", "Tips"}),
        sampleList("sample.b", {"Fitness", "Home", "News", "Stocks", "Voice Memos", "Watch"}),
    };
}

// 951 and 466 are also the factors in openWidth and closedWidth. Change them together, or a scale
// of 1 no longer matches the metrics.
DeviceCore::HomeScreenMetrics DuoPreviewView::sampleMetrics(bool open)
{
    return open ? DeviceCore::HomeScreenMetrics{4, 6, 4, 3, 3, 951, 669, false}
                : DeviceCore::HomeScreenMetrics{4, 6, 4, 3, 3, 466, 678, false};
}

std::unique_ptr<AppModel> DuoPreviewView::sampleModel(bool open)
{
    // Made as the launch makes the real collaborators, in a folder of the model's own that the stores
    // create when they first write.
    const std::filesystem::path folder =
        std::filesystem::path(QDir::tempPath().toStdString()) /
        ("SorrelbyDuoPreview-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    const char* socket = std::getenv("SORRELBY_USBMUXD_SOCKET");
    // A socket path from the environment is used only when it is set and not empty; otherwise the
    // transport takes its default. The null test has to come before the pointer is read.
    auto transport = socket && *socket ? std::make_shared<DeviceCore::LiveTransport>(socket)
                                       : std::make_shared<DeviceCore::LiveTransport>();
    // Never started: the preview looks for no device.
    auto manager = std::make_shared<DeviceCore::DeviceManager>(std::move(transport), DeviceCore::Timeouts::default_());
    auto model = std::make_unique<AppModel>(
        std::move(manager), std::make_shared<const AppStoreMetadata::URLSessionHTTPClient>(20), folder,
        std::make_shared<DeletionHistory>(folder / "d.json"), suite(), std::make_shared<IconStore>(folder),
        std::make_shared<HomeScreenSnapshots>(folder), std::make_shared<ScanStore>(folder / "scans", ScanRetention::newest(50)),
        std::make_shared<DeviceHealthStore>(folder / "health"));
    model->setHomeScreenState(DeviceCore::HomeScreenState::fromRaw(sampleIconState()));
    model->setHomeScreenMetrics(sampleMetrics(open));
    // With no edited arrangement and a move count of zero, the model starts as an unchanged
    // layout.
    model->setEditedHomeScreen(std::nullopt);
    model->setHomeScreenMoveCount(0);
    return model;
}

// The initialiser list makes both models before the body runs, because the body dereferences them
// when it builds the drawings.
DuoPreviewView::DuoPreviewView(QWidget* parent)
    : QWidget(parent), m_closed(sampleModel(false)), m_open(sampleModel(true))
{
    setWindowTitle("iPhone Duo Preview");
    setObjectName("DuoPreview");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setMinimumSize(900, 640);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* title = new QLabel("iPhone Duo Preview", content);
    QFont large = font();
    large.setPointSizeF(font().pointSizeF() * 2.0);
    large.setWeight(QFont::DemiBold);
    title->setFont(large);
    ViewStyle::makePlain(*title);
    column->addWidget(title);

    auto* explanation = new QLabel(
        "How Sorrelby draws a Duo's Home Screen, from sample apps. Measured from Apple's iPhone Duo simulator "
        "(iOS 27.1) and still to be checked against the real device. Nothing is read from or written to a device "
        "here. The icons are placeholders; Sorrelby draws each app's real icon from your device.",
        content);
    explanation->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*explanation, ViewStyle::secondaryText(palette()));
    ViewStyle::makePlain(*explanation);
    explanation->setWordWrap(true);
    explanation->setMaximumWidth(900);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(explanation);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    auto* sizeLabel = new QLabel("Size", content);
    sizeLabel->setFont(ViewStyle::calloutFont(font()));
    sizeRow->addWidget(sizeLabel, 0, Qt::AlignVCenter);
    m_slider = new QSlider(Qt::Horizontal, content);
    m_slider->setAccessibleName("Size");
    m_slider->setRange(0, sliderSteps);
    m_slider->setFixedWidth(220);
    // The inverse of the mapping in the handler below: (0.9 - 0.5) / 0.9 * 900 gives step 400.
    // Rounding matters, since a floating-point result just under 400 would otherwise be cut to
    // 399. The value is set before the signal is connected, so this does not call setScale.
    m_slider->setValue(static_cast<int>(std::lround((initialScale - minimumScale) / (maximumScale - minimumScale) * sliderSteps)));
    sizeRow->addWidget(m_slider, 0, Qt::AlignVCenter);
    sizeRow->addStretch(1);
    column->addLayout(sizeRow);
    // One step changes the scale by 0.001: 0 gives 0.5, 400 gives 0.9 and 900 gives 1.4. The
    // product is already a double when it is divided, so no fraction is lost.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        setScale(minimumScale + (maximumScale - minimumScale) * value / sliderSteps);
    });

    auto* drawings = new QHBoxLayout;
    drawings->setSpacing(32);
    drawings->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // `drawn` is a reference to the member pointer, so the call also fills in m_closedDrawing or
    // m_openDrawing. It stays null when the model has no layout, and the column then shows its
    // caption alone.
    const auto addColumn = [&](const char* caption, AppModel& model, PhoneScreenView*& drawn) {
        auto* part = new QVBoxLayout;
        part->setSpacing(8);
        part->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* label = new QLabel(caption, content);
        label->setFont(ViewStyle::headlineFont(font()));
        ViewStyle::makePlain(*label);
        part->addWidget(label);
        drawn = drawing(model, content);
        if (drawn)
            part->addWidget(drawn, 0, Qt::AlignLeft | Qt::AlignTop);
        // The stretch takes up spare height, so the shorter drawing stays at the top beside the
        // taller one.
        part->addStretch(1);
        drawings->addLayout(part);
    };
    addColumn("Closed: the outer display", *m_closed, m_closedDrawing);
    addColumn("Open: the inner display. widgets on the left, page 1 on the right", *m_open, m_openDrawing);
    drawings->addStretch(1);
    column->addLayout(drawings);
    column->addStretch(1);
    // The scroll area takes ownership of the content here, once its layout is complete.
    scroll->setWidget(content);

    // Called directly because setScale returns early for a scale equal to m_scale, which already
    // holds the initial one; the drawings would get no width.
    applyScale();
    resize(1500, 900);
}

// Members are destroyed after this body but before QWidget deletes its children, so without the
// explicit deletes the drawings would outlive the models. Deleting a child also removes it from
// its parent, so it is not deleted twice, and deleting a null drawing does nothing.
DuoPreviewView::~DuoPreviewView()
{
    // The drawings go before the models they read.
    delete m_closedDrawing;
    delete m_openDrawing;
}

// Builds a view of the model's first page and dock, or returns null when the model has no layout.
// The view belongs to `parent` but keeps using `model`. A layout without pages gives an empty item
// list, so front() is never called on an empty vector. The page count still covers all pages,
// though only the first is shown.
PhoneScreenView* DuoPreviewView::drawing(AppModel& model, QWidget* parent)
{
    const std::optional<DeviceCore::HomeScreenLayout> layout = model.homeScreen();
    if (!layout)
        return nullptr;
    auto* view = new PhoneScreenView(model, model.iconStore().get(), parent);
    view->setItems(layout->pages.empty() ? std::vector<DeviceCore::HomeScreenLayout::Item>{} : layout->pages.front());
    view->setDock(layout->dock);
    view->setPageIndex(0);
    view->setPageCount(static_cast<std::int64_t>(layout->pages.size()));
    view->setInteractive(false);
    return view;
}

// Control runs one way, from slider to scale: this stores the value as given and does not move the
// slider. An unchanged scale causes no new layout of the drawings.
void DuoPreviewView::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    applyScale();
}

// Either drawing may be null, so each is tested on its own. At 0.9 the widths are 466 * 0.9 =
// 419.4 and 951 * 0.9 = 855.9.
void DuoPreviewView::applyScale()
{
    if (m_closedDrawing)
        m_closedDrawing->setDrawnWidth(closedWidth(m_scale));
    if (m_openDrawing)
        m_openDrawing->setDrawnWidth(openWidth(m_scale));
}

} // namespace Sorrelby
