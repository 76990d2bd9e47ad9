/*
 * Translates between type names, prefixed keys and type codes by scanning one constant table, and
 * checks the size and name length of a field. The three lookups match exactly, while fixedSize()
 * ignores case: "guid" has the size 32 there but no key and no code.
 */
#include "FieldTypes.h"

#include <QStringList>

#include "mdx.h"

namespace FieldTypes {

namespace {

const char* const kKeyPrefix = "$FieldsType";

struct Type {
    const char* name;
    int code;
};

// The order in which keys and names are compared.
const Type kTypes[] = {{"CHAR", MDR_TEXT},     {"GUID", MDR_TEXT},     {"GUID_REF", MDR_TEXT},
                       {"BLOB", MDR_BLOB},     {"BOOLEAN", MDR_BOOL},  {"DATETIME", MDR_DOUBLE},
                       {"FLOAT", MDR_DOUBLE},  {"INTEGER", MDR_INT32}, {"MEMO", MDR_MEMO}};

const Type* find(const QString& name)
{
    for (const Type& t : kTypes)
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

} // namespace

QString nameOfKey(const QString& key)
{
    // The key is rebuilt for each entry and compared whole: "$FieldsTypeGUID" gives "GUID", while
    // the bare prefix gives a null string.
    for (const Type& t : kTypes)
        if (key == QLatin1String(kKeyPrefix) + QLatin1String(t.name))
            return QString::fromLatin1(t.name);
    return QString();
}

QString keyOfName(const QString& name)
{
    const Type* t = find(name);
    return t ? QLatin1String(kKeyPrefix) + QLatin1String(t->name) : QString();
}

// CHAR, GUID and GUID_REF share one code, so a code cannot be turned back into a name.
int codeOfName(const QString& name)
{
    const Type* t = find(name);
    return t ? t->code : 0;
}

int fixedSize(const QString& name)
{
    static const QStringList keyTypes = {QStringLiteral("GUID"), QStringLiteral("GUID_REF")};
    static const QStringList unsized = {QStringLiteral("INTEGER"), QStringLiteral("FLOAT"), QStringLiteral("BLOB"),
                                        QStringLiteral("BOOLEAN"), QStringLiteral("DATETIME"), QStringLiteral("MEMO")};
    if (keyTypes.contains(name, Qt::CaseInsensitive))
        return 32;
    if (unsized.contains(name, Qt::CaseInsensitive))
        return 0;
    // CHAR ends here, and so does a name the table does not know.
    return -1;
}

QString definitionProblem(const QString& name, int size)
{
    if (size < 0 || size > kMaxSize)
        return QStringLiteral("Поле %1: размер %2 вне пределов 0–%3.").arg(name).arg(size).arg(kMaxSize);
    // The limit counts UTF-8 bytes, not letters: 31 Cyrillic letters take 62 bytes and fit, 32
    // take 64 and do not.
    if (name.toUtf8().size() > kMaxNameBytes)
        return QStringLiteral("Поле %1: имя длиннее %2 байт.").arg(name).arg(kMaxNameBytes);
    return QString();
}

} // namespace FieldTypes
