// The constructor's commands and its unsaved-changes question, through the
// real window, session and database.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include "SchemaFixture.h"

// Drives the constructor through its actions, tree and message box, then checks the window, its
// models and the database. A test builds its own SchemaFixture, so no schema or edit state passes
// from one test to the next; seed() must run before the window is touched, because it creates it.
// Deletions go to the server through the session, and the tree follows once deliver() hands over
// the queued notifications. Many checks read m_editState: 0 means nothing is pending, 1 that a
// table or folder is being created, 2 that a stored one has unsaved changes.
class TestConstructorCommands : public QObject {
    Q_OBJECT

private slots:
    void newFieldNamingAndShift_data();
    void newFieldNamingAndShift();
    void deleteField();
    void addTableAndFolder();
    void contextMenus();
    void guard_data();
    void guard();
    void guardFollowsTheLatestChoice();
    void deleteTableDeletesTheTableItNamed();
    void deleteFolder_data();
    void deleteFolder();
};

namespace {
// Pump's list with one more field per name given, stored on the server.
bool pumpWith(SchemaFixture& s, const QStringList& names)
{
    // Call this before seed(): the table is then part of what the window loads at start, and no
    // notification is needed to show it. The names become fields from position 1 on, since table()
    // puts KeyLink in front at position 0.
    fixture::NewTable t{"$Tbl_Pump2", "Pump2", QStringLiteral("Насос 2"), {}, {}, "F_A", {}};
    for (const QString& n : names)
        t.fields.append({n.toLatin1(), "CHAR", n, {}, {}, 20});
    return s.table(t).isEmpty();
}
} // namespace

// Expected rows read name:pos:isNew:isChanged. In the last place 1 stands for a changed stored
// field, here one whose position moved, and 2 for a field marked for deletion.
void TestConstructorCommands::newFieldNamingAndShift_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("deleteFirst"); // a stored row marked for deletion first; -1 none
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("rows");
    // Field1 and field2 block the numbers 1 and 2 whatever their case, so the new field is Field3.
    // It goes in after row 2 at position 3, which moves c from 3 to 4 and d from 4 to 5; both
    // become changed, but not new.
    QTest::newRow("names taken in any case are skipped")
        << QStringList{"Field1", "field2", "c", "d"} << -1 << 2
        << QStringList{"KeyLink:0:0:0", "Field1:1:0:0", "field2:2:0:0", "Field3:3:1:0", "c:4:0:1", "d:5:0:1"};
    QTest::newRow("after the last row") << QStringList{"a"} << -1 << 1
                                        << QStringList{"KeyLink:0:0:0", "a:1:0:0", "Field1:2:1:0"};
    // Row 2, b, is marked first and the new field then goes in after a. b moves from position 2 to
    // 3 and its flag stays 2, while c moves from 3 to 4 and gets 1. If the shift wrote 1 over b's
    // flag, the deletion would be lost.
    QTest::newRow("a row marked for deletion keeps its mark")
        << QStringList{"a", "b", "c"} << 2 << 1
        << QStringList{"KeyLink:0:0:0", "a:1:0:0", "Field1:2:1:0", "b:3:0:2", "c:4:0:1"};
}

