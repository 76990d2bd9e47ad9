/*
 * Checks the global tables and icon resources that must be ready without any set-up call from the
 * test. The event catalogue is checked for size, order of ends, one repeated key and sample
 * parameter names; the blanks entry and the colour list are compared whole. Icons are looked up by
 * resource path and decoded. The last slot removes the resources and registers them again, which
 * works on the same process-wide state that the icon check reads.
 */
#include <QDir>
#include <QFile>
#include <QtTest>

#include "ColorComboBox.h"
#include "EventsParameters.h"
#include "IconResources.h"

namespace {

using Names = std::vector<std::string>;

// A linear search that returns the first entry with the key, or null. For 703, which occurs twice,
// this is the entry at index 7. The pointer leads into the global catalogue, so the caller does
// not free it.
const ParametersForKey* find(unsigned key)
{
    for (const ParametersForKey& r : gEventsParameters)
        if (r.key == key)
            return &r;
    return nullptr;
}

// Every icon path that the windows and their style sheets name.
const char* const kNamedIcons[] = {
    "about", "actcancel", "actdel1", "actdeltable", "actnew1", "actsave", "actsave1",
    "addfield1", "addfolder1", "addtable", "clear", "closedfolder", "closelist", "delfield1",
    "delfolder1", "down1", "down_end", "export", "field1", "hint", "minus",
    "node_branch_close", "node_branch_open", "openlist", "plus", "preview", "print", "search2",
    "settings", "table-item-edit", "table1", "up1", "up_end"};

} // namespace

// What the library's load step has built by the time main() runs.
class TestLoadSteps : public QObject {
    Q_OBJECT
private slots:
    void catalogueKeys();
    void catalogueNames_data();
    void catalogueNames();
    void blanks();
    void colours();
    void icons();
    void iconsUnregisterAndRegisterAgain();
};

void TestLoadSteps::catalogueKeys()
{
    QCOMPARE(gEventsParameters.size(), size_t(117));
    QCOMPARE(gEventsParameters.front().key, 101u);
    QCOMPARE(gEventsParameters.back().key, 5102u);
    // Key 703 stands at indexes 7 and 61 with equal parameters, so the catalogue cannot be treated
    // as a map with unique keys.
    QCOMPARE(gEventsParameters.at(7).key, 703u);
    QCOMPARE(gEventsParameters.at(61).key, 703u);
    QCOMPARE(gEventsParameters.at(7).params, gEventsParameters.at(61).params);
    int twice = 0;
    for (const ParametersForKey& r : gEventsParameters) {
        QVERIFY2(!r.params.empty(), qPrintable(QString::number(r.key)));
        // The comparison adds 1 for a match and 0 otherwise, so the sum counts the entries with
        // this key.
        twice += r.key == 703;
    }
    QCOMPARE(twice, 2);
    // Numbers that have no entry; a lookup for them must give null rather than a neighbour.
    for (unsigned missing : {110u, 111u, 305u, 0u, 1106u, 4008u})
        QVERIFY2(!find(missing), qPrintable(QString::number(missing)));
}

// Gives the number of names, the third name and the last one for sample keys. Rows with two names
// leave the third column empty, and the check then skips it.
void TestLoadSteps::catalogueNames_data()
{
    QTest::addColumn<unsigned>("key");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("third");
    QTest::addColumn<QString>("last");
    QTest::newRow("101") << 101u << 11 << "signalVal" << "objectPath";
    QTest::newRow("105") << 105u << 10 << "signalVal" << "objectPath";
    QTest::newRow("109") << 109u << 15 << "signalVal" << "digrDubl";
    QTest::newRow("206") << 206u << 11 << "signalVal" << "userName";
    QTest::newRow("212") << 212u << 13 << "signalVal" << "userName";
    QTest::newRow("222") << 222u << 10 << "signalVal" << "objectPath";
    QTest::newRow("306") << 306u << 2 << "" << "rtuName";
    QTest::newRow("501") << 501u << 10 << "signalVal" << "objectPath";
    QTest::newRow("603") << 603u << 6 << "username" << "serverName";
    QTest::newRow("604") << 604u << 5 << "tableName" << "serverName";
    QTest::newRow("609") << 609u << 4 << "serverAddr" << "serverName";
    QTest::newRow("622") << 622u << 5 << "tableName" << "serverName";
    QTest::newRow("627") << 627u << 5 << "schName" << "serverName";
    QTest::newRow("631") << 631u << 5 << "uuid" << "serverName";
    QTest::newRow("641") << 641u << 5 << "text" << "serverName";
    // The leading blank belongs to the stored name, and the comparison is exact, so trimming the
    // catalogue would fail this row.
    QTest::newRow("701 keeps its blank") << 701u << 13 << " signalVal" << "userName";
    QTest::newRow("702") << 702u << 13 << "signalVal" << "userName";
    QTest::newRow("711") << 711u << 15 << "signalVal" << "userName";
    QTest::newRow("820") << 820u << 9 << "signalVal" << "objectPath";
    QTest::newRow("904") << 904u << 10 << "signalVal" << "userName";
    QTest::newRow("1102") << 1102u << 2 << "" << "serverName";
    QTest::newRow("1110") << 1110u << 4 << "serverAddr" << "serverName";
    // With three names the third is also the last, so both columns hold the same text.
    QTest::newRow("1201") << 1201u << 3 << "text" << "text";
    QTest::newRow("1202") << 1202u << 5 << "serverAddr" << "text";
    QTest::newRow("1302") << 1302u << 5 << "serverAddr" << "tableName";
    QTest::newRow("4017") << 4017u << 7 << "objectName" << "tneName";
    QTest::newRow("4101") << 4101u << 2 << "" << "tneName";
    QTest::newRow("5101") << 5101u << 6 << "objectName" << "noteName";
}

