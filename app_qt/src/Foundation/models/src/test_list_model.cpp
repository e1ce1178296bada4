/*
 * Turns check mark edits on a list of tests into selection calls on the benchmark service, keyed
 * by the row's display text. Checking a run-alone test only emits runAloneSelected and returns
 * false; a later runAlone() call with that id makes the selection.
 */
#include "foundation/test_list_model.h"

#include "foundation/item_roles.h"
#include "service_interface/benchmark_service.h"

TestListModel::TestListModel(QObject* parent) : CursorListModel(parent) {}

bool TestListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    const QString testId = data(index, Qt::DisplayRole).toString();
    // PartiallyChecked counts as not selected.
    const bool selected = value.toInt() == Qt::Checked;
    if (data(index, RunaloneRole).toBool() && selected) {
        emit runAloneSelected(testId.toStdString());
        return false;
    }
    Q_ASSERT(mBenchmarkService);
    if (!mBenchmarkService) return false;
    mBenchmarkService->setTestSelection(testId.toUtf8().constData(), selected);
    return true;
}

void TestListModel::runAlone(const std::string& testId)
{
    Q_ASSERT(mBenchmarkService);
    if (!mBenchmarkService) return;
    mBenchmarkService->setTestSelection(testId.c_str(), true);
}
