#pragma once

#include <QModelIndex>
#include <QWidget>

#include <memory>
#include <string>

#include "foundation/concat_proxy_model.h"
#include "foundation/group_proxy_model.h"

class ApiSelector;
class ConfigurationListModel;
class TestListModel;
namespace bsvc {
class BenchmarkService;
}
namespace Ui {
class HomePage;
}

namespace QtUI {

// The first page of the main window: the start button (all tests, or the ticked ones while
// the selection panel is open), the test selection list (device configurations, then the
// tests under their group rows), the description panel, the version line and the API and
// device selector. Every action goes to the service or the list models. GUI thread only.
class HomePage : public QWidget {
    Q_OBJECT

public:
    explicit HomePage(QWidget* parent = nullptr);
    ~HomePage() override;

    // Not owned; re-localises.
    void setService(bsvc::BenchmarkService* service);
    // The configuration list model, first; not owned.
    void setConfigurationModel(ConfigurationListModel* model);
    // The test list model, after the configurations; not owned.
    void setTestModel(TestListModel* model);
    // Embeds the selector (given once) in place of the start buttons.
    void setApiSelector(ApiSelector* selector);

    QAbstractItemModel* listModel() { return &listModel_; }

public slots:
    void localize();
    // The battery-test question; accepted, the test model selects the test.
    void onRunAloneSelected(const std::string& testId);

private slots:
    void onStartButtonClicked();
    void onTestSelectButtonClicked();
    void onDescriptionClicked(const QModelIndex& modelIndex);
    void onCloseDescription();
    void onSetGroupData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole);
    void onApiSelectorClicked();

private:
    QString buttonStyleSheet(const QString& name) const;

    std::unique_ptr<Ui::HomePage> ui_;
    ApiSelector* apiSelector_ = nullptr;
    bsvc::BenchmarkService* service_ = nullptr;
    ConfigurationListModel* configurationModel_ = nullptr;
    TestListModel* testModel_ = nullptr;
    ConcatProxyModel listModel_;
    GroupProxyModel groupModel_;
    QModelIndex descriptionIndex_;
    bool apiSelectorOpen_ = true;
    QString apiSelectButtonKey_ = "Select";  // the dictionary key apiSelectButton shows
};

}  // namespace QtUI
