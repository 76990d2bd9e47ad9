// The grid's unsaved cell values, by record and field number, and the arrays
// in which the grid hands them over for saving.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <vector>

#include "mdx.h"


class ZunTabGroupChanges {
public:
    // A chain table of the records: its Latin name and the numbers of its
    // fields in the records array, the key field not among them.
    struct Table {
        QString name;
        QVector<int> fields;
    };

    ZunTabGroupChanges() = default;
    ~ZunTabGroupChanges();
    ZunTabGroupChanges(const ZunTabGroupChanges&) = delete;
    ZunTabGroupChanges& operator=(const ZunTabGroupChanges&) = delete;

    bool isEmpty() const { return m_edits.isEmpty(); }
    // The pending value of a field of a record; null when it has none.
    const QVariant* value(const MDRData* rec, int field) const;
    void setValue(const MDRData* rec, const QString& key, int field, const QVariant& v);
    void dropRecord(const MDRData* rec);
    QList<const MDRData*> records() const;
    // Drops the edits and frees the arrays handed out.
    void clear();

    // Per table an array: the key field (named as in the source, key 0 on
    // it), then the table's fields; one record per edited record, in the
    // order of the first edit, with the current values and the edited fields
    // and the key marked set. The arrays stay owned here.
    void collect(const MDArray* source, int keyField, const QVector<Table>& tables,
                 QStringList& names, QList<MDArray*>& arrays);

private:
    struct RecordEdits {
        QString key;
        QHash<int, QVariant> values;
        quint64 order = 0;
    };

    void freeArrays();
    MDArray* newTableArray(const MDArray* source, int keyField, const Table& table) const;
    void addRecord(MDArray* out, const MDArray* source, const Table& table, const MDRData* rec,
                   const RecordEdits& edits) const;

    QHash<const MDRData*, RecordEdits> m_edits;
    quint64 m_nextOrder = 0;
    std::vector<MDArray*> m_arrays;
};
