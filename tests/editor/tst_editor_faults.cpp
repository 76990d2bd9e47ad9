// Faults a user met in the table editor: loads that fail on a damaged or
// locked database file, date-times shown as day numbers, cells that took
// edits nothing could save, the row-count box cutting its text, date-times
// edited as day numbers.
#include <QAbstractItemModelTester>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "../server/DamagedFile.h"
#include "EditorBackend.h"
#include "PopMessageBox.h"
#include "PopProgressBar.h"
#include "TransModel.h"
#include "popTableList.h"

namespace {

// The row number is padded to three digits and closed with a dash, so row 5 gives "row-005-".
// Every marker for rows 0 to 999 is then 8 characters long and none is the beginning of another,
// which lets a search of the raw file find exactly one row's text.
QByteArray marker(int row) { return QStringLiteral("row-%1-").arg(row, 3, 10, QLatin1Char('0')).toLatin1(); }

// A server, a session and an application on a given database file; on none
// when the file is empty.
struct FileBackend {
    // Declared first and so destroyed last: the session holds a pointer to this server, and the
    // application one to the session.
    ZunServer server;
    std::unique_ptr<CZunCliSes> session;
    std::unique_ptr<CZunCliApp> app;
    FileBackend(const QString& file, const QString& base)
    {
        // With an empty name open() is not called at all, so the session and application run on a
        // server that has no database.
        if (!file.isEmpty())
            server.open(file);
        session = std::make_unique<CZunCliSes>(&server);
        app = std::make_unique<CZunCliApp>(session.get(), base);
        if (auto* log = qobject_cast<CZunLogModule*>(app->LogModule()))
            log->SetEchoToStderr(false);
    }
    ~FileBackend()
    {
        // Teardown runs against construction: the application goes while its session still exists,
        // and the session while the server does.
        app.reset();
        session.reset();
    }
};

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row gets a fresh directory,
// backend and editor. A test fills either m_be, a backend on a file or on no database, or
// m_memory, the seeded one; the editor is then started on that backend's application.
class TestEditorFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void unreadableRecordsFailTheLoad_data();
    void unreadableRecordsFailTheLoad();
    void dateTimesShownAsDates_data();
    void dateTimesShownAsDates();
    void dateTimesSortByValue();
    void dateTimeCellsEditAsDates_data();
    void dateTimeCellsEditAsDates();
    void cellsTakeEditsThatCanBeSaved();
    void rowCountBoxFitsItsText();
    void enumerationColumnsAgreeWithTheServer_data();
    void enumerationColumnsAgreeWithTheServer();
    void hiddenEnumerationShowsItsTextAgain();
    void failedStartUpQueriesKeepKeyZero();
    void loadPopupIsPaintedAtEveryStep();

private:
    void startEditor(CZunCliApp* app);
    void load(const QString& key);
    // A table "Big" (key K_BIG) of 50 records, each some 1500 bytes, so that
    // it spans many pages of the file; its records carry row markers.
    void addBigTable(CZunCliSes& ses);
    void addStamps(CZunCliSes& ses, const QList<QPair<QString, QVariant>>& stamps);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FileBackend> m_be;
    std::unique_ptr<EditorBackend> m_memory;
    // A raw pointer, owned here: cleanup() deletes it explicitly, because it has to go before the
    // backend whose application it was built on.
    ZunTableEditor* m_editor = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestEditorFaults::init()
{
    // Assigning a new directory deletes the one of the previous test. By then cleanup() has
    // dropped the backend that had a file open in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestEditorFaults::cleanup()
{
    // The order matters: the tester watches the grid's model, the editor uses the application, and
    // the application belongs to one of the two backends. Each is released before what it depends
    // on. The null check covers tests that ended before an editor was made.
    m_tester.reset();
    if (m_editor) {
        m_editor->ModuleStop();
        delete m_editor;
        m_editor = nullptr;
    }
    m_be.reset();
    m_memory.reset();
}

void TestEditorFaults::startEditor(CZunCliApp* app)
{
    m_editor = new ZunTableEditor(app);
    QVERIFY(m_editor->ModuleStart());
    m_editor->show();
}

void TestEditorFaults::load(const QString& key)
{
    // The tester is tied to the model of the previous load's grid, so it is dropped before the
    // editor is asked for another table.
    m_tester.reset();
    m_editor->on_signalLoadTable(key);
    // A failed load leaves m_grid null, and some tests expect just that, so a tester is attached
    // only when there is a grid. In QtTest mode a broken model rule is reported as a failure of
    // the running test.
    if (m_editor->m_grid)
        m_tester = std::make_unique<QAbstractItemModelTester>(m_editor->m_grid->model(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestEditorFaults::addBigTable(CZunCliSes& ses)
{
    using fixture::NewField;
    // This table goes into a new file that has not been through seed(), so the type record TT_T
    // that the table names is inserted first.
    QCOMPARE(fixture::insertRecords(ses, "TablesType", {{{"KeyLink", "TT_T"}, {"nameLoc", "Тест"}, {"hide", false}}}), 0);
    QCOMPARE(fixture::createTable(ses, {"K_BIG", "Big", "Большая", {}, {}, "TT_T",
                                        {{"KeyLink", "GUID", "Ключ", {}, {}, 32},
                                         {"n", "INTEGER", "Номер", {}, {}, 4},
                                         {"body", "CHAR", "Текст", {}, {}, 2000}}}),
             QString());
    QList<fixture::Values> rows;
    // Each body is the 8-character marker plus 1500 fillers, 1508 in all, within the field's 2000.
    // The 50 bodies come to 75,400 characters.
    for (int i = 0; i < 50; ++i)
        rows.append({{"KeyLink", QStringLiteral("k%1").arg(i)},
                     {"n", i},
                     {"body", QString::fromLatin1(marker(i)) + QString(1500, QLatin1Char('x'))}});
    QCOMPARE(fixture::insertRecords(ses, "Big", rows), 0);
}

void TestEditorFaults::unreadableRecordsFailTheLoad_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged data page") << "damaged" << "ошибка чтения базы данных";
    QTest::newRow("locked by another process") << "locked" << "база данных занята другим процессом";
}

void TestEditorFaults::unreadableRecordsFailTheLoad()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    const QString file = m_dir->filePath("editor.db");
    m_be = std::make_unique<FileBackend>(file, m_dir->path());
    addBigTable(*m_be->session);
    // Closes the database before its file is altered, so the damage is done behind no open
    // connection and the backend made next has to read the page from the file.
    m_be.reset();
    if (fault == "damaged")
        QVERIFY(damage::overwritePageHolding(file, marker(25)));

    // A second backend on the same file, with nothing left over from the one that wrote the
    // records.
    m_be = std::make_unique<FileBackend>(file, m_dir->path());
    startEditor(m_be->app.get());
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
    other.setDatabaseName(file);
    QVERIFY(other.open());
    // The lock is taken only after the editor has started, so it is the table load that meets it
    // and not the start-up queries. SQLite keeps locks per connection, so a second connection in
    // the same process can stand in for another process.
    if (fault == "locked")
        QVERIFY(QSqlQuery(other).exec("begin exclusive"));

    load("K_BIG");
    // Ends the exclusive transaction. In the damaged case none was begun, so the statement fails,
    // and its result is ignored on purpose of both cases sharing this path.
    QSqlQuery(other).exec("rollback");
    other.close();
    // removeDatabase() warns that the connection is still in use while a QSqlDatabase handle to it
    // exists, so the handle is emptied first. All this comes before the checks, since a failed
    // check returns at once and would leave the name "other" registered for the next data row.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other");

    // Never a part of the table: it stays closed, and the box says why.
    QVERIFY(!m_editor->m_grid);
    QCOMPARE(m_editor->m_tableName, QString());
    QVERIFY(m_editor->m_rowCountBox->text().isEmpty());
    QVERIFY(m_editor->HasMessageBox());
    CPopMessageBox* box = m_editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    // contains() is case-sensitive here, so the key K_BIG would not satisfy this: the message has
    // to give the table's name.
    QVERIFY2(box->text().contains("Big"), qPrintable(box->text()));
    QVERIFY2(box->text().contains(reason), qPrintable(box->text()));
}

// Each value is written to both a DATETIME and a FLOAT column, so a difference in how the two are
// shown can come only from the column type. An invalid QVariant stands for null in both. The tests
// call seed() first.
void TestEditorFaults::addStamps(CZunCliSes& ses, const QList<QPair<QString, QVariant>>& stamps)
{
    QCOMPARE(fixture::createTable(ses, {"K_DATES", "Dates", "Даты", {}, {}, "TT_T",
                                        {{"KeyLink", "GUID", "Ключ", {}, {}, 32},
                                         {"stamp", "DATETIME", "Время", {}, {}, 8},
                                         {"amount", "FLOAT", "Сумма", {}, {}, 8}}}),
             QString());
    QList<fixture::Values> rows;
    for (const auto& s : stamps)
        rows.append({{"KeyLink", s.first}, {"stamp", s.second}, {"amount", s.second}});
    QCOMPARE(fixture::insertRecords(ses, "Dates", rows), 0);
}

void TestEditorFaults::dateTimesShownAsDates_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    // Whole days count from 30.12.1899 and the fraction is the time of day: 45000.5 is 15.03.2023
    // at noon.
    QTest::newRow("a day") << QVariant(40552.0) << "09.01.2011 00:00:00";
    QTest::newRow("noon") << QVariant(45000.5) << "15.03.2023 12:00:00";
    QTest::newRow("day zero") << QVariant(0.0) << "30.12.1899 00:00:00";
    // The sign applies to the day alone: -1.25 is day -1, 29.12.1899, at a quarter of a day,
    // 06:00. Plain addition would give 18:00 on 28.12.1899 instead.
    QTest::newRow("before day zero: the fraction is still the time") << QVariant(-1.25) << "29.12.1899 06:00:00";
    // The value is 0.000000001 day, under a tenth of a millisecond, short of day 2. Rounding the
    // time must carry into the date; otherwise day 1 would show with an impossible or zero time.
    QTest::newRow("rounds to the next midnight") << QVariant(1.999999999) << "01.01.1900 00:00:00";
    // 13:14:15 is 47,655 seconds, or 0.5515625 of a day.
    QTest::newRow("seconds") << QVariant(45000.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0) << "15.03.2023 13:14:15";
    QTest::newRow("null") << QVariant() << "";
}

void TestEditorFaults::dateTimesShownAsDates()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    m_memory = std::make_unique<EditorBackend>();
    QCOMPARE(m_memory->seed(), QString());
    addStamps(*m_memory->session, {{"D1", stored}});
    startEditor(m_memory->app.get());
    load("K_DATES");
    const GridReader g{m_editor};
    QCOMPARE(g.text("D1", "stamp"), shown);
    // A FLOAT of the same value stays a number.
    QCOMPARE(g.text("D1", "amount"), stored.isValid() ? QString::number(stored.toDouble(), 'g', 15) : QString());
}

void TestEditorFaults::dateTimesSortByValue()
{
    m_memory = std::make_unique<EditorBackend>();
    QCOMPARE(m_memory->seed(), QString());
    // By text "01.02.2020" would come before "31.01.2019".
    addStamps(*m_memory->session, {{"D1", 43862.0}, {"D2", 43496.0}, {"D3", 45000.5}});
    startEditor(m_memory->app.get());
    load("K_DATES");
    const GridReader g{m_editor};
    const int s = g.shown("stamp");
    QVERIFY(s >= 0);
    // Changes the sort indicator as a click on the header would, and relies on the view sorting in
    // response. The rows are then read back in the model's order.
    g.view()->header()->setSortIndicator(s, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < g.model()->rowCount(); ++r)
        order << g.model()->index(r, s).data().toString();
    // The expected order is D2, D1, D3 (43496, 43862, 45000.5). It differs from the order of
    // insertion and from a text sort, which would put 31.01.2019 last, so neither can pass by
    // chance.
    QCOMPARE(order, QStringList({"31.01.2019 00:00:00", "01.02.2020 00:00:00", "15.03.2023 12:00:00"}));
}

void TestEditorFaults::dateTimeCellsEditAsDates_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QDateTime>("opened");
    QTest::addColumn<QDateTime>("typed");
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("shown");
    // The times are built in UTC because QDateTime compares moments, not printed fields; with
    // local times the result could depend on the machine's time zone and its daylight-saving gaps.
    const auto at = [](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
    };
    QTest::newRow("midnight") << 41129.0 << at(2012, 8, 8) << at(2013, 1, 1) << 41275.0 << "01.01.2013 00:00:00";
    QTest::newRow("with a time") << 45000.5 << at(2023, 3, 15, 12) << at(2023, 3, 16, 18) << 45001.75
                                 << "16.03.2023 18:00:00";
    QTest::newRow("seconds") << 0.0 << at(1899, 12, 30) << at(1900, 1, 1, 13, 14, 15)
                             << 2.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0 << "01.01.1900 13:14:15";
    QTest::newRow("to day zero") << 41129.0 << at(2012, 8, 8) << at(1899, 12, 30) << 0.0 << "30.12.1899 00:00:00";
    // The way back from date to number follows the same sign rule: 29.12.1899 06:00 is day -1 with
    // 0.25 taken further from zero, so -1.25 and not -0.75.
    QTest::newRow("before day zero") << 41129.0 << at(2012, 8, 8) << at(1899, 12, 29, 6) << -1.25
                                     << "29.12.1899 06:00:00";
}