void TestConstructorCommands::newFieldNamingAndShift()
{
    QFETCH(QStringList, names);
    QFETCH(int, deleteFirst);
    QFETCH(int, current);
    QFETCH(QStringList, rows);
    SchemaFixture s;
    QVERIFY(pumpWith(s, names));
    QVERIFY(s.seed());
    // The field model exists once seed() has started the window, so the tester is attached after
    // it. It checks the model's signals and indexes during the insertions below and reports a
    // breach as a test failure.
    QAbstractItemModelTester tester(s.fields(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    s.pick("$Tbl_Pump2");
    if (deleteFirst >= 0) {
        s.pickField(deleteFirst);
        s.window->ui->actDeleteField->trigger();
    }
    // The deletion above needed its own current row, so the row to insert after is chosen again
    // here.
    s.pickField(current);
    // Starting from the first tab lets the later check prove that the action itself brings the
    // Fields tab forward.
    s.window->ui->tbWid->setCurrentIndex(0);
    s.window->ui->actNewField->trigger();
    QCOMPARE(s.fieldRows(), rows);
    const int r = current + 1;
    // mid(5) drops the five letters of "Field", so Field3 gives 3, and the window's counter must
    // hold that same number.
    QCOMPARE(s.window->m_newFieldNo, s.fieldCell(r, FcName).mid(5).toInt());
    QCOMPARE(s.fieldCell(r, FcType), QStringLiteral("CHAR"));
    QCOMPARE(s.fieldCell(r, FcSize), QStringLiteral("32"));
    QCOMPARE(s.fieldCell(r, FcDescription), s.fieldCell(r, FcName));
    QCOMPARE(s.fieldCell(r, FcKeyLink).size(), 32);
    QVERIFY(s.rowMarked(r, ":/buttons/actsave.png"));
    // The rows below have new positions to store and carry the save icon. A row marked for
    // deletion has moved too, but must go on showing the cancel icon.
    for (int later = r + 1; later < s.fields()->rowCount(); ++later)
        QVERIFY(s.rowMarked(later, s.fieldCell(later, FcIsChanged) == "2" ? ":/buttons/actcancel.png"
                                                                          : ":/buttons/actsave.png"));
    QCOMPARE(s.window->flt->currentIndex().row(), r);
    QCOMPARE(s.window->ui->tbWid->currentWidget(), s.window->ui->tbFields);
    QCOMPARE(s.window->m_editState, 2);
    QVERIFY(s.window->ui->actSaveChanges->isEnabled());
    // The counter only grows.
    s.window->ui->actNewField1->trigger();
    // The first new field is the current row, so the second one lands directly beneath it at r +
    // 1, named with the counter's new value.
    QCOMPARE(s.fieldCell(r + 1, FcName), QStringLiteral("Field%1").arg(s.window->m_newFieldNo));
}

// Deletion has three outcomes, tried in turn: the key field is refused, a stored field is marked
// until the next save, and an unsaved field is removed from the list at once.
void TestConstructorCommands::deleteField()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Pump");
    QCOMPARE(s.fields()->rowCount(), 4);
    s.pickField(0);
    s.window->ui->actDeleteField->trigger(); // the key field stays
    QCOMPARE(s.fields()->rowCount(), 4);
    // A refused deletion must not count as an edit, or the next move in the tree would raise the
    // unsaved-changes question for nothing.
    QCOMPARE(s.window->m_editState, 0);

    // A stored field is marked and kept.
    s.pickField(2);
    s.window->ui->actDeleteField1->trigger();
    QCOMPARE(s.fieldRows(), QStringList({"KeyLink:0:0:0", "name:1:0:0", "power:2:0:2", "state:3:0:0"}));
    QVERIFY(s.rowMarked(2, ":/buttons/actcancel.png"));
    QCOMPARE(s.window->flt->currentIndex().row(), 2);
    QCOMPARE(s.window->m_editState, 2);

    // New fields go at once: the last one gives its place to the row above,
    // one in the middle to the row below.
    s.pickField(3);
    // From row 3 this adds Field1 at row 4 and then Field2 at row 5, because a new field becomes
    // current. The next deletion therefore takes Field2, the last row.
    s.window->ui->actNewField->trigger();
    s.window->ui->actNewField->trigger();
    QCOMPARE(s.fields()->rowCount(), 6);
    s.window->ui->actDeleteField->trigger();
    QCOMPARE(s.fields()->rowCount(), 5);
    QCOMPARE(s.window->flt->currentIndex().row(), 4);
    QCOMPARE(s.fieldCell(4, FcName), QStringLiteral("Field1"));
    // The counter stands at 2 although Field2 is gone, so this field is Field3, at row 5. Deleting
    // Field1 at row 4 moves Field3 up into row 4, and the current row number stays the same.
    s.window->ui->actNewField->trigger();
    s.pickField(4);
    s.window->ui->actDeleteField->trigger();
    QCOMPARE(s.window->flt->currentIndex().row(), 4);
    QCOMPARE(s.fieldCell(4, FcName), QStringLiteral("Field3"));
    QVERIFY(s.window->ui->actNewField->isEnabled());
}

// New tables and folders are put in the tree and made current before anything is saved, so the
// checks read the tree, the tabs and the edit state without delivering a notification.
void TestConstructorCommands::addTableAndFolder()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    QAbstractItemModelTester tester(s.tree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    s.pick("$Tbl_Pump");
    s.window->ui->actAddTable->trigger();
    const QModelIndex added = s.window->ui->tvTree->currentIndex();
    QCOMPARE(added.parent().row(), s.row("F_A").row());
    QCOMPARE(added.row(), 2); // after Pump and Valve
    QCOMPARE(s.tree()->getItemKeyLink(added), QStringLiteral("$Tbl_Table1"));
    QCOMPARE(added.sibling(added.row(), 3).data().toString(), QStringLiteral("Table1, Новая таблица"));
    QCOMPARE(added.sibling(added.row(), 2).data().toInt(), 1);
    QVERIFY(s.window->ui->tvTree->isExpanded(s.row("F_A")));
    // Its forms are those of a new table.
    QCOMPARE(s.tabs(), QStringList({"Таблица", "Поля"}));
    QCOMPARE(s.shownName(), QStringLiteral("Table1"));
    QCOMPARE(s.window->ui->leKeyLink->text(), QStringLiteral("$Tbl_Table1"));
    QCOMPARE(s.window->m_editState, 1);
    // The new table starts with a key field of its own, flagged as new because the server has no
    // record of it yet.
    QCOMPARE(s.fieldRows(), QStringList({"KeyLink:0:1:0"}));
    // While one new table is unsaved, a second cannot be started.
    QVERIFY(!s.window->ui->actAddTable->isEnabled());

    // A folder goes after the folder of the current table.
    SchemaFixture f;
    QVERIFY(f.seed());
    f.pick("$Tbl_Pipe");
    f.window->ui->actAddFolder1->trigger();
    const QModelIndex folder = f.window->ui->tvTree->currentIndex();
    // Pipe lies in the folder at row 2, so the new folder takes row 3, at the top level and not
    // inside F_C.
    QCOMPARE(folder.row(), 3);
    QVERIFY(!folder.parent().isValid());
    QCOMPARE(f.tree()->getItemKeyLink(folder), QStringLiteral("TABLES_T01"));
    QCOMPARE(folder.sibling(3, 3).data().toString(), QStringLiteral("Новая папка"));
    QCOMPARE(f.tabs(), QStringList({"Папка"}));
    QCOMPARE(f.window->ui->leNameFolder->text(), QStringLiteral("Новая папка"));
    QCOMPARE(f.window->m_editState, 1);
}

// The menus run their own event loop, so the call that opens one does not return until it is
// closed. A timer started beforehand fires inside that loop, notes the entries and closes the
// menu.
void TestConstructorCommands::contextMenus()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.window->show();
    s.pick("$Tbl_Pump");
    QStringList seen;
    auto readMenu = [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QStringList texts;
            // Actions are listed by object name and separators as a bar, so the comparison covers
            // order and grouping and does not depend on the visible texts.
            for (QAction* a : menu->actions())
                texts << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
            seen << texts.join(' ');
            // Without this the menu would stay open and the test would hang in the call that
            // showed it.
            menu->close();
        }
    };
    QTimer::singleShot(50, readMenu);
    s.window->showContextMenu_tvTree(QPoint(5, 5));
    QTimer::singleShot(50, readMenu);
    s.window->showContextMenu_flt(QPoint(5, 5));
    QCOMPARE(seen, QStringList({"actAddTable1 actAddFolder1 | actDeleteTable1 actDeleteFolder1",
                                "actNewField1 | actDeleteField1"}));
}

