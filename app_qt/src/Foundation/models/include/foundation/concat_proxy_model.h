#pragma once

#include <QAbstractTableModel>
#include <QList>

// Several models shown one after the other as one table: the rows of the first source, then
// those of the second, and so on. Sources are not owned and are only ever added. A reset of
// any source resets the proxy; a change in any source is announced as a change of the whole
// table.
class ConcatProxyModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ConcatProxyModel(QObject* parent = nullptr);

    void addSourceModel(QAbstractItemModel* model);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The source index a proxy index stands for; invalid when it stands for none.
    QModelIndex mapToSource(const QModelIndex& index) const;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The first source's role names.
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QVector<int>& roles);
    void sourceModelReset();

private:
    QList<QAbstractItemModel*> sources_;
};