void TestLoadSteps::catalogueNames()
{
    QFETCH(unsigned, key);
    QFETCH(int, count);
    QFETCH(QString, third);
    QFETCH(QString, last);
    const ParametersForKey* r = find(key);
    // On failure QVERIFY leaves the slot, so the null pointer is not used below.
    QVERIFY(r);
    QCOMPARE(int(r->params.size()), count);
    // Index 2 exists only from three names up; 306, for example, has two.
    if (count > 2)
        QCOMPARE(QString::fromStdString(r->params.at(2)), third);
    QCOMPARE(QString::fromStdString(r->params.back()), last);
}

void TestLoadSteps::blanks()
{
    QCOMPARE(gBlanksParameters.key, 0u);
    // The parentheses keep the commas of the braced list from splitting the macro's arguments.
    QCOMPARE(gBlanksParameters.params, (Names{"text", "list", "equipmentName"}));
}

void TestLoadSteps::colours()
{
    const QList<QPair<QString, QColor>> expected{
        {"Черный", QColor(0, 0, 0)},          {"Малиновый", QColor(0x80, 0, 0)},
        {"Зеленый", QColor(0, 0x80, 0)},      {"Оливковый", QColor(0x80, 0x80, 0)},
        {"Темно-синий", QColor(0, 0, 0x80)},  {"Сиреневый", QColor(0x80, 0, 0x80)},
        {"Бирюзовый", QColor(0, 0x80, 0x80)}, {"Серый", QColor(0x80, 0x80, 0x80)},
        {"Серебристый", QColor(0xc0, 0xc0, 0xc0)}, {"Красный", QColor(0xff, 0, 0)},
        {"Травяной", QColor(0, 0xff, 0)},     {"Желтый", QColor(0xff, 0xff, 0)},
        {"Синий", QColor(0, 0, 0xff)},        {"Розовый", QColor(0xff, 0, 0xff)},
        {"Голубой", QColor(0, 0xff, 0xff)},   {"Белый", QColor(0xff, 0xff, 0xff)}};
    // Comparing the lists covers the order and the Russian names as well as the colour values, so
    // moving an entry fails too.
    QCOMPARE(ColorComboBox::colorsList, expected);
}

void TestLoadSteps::icons()
{
    for (const char* name : kNamedIcons) {
        const QString path = QStringLiteral(":/buttons/%1.png").arg(QLatin1String(name));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // A path can exist and still hold data that does not decode, so the image is loaded and
        // its size checked as well.
        const QImage image(path);
        QVERIFY2(!image.isNull() && image.size() == QSize(16, 16), qPrintable(path));
    }
    QVERIFY(!QFile::exists(":/buttons/settings1.png"));
    // The folder holds 43 files: the 33 named above and ten more. Adding or removing an icon means
    // changing this number.
    QCOMPARE(QDir(":/buttons").entryList(QDir::Files).size(), 43);
    QVERIFY(QFile::exists(":/color.png"));
    QVERIFY(!QImage(":/color.png").isNull());
}

void TestLoadSteps::iconsUnregisterAndRegisterAgain()
{
    // The resources are global to the process, so they must be registered again before the slot
    // ends, or later lookups in this run would find nothing.
    unregisterIconResources();
    QVERIFY(!QFile::exists(":/buttons/plus.png"));
    QVERIFY(!QFile::exists(":/color.png"));
    // Registration reports success, and the paths checked above as absent must be found again.
    QVERIFY(registerIconResources());
    QVERIFY(QFile::exists(":/buttons/plus.png"));
    QVERIFY(QFile::exists(":/color.png"));
}

// A core application without a GUI is enough here, because QImage and QColor need no window
// system.
QTEST_GUILESS_MAIN(TestLoadSteps)
#include "tst_LoadSteps.moc"