void TestConstructorCommands::guard_data()
{
    QTest::addColumn<bool>("creating");
    QTest::addColumn<bool>("yes");
    QTest::newRow("changed, yes") << false << true;
    QTest::newRow("changed, no") << false << false;
    QTest::newRow("new, yes") << true << true;
    QTest::newRow("new, no") << true << false;
}

// Leaving an edited table raises a question instead of showing the new choice. Yes returns to the
// edited table with its text intact; No drops the edits and shows the row chosen last.
void TestConstructorCommands::guard()
{
    QFETCH(bool, creating);
    QFETCH(bool, yes);
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Pump");
    if (creating)
        s.window->ui->actAddTable->trigger();
    SchemaFixture::type(s.window->ui->leNameLoc, QStringLiteral(" правка"));
    const QString edited = s.window->ui->leNameLoc->text();
    // The key is taken before the move, since the tree's current row changes to Tank while the
    // question is open.
    const QString editedKey = s.tree()->getItemKeyLink(s.window->ui->tvTree->currentIndex());
    // Typing into a table still being created leaves the state at 1; it does not turn into an edit
    // of a stored table.
    QCOMPARE(s.window->m_editState, creating ? 1 : 2);

    s.pick("$Tbl_Tank");
    QVERIFY(s.asking(creating ? "Данные были изменены. Продолжить создание таблицы Table1?"
                              : "Данные были изменены. Продолжить редактирование таблицы Pump?"));
    QCOMPARE(s.box()->title(), QStringLiteral("Предупреждение"));
    QCOMPARE(s.shownName(), creating ? QStringLiteral("Table1") : QStringLiteral("Pump")); // the tabs wait
    s.answer(yes ? CPopMessageBox::Yes : CPopMessageBox::No);
    QVERIFY(!s.box()->isVisible());
    if (yes) {
        QCOMPARE(s.tree()->getItemKeyLink(s.window->ui->tvTree->currentIndex()), editedKey);
        QCOMPARE(s.window->ui->leNameLoc->text(), edited);
        QCOMPARE(s.window->m_editState, creating ? 1 : 2);
        // The next move asks again.
        s.pick("$Tbl_Pipe");
        QVERIFY(s.box()->isVisible());
        return;
    }
    QCOMPARE(s.window->m_editState, 0);
    QCOMPARE(s.shownName(), QStringLiteral("Tank"));
    QCOMPARE(s.tree()->getIndexByKeyLink("$Tbl_Table1").isValid(), false);
    // Dropping a new table also removes its row, so F_A is back to Pump and Valve. In the other
    // case the two rows were there throughout.
    QCOMPARE(s.tree()->rowCount(s.row("F_A")), 2);
    // The field actions follow Tank's list, and the next move shows at once.
    QCOMPARE(s.window->m_fltCurrent.row(), 0);
    QVERIFY(s.window->ui->actNewField->isEnabled());
    s.pick("F_C");
    // A folder has no field list, so the remembered field row must be cleared along with the field
    // actions.
    QVERIFY(!s.window->m_fltCurrent.isValid());
    QVERIFY(!s.window->ui->actNewField->isEnabled());
    QCOMPARE(s.tabs(), QStringList({"Папка"}));
    QCOMPARE(s.window->ui->leNameFolder->text(), QStringLiteral("Гамма"));
}

