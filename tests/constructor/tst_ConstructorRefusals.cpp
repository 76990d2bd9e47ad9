// Changes the server refuses to make to a table that holds records: the
// constructor reports them in its error box and keeps the user's edits, and
// the allowed form of the same change then saves.
#include <QComboBox>
#include <QtTest>

#include "SchemaFixture.h"

class TestConstructorRefusals : public QObject {
    Q_OBJECT

private slots:
    void refusedChangeOfATableWithRecords_data();
    void refusedChangeOfATableWithRecords();
};

void TestConstructorRefusals::refusedChangeOfATableWithRecords_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("text");
    QTest::newRow("type that alters a value")
        << "type"
        << "Ошибка -> Неверные параметры Доп. инф: поле power: тип INTEGER изменил бы значение «1.5» записи P1; "
           "тип поля меняется, только если все значения сохраняются";
    QTest::newRow("another parent")
        << "parent"
        << "Ошибка -> Неверные параметры Доп. инф: таблица Pump содержит записи: другая родительская таблица "
           "задаётся только пустой таблице";
}

void TestConstructorRefusals::refusedChangeOfATableWithRecords()
{
    QFETCH(QString, change);
    QFETCH(QString, text);
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Pump");
    auto chooseType = [&](const QString& type) {
        const QModelIndex cell = s.fields()->index(2, FcType); // power, FLOAT
        s.window->flt->setCurrentIndex(cell);
        s.window->flt->edit(cell);
        auto* combo = s.window->flt->viewport()->findChild<QComboBox*>();
        QVERIFY(combo);
        combo->setCurrentIndex(combo->findText(type));
        s.window->flt->setCurrentIndex(cell.sibling(cell.row(), 0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(s.fieldCell(2, FcType), type);
    };
    if (change == "type")
        chooseType("INTEGER");
    else
        s.window->ui->cmtb->setCurrentIndex(s.window->ui->cmtb->findText("Valve"));
    const QStringList rows = s.fieldRows();
    const QStringList stored = s.storedFields("$Tbl_Pump");
    s.window->ui->actSaveChanges->trigger();
    QCOMPARE(s.box()->title(), QStringLiteral("Ошибка"));
    QCOMPARE(s.box()->text(), text);
    // Nothing changed on the server; the user's edits stay to be mended.
    QCOMPARE(s.storedFields("$Tbl_Pump"), stored);
    QVERIFY(s.query("select parent from Tables where KeyLink = '$Tbl_Pump'").value(0).value("parent").toString().isEmpty());
    QCOMPARE(s.query("select power from Pump order by KeyLink").value(0).value("power").toDouble(), 1.5);
    QCOMPARE(s.window->m_editState, 2); // an edited stored table
    QCOMPARE(s.fieldRows(), rows);
    QVERIFY(s.window->ui->actSaveChanges->isEnabled());

    // A text keeps every number as it reads; an empty parent is the one the table has.
    if (change == "type")
        chooseType("CHAR");
    else
        s.window->ui->cmtb->setCurrentIndex(0); // "<очистить>"
    s.window->ui->actSaveChanges->trigger();
    QCOMPARE(s.box()->text(), QStringLiteral("Операция на сервере завершена успешно."));
    QCOMPARE(s.query("select power from Pump order by KeyLink").value(0).value("power"),
             change == "type" ? QVariant(QStringLiteral("1.5")) : QVariant(1.5));
}

QTEST_MAIN(TestConstructorRefusals)
#include "tst_ConstructorRefusals.moc"
