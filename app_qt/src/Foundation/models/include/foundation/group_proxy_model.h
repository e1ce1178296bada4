#pragma once

#include <QAbstractTableModel>
#include <QVariant>

#include <memory>

// A flat list of test rows with a header row before every run of adjacent rows that share a
// group (GroupRole). A header shows the translated group name and whether all, some or none
// of its tests are checked; checking it is only announced (setGroupData). With hiding on,
// rows whose result is "Results_NA" go, and with them a header whose group's first row has
// none. The rows are rebuilt whenever the source resets or changes.
class GroupProxyModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit GroupProxyModel(QObject* parent = nullptr);
    ~GroupProxyModel() override;

    // Not owned. The rows follow the source at its next reset or change.
    void setSourceModel(QAbstractItemModel* model);
    // Takes effect at the next regrouping.
    void setHideEmptyGroups(bool hide);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The source row a cell stands for (a header: its group's first row), column 0.
    QModelIndex mapToSource(const QModelIndex& index) const;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void setGroupData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole);

public slots:
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QVector<int>& roles);
    void sourceModelReset();

private:
    struct Private;
    std::unique_ptr<Private> d_;
};
