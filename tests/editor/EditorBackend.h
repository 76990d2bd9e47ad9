// A real server on ":memory:" with a small schema of the editor tests' own,
// one session, the application and a started editor window.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "EditorFixture.h"
#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunLogModule.h"
#include "ZunServer.h"
#include "ZunTabGroup_Lite.h"
#include "ZunTableEditor.h"
#include "ui_ZunTableEditor.h"

// Brings up the chain the editor tests run on: a server opened by the constructor, a session on it
// and an application on the session. seed() then creates the tables through the fixture functions
// and fills them, and its text says which step went wrong. The free functions below take the
// editor through its life on that application: started, loaded with a table under a model tester,
// stopped and deleted. The editor is built on app.get(), so it has to be closed before this struct
// goes. GridReader owns nothing and looks up the editor's current grid at each call.
struct EditorBackend {
    QTemporaryDir dir;
    ZunServer server;
    std::unique_ptr<CZunCliSes> session;
    std::unique_ptr<CZunCliApp> app;
    bool opened = false;

    QString databaseFile() const { return dir.filePath(QStringLiteral("editor.db")); }

    // onFile: a database file in the temporary folder (databaseFile()).
    explicit EditorBackend(bool onFile = false)
    {
        // A failed open does not stop the constructor; the result is kept so that seed() can
        // answer with the server's error text.
        opened = server.open(onFile ? databaseFile() : QStringLiteral(":memory:"));
        session = std::make_unique<CZunCliSes>(&server);
        // The application gets the raw session pointer and the session the address of the server,
        // so each must outlive the one built on it.
        app = std::make_unique<CZunCliApp>(session.get(), dir.path());
        if (auto* log = qobject_cast<CZunLogModule*>(app->LogModule()))
            log->SetEchoToStderr(false);
    }
    ~EditorBackend()
    {
        // The application goes before the session it points to. The server follows after this
        // body, and the folder last because it is declared first, so the database file's folder
        // outlasts the server.
        app.reset();
        session.reset();
    }

    QStringList logLines() const
    {
        // The cast gives null when the module is of another class; the caller then sees an empty
        // list.
        auto* log = qobject_cast<CZunLogModule*>(app->LogModule());
        return log ? log->RecentLines() : QStringList();
    }

