/*
 * Fills three lists from three models and links them by requests: selecting one of this device's
 * results asks the service for the compare rows, and clicking a compare row asks for the duel
 * rows. Each request puts a cursor into a model, and the model's change signals lead back to the
 * slot that rebuilds the list, so no slot waits for rows. testTitle_, unit_ and filter_ carry the
 * selection from one step to the next. The compare list grows in slices as it is scrolled, while
 * the other two are built in one go.
 */
#include "presentation/compare_page.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>

#include <algorithm>

#include "foundation/builtin_resources.h"
#include "foundation/form_layout.h"
#include "foundation/cursor_list_model.h"
#include "foundation/item_roles.h"
#include "foundation/shared_cursor.h"
#include "service_interface/benchmark_service.h"
#include "ui_ComparePage.h"
#include "widgets/compare_widget.h"
#include "widgets/duel_widget.h"
#include "widgets/test_widget.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(page_images);
GUI_BUILTIN_RESOURCES(widget_images);

namespace QtUI {

namespace {

// The side of a duel that stands for this device's own stored results.
const char* const kOwnDevice = "own";
// Room the compare list's scroll bar takes beside its rows.
constexpr int kScrollBarMargin = 26;

// Wraps the cursor before looking at the model, so that without a model it is still let go through
// the shared pointer and not left without an owner.
void giveCursor(CursorListModel* model, bsvc::Cursor* cursor)
{
    std::shared_ptr<bsvc::Cursor> shared = shareCursor(cursor);
    if (model) model->setCursor(std::move(shared));
}

// An empty or non-numeric cell reads as 0; duelScore below is for cells where that difference
// matters.
double number(const QModelIndex& index, int role) { return index.data(role).toDouble(); }

// A duel side's score; an empty cell is no result on that side (-1), not a score of 0.
double duelScore(const QModelIndex& index, int role)
{
    const QVariant score = index.data(role);
    return score.isValid() ? score.toDouble() : -1.0;
}

// Either signal rebuilds the whole list, whichever rows changed. With the page as receiver, the
// connections end when the page is destroyed.
template <typename Slot>
void watchModel(QAbstractItemModel* model, ComparePage* page, Slot slot)
{
    QObject::connect(model, &QAbstractItemModel::dataChanged, page, slot);
    QObject::connect(model, &QAbstractItemModel::modelReset, page, slot);
}

}  // namespace

ComparePage::ComparePage(QWidget* parent) : QWidget(parent), ui_(new Ui::ComparePage)
{
    ui_->setupUi(this);
    if (devicePixelRatio() > 1) {
        ui_->loupeLabel->setStyleSheet(
            "QLabel#loupeLabel         {             border-image: url(:/retina_loupe.png) 0 0 0 0 stretch "
            "stretch;         }");
    }
    connect(ui_->testListWidget, &SelectableScrollWidget::currentItemChanged, this, &ComparePage::onTestItemChanged);
    connect(ui_->searchLineEdit, &QLineEdit::textEdited, this, &ComparePage::onSearchFilter);
    connect(ui_->compareScrollWidget, &ScrollWidget::scrolled, this, &ComparePage::onScrolled);
    connect(ui_->compareScrollWidget, &ScrollWidget::resized, this, &ComparePage::onCompareScrollWidgetResized);
    connect(ui_->duelSectionCloseButton, &QPushButton::clicked, this, &ComparePage::onDuelCloseClicked);
    ui_->duelPanel->hide();

    // Holds no result yet: -1 for both scores and a maximum of 0, until onTestItemChanged fills in
    // the selected test.
    yourDevice_ = CompareWidget::create("YourDevice", QString(), -1, 0, -1, QString(), QIcon(":/retina_device.png"),
                                        nullptr);
    // above the list, and as wide as its rows: the gap beside it stands for the list's scroll bar
    headerRow_ = new QHBoxLayout;
    headerRow_->setSpacing(0);
    headerRow_->setContentsMargins(0, 0, 0, 0);
    headerRow_->addWidget(yourDevice_);
    headerGap_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    headerRow_->addItem(headerGap_);
    // Index 0 puts the row above the list. Joining the panel's layout also gives yourDevice_,
    // created without a parent, the panel as its owner.
    formLayout<QBoxLayout>(ui_->compareListPanel).insertLayout(0, headerRow_, 0);
    yourDevice_->show();

    ui_->searchLineEdit->setPlaceholderText(QString());
    localize();
}

ComparePage::~ComparePage() = default;

void ComparePage::setService(bsvc::BenchmarkService* service) { service_ = service; }

void ComparePage::setResultModel(QAbstractItemModel* model)
{
    resultModel_ = model;
    watchModel(model, this, &ComparePage::onResultListUpdated);
    onResultListUpdated();
}

void ComparePage::setCompareModel(CursorListModel* model)
{
    compareModel_ = model;
    watchModel(model, this, &ComparePage::onCompareListUpdated);
    onCompareListUpdated();
}

void ComparePage::setDuelModel(CursorListModel* model)
{
    duelModel_ = model;
    watchModel(model, this, &ComparePage::onDuelListUpdated);
    onDuelListUpdated();
}

// The constructor calls this too, while unit_ is still empty, so yourDevice_ has to exist before
// that call.
void ComparePage::localize()
{
    ui_->sectionTitleLabel->setText(translate("TabCompare"));
    ui_->duelSectionTitleLabel->setText(translate("Duel"));
    // the hidden twin keeps the title centred: the same text, the same width
    ui_->duelSectionCloseButton->setText(translate("Close"));
    ui_->duelSectionHiddenButton->setText(translate("Close"));
    ui_->yourDeviceLabel->setText(translate("YourDevice"));
    ui_->otherDeviceLabel->setText(translate("OtherDevice"));
    ui_->searchLineEdit->setPlaceholderText(translate("Search"));
    yourDevice_->localize();
    yourDevice_->setUnitText(translate(unit_));
}

void ComparePage::onResultListUpdated()
{
    ui_->testListWidget->clear();
    if (!resultModel_) return;
    for (int row = 0; row < resultModel_->rowCount(); ++row) {
        const QModelIndex index = resultModel_->index(row, 0);
        TestWidget* test = TestWidget::create(index.data(Qt::DisplayRole).toString(),
                                              index.data(Qt::ToolTipRole).toString(), QStringList(),
                                              ui_->testListWidget);
        // Kept with the row, so that selecting it can read the title, unit and scores from the
        // model again.
        test->setIndex(index);
        test->setIcon(index.data(Qt::DecorationRole).value<QIcon>());
        ui_->testListWidget->addWidget(test);
    }
    // Selecting the first row leads to onTestItemChanged and from there to a new request, so
    // rebuilding this list also renews the compare list.
    ui_->testListWidget->setCurrentRow(0);
}

void ComparePage::onTestItemChanged(SelectableWidget* current, SelectableWidget*)
{
    auto* test = qobject_cast<TestWidget*>(current);
    // When nothing is selected the cast gives null, and the previous title and scores stay. For
    // that reason requestCompareResults checks the selection as well as the title.
    if (!test) return;
    const QModelIndex index = test->index();
    testTitle_ = index.data(Qt::DisplayRole).toString().toStdString();
    unit_ = index.data(PrimaryUnitRole).toString();
    yourDevice_->setScore(number(index, PrimaryScoreRole), number(index, SecondaryScoreRole));
    yourDevice_->setUnitText(translate(unit_));
    // the list shown is still the previous test's: the own score is the scale until its rows come
    yourDevice_->setMaxScore(yourDevice_->score());
    requestCompareResults();
}

// textEdited comes for the user's edits and not for text set by code. Each edit sends a new
// request, and clearing the field asks again with an empty filter.
void ComparePage::onSearchFilter(const QString& filter)
{
    filter_ = filter.toStdString();
    requestCompareResults();
}

void ComparePage::requestCompareResults()
{
    // a title only while its test is listed and selected: a stale one names no result
    if (!service_ || !ui_->testListWidget->currentItem() || testTitle_.empty()) return;
    // Just hands over the cursor; the rows on screen change in onCompareListUpdated, once the
    // model signals.
    giveCursor(compareModel_, service_->getCompareResults(testTitle_.c_str(), filter_.c_str()));
}

double ComparePage::barScale() const
{
    // Relies on the rows being sorted best first, so that row 0 holds the top score. With a top of
    // 120 and an own score of 100 the scale is 120, with a top of 80 it is 100, and with an empty
    // list it is the own score.
    const double top = compareModel_ && compareModel_->rowCount() > 0
                           ? number(compareModel_->index(0, 0), PrimaryScoreRole)
                           : 0.0;
    return std::max(top, yourDevice_->score());
}

void ComparePage::onCompareListUpdated()
{
    // The list must be empty before appendCompareItems runs, as that takes the number of widgets
    // shown as the row to go on from. The header gets the same scale as the new rows, which keeps
    // its bar comparable with theirs.
    ui_->compareScrollWidget->clear();
    yourDevice_->setMaxScore(barScale());
    yourDevice_->update();
    appendCompareItems();
}

void ComparePage::appendCompareItems()
{
    if (!compareModel_) return;
    const int rows = compareModel_->rowCount();
    const int shown = ui_->compareScrollWidget->count();
    // With 60 rows, successive calls add rows 0 to 24, 25 to 49 and 50 to 59; after that end
    // equals shown and the call returns. The widget count is the sole record of progress, so
    // nothing but row widgets may be added to this list.
    const int end = std::min(shown + kPageRows, rows);
    if (end <= shown) return;
    const double maximum = barScale();
    for (int row = shown; row < end; ++row) {
        const QModelIndex index = compareModel_->index(row, 0);
        CompareWidget* device = CompareWidget::create(
            index.data(Qt::DisplayRole).toString(), index.data(Qt::ToolTipRole).toString(),
            number(index, PrimaryScoreRole), maximum, number(index, SecondaryScoreRole), translate(unit_),
            index.data(Qt::DecorationRole).value<QIcon>(), ui_->compareScrollWidget);
        device->setIndex(index);
        connect(device, &CompareWidget::clicked, this, &ComparePage::onDeviceClicked);
        ui_->compareScrollWidget->addWidget(device);
    }
}

void ComparePage::onScrolled(double value)
{
    // The limit itself does not count: 0.9 adds nothing, 0.91 adds the next slice.
    if (value > kAppendAt) appendCompareItems();
}

void ComparePage::onCompareScrollWidgetResized(const QSize&)
{
    // Content higher than the view means the scroll bar shows: 900 in a view of 600 gives a gap of
    // 26, and 600 in 600 gives none.
    const int margin = ui_->compareScrollWidget->contentHeight() > ui_->compareScrollWidget->height()
                           ? kScrollBarMargin
                           : 0;
    headerGap_->changeSize(margin, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Qt applies a spacer's changed size only after its layout has been invalidated.
    headerRow_->invalidate();
}

void ComparePage::onDeviceClicked()
{
    // Every compare row is connected to this slot, so sender() tells which one was clicked; called
    // directly, it finds no row and does nothing.
    auto* device = qobject_cast<CompareWidget*>(sender());
    if (!device || !service_) return;
    const QModelIndex index = device->index();
    const std::string name = index.data(Qt::DisplayRole).toString().toStdString();
    const std::string api = index.data(ApiRole).toString().toStdString();
    // The clicked row's API is used for both sides, with this device as the first and the clicked
    // one as the second.
    giveCursor(duelModel_, service_->getDuelResults(api.c_str(), kOwnDevice, api.c_str(), name.c_str()));
    // Opens at once; the rows follow when the duel model reports its new cursor.
    showDuelPanel();
}

void ComparePage::onDuelListUpdated()
{
    ui_->duelScrollWidget->clear();
    if (!duelModel_) return;
    for (int row = 0; row < duelModel_->rowCount(); ++row) {
        const QModelIndex index = duelModel_->index(row, 0);
        // Where just one of the devices has a result, the other side is passed as -1, which keeps
        // it apart from a real score of 0.
        ui_->duelScrollWidget->addWidget(DuelWidget::create(
            index.data(Qt::DisplayRole).toString(), index.data(Qt::DecorationRole).value<QIcon>(),
            duelScore(index, ScoreARole), 0, duelScore(index, ScoreBRole), 0,
            translate(index.data(UnitRole).toString()), ui_->duelScrollWidget));
    }
}

void ComparePage::onDuelCloseClicked() { hideDuelPanel(); }

// The panel and the test list take turns, so the selected test cannot be changed with the mouse
// while a duel is open.
void ComparePage::showDuelPanel()
{
    ui_->testListWidget->hide();
    ui_->duelPanel->show();
}

// The duel rows are merely out of sight; they stay until the duel model next changes.
void ComparePage::hideDuelPanel()
{
    ui_->testListWidget->show();
    ui_->duelPanel->hide();
}

}  // namespace QtUI
