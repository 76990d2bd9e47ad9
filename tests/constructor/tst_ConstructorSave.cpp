// Saving folders and tables from the constructor: what reaches the server,
// what the database then holds, and the boxes that report each outcome.
#include <QtTest>

#include "SchemaFixture.h"

// Drives the constructor window through SchemaFixture, triggers actSaveChanges and compares the
// outcome in the message box, in the database and in the notifications another session receives.
// Each test builds and seeds its own fixture, so none depends on what another one saved. Between
// the server's reply and s.deliver() the window is in a state of its own: m_editState is back to 0
// and m_savedKey names the saved item, while the tree still shows the row as it was. The checks on
// either side of deliver() depend on that order. A failed save must leave m_editState, the field
// rows and the Save action as they were.
class TestConstructorSave : public QObject {
    Q_OBJECT

private slots:
    void changedTableSendsEachKindOfRecord();
    void newTable();
    void failedSaveKeepsTheEdits_data();
    void failedSaveKeepsTheEdits();
    void folders();
    void nothingToSave();
};

namespace {
// Flattens each notification into "code key", such as "601 TABLES_T01", in the order received, so
// that one comparison covers the codes, the keys and their sequence.
QStringList notes(CZunCliSes& ses)
{
    QStringList out;
    for (const fx::Note& n : fx::takeNotes(ses))
        out << QStringLiteral("%1 %2").arg(n.code).arg(n.key);
    return out;
}
} // namespace

// The key field, a stored field marked for deletion, a new field, a changed
// field and an unchanged one.
void TestConstructorSave::changedTableSendsEachKindOfRecord()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Pump");
    s.pickField(1);
    s.window->ui->actDeleteField->trigger(); // name
    s.window->ui->actNewField->trigger();    // Field1 after it
    s.typeIntoCell(2, FcName, "note");
    s.typeIntoCell(3, FcName, "watts"); // power, renamed
    // Each text reads name:position:IsNew:IsChanged, where IsChanged 2 marks a deletion. The user
    // never touched state, but the inserted row pushed it from position 3 to 4, so it carries 1 as
    // well.
    QCOMPARE(s.fieldRows(), QStringList({"KeyLink:0:0:0", "name:1:0:2", "note:2:1:1", "watts:3:0:1", "state:4:0:1"}));
    // The three arrays are dumped before they go.
    for (const char* title : {"      структура newtab", "      изменения в TABLES", "      изменения в FIELDS"})
        QTest::ignoreMessage(QtDebugMsg, title);
    s.window->ui->actSaveChanges->trigger();

    QCOMPARE(s.box()->title(), QStringLiteral("Операция завершена"));
    QCOMPARE(s.box()->text(), QStringLiteral("Операция на сервере завершена успешно."));
    QCOMPARE(s.box()->iconCode(), 4);
    QCOMPARE(s.box()->typeCode(), 0);
    // The reply alone ends the edit and frees the add actions. m_savedKey stays set until the
    // notifications for this key have been delivered.
    QCOMPARE(s.window->m_editState, 0);
    QCOMPARE(s.window->m_savedKey, QStringLiteral("$Tbl_Pump"));
    QVERIFY(!s.window->ui->actSaveChanges->isEnabled());
    QVERIFY(s.window->ui->actAddTable->isEnabled());

    QCOMPARE(s.columns("Pump"), QStringList({"KeyLink", "note", "watts", "state"}));
    // Positions close up once name is gone: note takes 1, watts 2 and state 3, although the form
    // listed them at 2, 3 and 4.
    QCOMPARE(s.storedFields("$Tbl_Pump"), QStringList({"KeyLink:0:GUID", "note:1:CHAR", "watts:2:FLOAT", "state:3:INTEGER"}));
    // The records must survive the change. The 1.5 once stored under power now reads under watts,
    // which shows a rename and not a drop followed by an add.
    const QList<QVariantMap> rows = s.query("select * from Pump order by KeyLink");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value("watts").toDouble(), 1.5);
    QCOMPARE(rows.at(1).value("state").toInt(), 2);
    QVERIFY(rows.at(0).value("note").isNull());
    // The table's record, the deleted, new and changed fields; the unchanged
    // one only moved up, which the server tells by itself.
    QCOMPARE(notes(*s.other), QStringList({"602 $Tbl_Pump", "603 F_Pump_name", "601 " + s.fieldCell(2, FcKeyLink),
                                           "602 F_Pump_power", "602 F_Pump_state"}));
    // Once the notifications are in, the forms show the stored table.
    s.deliver();
    // Delivery reloads the list, so the deleted row disappears and the IsNew and IsChanged marks
    // return to 0.
    QVERIFY(s.window->m_savedKey.isEmpty());
    QCOMPARE(s.fieldRows(), QStringList({"KeyLink:0:0:0", "note:1:0:0", "watts:2:0:0", "state:3:0:0"}));
}

