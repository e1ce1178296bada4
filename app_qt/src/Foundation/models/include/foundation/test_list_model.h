#pragma once

#include <QMetaType>

#include <string>

#include "foundation/cursor_list_model.h"

namespace bsvc {
class BenchmarkService;
}  // namespace bsvc

Q_DECLARE_METATYPE(std::string)

// The tests. Checking or unchecking a row asks the service to change the selection; the check
// mark follows when the service refreshes the cursor. Checking a test that runs alone waits
// for the user's confirmation: runAloneSelected, then runAlone.
class TestListModel : public CursorListModel {
    Q_OBJECT

public:
    explicit TestListModel(QObject* parent = nullptr);

    void setService(bsvc::BenchmarkService* service) { mBenchmarkService = service; }

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Selects the run-alone test once the user has confirmed.
    void runAlone(const std::string& testId);

signals:
    void runAloneSelected(const std::string& testId);

private:
    bsvc::BenchmarkService* mBenchmarkService = nullptr;
};
