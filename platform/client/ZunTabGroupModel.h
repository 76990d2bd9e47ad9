// Item model of the host grid: one row per record of the shown record list,
// one column per field of the records array. Cells are read from the records
// themselves; the model keeps only the row order, each row's key and the
// unsaved edits.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

#include "ColumnParam.h"
#include "ZunTabGroupChanges.h"
#include "mdx.h"

class CMDArray;
class QTextCodec;

class ZunTabGroupModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Data-array type code of a cell's field, for the editors.
    enum { FieldTypeRole = Qt::UserRole + 1 };

    ZunTabGroupModel(bool editable, QObject* parent);
    ~ZunTabGroupModel() override;

    // ---- read-only ----
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // ---- editable ----
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // ---- sorting ----
    // A column out of range keeps the order and ends sorting.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }

    // ---- columns ----
    void setRecords(CMDArray* records);
    // The Tables cache, through which the chain tables without columns of
    // their own are found.
    void setTablesCache(CMDArray* tables) { m_tablesCache = tables; }
    ColumnParam* column(int i) const;
    ColumnParam* columnByName(const QString& name) const;
    // Takes the fonts and colours of the column records and repaints.
    void applyColumnLooks();

    // ---- rows ----
    void loadList(MDList* list);
    void announce(MDRData* rec);
    void announceRow(int row);
    void endUpdate(MDList* list);
    void refreshKeys(const QStringList& keys);
    int rowOfKey(const QString& key) const;
    QString keyOfRow(int row) const;

    // ---- edits ----
    bool setPendingValue(const QString& key, const QString& table, const QString& field, const QString& value);
    void collectChanges(QStringList& tables, QList<MDArray*>& arrays);
    void clearChanges();
    void clearAll();

signals:
    // The user changed a cell through setData.
    void cellEdited(const QString& table, const QString& field, const QString& value);

private:
    struct Column {
        std::unique_ptr<ColumnParam> param;
        const MDRField* field = nullptr;
        QVariant font;  // what FontRole answers, taken at applyColumnLooks
        QVariant color; // what ForegroundRole answers
    };

    bool arrayCurrent() const;
    void syncArray();
    bool isEditable(const Column& c) const;
    QVariant cellValue(const MDRData* rec, const Column& c) const;
    QVariant present(const QVariant& value, const Column& c, int role) const;
    int rawColumn(const QString& table, const QString& field) const;
    MDRData* seekKey(const QString& key) const;
    QString readKey(const MDRData* rec) const;
    void takeList(MDList* list);
    QVector<int> sortedOrder(int column, Qt::SortOrder order) const;
    void permuteRows(const QVector<int>& order);
    void rebuildIndex();
    void dropRows(QVector<int> rows);
    void appendRows(const QVector<MDRData*>& recs);
    void refreshAnnounced();
    QVector<ZunTabGroupChanges::Table> chainTables() const;
    QVector<ZunTabGroupChanges::Table> withTablesWithoutColumns(const QVector<ZunTabGroupChanges::Table>& tables) const;
    void emitAllChanged(const QVector<int>& roles = {});

    const bool m_editable;
    QTextCodec* m_codec;
    CMDArray* m_records = nullptr;
    CMDArray* m_tablesCache = nullptr;
    MDArray* m_array = nullptr; // the handle the cached fields and rows belong to
    int m_keyField = -1;
    std::vector<Column> m_columns;

    MDList* m_list = nullptr;
    QVector<MDRData*> m_rows; // shown records in row order
    QVector<QString> m_keys;  // key of each row, read when the row came
    QHash<QString, int> m_keyRow;
    QHash<const MDRData*, int> m_recRow;
    QVector<MDRData*> m_announced;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    ZunTabGroupChanges m_changes;
};