void TestConstructorSave::newTable()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Tank");
    s.window->ui->actAddTable->trigger();
    s.window->ui->leNameLat->clear();
    // The name is typed key by key because the key of a new table follows its name: "Boiler" gives
    // "$Tbl_Boiler".
    SchemaFixture::type(s.window->ui->leNameLat, "Boiler");
    QCOMPARE(s.window->ui->leKeyLink->text(), QStringLiteral("$Tbl_Boiler"));
    s.window->ui->leNameLoc->clear();
    SchemaFixture::type(s.window->ui->leNameLoc, QStringLiteral("Котёл"));
    s.window->ui->actNewField->trigger();
    s.window->ui->actNewField->trigger();
    // The second new field refers to Pump; the first refers to nothing.
    s.fields()->setData(s.fields()->index(2, FcType), QStringLiteral("GUID_REF"));
    // The cell takes the table's name, while the server stores its key: "Pump" here becomes
    // "$Tbl_Pump" in TablesRefKey below.
    s.fields()->setData(s.fields()->index(2, FcRefTable), QStringLiteral("Pump"));
    s.window->ui->actSaveChanges->trigger();
    QCOMPARE(s.box()->text(), QStringLiteral("Операция на сервере завершена успешно."));
    QCOMPARE(s.window->m_editState, 0);

    QCOMPARE(s.columns("Boiler"), QStringList({"KeyLink", "Field1", "Field2"}));
    const QVariantMap table = s.query("select * from Tables where KeyLink = '$Tbl_Boiler'").value(0);
    QCOMPARE(table.value("nameLoc").toString(), QStringLiteral("Котёл"));
    QCOMPARE(table.value("TablesTypeKey").toString(), QStringLiteral("F_B"));
    QVERIFY(table.value("parent").isNull());
    QCOMPARE(s.storedFields("$Tbl_Boiler"), QStringList({"KeyLink:0:GUID", "Field1:1:CHAR", "Field2:2:GUID_REF"}));
    const QList<QVariantMap> refs = s.query("select TablesRefKey from Fields where TablesKey = '$Tbl_Boiler' order by pos");
    QVERIFY(refs.at(1).value("TablesRefKey").isNull());
    QCOMPARE(refs.at(2).value("TablesRefKey").toString(), QStringLiteral("$Tbl_Pump"));

    // The row stays as it was until the server's notifications come.
    const QModelIndex row = s.window->ui->tvTree->currentIndex();
    // Column 2 of a tree row is its new mark: 1 until the notification has been handled, 0
    // afterwards.
    QCOMPARE(row.sibling(row.row(), 2).data().toInt(), 1);
    s.deliver();
    const QModelIndex stored = s.row("$Tbl_Boiler");
    QCOMPARE(stored.sibling(stored.row(), 3).data().toString(), QStringLiteral("Boiler, Котёл"));
    QCOMPARE(stored.sibling(stored.row(), 2).data().toInt(), 0);
    // Tank and the new Boiler. A third row would mean that the notification had added the table
    // beside its provisional row instead of updating that row.
    QCOMPARE(s.tree()->rowCount(s.row("F_B")), 2);
    QVERIFY(s.window->m_savedKey.isEmpty());
    QCOMPARE(s.fieldRows(), QStringList({"KeyLink:0:0:0", "Field1:1:0:0", "Field2:2:0:0"}));
    // It holds records at once.
    QCOMPARE(fixture::insertRecords(*s.session, "Boiler", {{{"KeyLink", "B1"}, {"Field2", "P1"}}}), 0);
}