    // The tables and records every editor test starts from.
    QString seed()
    {
        // Empty text means success here and in seedRecords(), so a test can compare the result
        // with QString() and see the cause in the failure message.
        if (!opened)
            return server.errorText();
        using fixture::NewField;
        using fixture::NewTable;
        QString why;
        auto key = [] { return NewField{"KeyLink", "GUID", "Ключ", {}, {}, 32}; };
        // After the first failure the remaining calls do nothing, so the text that comes back is
        // the first one, with the table's name in front, as in "Mid: no reply".
        auto create = [&](const NewTable& t) {
            if (why.isEmpty()) {
                why = fixture::createTable(*session, t);
                if (!why.isEmpty())
                    why = t.nameLat + ": " + why;
            }
        };
        // The folder record comes first because every table below names TT_T as its folder.
        if (fixture::insertRecords(*session, QStringLiteral("TablesType"),
                                   {{{"KeyLink", "TT_T"}, {"nameLoc", QStringLiteral("Тест")}, {"hide", false}}})
            != 0)
            return QStringLiteral("TablesType");
        // Ref precedes RefSub, which has it as parent, and Root, which refers to it. Its display
        // setting is followed by a second entry, x=y, that the reading of FIELDS has to cope with.
        create({"K_REF", "Ref", "Справочник", {}, "FIELDS=name;x=y", "TT_T",
                {key(), {"name", "CHAR", "Имя", {}, {}, 50}, {"code", "INTEGER", "Код", {}, {}, 4}}});
        // The first display field exists nowhere and the second, name, belongs to the parent Ref.
        // The SQL test expects such a reference to be shown by Ref's name.
        create({"K_RSUB", "RefSub", "Потомок справочника", "K_REF", "FIELDS=nothere,name", "TT_T",
                {key(), {"code2", "CHAR", "Код 2", {}, {}, 20}}});
        create({"K_PLAIN", "Plain", "Без отображения", {}, {}, "TT_T", {key(), {"label", "CHAR", "Метка", {}, {}, 20}}});
        // The single display field does not exist, so a reference to this table has nothing to
        // show but its key.
        create({"K_BAD", "BadDisp", "Неверное отображение", {}, "FIELDS=nothere", "TT_T",
                {key(), {"label", "CHAR", "Метка", {}, {}, 20}}});
        // Between them these fifteen fields use each of the nine type names. The last three
        // INTEGER fields with a param write ENUM in three ways: quoted, quoted beside a UNIT, and
        // bare.
        create({"K_ROOT", "Root", "Корень", {}, {}, "TT_T",
                {key(),
                 {"title", "CHAR", "Название", {}, {}, 64},
                 {"amount", "INTEGER", "Количество", {}, {}, 4},
                 {"price", "FLOAT", "Цена", {}, {}, 8},
                 {"active", "BOOLEAN", "Активна", {}, {}, 1},
                 {"stamp", "DATETIME", "Время", {}, {}, 8},
                 {"ref", "GUID_REF", "Ссылка", "K_REF", {}, 32},
                 {"refSub", "GUID_REF", "Ссылка на потомка", "K_RSUB", {}, 32},
                 {"refPlain", "GUID_REF", "Ссылка без отображения", "K_PLAIN", {}, 32},
                 {"refBad", "GUID_REF", "Неверная ссылка", "K_BAD", {}, 32},
                 {"note", "MEMO", "Примечание", {}, {}, 0},
                 {"mode", "INTEGER", "Режим", {}, "\"ENUM=Выкл,Вкл,Авто\"", 4},
                 {"photo", "BLOB", "Фото", {}, {}, 0},
                 {"kind", "INTEGER", "Вид", {}, "\"ENUM=Один,Два\" \"UNIT=шт\"", 4},
                 {"level", "INTEGER", "Уровень", {}, "ENUM=a,b", 4}}});
        // Root, Mid and Leaf form a chain of three, created parent first.
        create({"K_MID", "Mid", "Средняя", "K_ROOT", {}, "TT_T", {key(), {"midName", "CHAR", "Среднее имя", {}, {}, 40}}});
        create({"K_LEAF", "Leaf", "Лист", "K_MID", {}, "TT_T", {key(), {"leafVal", "INTEGER", "Значение", {}, {}, 4}}});
        create({"K_SP1", "Spare1", "Запасная 1", {}, {}, "TT_T", {key(), {"x", "CHAR", "Икс", {}, {}, 10}}});
        create({"K_SP2", "Spare2", "Запасная 2", {}, {}, "TT_T", {key(), {"x", "CHAR", "Икс", {}, {}, 10}}});
        if (!why.isEmpty())
            return why;
        // Records follow once every table exists, since they are built from the structure the
        // server reports for each table.
        return seedRecords();
    }

    QString seedRecords()
    {
        using fixture::Values;
        // s1 stands in both Ref and RefSub: a record of a derived table has one row per table of
        // its chain, tied by the same KeyLink. The name it shows comes from its Ref row.
        int rc = fixture::insertChainRecords(
            *session, {{"Ref",
                        {{{"KeyLink", "r1"}, {"name", QStringLiteral("Первый")}, {"code", 1}},
                         {{"KeyLink", "r2"}, {"name", QStringLiteral("Второй")}, {"code", 2}},
                         {{"KeyLink", "s1"}, {"name", QStringLiteral("Потомок")}, {"code", 3}}}},
                       {"RefSub", {{{"KeyLink", "s1"}, {"code2", "x"}}}},
                       {"Plain", {{{"KeyLink", "p1"}, {"label", QStringLiteral("Метка")}}}},
                       {"BadDisp", {{{"KeyLink", "b1"}, {"label", QStringLiteral("Плохо")}}}}});
        if (rc != 0)
            return QStringLiteral("references: %1").arg(rc);
        // A1 has a value in every Root field and points to one record in each of the referenced
        // tables. Its mode 1 is the second word of the list, counted from zero: "Вкл".
        const Values a1 = {{"KeyLink", "A1"},      {"title", QStringLiteral("Альфа")},
                           {"amount", 5},          {"price", 1.5},
                           {"active", true},       {"stamp", 45000.5},
                           {"ref", "r1"},          {"refSub", "s1"},
                           {"refPlain", "p1"},     {"refBad", "b1"},
                           {"note", QStringLiteral("Строка примечания")},
                           {"mode", 1},            {"kind", 0},
                           {"level", 1},           {"photo", "bin"}};
        const Values l1 = {{"KeyLink", "L1"}, {"title", QStringLiteral("Лист-1")}, {"amount", 7}, {"mode", 2}};
        // L1 has a row in all three tables, so it is the one record Leaf shows, while Root shows
        // A1 and L1.
        rc = fixture::insertChainRecords(*session, {{"Root", {a1, l1}},
                                                    {"Mid", {{{"KeyLink", "L1"}, {"midName", QStringLiteral("Средний-1")}}}},
                                                    {"Leaf", {{{"KeyLink", "L1"}, {"leafVal", 10}}}}});
        return rc == 0 ? QString() : QStringLiteral("root records: %1").arg(rc);
    }
};

