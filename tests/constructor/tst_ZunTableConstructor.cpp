// The table constructor window against a real server session: its form and
// tool bar, start-up, the schema tree, the forms and the edit state, the
// field list and the key and type rules.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "ConstructorBackend.h"
#include "PopMessageBox.h"

using fixture::NewTable;

class TestZunTableConstructor : public QObject {
    Q_OBJECT

private slots:
    void formAndToolBar();
    void startUpLog();
    void failingStartUp_data();
    void failingStartUp();
};

void TestZunTableConstructor::formAndToolBar()
{
    ConstructorBackend b;
    ZunTableConstructor w(b.app.get());
    QCOMPARE(w.objectName(), QStringLiteral("ZunTableConstructor"));
    QCOMPARE(w.size(), QSize(1164, 724));
    const QStringList actions = {"actAddTable",     "actAddFolder",    "actNewField",  "actDeleteTable",
                                 "actDeleteField",  "actDeleteFolder", "actSaveChanges", "actSearch",
                                 "actAddFolder1",   "actAddTable1",    "actDeleteTable1", "actNewField1",
                                 "actDeleteField1", "actDeleteFolder1"};
    QStringList made;
    for (QAction* a : w.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (!a->objectName().isEmpty())
            made << a->objectName();
    QCOMPARE(made, actions);
    QCOMPARE(w.ui->actAddFolder->iconText(), QStringLiteral("Папка"));
    QCOMPARE(w.ui->actSaveChanges->toolTip(), QStringLiteral("Сохранить изменения"));
    QCOMPARE(w.ui->lb4->text(), QStringLiteral("nameLat (имя таблицы):     "));
    QCOMPARE(w.ui->cbNoRes->text(), QStringLiteral("noRes") + QString(33, ' '));
    QCOMPARE(w.ui->lb5->text(), QStringLiteral("newBefore") + QString(18, ' '));
    QCOMPARE(w.ui->lb12->text(), QStringLiteral("nameLoc (имя папки):      "));
    QCOMPARE(w.ui->lb1->minimumWidth(), 165);
    QVERIFY(w.ui->leKeyLink->isReadOnly());
    QVERIFY(w.ui->leKeyFolder->isReadOnly());
    QStringList tabs;
    for (int i = 0; i < w.ui->tbWid->count(); ++i)
        tabs << w.ui->tbWid->tabText(i);
    QCOMPARE(tabs, QStringList({"Таблица", "Папка", "Поля"}));

    // Tool bar, left to right.
    QStringList bar;
    for (QAction* a : w.ui->toolBar->actions()) {
        QWidget* widget = w.ui->toolBar->widgetForAction(a);
        if (a->isSeparator())
            bar << "|";
        else if (widget == w.m_searchBox)
            bar << "search box";
        else if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction() != a)
            bar << button->text();
        else
            bar << a->text();
    }
    QCOMPARE(bar, QStringList({"search box", "Поиск", "|", "Новый", "Удалить", "|", "Сохранить"}));
    QCOMPARE(w.m_menuNew->actions().size(), 4);
    QCOMPARE(w.m_menuNew->actions().at(0), w.ui->actAddFolder);
    QVERIFY(w.m_menuNew->actions().at(2)->isSeparator());
    QCOMPARE(w.m_menuDelete->actions().at(3), w.ui->actDeleteField);
    QCOMPARE(w.m_butSave->defaultAction(), w.ui->actSaveChanges);
}

void TestZunTableConstructor::startUpLog()
{
    ConstructorBackend b;
    QCOMPARE(b.folders({{"TT_A", "Альфа"}}), QString());
    QCOMPARE(b.table({"K_A", "Alpha", "Первая", {}, {}, "TT_A", {}}), QString());
    QVERIFY(b.start());
    QCOMPARE(b.window->ModTitle(), QStringLiteral("Конструктор таблиц"));
    QStringList steps;
    for (const QString& line : b.logLines())
        if (line.contains("ZunTableConstructor::ModuleStart"))
            steps << line.section(' ', -2);
    QCOMPARE(steps, QStringList({"End loadTables", "End setTreeArrangement", "End fillListExcl", "End loadTableList",
                                 "End loadTableTypeList", "End loadInfo"}));
    QCOMPARE(b.window->m_editState, 0);
    QVERIFY(!b.window->m_loading);
    QCOMPARE(MDAKeyFields(b.window->m_tables.array, 0), "KeyLink");
    QCOMPARE(MDAKeyFields(b.window->m_tables.array, 1), "TablesTypeKey;nameLat");
    QCOMPARE(MDAKeyFields(b.window->m_fields.array, 3), "TablesKey;nameLat");
    QCOMPARE(MDAKeyFields(b.window->m_fieldsType.array, 1), "nameLoc");
    QAbstractItemModelTester treeTester(b.tree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester fieldTester(b.fields(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestZunTableConstructor::failingStartUp_data()
{
    QTest::addColumn<int>("passes");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("keyedCaches");
    QTest::newRow("Tables") << 0 << "TABLES" << 0;
    QTest::newRow("Fields") << 1 << "FIELDS" << 1;
    QTest::newRow("FieldsType") << 3 << "FieldsType" << 3;
}

void TestZunTableConstructor::failingStartUp()
{
    QFETCH(int, passes);
    QFETCH(QString, logged);
    QFETCH(int, keyedCaches);
    ConstructorBackend b;
    b.session->FailWaitAfter(passes);
    QVERIFY(!b.start());
    QStringList failures;
    for (const QString& line : b.logLines())
        if (line.contains("TableConstructor:loadTables"))
            failures << line;
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().endsWith("server request, error GetTableRecords " + logged), qPrintable(failures.first()));
    // The caches read before the failure stay keyed; the later ones are not read.
    const QList<CMDArray*> caches = {&b.window->m_tables, &b.window->m_fields, &b.window->m_tablesType,
                                     &b.window->m_fieldsType};
    for (int i = 0; i < caches.size(); ++i)
        QCOMPARE(MDAKeyCount(caches[i]->array) > 0, i < keyedCaches);
    // The window tells the user and stays inert.
    QVERIFY(b.window->HasMessageBox());
    QCOMPARE(b.window->MessageBox()->title(), QStringLiteral("Ошибка"));
    QVERIFY(!b.window->m_treeModel);
    QVERIFY(b.window->MessageData(nullptr));
    b.window->MessageOn();
}

QTEST_MAIN(TestZunTableConstructor)
#include "tst_ZunTableConstructor.moc"
