#include "presentation/result_detail_page.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QSpacerItem>

#include "lx/format.h"
#include "foundation/item_roles.h"
#include "foundation/shared_cursor.h"
#include "service_interface/benchmark_service.h"
#include "ui_ResultDetailPage.h"
#include "widgets/chart_widget.h"
#include "foundation/text_helpers.h"

namespace {

// "title: value", the value in the chart blue; both escaped.
QString detailLine(const QString& title, const QString& value)
{
    return QString("%1: <FONT color=\"#4699B8\">%2</FONT>").arg(title.toHtmlEscaped(), value.toHtmlEscaped());
}

// The coloured part of a text row: a score with its unit (a dictionary key), as the results
// list writes it; any other value (a version, a flag, a status key) translated, a status's
// reason after it in brackets.
QString valueText(const QVariant& major, const QVariant& minor)
{
    if (major.type() == QVariant::Double)
        return QString::fromStdString(lx::format::score(major.toDouble())) + " " + translate(minor.toString());
    const QString reason = minor.toString();
    return translate(major.toString()) + (reason.isEmpty() ? " " : " (" + translate(reason) + ")");
}

// Takes the items from the position on out of the layout and deletes them with their widgets.
void deleteItems(QLayout* layout, int from)
{
    while (layout->count() > from) {
        QLayoutItem* item = layout->takeAt(from);
        delete item->widget();
        delete item;
    }
}

}  // namespace

ResultDetailPage::ResultDetailPage(QWidget* parent) : QWidget(parent), ui_(new Ui::ResultDetailPage)
{
    ui_->setupUi(this);
    connect(ui_->closeButton, &QPushButton::clicked, this, &ResultDetailPage::closeClicked);
    localize();
}

ResultDetailPage::~ResultDetailPage() = default;

void ResultDetailPage::setModel(QAbstractItemModel* model)
{
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (!model) return;
    connect(model, &QAbstractItemModel::modelReset, this, &ResultDetailPage::update);
    connect(model, &QAbstractItemModel::dataChanged, this, &ResultDetailPage::update);
}

void ResultDetailPage::setTitle(const QString& key) { ui_->resultNameLabel->setText(translate(key)); }

void ResultDetailPage::localize()
{
    ui_->titleLabel->setText(translate("TabResults"));
    ui_->closeButton->setText(translate("Close"));
}

void ResultDetailPage::clearDetails()
{
    // the result's name stays; the charts give their cursors up
    deleteItems(ui_->detailsLayout, 1);
    deleteItems(ui_->chartLayout, 0);
}

void ResultDetailPage::update()
{
    clearDetails();
    if (!model_) return;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row, 0);
        const QVariant major = index.data(MajorRole);
        if (major.isValid()) {
            auto* line = new QLabel(this);
            line->setTextFormat(Qt::RichText);
            // a failure's reason can be long
            line->setWordWrap(true);
            line->setText(detailLine(translate(index.data(Qt::DisplayRole).toString()),
                                     valueText(major, index.data(MinorRole))));
            ui_->detailsLayout->addWidget(line, 0);
        } else {
            auto* chart = new ChartWidget(this);
            const std::int64_t detailRow = index.data(IdRole).toLongLong();
            if (service_) chart->setCursor(shareCursor(service_->getChart(resultId_, detailRow)));
            ui_->chartLayout->addWidget(chart, 0);
        }
    }
    keepLinesAtTheTop();
}

void ResultDetailPage::keepLinesAtTheTop()
{
    // the height the charts leave (all of it without charts) goes below the last line, and never
    // to the charts' cost: the spacer does not expand, it only stretches
    auto* below = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Preferred);
    ui_->detailsLayout->addItem(below);
    ui_->detailsLayout->setStretch(ui_->detailsLayout->count() - 1, 1);
}