void TestConstructorCommands::guardFollowsTheLatestChoice()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Pump");
    SchemaFixture::type(s.window->ui->leNameLoc, QStringLiteral("!"));
    s.pick("$Tbl_Tank");
    // The question stays open and its target moves from Tank to Pipe, so No has to show Pipe.
    s.pick("$Tbl_Pipe"); // while the question is open
    QVERIFY(s.box()->isVisible());
    s.answer(CPopMessageBox::No);
    QCOMPARE(s.shownName(), QStringLiteral("Pipe"));
    QCOMPARE(s.window->m_editState, 0);

    // Yes after another move still goes back to the edited table.
    s.pick("$Tbl_Pump");
    SchemaFixture::type(s.window->ui->leNameLoc, QStringLiteral("!"));
    s.pick("$Tbl_Tank");
    s.pick("F_B");
    s.answer(CPopMessageBox::Yes);
    QCOMPARE(s.tree()->getItemKeyLink(s.window->ui->tvTree->currentIndex()), QStringLiteral("$Tbl_Pump"));
    // A single exclamation mark also proves that the earlier No really dropped the first edit;
    // otherwise the text would end in two.
    QCOMPARE(s.window->ui->leNameLoc->text(), QStringLiteral("Насос!"));
    // And the question comes again at the next move; Save pressed while it
    // is open saves the edited table and stays with it.
    s.pick("$Tbl_Valve");
    QVERIFY(s.asking("Данные были изменены. Продолжить редактирование таблицы Pump?"));
    // The tree stands on Valve here, yet the save must go by the table in the forms, which is
    // Pump. The same box then shows the result in place of the question.
    s.window->ui->actSaveChanges->trigger();
    QCOMPARE(s.box()->text(), QStringLiteral("Операция на сервере завершена успешно."));
    QCOMPARE(s.query("select nameLoc from Tables where KeyLink = '$Tbl_Pump'").value(0).value("nameLoc").toString(),
             QStringLiteral("Насос!"));
    QCOMPARE(s.tree()->getItemKeyLink(s.window->ui->tvTree->currentIndex()), QStringLiteral("$Tbl_Pump"));
    QCOMPARE(s.window->m_editState, 0);
    s.pick("$Tbl_Valve");
    QCOMPARE(s.shownName(), QStringLiteral("Valve"));

    // A delete asked for while the question is open takes the box: it acts
    // on the edited table, and the question comes back at the next move.
    SchemaFixture::type(s.window->ui->leNameLoc, QStringLiteral("?"));
    s.pick("$Tbl_Tank");
    s.window->ui->actDeleteTable->trigger();
    QVERIFY(s.asking("Вы действительно хотите удалить таблицу Valve"));
    s.answer(CPopMessageBox::No);
    // Refusing the deletion leaves Valve's edits pending, so they are still guarded at the next
    // move.
    QCOMPARE(s.window->m_editState, 2);
    s.pick("$Tbl_Tank");
    QVERIFY(s.asking("Данные были изменены. Продолжить редактирование таблицы Valve?"));
}