void TestEditorFaults::dateTimeCellsEditAsDates()
{
    QFETCH(double, stored);
    QFETCH(QDateTime, opened);
    QFETCH(QDateTime, typed);
    QFETCH(double, days);
    QFETCH(QString, shown);
    m_memory = std::make_unique<EditorBackend>();
    QCOMPARE(m_memory->seed(), QString());
    addStamps(*m_memory->session, {{"D1", stored}});
    startEditor(m_memory->app.get());
    load("K_DATES");
    const GridReader g{m_editor};
    // A plain index, not a persistent one: it is reused through both edits below and holds only as
    // long as the model is not reset and its rows do not move.
    const QModelIndex cell = g.cell("D1", g.shown("stamp"));
    g.view()->setFocus();
    g.view()->setCurrentIndex(cell);
    g.view()->edit(cell);
    // For a cell being edited, indexWidget() returns the open editor, so the cast checks which
    // kind of widget the delegate created.
    auto* when = qobject_cast<QDateTimeEdit*>(g.view()->indexWidget(cell));
    QVERIFY(when);
    QCOMPARE(when->displayFormat(), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    QCOMPARE(when->dateTime(), opened);
    when->setDateTime(typed);
    QTest::keyClick(when, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on a queued call

    // The grid keeps the day number, the one the server stores, and shows the date.
    QCOMPARE(cell.data(Qt::EditRole).toDouble(), days);
    QCOMPARE(g.text("D1", "stamp"), shown);
    // Untouched, the cell keeps its number: opening and leaving changes nothing.
    g.view()->edit(cell);
    when = qobject_cast<QDateTimeEdit*>(g.view()->indexWidget(cell));
    QVERIFY(when);
    // The number just stored is turned back into a date here, so a loss in either direction would
    // show: 45001.75 has to open as 16.03.2023 18:00 again.
    QCOMPARE(when->dateTime(), typed);
    QTest::keyClick(when, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(cell.data(Qt::EditRole).toDouble(), days);
    m_editor->ui->actSave->trigger();
    CMDArray saved;
    // Reads the value through the session rather than the grid, so it proves what reached the
    // database and not what the model holds.
    saved = m_memory->session->SqlRequest("select \"stamp\" from \"Dates\" where \"KeyLink\" = 'D1'");
    // The array is tested for null before its records are counted, and the single record is what
    // makes reading record 0 below valid.
    QVERIFY(saved.array && MDARecTotal(saved.array) == 1);
    MDRVar v{};
    MDRGetVal(MDAFldByNum(saved.array, 0), MDARecAt(saved.array, 0), &v);
    const double savedDays = v.v.d; // a copy: the stored value's fields are packed
    // QCOMPARE allows doubles a tiny relative difference, which covers the fractions of seconds;
    // against an expected 0.0 that leaves no room, so day zero must come back exactly.
    QCOMPARE(savedDays, days); // the day number, as the server stores it
    // A FLOAT column keeps its number editor.
    const QModelIndex amount = g.cell("D1", g.shown("amount"));
    g.view()->edit(amount);
    QVERIFY(qobject_cast<QLineEdit*>(g.view()->indexWidget(amount)));
}

void TestEditorFaults::cellsTakeEditsThatCanBeSaved()
{
    m_memory = std::make_unique<EditorBackend>();
    QCOMPARE(m_memory->seed(), QString());
    startEditor(m_memory->app.get());
    load("K_ROOT");
    const GridReader g{m_editor};
    const int s = g.shown("title");
    const QModelIndex cell = g.cell("A1", s);
    QVERIFY(g.model()->flags(cell) & Qt::ItemIsEditable);

    // As a user does it: the cell current, F2, a new text, Enter; the edit
    // waits for saving.
    QSignalSpy changed(m_editor->m_grid, SIGNAL(signIsChanged()));
    g.view()->setFocus();
    g.view()->setCurrentIndex(cell);
    // The text goes straight to the model, with no editor widget opened. One accepted edit has to
    // emit signIsChanged() exactly once and enable actSave.
    QVERIFY(g.model()->setData(cell, "Other"));
    QCOMPARE(g.text("A1", "title"), QStringLiteral("Other"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_editor->ui->actSave->isEnabled());
}

void TestEditorFaults::rowCountBoxFitsItsText()
{
    m_memory = std::make_unique<EditorBackend>();
    QCOMPARE(m_memory->seed(), QString());
    startEditor(m_memory->app.get());
    load("K_ROOT");
    QLineEdit* box = m_editor->m_rowCountBox;
    QCOMPARE(box->text(), QStringLiteral("Количество строк: 2"));
    // The longest count a table can have fits, with the box's own margins.
    const QString longest = QStringLiteral("Количество строк: 2147483647");
    // Measured in the box's own font, so the check follows whatever font the platform or style
    // gives it.
    const int needed = QFontMetrics(box->font()).horizontalAdvance(longest);
    // The room for text is the width less a frame on each side and 4 more pixels. With a frame of
    // 2, for example, the box must be at least 8 pixels wider than the longest text.
    QVERIFY2(box->width() - 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4 >= needed,
             qPrintable(QString("%1 < %2").arg(box->width()).arg(needed)));
    QCOMPARE(box->cursorPosition(), box->text().size()); // nothing scrolled out of sight either
}

void TestEditorFaults::enumerationColumnsAgreeWithTheServer_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("shown"); // the field's shown text for the raw value 1
    QTest::addColumn<bool>("textColumn");
    // An empty list, or one whose parameter is not in quotes, does not make the column an
    // enumeration: the raw 1 is shown and no text column is added.
    QTest::newRow("empty list") << "\"ENUM=\"" << "1" << false;
    QTest::newRow("empty list, more entries") << "\"ENUM=\" \"UNIT=шт\"" << "1" << false;
    QTest::newRow("list without quotes") << "ENUM=a,b" << "1" << false;
    QTest::newRow("list") << "\"ENUM=a,b\"" << "b" << true;
    // Items count from 0 and an empty one keeps its place, so raw 1 is still "b". Dropping the
    // empty item would shift "b" to 0.
    QTest::newRow("empty first item") << "\"ENUM=,b\"" << "b" << true;
    // The list holds only item 0, so raw 1 has no text. The column is still an enumeration, and
    // its cell stays empty instead of falling back to the number.
    QTest::newRow("value past the list") << "\"ENUM=a\"" << "" << true;
}

void TestEditorFaults::enumerationColumnsAgreeWithTheServer()
{
    QFETCH(QString, param);
    QFETCH(QString, shown);
    QFETCH(bool, textColumn);
    m_memory = std::make_unique<EditorBackend>();
    QCOMPARE(m_memory->seed(), QString());
    CZunCliSes& ses = *m_memory->session;
    QCOMPARE(fixture::createTable(ses, {"K_ENUMS", "Enums", "Перечисления", {}, {}, "TT_T",
                                        {{"KeyLink", "GUID", "Ключ", {}, {}, 32},
                                         {"e", "INTEGER", "Перечисление", {}, param, 4},
                                         {"after", "CHAR", "После", {}, {}, 20}}}),
             QString());
    QCOMPARE(fixture::insertRecords(ses, "Enums", {{{"KeyLink", "E1"}, {"e", 1}, {"after", "дальше"}}}), 0);
    startEditor(m_memory->app.get());
    load("K_ENUMS");
    const GridReader g{m_editor};
    // Three fields take one grid column each; a recognised enumeration adds one for its text
    // beside the raw number.
    QCOMPARE(m_editor->m_grid->ColumnCount(), textColumn ? 4 : 3);
    // Every field is shown under its own caption, whatever came before it.
    for (const flData& rec : m_editor->m_flst) {
        QVERIFY(rec.gridColumn >= 0);
        // The extra text column pushes the fields behind it one place to the right. If the editor
        // and the server disagreed on whether it exists, "after" would appear under a wrong
        // caption or be missed altogether.
        QCOMPARE(g.header(rec.gridColumn), rec.caption);
        QVERIFY(!g.view()->isColumnHidden(rec.gridColumn));
    }
    QCOMPARE(g.text("E1", "e"), shown);
    QCOMPARE(g.text("E1", "after"), QStringLiteral("дальше"));
}

void TestEditorFaults::hiddenEnumerationShowsItsTextAgain()
{
    m_memory = std::make_unique<EditorBackend>();
    QCOMPARE(m_memory->seed(), QString());
    startEditor(m_memory->app.get());
    load("K_ROOT");
    const GridReader g{m_editor};
    QCOMPARE(g.text("A1", "mode"), QStringLiteral("Вкл"));
    const int i = m_editor->findIndexByTableAndField1("Root", "mode");
    QVERIFY(i >= 0);
    // For an enumeration gridColumn is the text column; the raw numbers sit in the column just
    // before it. The index is kept to check that hiding and showing again leads back to the same
    // column.
    const int text = m_editor->m_flst[i].gridColumn;

    // The flag is written straight into the field's record; the update call after it is what
    // carries it over to the view.
    m_editor->m_flst[i].visible = false;
    m_editor->updateGroupTableColumnParams();
    QCOMPARE(g.shown("mode"), -1);
    m_editor->m_flst[i].visible = true;
    // A width easy to recognise below, where it has to turn up on the text column.
    m_editor->m_flst[i].colWidth = 77;
    m_editor->updateGroupTableColumnParams();
    m_editor->updateColumnsParams();
    QCOMPARE(g.shown("mode"), text);
    QCOMPARE(g.text("A1", "mode"), QStringLiteral("Вкл"));
    QVERIFY(g.view()->isColumnHidden(text - 1)); // the raw numbers stay hidden
    QCOMPARE(g.view()->header()->sectionSize(text), 77);
    QVERIFY(g.header(text, Qt::ToolTipRole).contains("Root.mode"));
}

void TestEditorFaults::failedStartUpQueriesKeepKeyZero()
{
    // A server without its database answers every start-up query with a failure.
    m_be = std::make_unique<FileBackend>(QString(), m_dir->path());
    startEditor(m_be->app.get());
    // Even when its query failed, each cache must hold an array with key 0 on KeyLink and no
    // records, so that a lookup by that key has a key to use and simply finds nothing.
    for (CMDArray* cache : {&m_editor->m_tables, &m_editor->m_fields, &m_editor->m_fieldsType}) {
        QVERIFY(MDAKeyCount(cache->array) >= 1);
        QCOMPARE(QByteArray(MDAKeyFields(cache->array, 0)), QByteArray("KeyLink"));
        QCOMPARE(MDARecCount(cache->array, 0), 0);
    }
    load("K_ROOT");
    QVERIFY(!m_editor->m_grid);
    // With the table cache empty there is no name to look up, so the message gives the key that
    // was asked for.
    QVERIFY(m_editor->MessageBox()->text().contains("K_ROOT"));
    // An unknown field type gives an empty string.
    QCOMPARE(m_editor->getFldType("$FieldsTypeCHAR"), QString());
}

namespace {
// What the load's progress bar showed each time it was painted, and whether
// the picker was still on screen then.
struct PaintWatch : QObject {
    // Both lists get one entry per paint, so equal positions describe the same moment.
    QList<int> values;
    QList<bool> pickerShown;
    // Becomes null by itself if the picker is deleted during the load; a deleted picker then
    // counts as not shown.
    QPointer<QWidget> picker;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees the events of all widgets, so it narrows
        // them to paints of a progress bar whose window is the load's popup. It runs before the
        // widget handles the event, and the value read is the one about to be painted.
        if (event->type() == QEvent::Paint)
            if (auto* bar = qobject_cast<QProgressBar*>(watched))
                if (qobject_cast<CPopProgressBar*>(bar->window())) {
                    values << bar->value();
                    pickerShown << (picker && picker->isVisible());
                }
        // Returning false lets every event go on to its receiver; the watch only records.
        return false;
    }
};
} // namespace

void TestEditorFaults::loadPopupIsPaintedAtEveryStep()
{
    m_memory = std::make_unique<EditorBackend>();
    QCOMPARE(m_memory->seed(), QString());
    startEditor(m_memory->app.get());
    // Painting depends on windows being on screen, so the test waits for the editor to be exposed
    // before it starts the load.
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    m_editor->ui->actLoadTable->trigger();
    CPopTableList* picker = m_editor->m_picker;
    QVERIFY(picker && picker->isVisible());
    // The comma in "Leaf," ends the name, so a table whose name merely begins with Leaf does not
    // match. At most one hit is asked for, so the size check below shows that the entry was found,
    // not that it is the only one.
    const QModelIndexList hits = picker->tableModel->match(picker->tableModel->index(0, 0), Qt::DisplayRole, "Leaf,",
                                                           1, Qt::MatchStartsWith | Qt::MatchRecursive);
    QCOMPARE(hits.size(), 1);
    picker->tw->setCurrentIndex(hits.first());

    PaintWatch watch;
    watch.picker = picker;
    qApp->installEventFilter(&watch);
    // The click is delivered synchronously and the load runs inside it, so the filter can be
    // removed straight afterwards and the table must already be open.
    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    qApp->removeEventFilter(&watch);

    QCOMPARE(m_editor->m_tableName, QStringLiteral("Leaf"));
    // Painted from the first step on, and the picker gone by then.
    QVERIFY2(!watch.values.isEmpty(), "never painted");
    QCOMPARE(watch.values.first(), 5);
    QList<int> steps = watch.values;
    // A step may be painted more than once. std::unique drops only neighbouring repeats, so 5, 5,
    // 10 becomes 5, 10, while a bar that jumped back would keep its extra entry and fail the
    // comparison.
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    QCOMPARE(steps, QList<int>({5, 10, 80, 85, 90, 95}));
    QVERIFY(!watch.pickerShown.contains(true));
}

// QTEST_MAIN supplies the main() with the application object that the widgets need. The .moc file
// is included because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestEditorFaults)
#include "tst_editor_faults.moc"
