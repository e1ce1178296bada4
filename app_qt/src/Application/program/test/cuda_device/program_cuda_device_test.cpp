// The program with the executing test CUDA driver first on its library path: the driver's
// device is listed with its CUDA configuration in the home page's device list, and the info
// page shows it as this machine's CUDA device with its details.

#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <map>
#include <string>

#include "application/testing/home_selection.h"
#include "application/testing/page_rows.h"
#include "application/testing/result_rows.h"
#include "application/testing/staged_service_run.h"
#include "presentation/info_page.h"
#include "widgets/api_selector.h"
#include "widgets/device_widget.h"

using namespace home_selection;
using namespace page_rows;
using namespace result_rows;

namespace {

const char* const kDevice = "Test CUDA Device";

ScrollWidget* list(QWidget* page, const char* name) { return page->findChild<ScrollWidget*>(name); }

QString labelText(QWidget* widget, const char* name) { return widget->findChild<QLabel*>(name)->text(); }

// The API selector's row of the name (an API or a device), shown.
DeviceWidget* shownRow(QtUI::MainWindow& window, const QString& name)
{
    for (DeviceWidget* row : window.apiSelector()->findChildren<DeviceWidget*>())
        if (labelText(row, "deviceNameLabel") == name && row->isVisible()) return row;
    return nullptr;
}

void screenshot(const char* name, QtUI::MainWindow& window)
{
    window.repaint();
    app_test::screenshot(name, &window);
}

class CudaDeviceListed : public StagedServiceRun {
protected:
    void SetUp() override
    {
        StagedServiceRun::SetUp();
        qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
    }

    // After the first restart the open selector lists the compute APIs: CUDA chosen.
    void chooseCuda(QtUI::MainWindow& window)
    {
        steps_->add(
            [&window] {
                return window.apiSelector() && window.apiSelector()->restartCount() == 1 && shownRow(window, "Cuda");
            },
            [&window] { click(shownRow(window, "Cuda")->findChild<QRadioButton*>()); });
    }

    void quit(QtUI::MainWindow& window)
    {
        answers_->add(true);  // the close question
        window.findChild<QAction*>("quitAction")->trigger();
    }
};

}  // namespace

TEST_F(CudaDeviceListed, TheTestDriversDeviceIsListedOnTheHomeAndInfoPages)
{
    struct Seen {
        QStringList devices;
        std::map<QString, QString> info;
        QString detailTitle, detailValues;
    } seen;

    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true);  // the sync question
        chooseCuda(window);
        // the service restarted with the CUDA configuration
        steps_->add([&] { return window.apiSelector()->restartCount() == 2 && shownRow(window, kDevice); },
                    [&] {
                        for (DeviceWidget* row : window.apiSelector()->findChildren<DeviceWidget*>())
                            seen.devices << labelText(row, "deviceNameLabel") + " | " + labelText(row, "commentLabel");
                        screenshot("calcuvia-home-cuda-device", window);
                        click(child(window, "apiSelectButton"));  // closes the selector
                        click(child(window, "infoButton"));
                    });
        openInfoItem(*steps_, window, "Cuda device", seen.info);
        steps_->add([&] { return laidOut(list(window.infoPage(), "systemInfoDetailsScrollWidget")); },
                    [&] {
                        seen.detailTitle = labelText(window.infoPage(), "detailTitleLabel");
                        seen.detailValues = detailLines(list(window.infoPage(), "systemInfoDetailsScrollWidget"));
                        screenshot("calcuvia-info-cuda-device", window);
                        quit(window);
                    });
    }, 600000);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_EQ(seen.devices.filter(kDevice).size(), 1) << seen.devices.join(", ").toStdString();
    EXPECT_TRUE(seen.info.count("Cuda device"));
    EXPECT_EQ(seen.detailTitle, "CUDA device");  // the section's name in words
    for (const char* line : {"cuDeviceGetName=Test CUDA Device\n", "ccMajor=7\n", "ccMinor=5\n","CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR=7\n",
                             "CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR=5\n", "CU_DEVICE_ATTRIBUTE_WARP_SIZE=32\n"})
        EXPECT_TRUE(seen.detailValues.contains(line)) << line << " in\n" << seen.detailValues.toStdString();
}

// A CUDA test on the test driver's device: chosen with CUDA, ticked alone on the home page and
// started there; after its run the results page shows its score.
class CudaTestFromTheHomePage : public CudaDeviceListed, public ::testing::WithParamInterface<const char*> {};

TEST_P(CudaTestFromTheHomePage, RunsOnTheDeviceAndShowsItsScore)
{
    const QString test = GetParam();
    bool enabled = false, selectedAlone = false;
    QString scoreText;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true);  // the sync question
        chooseCuda(window);
        // restarted with the CUDA configuration: the selector closed, the selection view open
        steps_->add(
            [&] {
                return window.apiSelector()->restartCount() == 2 && shownRow(window, kDevice) && testRow(window, test);
            },
            [&] {
                enabled = testRow(window, test)->isEnabled();
                click(child(window, "apiSelectButton"));
                click(child(window, "selectButton"));
            });
        tickAlone(*steps_, window, {test});
        steps_->add(
            [&] {
                TestWidget* row = testRow(window, test);
                return row && row->isOnscreenChecked();
            },
            [&] {
                selectedAlone = checkedTests(window) == QStringList{test};
                screenshot(qPrintable("calcuvia-home-" + test), window);
                click(child(window, "startButton"));
            });
        steps_->add([&] { return resultShown(window, test); },
                    [&] {
                        scoreText = resultRow(window, test)->onscreenMajorText();
                        screenshot(qPrintable("calcuvia-results-" + test), window);
                        quit(window);
                    });
    }, 600000);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(selectedAlone);
    bool isNumber = false;
    EXPECT_GT(scoreText.split(' ').value(0).toDouble(&isNumber), 0.0) << scoreText.toStdString();
    EXPECT_TRUE(isNumber) << scoreText.toStdString();
}

// the ocean (texture interop) and the scattering test (image interop, ray casting, primitives)
INSTANTIATE_TEST_SUITE_P(Workloads, CudaTestFromTheHomePage, ::testing::Values("cu_swell", "cu_dermis_1cam"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });
