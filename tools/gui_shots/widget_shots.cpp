// Saves pictures of the home page's list (the chosen device, group headers, test rows, one of
// them not supported), of a result list and of the device selector, over the real list
// models: gui_widget_shots <folder>. Run it with QT_SCALE_FACTOR=2 for the "retina_" look.

#include <QApplication>
#include <QDir>
#include <QStandardItemModel>

#include <cstdio>

#include "application/testing/widget_shot.h"
#include "foundation/builtin_resources.h"
#include "foundation/concat_proxy_model.h"
#include "foundation/configuration_list_model.h"
#include "foundation/dictionary.h"
#include "foundation/group_proxy_model.h"
#include "foundation/item_roles.h"
#include "foundation/test_list_model.h"
#include "foundation/testing/fake_benchmark_service.h"
#include "foundation/testing/rows.h"
#include "widgets/device_selector_scroll_widget.h"
#include "widgets/item_scroll_widget.h"

using namespace bsvc;

// Fills list models by hand and renders widgets over them, with a fake service behind the models.
// Configurations enter the concatenating proxy directly, while tests pass through the grouping
// proxy first; the home list and the device selector then share that combined model. The result
// list uses a separate standard item model. Models are declared before the widgets that show them,
// so they are destroyed after them. The exit code is 0 if each shot succeeded, 1 if one failed and
// 2 for a wrong argument count.
GUI_BUILTIN_RESOURCES(gui_dictionaries);

namespace {

// Extends the row from configuration() with an error text and a single CL API entry, so the
// devices differ only in what the caller passes.
Configuration device(std::uint64_t id, const char* name, const char* type, bool checked, const char* error = "")
{
    Configuration c = configuration(id, name, type, checked);
    c.setError(error);
    c.setApis({tfw::ApiDefinition(tfw::ApiDefinition::CL, 1, 2)});
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_widget_shots <folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(".");
    QtUI::Dictionary::instance().load(":/localization");
    QtUI::Dictionary::instance().selectLanguage("en_GB");

    FakeBenchmarkService service;
    ConfigurationListModel configurations;
    configurations.setService(&service);
    // Only id 0 is checked, and only id 1 carries an error text, so the two rows show different
    // states.
    configurations.setCursor(cursorOf<Configuration>({device(0, "Portable Computing Language (CPU)", "CPU-iGPU", true),
                                                      device(1, "Discrete GPU", "dGPU", false, "STATUS_CANNOT_CREATE_TEST")}));
    TestListModel tests;
    tests.setService(&service);
    TestItem unsupported = testItem("cu_swell", "simulation");
    // The status must be added before the list below is built, because the braces copy the item; a
    // later change to this variable would not reach that copy.
    unsupported.addStatus("NOT SUPPORTED");
    tests.setCursor(cursorOf<TestItem>({testItem("cl_flow", "computer_vision", true),
                                        testItem("cl_contour_128", "computer_vision"),
                                        testItem("cl_swell", "simulation", true), unsupported,
                                        testItem("cl_lumen", "hqcgi_rendering", false, true)}));
    GroupProxyModel groups;
    groups.setSourceModel(&tests);
    // The tests were filled before this proxy was attached, so no signal from that filling could
    // have reached it; the explicit call makes it handle a reset now.
    groups.sourceModelReset();
    ConcatProxyModel combined;
    combined.addSourceModel(&configurations);
    combined.addSourceModel(&groups);

    bool ok = true;
    ItemScrollWidget home;
    home.resize(760, 560);
    home.setModel(&combined);
    ok = app_test::shoot(home, dir, "home_list.png") && ok;

    DeviceSelectorScrollWidget selector;
    selector.resize(640, 140);
    // The selector receives the same combined model as the home list, test rows included, rather
    // than the configurations alone.
    selector.setModel(&combined);
    ok = app_test::shoot(selector, dir, "device_selector.png") && ok;

    // a result list: rows that cannot be checked show their results
    QStandardItemModel results;
    auto resultCell = [](const QString& title, const QString& major, const QString& minor) {
        auto* item = new QStandardItem(title);
        // This replaces the default item flags, so the cell is enabled but neither selectable,
        // editable nor checkable.
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(title + "_desc", Qt::ToolTipRole);
        item->setData(major, MajorRole);
        item->setData(minor, MinorRole);
        return item;
    };
    auto* header = new QStandardItem("computer_vision");
    // The role marks the row as a group header; it has one cell, while the result rows below fill
    // two columns.
    header->setData(true, GroupRowRole);
    header->setFlags(Qt::ItemIsEnabled);
    results.appendRow({header});
    // Both cells repeat the title because each column holds its own result for the same test. Here
    // the second has the text Results_NA and an empty minor part, next to 1234.5 with a unit in
    // the first.
    results.appendRow({resultCell("cl_flow", "1234.5", "mpixel/sec"), resultCell("cl_flow", "Results_NA", "")});
    results.appendRow({resultCell("cl_contour_128", "87.2", "mvoxels/sec"), resultCell("cl_contour_128", "90.1", "mvoxels/sec")});
    ItemScrollWidget resultList;
    resultList.resize(760, 220);
    resultList.setModel(&results);
    ok = app_test::shoot(resultList, dir, "result_list.png") && ok;
    return ok ? 0 : 1;
}
