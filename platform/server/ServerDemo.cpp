/*
 * Writes the demo data: the folders first, then five tables, then rows that refer to one another
 * by key. Tables are declared as lists of FieldSpec and go through planNewTable and applyPlan,
 * while rows are written by one generic insert. Keys are computed from short labels, so a row can
 * point to another without reading it back. The steps run from referenced to referring, and the
 * first failed Status skips whatever remains. Undoing partial work is left to the caller's
 * transaction.
 */
#include "ServerDemo.h"

#include <QDate>
#include <QUuid>

#include "ServerChanges.h"
#include "ServerDdl.h"

namespace zunsrv {

namespace {

// The table lists initialise this by position, so adding or moving a member shifts the meaning of
// the values below: "state" passes nullptr for ref to reach param, and "ClassName" passes three to
// reach hide. The type is a suffix put after typeKeyPrefix(), and ref is a plain table name that
// addTable turns into a key.
struct FieldSpec {
    const char* name;
    const char* caption;
    const char* type;
    int size;
    const char* ref = nullptr;   // referenced table
    const char* param = nullptr;
    const char* cimname = nullptr; // in the "cim" namespace
    bool hide = false;
};

using Values = QVector<QPair<QString, QVariant>>;

// Keys that stay the same from one seeding to the next.
QString demoKey(const QString& what)
{
    // A version 5 UUID is a hash of the namespace and the label, so "sub3" gives the same key in
    // seedSubstations and in insertEquipment, which refers to it. Id128 leaves out braces and
    // hyphens, which makes 32 hex digits, the size declared for the GUID fields. A new namespace
    // would change every key made here.
    static const QUuid ns(QStringLiteral("{5b0e3c2a-7d41-4a8e-9c1f-2e6d8a4b7c10}"));
    return QUuid::createUuidV5(ns, what).toString(QUuid::Id128).toUpper();
}

// Built from the name alone, so parent and reference keys need no lookup: Breaker names its parent
// as $Tbl_Equipment.
QString tableKey(const char* name) { return QStringLiteral("$Tbl_") + QLatin1String(name); }

// extra: further Tables columns (hooks, flags).
Status addTable(ServerDb& sdb, Statements& st, const char* name, const char* caption, const char* folder,
                const char* parent, const char* param, const QVector<FieldSpec>& specs, const Values& extra = {})
{
    SchemaRow table(QStringLiteral("Tables"));
    table.put("KeyLink", tableKey(name));
    table.put("nameLoc", QString::fromUtf8(caption));
    table.put("TablesTypeKey", QLatin1String(folder));
    if (parent)
        table.put("parent", tableKey(parent));
    if (param)
        table.put("param", QString::fromUtf8(param));
    // The temporary byte array lives until the end of the statement, so the pointer from
    // constData() is valid for the whole put() call.
    for (const auto& e : extra)
        table.put(e.first.toLatin1().constData(), e.second);
    QVector<SchemaRow> fields;
    // The order of the specs becomes the column order of the table, as planNewTable takes its
    // Fields records in that order.
    for (const FieldSpec& s : specs) {
        SchemaRow f;
        // The table name is part of the label because field names repeat: each table has a
        // KeyLink, and "Equipment.KeyLink" and "Breaker.KeyLink" must give different keys.
        f.put("KeyLink", demoKey(QStringLiteral("%1.%2").arg(QLatin1String(name), QLatin1String(s.name))));
        f.put("nameLat", QLatin1String(s.name));
        f.put("nameLoc", QString::fromUtf8(s.caption));
        f.put("FieldsTypeKey", typeKeyPrefix() + QLatin1String(s.type));
        f.put("size_", s.size);
        if (s.ref)
            f.put("TablesRefKey", tableKey(s.ref));
        if (s.param)
            f.put("param", QString::fromUtf8(s.param));
        f.put("hint", QString::fromUtf8(s.caption));
        if (s.cimname) {
            f.put("cimspace", QStringLiteral("cim"));
            f.put("cimname", QLatin1String(s.cimname));
        }
        if (s.hide)
            f.put("hide", true);
        fields.append(f);
    }
    TablePlan plan;
    // Parent and references are resolved against the schema loaded so far, so the tables they name
    // must have been added by earlier calls. No event list is passed to applyPlan.
    Status s = planNewTable(sdb.schema, QLatin1String(name), table, fields, plan);
    if (s.ok())
        s = applyPlan(sdb, st, plan, nullptr);
    if (s.ok())
        s = sdb.schema.load(sdb.db); // later tables name this one as parent or reference
    return s;
}

Status insert(Statements& st, const char* table, const Values& values)
{
    // The three lists grow together, so the n-th placeholder always belongs to the n-th column.
    // Three pairs give three quoted names and "?, ?, ?", and the values themselves stay out of the
    // SQL text.
    QStringList cols, marks;
    QVariantList bound;
    for (const auto& v : values) {
        cols.append(quoted(v.first));
        marks.append(QStringLiteral("?"));
        bound.append(v.second);
    }
    // exec() hands its query back through this pointer; an insert has no rows to read, so it is
    // not used further.
    QSqlQuery* q = nullptr;
    return st.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(quoted(QLatin1String(table)), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   bound, &q);
}

Status seedFolders(Statements& st)
{
    // These keys are what addTable receives as its folder argument, so a key changed here must be
    // changed in seedTables too.
    const QVector<QPair<const char*, const char*>> folders = {
        {"TABLES_T01", "Справочники"}, {"TABLES_T02", "Оборудование"}, {"TABLES_T03", "Измерения"}, {"TABLES_T04", "Архив"}};
    for (const auto& f : folders) {
        const Status s = insert(st, "TablesType",
                                {{QStringLiteral("KeyLink"), QLatin1String(f.first)},
                                 {QStringLiteral("nameLoc"), QString::fromUtf8(f.second)},
                                 {QStringLiteral("hide"), false}});
        if (!s.ok())
            return s;
    }
    return {};
}

Status seedTables(ServerDb& sdb, Statements& st)
{
    // Substation comes first because Equipment refers to it. The chain then follows from parent to
    // child, IdentifiedObject, Equipment, Breaker, and Measurement comes last as it refers to
    // Equipment.
    Status s = addTable(sdb, st, "Substation", "Подстанции", "TABLES_T01", nullptr, "FIELDS=name",
                        {{"KeyLink", "Идентификатор", "GUID", 32},
                         {"name", "Наименование", "CHAR", 128, nullptr, nullptr, "IdentifiedObject.name"},
                         {"voltage", "Напряжение, кВ", "INTEGER", 0, nullptr, nullptr, "BaseVoltage.nominalVoltage"},
                         {"region", "Район", "CHAR", 64}});
    if (s.ok())
        s = addTable(sdb, st, "IdentifiedObject", "Объекты", "TABLES_T02", nullptr, "FIELDS=name",
                     {{"KeyLink", "Идентификатор", "GUID", 32},
                      {"ClassName", "Класс", "CHAR", 64, nullptr, nullptr, nullptr, true},
                      {"name", "Наименование", "CHAR", 128},
                      {"description", "Описание", "MEMO", 0}});
    if (s.ok())
        s = addTable(sdb, st, "Equipment", "Оборудование", "TABLES_T02", "IdentifiedObject", "FIELDS=name",
                     {{"KeyLink", "Идентификатор", "GUID", 32},
                      {"state", "Состояние", "INTEGER", 0, nullptr, "\"ENUM=Включен,Отключен,Ремонт\""},
                      {"substation", "Подстанция", "GUID_REF", 32, "Substation"},
                      {"installed", "Дата ввода", "DATETIME", 0},
                      {"photo", "Фотография", "BLOB", 0}});
    if (s.ok())
        s = addTable(sdb, st, "Breaker", "Выключатели", "TABLES_T02", "Equipment", nullptr,
                     {{"KeyLink", "Идентификатор", "GUID", 32},
                      {"ratedCurrent", "Номинальный ток, А", "FLOAT", 0},
                      {"vacuum", "Вакуумный", "BOOLEAN", 0},
                      {"feeder", "Питающее присоединение", "GUID_REF", 32, "Equipment"}},
                     {{QStringLiteral("recArr"), true},
                      {QStringLiteral("newBefore"), QStringLiteral("breaker_new_check")},
                      {QStringLiteral("newAfter"), QStringLiteral("breaker_new_log")},
                      {QStringLiteral("updBefore"), QStringLiteral("breaker_upd_check")},
                      {QStringLiteral("updAfter"), QStringLiteral("breaker_upd_log")},
                      {QStringLiteral("delBefore"), QStringLiteral("breaker_del_check")},
                      {QStringLiteral("delAfter"), QStringLiteral("breaker_del_log")}});
    if (s.ok())
        s = addTable(sdb, st, "Measurement", "Измерения", "TABLES_T03", nullptr, nullptr,
                     {{"KeyLink", "Идентификатор", "GUID", 32},
                      {"locId", "Номер измерения", "INTEGER", 0},
                      {"name", "Наименование", "CHAR", 128},
                      {"equipment", "Оборудование", "GUID_REF", 32, "Equipment"},
                      {"value", "Значение", "FLOAT", 0},
                      {"unit", "Единица", "CHAR", 16},
                      {"note", "Примечание", "MEMO", 0}},
                     {{QStringLiteral("noRes"), true}, {QStringLiteral("noResComp"), true}});
    return s;
}

// Days since 1899-12-30, the usual date-time number of such systems.
double dayNumber(const QDate& date) { return double(QDate(1899, 12, 30).daysTo(date)); }

Status seedSubstations(Statements& st)
{
    const char* names[] = {"Северная", "Южная", "Заречная", "Лесная", "Центральная",
                           "Промышленная", "Восточная", "Западная", "Луговая", "Озёрная"};
    const char* regions[] = {"Северный район", "Южный район", "Городской район"};
    Status s;
    // Even numbers are 110 kV and odd ones 35 kV, in both the name and the voltage column; regions
    // repeat every three. For i = 4 this gives "ПС 110 кВ Центральная" in regions[1]. The bound of
    // 10 must match the length of names and the i % 10 used in insertEquipment.
    for (int i = 0; s.ok() && i < 10; ++i)
        s = insert(st, "Substation",
                   {{QStringLiteral("KeyLink"), demoKey(QStringLiteral("sub%1").arg(i))},
                    {QStringLiteral("name"), QStringLiteral("ПС %1 кВ %2").arg(i % 2 ? 35 : 110).arg(QString::fromUtf8(names[i]))},
                    {QStringLiteral("voltage"), i % 2 ? 35 : 110},
                    {QStringLiteral("region"), QString::fromUtf8(regions[i % 3])}});
    return s;
}

// One piece of equipment: its rows in IdentifiedObject and Equipment.
Status insertEquipment(Statements& st, const QString& key, const QString& cls, const QString& name, int i)
{
    // The parent row goes in first, and both rows carry the same KeyLink, which is what makes them
    // one object. ClassName holds the name of the last table in the chain that has a row for it.
    Status s = insert(st, "IdentifiedObject",
                      {{QStringLiteral("KeyLink"), key},
                       {QStringLiteral("ClassName"), cls},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("description"),
                        QStringLiteral("%1 № %2.\nУстановлен в ячейке %3.\nОбслуживается по графику.").arg(name).arg(i).arg(i % 12 + 1)}});
    // The state is a zero-based index into the three ENUM items, hence i % 3. The day stays within
    // 1 to 28, so the date is valid in every month: i = 39 gives 12 April 2014, and i = 0 gives 1
    // January 2005, stored as 38353. Every fifth record gets a photo of eight bytes, with the
    // length passed explicitly; the others bind a null typed as a byte array.
    if (s.ok())
        s = insert(st, "Equipment",
                   {{QStringLiteral("KeyLink"), key},
                    {QStringLiteral("state"), i % 3},
                    {QStringLiteral("substation"), demoKey(QStringLiteral("sub%1").arg(i % 10))},
                    {QStringLiteral("installed"), dayNumber(QDate(2005 + i % 15, i % 12 + 1, i % 28 + 1))},
                    {QStringLiteral("photo"), i % 5 ? QVariant(QVariant::ByteArray) : QVariant(QByteArray("\x89PNG\r\n\x1a\n", 8))}});
    return s;
}

Status seedEquipment(Statements& st)
{
    Status s;
    // The transformers have no table of their own, so their class is Equipment and their chain
    // ends there. They are written before the breakers, whose feeder refers to them.
    for (int i = 0; s.ok() && i < 10; ++i)
        s = insertEquipment(st, demoKey(QStringLiteral("tr%1").arg(i)), QStringLiteral("Equipment"),
                            QStringLiteral("Трансформатор Т%1").arg(i + 1), i);
    for (int i = 0; s.ok() && i < 40; ++i) {
        const QString key = demoKey(QStringLiteral("br%1").arg(i));
        s = insertEquipment(st, key, QStringLiteral("Breaker"), QStringLiteral("Выключатель Q%1").arg(i + 1), i);
        // The third row of the same object, again under the same key. Breaker 23 is rated 630 * 4
        // = 2520 A, is not vacuum and is fed by tr3; both it and tr3 belong to sub3, since both
        // use i % 10.
        if (s.ok())
            s = insert(st, "Breaker",
                       {{QStringLiteral("KeyLink"), key},
                        {QStringLiteral("ratedCurrent"), 630.0 * (1 + i % 4)},
                        {QStringLiteral("vacuum"), i % 2 == 0},
                        {QStringLiteral("feeder"), demoKey(QStringLiteral("tr%1").arg(i % 10))}});
    }
    return s;
}

Status seedMeasurements(Statements& st)
{
    const char* phases[] = {"A", "B", "C"};
    Status s;
    // There are 50 measurements for 40 breakers, so the last ten return to the first ten breakers.
    // For i = 41 the equipment is br1, whose name ends in Q2, the phase is C, locId is 42 and the
    // value is 100 + 41 * 7.5 = 407.5. Every fourth record has a two-line note, the others a null
    // one.
    for (int i = 0; s.ok() && i < 50; ++i)
        s = insert(st, "Measurement",
                   {{QStringLiteral("KeyLink"), demoKey(QStringLiteral("ms%1").arg(i))},
                    {QStringLiteral("locId"), i + 1},
                    {QStringLiteral("name"), QStringLiteral("Ток фазы %1 Q%2").arg(QLatin1String(phases[i % 3])).arg(i % 40 + 1)},
                    {QStringLiteral("equipment"), demoKey(QStringLiteral("br%1").arg(i % 40))},
                    {QStringLiteral("value"), 100.0 + i * 7.5},
                    {QStringLiteral("unit"), QStringLiteral("А")},
                    {QStringLiteral("note"), i % 4 ? QVariant(QVariant::String) : QVariant(QStringLiteral("Контрольное измерение.\nПроверено"))}});
    return s;
}

} // namespace

// The folders come before the tables filed under them, and the tables must exist before rows are
// inserted. Substations precede the equipment that refers to them, and measurements follow the
// breakers they point to.
Status seedDemo(ServerDb& sdb, Statements& st)
{
    Status s = seedFolders(st);
    if (s.ok())
        s = seedTables(sdb, st);
    if (s.ok())
        s = seedSubstations(st);
    if (s.ok())
        s = seedEquipment(st);
    if (s.ok())
        s = seedMeasurements(st);
    return s;
}

} // namespace zunsrv
