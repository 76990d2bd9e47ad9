// The property sheet's question while several grid rows are selected: the
// value a field has in common over the selection.
#pragma once

#include <QString>
#include <QVector>

#include "ZunPassport.h"

class QTreeView;
class ZunTableEditor;

class TEmultiPasp : public multiPasp {
public:
    TEmultiPasp(ZunTableEditor* editor, QTreeView* view) : m_editor(editor), m_view(view) {}

    // key: a table's Latin name, a point and a field name. The value becomes
    // the rows' common text, or the type's marker when they differ ("" for
    // texts and links, "PartiallyChecked" for booleans, "0" for numbers).
    bool func(const QString& key, QString& value) override;

    // The text of one field of a record by the rule of its type name; false
    // for a type the sheet does not compare.
    static bool fieldText(const CMDArray& records, MDRData* rec, const QString& field, const QString& typeName,
                          QString& text);

private:
    // The selected rows' records, read once per sheet fill.
    const QVector<MDRData*>& selectedRecords();

    ZunTableEditor* m_editor;
    QTreeView* m_view;
    QVector<MDRData*> m_records;
    bool m_read = false;
};
