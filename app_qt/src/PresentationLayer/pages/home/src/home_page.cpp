/*
 * Turns button, list and dialog events into service calls, and swaps panels in and out. Rows flow
 * from the source models through listModel_ into the selection list, the tests passing groupModel_
 * on the way; group ticks come back as a signal and go to the service. Which panels are visible is
 * itself state: the start handler and the description handlers read it to choose what to do.
 * Handlers cope with a service that is not set yet.
 */
#include "presentation/home_page.h"

#include <QMessageBox>

#include "foundation/builtin_resources.h"
#include "foundation/item_roles.h"
#include "foundation/test_list_model.h"
#include "service_interface/benchmark_service.h"
#include "ui_HomePage.h"
#include "widgets/api_selector.h"
#include "foundation/text_helpers.h"
#include "foundation/configuration_list_model.h"

GUI_BUILTIN_RESOURCES(page_images);
GUI_BUILTIN_RESOURCES(gui_images);

namespace QtUI {

HomePage::HomePage(QWidget* parent) : QWidget(parent), ui_(new Ui::HomePage)
{
    ui_->setupUi(this);
    // The ratio is read once, here. At ratio 1 the styles from the form stay as they are.
    if (devicePixelRatio() > 1) {
        ui_->startButton->setStyleSheet(buttonStyleSheet("start"));
        ui_->selectButton->setStyleSheet(buttonStyleSheet("select"));
        ui_->logoLabel->setStyleSheet("QLabel#logoLabel{ border-image: url(:/retina_logo.png) 0 0 0 0 stretch stretch; }");
    }
    ui_->testSelectionPanel->hide();
    ui_->descriptionPanel->hide();
    // The list is still empty at this point; rows arrive when the setters add their source models.
    ui_->testSelectScrollWidget->setModel(&listModel_);

    connect(ui_->startButton, &QPushButton::clicked, this, &HomePage::onStartButtonClicked);
    connect(ui_->selectButton, &QPushButton::clicked, this, &HomePage::onTestSelectButtonClicked);
    // The close button shares the toggle slot: clicked while the panel is open, it takes the
    // closing branch.
    connect(ui_->selectorCloseButton, &QPushButton::clicked, this, &HomePage::onTestSelectButtonClicked);
    connect(ui_->selectorStartButton, &QPushButton::clicked, this, &HomePage::onStartButtonClicked);
    connect(ui_->descriptionPanel, &DescriptionWidget::closeClicked, this, &HomePage::onCloseDescription);
    connect(&groupModel_, &GroupProxyModel::setGroupData, this, &HomePage::onSetGroupData);
    connect(ui_->testSelectScrollWidget, &ItemScrollWidget::descriptionClicked, this, &HomePage::onDescriptionClicked);
    localize();
}

// Defaulted here, where Ui::HomePage is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
HomePage::~HomePage() = default;

// Null is allowed: the start and group handlers then return early, and localize leaves the version
// line as it was.
void HomePage::setService(bsvc::BenchmarkService* service)
{
    service_ = service;
    localize();
}

// Call this before setTestModel, since sources take their place in the list in the order they are
// added.
void HomePage::setConfigurationModel(ConfigurationListModel* model)
{
    configurationModel_ = model;
    listModel_.addSourceModel(model);
}

void HomePage::setTestModel(TestListModel* model)
{
    // Cuts the connections from the old model to this page, so a replaced model can no longer
    // raise the battery question.
    if (testModel_) disconnect(testModel_, nullptr, this, nullptr);
    testModel_ = model;
    groupModel_.setSourceModel(model);
    listModel_.addSourceModel(&groupModel_);
    if (model) {
        // Queued, so the question opens from the event loop after the model's setData has
        // returned, not in the middle of it.
        connect(model, &TestListModel::runAloneSelected, this, &HomePage::onRunAloneSelected, Qt::QueuedConnection);
    }
}

// The selector must not be null and becomes a child of this page's content widget, which then
// deletes it. A second call would connect the button twice, and one click would toggle twice.
void HomePage::setApiSelector(ApiSelector* selector)
{
    ui_->buttonsWidget->hide();
    apiSelector_ = selector;
    selector->setParent(ui_->apiSelectorContent);
    ui_->apiSelectorContent->layout()->addWidget(selector);
    selector->setDeviceModel(&listModel_);
    // Needed because setParent hides a widget. The selector now counts as open, matching the
    // initial apiSelectorOpen_.
    selector->show();
    connect(ui_->apiSelectButton, &QPushButton::clicked, this, &HomePage::onApiSelectorClicked);
}

void HomePage::onStartButtonClicked()
{
    if (!service_) return;
    // isVisible also needs the page itself to be showing, while the toggle below asks isHidden,
    // the panel's own flag.
    if (ui_->testSelectionPanel->isVisible())
        service_->runSelectedTests();
    else
        service_->runAllTests();
}

void HomePage::onTestSelectButtonClicked()
{
    if (ui_->testSelectionPanel->isHidden()) {
        // While the panel is open this button starts the ticked tests too, so it takes over the
        // enabled state of the panel's start button. Closing enables it again.
        ui_->startButton->setEnabled(ui_->selectorStartButton->isEnabled());
        ui_->startButton->setText(translate("Start"));
        ui_->selectButton->setText(translate("Close"));
        ui_->testSelectionPanel->show();
        ui_->testSelectScrollWidget->show();
    } else {
        ui_->startButton->setEnabled(true);
        ui_->startButton->setText(translate("StartAll"));
        ui_->selectButton->setText(translate("SelectTests"));
        ui_->testSelectionPanel->hide();
        // An open description goes with the selection view, and the control panel it had replaced
        // comes back.
        if (ui_->descriptionPanel->isVisible()) {
            ui_->descriptionPanel->hide();
            ui_->controlPanel->show();
        }
    }
}

void HomePage::onDescriptionClicked(const QModelIndex& modelIndex)
{
    // Clicking row A fills and shows the panel, row B refills it, B again hides it, and B once
    // more shows it without refilling. The index starts invalid, so the first click on a valid row
    // fills.
    if (modelIndex != descriptionIndex_) {
        ui_->descriptionPanel->setTitle(modelIndex.data(Qt::DisplayRole).toString());
        ui_->descriptionPanel->setDescription(modelIndex.data(Qt::ToolTipRole).toString(), QStringList());
        ui_->descriptionPanel->setPicture(
            DescriptionWidget::fullPicturePath(modelIndex.data(IconPathRole).toString()));
        descriptionIndex_ = modelIndex;
        if (ui_->descriptionPanel->isHidden()) {
            ui_->descriptionPanel->show();
            ui_->controlPanel->hide();
        }
    } else {
        // Each panel flips on its own flag, so this swap relies on exactly one of the two being
        // hidden beforehand.
        ui_->descriptionPanel->setVisible(ui_->descriptionPanel->isHidden());
        ui_->controlPanel->setVisible(ui_->controlPanel->isHidden());
    }
}

// descriptionIndex_ is kept, so a click on the same row reopens the panel through the toggle
// branch.
void HomePage::onCloseDescription()
{
    ui_->descriptionPanel->hide();
    ui_->controlPanel->show();
}

void HomePage::onSetGroupData(const QModelIndex& index, const QVariant& value, int)
{
    if (!service_) return;
    const QString groupId = index.data(GroupRole).toString();
    // A partly checked value counts as not selected. The id's bytes live only until this call
    // returns.
    service_->setGroupSelection(groupId.toUtf8().constData(), value.toInt() == Qt::Checked);
}

// Flips between selector and start buttons by apiSelectorOpen_. The label's key is stored, not
// just its text, so that localize can translate it again.
void HomePage::onApiSelectorClicked()
{
    if (!apiSelector_) return;
    if (apiSelectorOpen_) {
        apiSelector_->close();
        ui_->apiSelectorContent->hide();
        ui_->buttonsWidget->show();
        apiSelectButtonKey_ = "Select API and device";
        ui_->apiSelectButton->setText(translate(apiSelectButtonKey_));
        apiSelectorOpen_ = false;
    } else {
        ui_->buttonsWidget->hide();
        apiSelector_->showSelector();
        apiSelectButtonKey_ = "Ok";
        ui_->apiSelectButton->setText(translate(apiSelectButtonKey_));
        ui_->apiSelectorContent->show();
        apiSelectorOpen_ = true;
    }
}

void HomePage::onRunAloneSelected(const std::string& testId)
{
    const bool accepted =
        showStyledMessageBox("StabilityTestTitle", "StabilityTestBody", "OK", "Cancel", this, QMessageBox::NoIcon);
    if (!accepted) return;
    // Reached only on acceptance; a refused question leaves the model untouched.
    if (testModel_) testModel_->runAlone(testId);
}

void HomePage::localize()
{
    if (service_) {
        const QString version = QString::fromStdString(service_->getConfigString(bsvc::ConfigIndex::Version));
        const bool corporate = service_->getConfigString(bsvc::ConfigIndex::Corporate) == "true";
        // With version 2.0.2 the English corporate line reads "Corporate Version 2.0.2"; a
        // Corporate value other than exactly "true" gives the bare version.
        ui_->versionLabel->setText(corporate ? translate("AppVersionCorporate", {version}) : version);
    }
    ui_->startButton->setText(translate("StartAll"));
    ui_->selectButton->setText(translate("SelectTests"));
    ui_->selectorCloseButton->setText(translate("Close"));
    ui_->selectorStartButton->setText(translate("Start"));
    ui_->selectorTitleLabel->setText(translate("SelectTests"));
    ui_->apiSelectButton->setText(translate(apiSelectButtonKey_));
    ui_->descriptionPanel->localize();
}

QString HomePage::buttonStyleSheet(const QString& name) const
{
    QString sheet =
        "    QPushButton#<buttonName>Button     {         color: <color>;         font-weight: normal;         "
        "font-size: <font-size>;         border-image: url(:/retina_<buttonName>.png) 0 0 0 0 stretch stretch;     "
        "}         QPushButton#<buttonName>Button:hover     {         border-image: "
        "url(:/retina_<buttonName>_hover.png) 0 0 0 0 stretch stretch;     }         "
        "QPushButton#<buttonName>Button:pressed     {         border-image: url(:/retina_<buttonName>_pressed.png) 0 "
        "0 0 0 stretch stretch;     }";
    // The name fills both the object name and the picture paths: "start" gives #startButton and
    // retina_start.png. Colour and size are known for "start" and "select"; another name needs its
    // own line here.
    sheet.replace("<buttonName>", name);
    if (name == "start") sheet.replace("<color>", "#000").replace("<font-size>", "28px");
    if (name == "select") sheet.replace("<color>", "#fff").replace("<font-size>", "20px");
    return sheet;
}

}  // namespace QtUI
