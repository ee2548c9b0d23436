#include "SorrelbyApp/views/shell/Appearance.h"
#include "SorrelbyApp/views/shell/SorrelbyScene.h"
#include "SorrelbyApp/views/updates/ApplicationsInstaller.h"

#include "SorrelbyApp/model/core/AppFolders.h"
#include "SorrelbyApp/model/core/BundleInfo.h"
#include "SorrelbyApp/model/core/UserDefaults.h"

#include <QApplication>
#include <QIcon>
#include <QString>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The look is settled before the first widget exists and holds for the whole run.
    Sorrelby::applyAppearance(Sorrelby::appearanceFromArguments(QApplication::arguments()));
    QApplication::setApplicationName("Sorrelby");
    const auto version = Sorrelby::BundleInfo::shortVersion();
    QApplication::setApplicationVersion(QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size())));
    QGuiApplication::setDesktopFileName(Sorrelby::bundleIdentifier);
    QApplication::setWindowIcon(QIcon(":/sorrelby/com.varnholt.sorrelby.svg"));

    // Offered once the event loop runs, never inside start-up.
    Sorrelby::ApplicationsInstaller::queueOffer(Sorrelby::UserDefaults::standard());

    int status = 0;
    {
        Sorrelby::SorrelbyScene scene;
        scene.newMainWindow();
        status = application.exec();
    }
    // The model's loops were told to stop with it; they end on the next turns of the event loop.
    Sorrelby::SorrelbyScene::letTasksEnd(2);
    return status;
}
