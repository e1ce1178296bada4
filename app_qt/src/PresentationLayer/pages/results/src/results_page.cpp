/*
 * Moves data from the session list to a result's details. A reset of the session model rebuilds
 * the history; a row becoming current there makes the page ask the service for that session's
 * cursor and put it on the result model, which the list shows through the group model. A click on
 * a result asks for a second cursor, for the detail model. Every change of panel ends in
 * showPanel, which also keeps the remembered description in step with what shows. Without a
 * service the two requesting handlers return early.
 */
#include "presentation/results_page.h"

#include "foundation/cursor_list_model.h"
#include "foundation/item_roles.h"
#include "foundation/shared_cursor.h"
#include "service_interface/benchmark_service.h"
#include "ui_ResultsPage.h"
#include "widgets/results_history_item_widget.h"
#include "foundation/text_helpers.h"

namespace QtUI {

namespace {

// Puts the service's cursor on a page's list model.
void attach(CursorListModel* model, bsvc::Cursor* cursor)
{
    // The shared pointer is made before the model is tested, so the cursor goes through
    // shareCursor even when there is no model to take it.
    const std::shared_ptr<bsvc::Cursor> shared = shareCursor(cursor);
    if (model) model->setCursor(shared);
}

}  // namespace

ResultsPage::ResultsPage(QWidget* parent) : QWidget(parent), ui_(new Ui::ResultsPage)
{
    ui_->setupUi(this);
    ui_->subresultsPanel->hide();
    ui_->descriptionPanel->hide();
    ui_->diagramPanel->hide();
    // The list keeps this one model for good; setResultModel changes only the source under it.
    ui_->resultsScrollWidget->setModel(&groupModel_);

    connect(ui_->resultsHistoryScrollWidget, &SelectableScrollWidget::currentItemChanged, this,
            &ResultsPage::onResultListCurrentItemChanged);
    connect(ui_->diagramPanel, &ResultDetailPage::closeClicked, this, &ResultsPage::resetPanels);
    connect(ui_->descriptionPanel, &DescriptionWidget::closeClicked, this, &ResultsPage::resetPanels);
    connect(ui_->subresultsCloseButton, &QPushButton::clicked, this, &ResultsPage::resetPanels);
    connect(ui_->resultsScrollWidget, &ItemScrollWidget::resultClicked, this, &ResultsPage::onResultClicked);
    connect(ui_->resultsScrollWidget, &ItemScrollWidget::descriptionClicked, this, &ResultsPage::onDescriptionClicked);
    localize();
}

// Defaulted here and not in the header, because unique_ptr can delete Ui::ResultsPage only where
// the generated header has made it a complete type.
ResultsPage::~ResultsPage() = default;

void ResultsPage::setService(bsvc::BenchmarkService* service)
{
    service_ = service;
    ui_->diagramPanel->setService(service);
}

void ResultsPage::setSessionModel(QAbstractItemModel* model)
{
    // Drops the old model's reset connection; setting the same model twice would otherwise rebuild
    // the history twice per reset.
    if (sessionModel_) disconnect(sessionModel_, nullptr, this, nullptr);
    sessionModel_ = model;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &ResultsPage::updateSessions);
    }
    // The model may hold its rows already, with no reset to come; a null model empties the
    // history.
    updateSessions();
}

void ResultsPage::setResultModel(CursorListModel* model)
{
    resultModel_ = model;
    groupModel_.setSourceModel(model);
    // the main window builds the page on first use, when the best results may have come already
    groupModel_.sourceModelReset();
}

void ResultsPage::setDetailModel(CursorListModel* model)
{
    detailModel_ = model;
    ui_->diagramPanel->setModel(model);
}

void ResultsPage::localize()
{
    ui_->sectionTitleLabel->setText(translate("TabResults"));
    ui_->subresultsCloseButton->setText(translate("Close"));
    ui_->descriptionPanel->localize();
    ui_->diagramPanel->localize();
}

void ResultsPage::updateSessions()
{
    SelectableScrollWidget* history = ui_->resultsHistoryScrollWidget;
    // While rows are cleared and added, a change of the current row must not reach the page, or it
    // would request results for a row nobody chose.
    history->blockSignals(true);
    history->clear();
    const int rows = sessionModel_ ? sessionModel_->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = sessionModel_->index(row, 0);
        // "BestResults" is a dictionary key, the sessions' dates are not
        auto* item = new ResultsHistoryItemWidget(translate(index.data(Qt::DisplayRole).toString()),
                                                  index.data(Qt::ToolTipRole).toString(), history);
        item->setBold(true);
        item->index = index;
        history->addWidget(item);
    }
    // Signals come back before the selection, so that setCurrentRow leads to the request for
    // results. Row 0 is the best results: with ids -1, newer, older, row 1 is the newer one.
    history->blockSignals(false);
    if (resetPending_ && history->count() > 1) history->setCurrentRow(1);
    resetPending_ = false;
}

void ResultsPage::onResultListCurrentItemChanged(SelectableWidget* current, SelectableWidget*)
{
    auto* row = qobject_cast<ResultsHistoryItemWidget*>(current);
    if (!row || !service_) return;
    const qint64 sessionId = row->index.data(IdRole).toLongLong();
    // a session hides the groups without results; the best results show every group
    groupModel_.setHideEmptyGroups(sessionId != -1);
    attach(resultModel_, service_->getResultForSession(sessionId));
}

void ResultsPage::onResultClicked(const QModelIndex& modelIndex)
{
    const QModelIndex source = groupModel_.mapToSource(modelIndex);
    if (!source.isValid() || !service_) return;
    const qint64 resultId = source.data(IdRole).toLongLong();
    attach(detailModel_, service_->getResultDetails(resultId));
    ui_->diagramPanel->setTitle(source.data(Qt::DisplayRole).toString());
    ui_->diagramPanel->setResultId(resultId);
    showPanel(ui_->diagramPanel);
}

void ResultsPage::onDescriptionClicked(const QModelIndex& modelIndex)
{
    // The history is the answer unless another description was clicked. Clicking A shows A, then B
    // replaces it, then B again finds the index equal and leaves the history chosen.
    QWidget* panel = ui_->resultsHistoryScrollWidget;
    if (modelIndex != descriptionIndex_) {
        ui_->descriptionPanel->setTitle(modelIndex.data(Qt::DisplayRole).toString());
        ui_->descriptionPanel->setDescription(modelIndex.data(Qt::ToolTipRole).toString(), QStringList());
        const QModelIndex source = groupModel_.mapToSource(modelIndex);
        ui_->descriptionPanel->setPicture(DescriptionWidget::fullPicturePath(source.data(IconPathRole).toString()));
        descriptionIndex_ = modelIndex;
        panel = ui_->descriptionPanel;
    }
    showPanel(panel);
}

void ResultsPage::resetPanels() { showPanel(ui_->resultsHistoryScrollWidget); }

void ResultsPage::showEvent(QShowEvent* event)
{
    resetPanels();
    QWidget::showEvent(event);
}

void ResultsPage::showPanel(QWidget* panel)
{
    ui_->resultsPanel->setVisible(panel != ui_->diagramPanel);
    ui_->subresultsPanel->hide();
    ui_->resultsHistoryScrollWidget->hide();
    ui_->descriptionPanel->hide();
    ui_->diagramPanel->hide();
    panel->show();
    // isHidden looks at the panel's own state, while isVisible would also be false whenever the
    // page itself is not on screen.
    if (ui_->descriptionPanel->isHidden()) descriptionIndex_ = QModelIndex();
}

}  // namespace QtUI
