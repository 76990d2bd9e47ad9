#include "ZunPassport.h"

ZunPassport::ZunPassport(bool editable, QObject* parent) : QObject(parent), m_editable(editable) {}

ZunPassport::~ZunPassport() = default;

void ZunPassport::SetChangedValue(QString nameTable, QString nameField, QString value)
{
    for (Change& c : m_changes) {
        if (c.table.compare(nameTable, Qt::CaseInsensitive) == 0 && c.field.compare(nameField, Qt::CaseInsensitive) == 0) {
            c.value = value;
            return;
        }
    }
    m_changes.append(Change{nameTable, nameField, value});
}

void ZunPassport::GetNewValues(QStringList& tables, QList<MDArray*>& arrays)
{
    tables.clear();
    arrays.clear();
}

void ZunPassport::ClearChanges() { m_changes.clear(); }

void ZunPassport::UnBindModel(QTreeView*) {}

QString ZunPassport::changedValue(const QString& nameTable, const QString& nameField) const
{
    for (const Change& c : m_changes)
        if (c.table.compare(nameTable, Qt::CaseInsensitive) == 0 && c.field.compare(nameField, Qt::CaseInsensitive) == 0)
            return c.value;
    return QString();
}
