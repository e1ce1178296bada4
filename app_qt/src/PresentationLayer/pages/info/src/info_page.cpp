/*
 * Shows a model of system items as a list of rows and the attributes of a clicked row in a side
 * panel. A change of the item model throws the rows away and builds new ones. A click asks the
 * service for a cursor and hands it to the attribute model, whose own signals then fill the panel,
 * so the attributes may arrive later than the click. The service should be set before the model
 * has rows, because some rows ask it while they are built.
 */
#include "presentation/info_page.h"

#include <QCoreApplication>
#include <QIcon>

#include "foundation/builtin_resources.h"
#include "foundation/item_roles.h"
#include "foundation/shared_cursor.h"
#include "service_interface/benchmark_service.h"
#include "ui_InfoPage.h"
#include "widgets/info_detail_widget.h"
#include "widgets/info_texts.h"
#include "widgets/info_widget.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(page_images);

namespace QtUI {

namespace {

// The service must not be null; both callers check it first. The item is named to the service by
// its IdRole number, not by its row position.
std::shared_ptr<bsvc::Cursor> attributesOf(bsvc::BenchmarkService* service, const QModelIndex& item)
{
    return shareCursor(service->getSystemInfoAttributes(item.data(IdRole).toLongLong()));
}

}  // namespace

InfoPage::InfoPage(QWidget* parent) : QWidget(parent), ui_(new Ui::InfoPage)
{
    ui_->setupUi(this);
    ui_->detailPanel->hide();
    connect(ui_->detailCloseButton, &QPushButton::clicked, this, &InfoPage::onDetailCloseButtonClicked);
    localize();
}

// Defined here because unique_ptr needs the complete Ui::InfoPage to delete it, and the header
// only declares that class.
InfoPage::~InfoPage() = default;

void InfoPage::setService(bsvc::BenchmarkService* service) { service_ = service; }

void InfoPage::setModel(QAbstractItemModel* model)
{
    model_ = model;
    connect(model, &QAbstractItemModel::modelReset, this, &InfoPage::updateSystemInfo);
    connect(model, &QAbstractItemModel::dataChanged, this, &InfoPage::updateSystemInfo);
    connect(&attributesModel_, &QAbstractItemModel::modelReset, this, &InfoPage::updateAttributes);
    connect(&attributesModel_, &QAbstractItemModel::dataChanged, this, &InfoPage::updateAttributes);
    updateSystemInfo();
}

void InfoPage::localize()
{
    ui_->sectionTitleLabel->setText(translate("TabInfo"));
    ui_->detailCloseButton->setText(translate("Close"));
    // Case is ignored and a part of the name is enough, so a version after it does no harm. A name
    // that fits neither keeps the title from the form.
    const QString application = QCoreApplication::applicationName().toLower();
    if (application.contains("rendavo"))
        ui_->detailTitleLabel->setText(translate("TabGlInfo"));
    else if (application.contains("calcuvia"))
        ui_->detailTitleLabel->setText(translate("TabClInfo"));
    for (int i = 0; i < ui_->systemInfoScrollWidget->count(); ++i)
        if (auto* row = qobject_cast<InfoWidget*>(ui_->systemInfoScrollWidget->widgetAt(i))) row->localize();
}

void InfoPage::updateSystemInfo()
{
    const QSignalBlocker blocked(ui_->systemInfoScrollWidget);
    ui_->systemInfoScrollWidget->clear();
    if (!model_) return;
    for (int i = 0; i < model_->rowCount(); ++i) {
        const QModelIndex index = model_->index(i, 0);
        auto* row = new InfoWidget(index.data(Qt::DisplayRole).toString(), index.data(Qt::DecorationRole).value<QIcon>(),
                                   index.data(MajorRole).toString(), index.data(MinorRole).toString(), this);
        row->setModelIndex(index);
        connect(row, &InfoWidget::clicked, this, &InfoPage::onInfoClicked);
        const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
        row->setArrowVisible(enabled);
        // Without a service the row is still added, only without its inline attributes.
        if (!enabled && !index.data(AttributesJsonRole).toString().isEmpty() && service_)
            row->setCursor(attributesOf(service_, index));
        ui_->systemInfoScrollWidget->addWidget(row);
    }
}

void InfoPage::onInfoClicked()
{
    auto* row = qobject_cast<InfoWidget*>(sender());
    if (!row) return;
    // The panel still holds this row's attributes, so the click only toggles it and asks the
    // service nothing.
    if (row == lastClicked_) {
        ui_->detailPanel->setVisible(!ui_->systemInfoDetailsScrollWidget->isVisible());
        return;
    }
    if (!service_) return;
    const QModelIndex index = row->modelIndex();
    attributesModel_.setCursor(attributesOf(service_, index));
    ui_->detailTitleLabel->setText(translate(index.data(Qt::DisplayRole).toString()));
    lastClicked_ = row;
    // An open panel stays open when another row is clicked; only a closed one changes here.
    if (!ui_->detailPanel->isVisible()) ui_->detailPanel->setVisible(!ui_->systemInfoDetailsScrollWidget->isVisible());
}

void InfoPage::onDetailCloseButtonClicked()
{
    // lastClicked_ is kept, so the next click on the same row opens the panel again without a new
    // request.
    ui_->detailPanel->setVisible(!ui_->systemInfoDetailsScrollWidget->isVisible());
}

void InfoPage::updateAttributes()
{
    ui_->systemInfoDetailsScrollWidget->clear();
    for (int i = 0; i < attributesModel_.rowCount(); ++i) {
        const QModelIndex index = attributesModel_.index(i, 0);
        const QString name = index.data(Qt::DisplayRole).toString();
        // The value's text is made from the untranslated name, so its unit can depend on the
        // attribute but not on the language of the label.
        ui_->systemInfoDetailsScrollWidget->addWidget(
            InfoDetailWidget::create(info_texts::attributeName(name),
                                     info_texts::attributeValue(name, index.data(ValueRole)),
                                     ui_->systemInfoDetailsScrollWidget));
    }
}

}  // namespace QtUI
