// Walks a table's parent chain in the Tables cache, fetches each chain
// table's structure and builds the column records of the chain.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "CMDArray.h"
#include "flData.h"

class CZunCliSes;
class SchemaLookup;

class TableChainLoader {
public:
    TableChainLoader(const SchemaLookup& schema, CZunCliSes* session);

    // Fills the three lists root first, the chosen table last. False when the
    // key names no table, when a parent recurs, or when a chain table's
    // structure cannot be fetched; errorText() then names the table. The
    // arrays handed out belong to the caller, also after a failure.
    bool walk(const QString& key, QStringList& tables, QStringList& keys, QList<CMDArray*>& arrays);

    // One record per field of the chain, BLOB fields left out; ordinals run
    // 0, 1, 2 ... over the chain, -1 for the KeyLink of every table but the root.
    QList<flData> columnRecords(const QStringList& tables, const QStringList& keys,
                                const QList<CMDArray*>& arrays) const;

    QString errorText() const { return m_error; }

private:
    flData fieldRecord(const QString& tableKey, const QString& tableName, const QString& fieldName) const;
    void applyLink(flData& rec, const QString& refKey) const;

    const SchemaLookup& m_schema;
    CZunCliSes* m_session;
    QString m_error;
};

// The values of a param's "ENUM=a,b,c" (enclosed in double quotes), joined
// by ";"; empty when there is none or the list is empty (the rule the
// server follows too).
QString enumValuesOf(const QString& param);