void TestConstructorSave::failedSaveKeepsTheEdits_data()
{
    // The failure column selects how the test provokes the error. The text column is what the box
    // must say, and an empty one limits the check to the box's title.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    QTest::newRow("name known to the server") << "taken" << "Таблица с таким именем уже существует в базе данных. Операция не выполнена.";
    QTest::newRow("refused") << "refused" << "Ошибка -> Неверные параметры Доп. инф: недопустимое имя поля «bad name»";
    QTest::newRow("no reply") << "no reply" << "Операция на сервере не вернула результат.";
    QTest::newRow("status 5") << "missing parent" << "Ошибка -> Имя не найдено Доп. инф: родительская таблица $Tbl_Valve не найдена";
    QTest::newRow("no structure") << "no structure" << "Ошибка -> Описание ошибки отсутствует Доп. инф: не получена структура таблицы Tables";
    QTest::newRow("field list") << "long name" << "";
}

void TestConstructorSave::failedSaveKeepsTheEdits()
{
    QFETCH(QString, failure);
    QFETCH(QString, text);
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Tank");
    s.window->ui->actAddTable->trigger();
    s.window->ui->leNameLat->clear();
    SchemaFixture::type(s.window->ui->leNameLat, failure == "taken" ? "Pump" : "Boiler");
    s.window->ui->actNewField->trigger();
    if (failure == "refused")
        s.typeIntoCell(1, FcName, "bad name");
    if (failure == "long name")
        s.typeIntoCell(1, FcName, QString(64, 'x'));
    if (failure == "missing parent") {
        s.window->ui->cmtb->setCurrentIndex(s.window->ui->cmtb->findText("Valve"));
        // Another session deletes Valve after this window has offered it as a parent, so the save
        // sends a choice that was valid when it was made.
        QCOMPARE(fx::schemaRequest(*s.other, "TBL_DELETE", "Valve", nullptr, nullptr, nullptr), 0);
    }
    if (failure == "no reply")
        s.session->FailWaitAfter(3); // the name probe, then the two structures
    // The name probe passes and the first structure request fails, which is why the expected text
    // names Tables.
    if (failure == "no structure")
        s.session->FailWaitAfter(1);
    const QStringList rows = s.fieldRows();
    s.window->ui->actSaveChanges->trigger();
    QCOMPARE(s.box()->title(), QStringLiteral("Ошибка"));
    if (!text.isEmpty())
        QCOMPARE(s.box()->text(), text);
    // Without a reply the user cannot know; the server did create it here.
    QCOMPARE(s.columns("Boiler").isEmpty(), failure != "no reply");
    // Nothing of the user's work is lost, and Save can be pressed again.
    QCOMPARE(s.window->m_editState, 1);
    QVERIFY(s.window->m_savedKey.isEmpty());
    QCOMPARE(s.fieldRows(), rows);
    QCOMPARE(s.shownName(), failure == "taken" ? QStringLiteral("Pump") : QStringLiteral("Boiler"));
    QVERIFY(s.window->ui->actSaveChanges->isEnabled());
    // Ends the forced failures, since the second save below needs its replies.
    s.session->FailWaitAfter(-1);
    s.window->ui->leNameLat->clear();
    SchemaFixture::type(s.window->ui->leNameLat, "Boiler");
    s.typeIntoCell(1, FcName, "fine");
    // Name, field and parent are all mended whatever the failure was, so the same steps suit every
    // case.
    s.window->ui->cmtb->setCurrentIndex(0);
    s.window->ui->actSaveChanges->trigger();
    // The first save did create Boiler and only its reply was lost, so the retry meets its own
    // table and is told that the name is taken.
    if (failure == "no reply") {
        QCOMPARE(s.box()->text(), QStringLiteral("Таблица с таким именем уже существует в базе данных. Операция не выполнена."));
        return;
    }
    QCOMPARE(s.box()->text(), QStringLiteral("Операция на сервере завершена успешно."));
    QCOMPARE(s.columns("Boiler"), QStringList({"KeyLink", "fine"}));
}

