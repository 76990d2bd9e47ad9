// A general table model: each row is a map from field names to values, known
// by the text of its "keyLink" entry; each column picks a cell from the map.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// No virtual destructor: whoever makes a column deletes it through its
// concrete type.
class AbstractColumn {
public:
    explicit AbstractColumn(const QString& name) : m_name(name) {}
    QString name() const { return m_name; }
    virtual QVariant colData(const QMap<QString, QVariant>& row, int role) const = 0;

protected:
    ~AbstractColumn() = default;

private:
    QString m_name;
};

// The row's value under the column's name, for the display role only.
class SimpleColumn final : public AbstractColumn {
public:
    explicit SimpleColumn(const QString& name) : AbstractColumn(name) {}
    QVariant colData(const QMap<QString, QVariant>& row, int role) const override;
};

class MapTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MapTableModel(QObject* parent = nullptr);
    ~MapTableModel() override;

    // The model does not own the column and does not announce it to views.
    void registerColumn(AbstractColumn* column);
    void addRow(QMap<QString, QVariant> row);

    QString idByRow(int row) const;
    QString nameByCol(int column) const;
    int colByName(QString name) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isCell(const QModelIndex& index) const;

    QList<QString> m_rowIds;
    QHash<QString, QMap<QString, QVariant>> m_rows;
    QList<AbstractColumn*> m_columns;
};