// A new editor started and shown at a size that puts rows on the screen;
// false when it did not start or its window never showed.
inline bool startShown(EditorBackend& be, ZunTableEditor*& editor, const QSize& size)
{
    // The caller's pointer is set before the start, so closeEditor() can still delete an editor
    // that failed to start.
    editor = new ZunTableEditor(be.app.get());
    if (!editor->ModuleStart())
        return false;
    editor->resize(size);
    editor->show();
    // Waits with the event loop running until the window is exposed, and gives false on time-out.
    return QTest::qWaitForWindowExposed(editor);
}

// The editor stopped and deleted, as a test's cleanup leaves it.
inline void closeEditor(ZunTableEditor*& editor)
{
    // Null is accepted and the pointer is cleared at the end, so a second call does nothing.
    if (!editor)
        return;
    editor->ModuleStop();
    delete editor;
    editor = nullptr;
}

// The table loaded in the editor, its grid's model under the tester from
// then on; no tester when no grid was made.
inline void loadUnderTester(ZunTableEditor* editor, const QString& key,
                            std::unique_ptr<QAbstractItemModelTester>& tester)
{
    // The old tester is dropped before loading, so it does not watch a grid model that is being
    // exchanged.
    tester.reset();
    editor->on_signalLoadTable(key);
    if (editor->m_grid)
        tester = std::make_unique<QAbstractItemModelTester>(editor->m_grid->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// The editor's column record of the chain table's field; a failed check and
// a blank record when there is none.
inline flData& columnRecord(ZunTableEditor* editor, const QString& table, const QString& field)
{
    // Static because a reference is returned and must bind to something that outlives the call.
    static flData none;
    const int i = editor->findIndexByTableAndField1(table, field);
    if (i < 0) {
        // qFail records the failure but does not leave the calling test, hence the blank record
        // after it.
        QTest::qFail(qPrintable(QStringLiteral("no record %1.%2").arg(table, field)), __FILE__, __LINE__);
        return none;
    }
    return editor->m_flst[i];
}

// What the editor's grid shows, read through its model and view.
struct GridReader {
    ZunTableEditor* editor;

    QAbstractItemModel* model() const { return editor->m_grid ? editor->m_grid->model() : nullptr; }
    QTreeView* view() const { return editor->ui->tvTab; }

    // Grid columns carrying the name, in column order.
    QList<int> sections(const QString& name) const
    {
        // A list, since a name may stand on more than one column; it is empty without a grid.
        QList<int> out;
        for (int i = 0; editor->m_grid && i < editor->m_grid->ColumnCount(); ++i)
            if (editor->m_grid->GetColumnParam(i)->name == name)
                out << i;
        return out;
    }
    // The shown column of that name; -1 when none is shown.
    int shown(const QString& name) const
    {
        for (int s : sections(name))
            if (!view()->isColumnHidden(s))
                return s;
        return -1;
    }
    QString header(int section, int role = Qt::DisplayRole) const
    {
        return model()->headerData(section, Qt::Horizontal, role).toString();
    }
    QModelIndex cell(const QString& key, int section) const
    {
        // The key's index supplies the row, the section supplies the column.
        const QModelIndex row = editor->m_grid->GetModelIndexByKeyLink(key);
        return model()->index(row.row(), section);
    }
    QString text(const QString& key, const QString& name) const
    {
        const int s = shown(name);
        // The marker tells a column that is not shown from a cell that is empty.
        return s < 0 ? QStringLiteral("<hidden>") : cell(key, s).data().toString();
    }
    // The shown columns in the view's order: their names, or their captions.
    QStringList shownOrder(bool captions = false) const
    {
        QHeaderView* header = view()->header();
        QStringList out;
        for (int v = 0; v < header->count(); ++v) {
            // Walks visual positions and translates each to its logical column. With columns 0, 1,
            // 2 and the last one dragged to the front, the names come out as 2, 0, 1.
            const int logical = header->logicalIndex(v);
            if (!view()->isColumnHidden(logical)) {
                const ColumnParam* p = editor->m_grid->GetColumnParam(logical);
                out << (captions ? p->caption : p->name);
            }
        }
        return out;
    }
};