void TestConstructorCommands::deleteTableDeletesTheTableItNamed()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Valve");
    s.window->ui->actDeleteTable->trigger();
    QVERIFY(s.asking("Вы действительно хотите удалить таблицу Valve"));
    QCOMPARE(s.box()->iconCode(), 2);
    QCOMPARE(s.box()->typeCode(), 5);
    s.pick("$Tbl_Tank"); // the user moves on while asked
    // The table to delete is fixed when the question is asked. If it were read from the tree at
    // the answer, Tank would be deleted instead of Valve.
    s.answer(CPopMessageBox::Yes);
    QVERIFY(!s.box()->isVisible());
    QVERIFY(s.columns("Valve").isEmpty());
    QCOMPARE(s.columns("Tank"), QStringList({"KeyLink"}));
    // The row goes with the server's notification.
    QVERIFY(s.row("$Tbl_Valve").isValid());
    s.deliver();
    QVERIFY(!s.row("$Tbl_Valve").isValid());
    QCOMPARE(s.shownName(), QStringLiteral("Tank"));

    // No keeps the table; a refusal of the server is shown.
    s.window->ui->actDeleteTable1->trigger();
    s.answer(CPopMessageBox::No);
    QCOMPARE(s.columns("Tank"), QStringList({"KeyLink"}));
    // Child refers to Tank by its key, and with Child stored the server refuses to delete Tank. No
    // notification is delivered in between, so the refusal comes from the server's reply.
    QCOMPARE(s.table({"$Tbl_Child", "Child", "", "$Tbl_Tank", {}, "F_B", {}}), QString());
    s.window->ui->actDeleteTable->trigger();
    s.answer(CPopMessageBox::Yes);
    QVERIFY(s.box()->isVisible());
    QCOMPARE(s.box()->title(), QStringLiteral("Ошибка"));
    // Just the fixed start of the text is compared, as the server's own details follow it; on
    // failure the whole text is printed.
    QVERIFY2(s.box()->text().startsWith("Ошибка -> Неверные параметры Доп. инф: "), qPrintable(s.box()->text()));
    QCOMPARE(s.columns("Tank"), QStringList({"KeyLink"}));
}

void TestConstructorCommands::deleteFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("refusal"); // empty: deleted
    QTest::newRow("an empty stored folder") << "F_C" << "";
    QTest::newRow("a folder with tables") << "F_B" << "Папка Бета содержит таблицы. Операция не выполнена.";
    QTest::newRow("an unsaved folder") << "new" << "Папка Новая папка не сохранена. Операция не выполнена.";
}

void TestConstructorCommands::deleteFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, refusal);
    SchemaFixture s;
    QVERIFY(s.seed());
    // Gamma's only table goes, so its folder is empty and may go too.
    QCOMPARE(fx::schemaRequest(*s.other, "TBL_DELETE", "Pipe", nullptr, nullptr, nullptr), 0);
    s.deliver();
    QVERIFY(s.row("F_C").isValid());
    if (folder == "new") {
        s.pick("F_C");
        s.window->ui->actAddFolder->trigger();
    } else {
        s.pick(folder);
    }
    // Counted after the unsaved folder was added, so it is 4 in that case and 3 in the others.
    const int folders = s.tree()->rowCount();
    s.window->ui->actDeleteFolder->trigger();
    if (!refusal.isEmpty()) {
        QVERIFY(s.asking(refusal));
        QCOMPARE(s.box()->title(), QStringLiteral("Ошибка"));
        // The unsaved folder is not among the three stored ones, and the refused deletion has
        // removed none of them.
        QCOMPARE(s.query("select * from TablesType").size(), 3);
        s.deliver();
        QCOMPARE(s.tree()->rowCount(), folders);
        return;
    }
    QCOMPARE(s.query("select * from TablesType where KeyLink = 'F_C'").size(), 0);
    QCOMPARE(s.tree()->rowCount(), folders); // until the notification comes
    s.deliver();
    QCOMPARE(s.tree()->rowCount(), folders - 1);
    QVERIFY(!s.row("F_C").isValid());
}

QTEST_MAIN(TestConstructorCommands)
#include "tst_ConstructorCommands.moc"
