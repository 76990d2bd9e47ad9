// The joined view of a table over its parent chain ("GetTableView" and
// "RecByKeyLink"): the raw fields the editor's grid shows, each followed by
// its display text where the field has one.
#pragma once

#include <QStringList>
#include <QVector>

#include "ServerArrays.h"
#include "ServerCore.h"
#include "ServerRows.h"

namespace zunsrv {

struct ViewPlan {
    enum Kind { Raw, Link, Memo, Enum };
    struct Source {
        Kind kind = Raw;
        int column = 0;    // query column read
        int rawOut = -1;   // Memo: the output column of its raw text
        QStringList items; // Enum: the listed values
    };
    QString select;    // select ... from ... joins, no where clause
    QString keyColumn; // the chosen table's KeyLink, qualified
    QVector<OutCol> cols;
    QVector<Source> sources; // one per output column
};

Status planView(const Schema& schema, const TableMeta* table, ViewPlan& plan);
// Rows of the view (all when keys is empty) into `out`, which gets key 0
// "KeyLink"; each record once, however the keys are spelt. A raw value its
// field's type cannot hold fails the view, naming the table and the field.
Status runView(ServerDb& sdb, const ViewPlan& plan, const QStringList& keys, ArrayOut& out,
               RowEngine engine = RowEngine::Native);
// As above, straight into the packed form.
Status runView(ServerDb& sdb, const ViewPlan& plan, const QStringList& keys, PackOut& out,
               RowEngine engine = RowEngine::Native);

// The table and field whose text stands for a GUID_REF field (the display
// rule of the view); null when the field shows no display text.
const TableMeta* displayTarget(const Schema& schema, const FieldMeta& field, QString& displayField);

// The values of a param text "ENUM=a,b,c" enclosed in double quotes; empty
// when there is none or the list is empty.
QStringList enumItems(const QString& param);
// The display fields a table names in its param ("FIELDS=a,b" as its first entry).
QStringList displayFields(const QString& param);

} // namespace zunsrv
