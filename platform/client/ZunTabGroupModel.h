// Item model of the host grid: one row per record of the shown record list,
// one column per field of the records array. Cells are read from the records
// themselves; the model keeps only the row order and the unsaved edits. Keys
// are read from the records; a row's record is found through the array's key
// 0, which is KeyLink by the editor's convention.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <utility>
#include <vector>

#include "ColumnParam.h"
#include "ZunTabGroupChanges.h"
#include "mdx.h"

class CMDArray;

class ZunTabGroupModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Data-array type code of a cell's field, and whether the field is a
    // DATETIME (days since 30.12.1899), for the editors.
    enum { FieldTypeRole = Qt::UserRole + 1, DateTimeRole };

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
    // Fields and FieldsType: which columns hold date-times.
    void setFieldCaches(CMDArray* fields, CMDArray* fieldsType)
    {
        m_fieldsCache = fields;
        m_fieldsTypeCache = fieldsType;
    }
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
    // The text a link's display column shows for the pending raw value of
    // the field (chosen elsewhere, e.g. in the property sheet); kept with
    // the edits and never saved. False without such a pending value.
    bool setPendingText(const QString& key, const QString& table, const QString& field, const QString& text);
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
        bool dateTime = false; // a DATETIME field: shown as a date and time
    };

    bool arrayCurrent() const;
    void syncArray();
    bool isEditable(const Column& c) const;
    QVariant cellValue(const MDRData* rec, const Column& c) const;
    QVariant enumValue(const MDRData* rec, int column) const;
    int displayColumnOf(int rawColumn) const;
    QVariant present(const QVariant& value, const Column& c, int role) const;
    int rawColumn(const QString& table, const QString& field) const;
    bool keySeekable() const;
    MDRData* seekKey(const QString& key) const;
    QString readKey(const MDRData* rec) const;
    void takeList(MDList* list);
    void dropDuplicateRows();
    bool rawSortable(const Column& c) const;
    bool inOrder(int column, Qt::SortOrder order) const;
    QVector<int> sortedOrder(int column, Qt::SortOrder order) const;
    QVector<int> sortedByValues(const Column& c, Qt::SortOrder order) const;
    QVector<int> sortedByRaw(const Column& c, Qt::SortOrder order) const;
    QVector<int> sortedTexts(const std::vector<MDRVar>& cells, Qt::SortOrder order) const;
    void permuteRows(const QVector<int>& order);
    void rowsChanged();
    int rowOfRecord(const MDRData* rec) const;
    const QString* announcedKey(const MDRData* rec) const;
    void dropRows(QVector<int> rows);
    void dropScatteredRows(); // the rows already cleared to null
    void appendRows(const QVector<MDRData*>& recs);
    void refreshAnnounced();
    QVector<ZunTabGroupChanges::Table> chainTables() const;
    QVector<ZunTabGroupChanges::Table> withTablesWithoutColumns(const QVector<ZunTabGroupChanges::Table>& tables) const;
    void emitAllChanged(const QVector<int>& roles = {});

    const bool m_editable;
    CMDArray* m_records = nullptr;
    CMDArray* m_tablesCache = nullptr;
    CMDArray* m_fieldsCache = nullptr;
    CMDArray* m_fieldsTypeCache = nullptr;
    MDArray* m_array = nullptr; // the handle the cached fields and rows belong to
    int m_keyField = -1;
    std::vector<Column> m_columns;

    MDList* m_list = nullptr;
    QVector<MDRData*> m_rows; // shown records in row order
    // (record, row) sorted, built when first asked after the rows changed:
    // a hash node per row would cost more than the row itself.
    using RecordRow = std::pair<const MDRData*, int>;
    mutable std::vector<RecordRow> m_recordRows;
    mutable bool m_recordRowsReady = false;
    // Records announced for an update, with their keys read while they were
    // alive: such a record may be freed before the update ends.
    struct Announced {
        MDRData* rec;
        QString key;
    };
    QVector<Announced> m_announced;
    QVector<std::pair<int, QString>> m_droppingKeys; // rows being removed and their keys
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    ZunTabGroupChanges m_changes;
};