void TestConstructorSave::folders()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("F_A");
    s.window->ui->actAddFolder->trigger();
    SchemaFixture::type(s.window->ui->leNameFolder, QStringLiteral(" 2"));
    s.window->ui->actSaveChanges->trigger();
    // A folder saved successfully raises no box, unlike a table.
    QVERIFY(!s.window->HasMessageBox() || !s.box()->isVisible());
    QCOMPARE(s.window->m_editState, 0);
    QCOMPARE(s.window->m_savedKey, QStringLiteral("TABLES_T01"));
    const QVariantMap stored = s.query("select * from TablesType where KeyLink = 'TABLES_T01'").value(0);
    QCOMPARE(stored.value("nameLoc").toString(), QStringLiteral("Новая папка 2"));
    QCOMPARE(notes(*s.other), QStringList({"601 TABLES_T01"}));
    s.deliver();
    const QModelIndex row = s.row("TABLES_T01");
    QCOMPARE(row.sibling(row.row(), 3).data().toString(), QStringLiteral("Новая папка 2"));
    QCOMPARE(row.sibling(row.row(), 2).data().toInt(), 0);
    QVERIFY(s.window->m_savedKey.isEmpty());

    // A change of a stored folder; then one the server refuses, because
    // another user deleted the folder meanwhile: shown, and the edit stays.
    s.window->ui->cbHideFolder->setChecked(true);
    QCOMPARE(s.window->m_editState, 2);
    s.window->ui->actSaveChanges->trigger();
    QCOMPARE(s.query("select * from TablesType where KeyLink = 'TABLES_T01'").value(0).value("hide").toBool(), true);
    QCOMPARE(s.window->m_editState, 0);
    s.deliver();
    // The deletion is not delivered to this window, which therefore still shows the folder and
    // lets it be edited.
    QVERIFY(fx::update(*s.other, "TablesType", MDR_FLAG_DELETE, {{{"KeyLink", "TABLES_T01"}}}) == 0);
    SchemaFixture::type(s.window->ui->leNameFolder, QStringLiteral("!"));
    s.window->ui->actSaveChanges->trigger();
    QVERIFY(s.box()->isVisible());
    QVERIFY2(s.box()->text().startsWith(QStringLiteral("Ошибка -> Имя не найдено Доп. инф: ")), qPrintable(s.box()->text()));
    QCOMPARE(s.window->m_editState, 2);
}

void TestConstructorSave::nothingToSave()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.window->ui->actSaveChanges->trigger(); // no current row
    s.pick("$Tbl_Pump");
    s.window->ui->actSaveChanges->trigger();
    // Neither press may open a box, and the check below shows that the other session was told of
    // nothing.
    QVERIFY(!s.window->HasMessageBox());
    QVERIFY(fx::takeNotes(*s.other).isEmpty());
}

// The Q_OBJECT class is declared in a .cpp, so its moc output has to be included after it, or the
// meta-object would be undefined at link time.
QTEST_MAIN(TestConstructorSave)
#include "tst_ConstructorSave.moc"
