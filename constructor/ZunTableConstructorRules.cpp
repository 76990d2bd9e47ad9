// Keys of new folders and tables, and the field type forms.
#include <cstdlib>
#include <cstring>

#include "CacheReader.h"
#include "FieldTypes.h"
#include "NewTransModel.h"
#include "ZunTableConstructor.h"

// Finds free keys for new folders and names for new tables by counting up from 1 until the cache
// has no match, passes type conversions on to FieldTypes, and checks the field list before a save.
// Folder numbers have at least two digits: TABLES_T09 is followed by TABLES_T10.
QString ZunTableConstructor::getNewFolderKey()
{
    const CacheReader folders(m_tablesType, m_codec);
    for (int n = 1;; ++n) {
        const QString key = n <= 9 ? QStringLiteral("TABLES_T0%1").arg(n) : QStringLiteral("TABLES_T%1").arg(n);
        if (!folders.seek(0, key))
            return key;
    }
}

QString ZunTableConstructor::getNewTableKey()
{
    const CacheReader tables(m_tables, m_codec);
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Table%1").arg(n);
        // The look-up uses the full key but the bare name is returned: with "$Tbl_Table1" in the
        // cache the result is "Table2".
        if (!tables.seek(0, QStringLiteral("$Tbl_") + name))
            return name;
    }
}

QString ZunTableConstructor::convertTypeKey(QString key) { return FieldTypes::nameOfKey(key); }

QString ZunTableConstructor::getTypeKey(QString typeName) { return FieldTypes::keyOfName(typeName); }

int ZunTableConstructor::getMDRFldType(QString typeName) { return FieldTypes::codeOfName(typeName); }

MDRFieldDef* ZunTableConstructor::add_elem(MDRFieldDef* defs, int count)
{
    // The new last element is zeroed by calloc. On success the old block is freed, so it must come
    // from malloc or calloc and the caller goes on with the returned one; on failure the result is
    // null and the old block stays the caller's. A count below 1 gives one element and leaves defs
    // untouched.
    auto* grown = static_cast<MDRFieldDef*>(std::calloc(static_cast<size_t>(count < 1 ? 1 : count + 1),
                                                        sizeof(MDRFieldDef)));
    if (count >= 1 && grown) {
        std::memcpy(grown, defs, sizeof(MDRFieldDef) * static_cast<size_t>(count));
        std::free(defs);
    }
    return grown;
}

QString ZunTableConstructor::fieldListProblem() const
{
    if (!m_fltmodel)
        return QString();
    for (int row = 0; row < m_fltmodel->rowCount(); ++row) {
        // Rows marked for deletion leave the new structure.
        if (m_fltmodel->index(row, FcIsChanged).data().toInt() == 2)
            continue;
        const QString problem = FieldTypes::definitionProblem(m_fltmodel->index(row, FcName).data().toString(),
                                                              m_fltmodel->index(row, FcSize).data().toInt());
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}
