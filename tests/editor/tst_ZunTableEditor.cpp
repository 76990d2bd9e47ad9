// The table editor window against a real server session: start-up, loading
// a table and its parent chain, what the grid shows, column display, the
// requests, and the failure paths of a load.
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "EditorBackend.h"
#include "PopMessageBox.h"
#include "PopProgressBar.h"
#include "TransModel.h"
#include "popTableList.h"

namespace {

// The value points into the bytes, which must outlive it.
MDRVar textVar(const QByteArray& bytes)
{
    MDRVar v{};
    v.type = MDR_TEXT;
    v.v.t.len = bytes.size();
    v.v.t.ptr = bytes.constData();
    return v;
}

// Changes a text field of a record of the editor's Tables cache, as a
// broken schema on the server would deliver it.
void setCachedTable(CMDArray& tables, const QByteArray& key, const char* field, const QByteArray& value)
{
    const MDRVar k = textVar(key);
    MDRData* rec = MDARecSeekV(tables.array, 0, &k, nullptr);
    if (!rec) {
        rec = MDARecNew(tables.array);
        tables.SetValF(rec, "KeyLink", k);
    } else {
        rec = MDARecEdit(rec);
    }
    tables.SetValF(rec, field, textVar(value));
    MDARecPost(rec, nullptr);
}

// The enabled actions and buttons; the actions inside the export, preview
// and print menus follow their buttons.
QStringList enabledControls(ZunTableEditor* e)
{
    QStringList out;
    const QList<QAction*> inButtons = e->m_menuExport->actions() + e->m_menuPreview->actions()
        + e->m_menuPrint->actions();
    for (QAction* a : e->findChildren<QAction*>())
        if (!a->objectName().isEmpty() && a->isEnabled() && !inButtons.contains(a))
            out << a->objectName();
    const QList<QPair<const char*, QToolButton*>> buttons = {{"m_butExport", e->m_butExport},
                                                             {"m_butPreview", e->m_butPreview},
                                                             {"m_butPrint", e->m_butPrint},
                                                             {"m_butSettings", e->m_butSettings}};
    for (const auto& b : buttons)
        if (b.second->isEnabled())
            out << QString::fromLatin1(b.first);
    out.sort();
    return out;
}

const QStringList kIdleControls = {"actLoadTable", "actSettings", "actShowHint", "m_butSettings"};

} // namespace

class TestZunTableEditor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formAndToolBar();
    void startUpCaches();
    void controlStates_data();
    void controlStates();

    void columnRecords_data();
    void columnRecords();
    void parentChain();
    void gridShows_data();
    void gridShows();
    void displayDefaults();
    void headerHints();
    void columnLook_data();
    void columnLook();
    void columnOrder();
    void colourForms_data();
    void colourForms();

    void recordLookUps();
    void schemaLookUps_data();
    void schemaLookUps();
    void requests();

    void brokenLoad_data();
    void brokenLoad();
    void failingRecordsTool();
    void closeFreesRecords_data();
    void closeFreesRecords();
    void pendingChangeBeforeLoad_data();
    void pendingChangeBeforeLoad();
    void fieldWithoutSchemaRecord();
    void windowWithoutStart();
    void pickerOpensOnce();
    void tableDeleteAnswer();

private:
    std::unique_ptr<EditorBackend> be;
    ZunTableEditor* editor = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void makeEditor();
    void load(const QString& key);
    GridReader grid() const { return GridReader{editor}; }
    flData& record(const QString& table, const QString& field);
};

void TestZunTableEditor::init()
{
    be = std::make_unique<EditorBackend>();
    QCOMPARE(be->seed(), QString());
    makeEditor();
}

void TestZunTableEditor::cleanup()
{
    tester.reset();
    closeEditor(editor);
    be.reset();
}

void TestZunTableEditor::makeEditor()
{
    editor = new ZunTableEditor(be->app.get());
    QVERIFY(editor->ModuleStart());
}

void TestZunTableEditor::load(const QString& key)
{
    loadUnderTester(editor, key, tester);
}

flData& TestZunTableEditor::record(const QString& table, const QString& field)
{
    return columnRecord(editor, table, field);
}

// ---- form, start-up, control states ----

void TestZunTableEditor::formAndToolBar()
{
    Ui_ZunTableEditor* ui = editor->ui;
    QCOMPARE(editor->objectName(), QStringLiteral("ZunTableEditor"));
    QCOMPARE(ui->actNewRec->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(ui->acDelRec->shortcut(), QKeySequence(QStringLiteral("Del")));
    QCOMPARE(ui->actShowHint->toolTip(), QStringLiteral("Показывать имя таблицы и имя поля в хинте"));
    QCOMPARE(ui->tvTab->font().family(), QStringLiteral("Calibri"));
    QCOMPARE(ui->tvTab->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(ui->tvTab->contextMenuPolicy(), Qt::CustomContextMenu);

    // Tool bar: the form's actions, then the three menu buttons before
    // actShowHint, the settings button and the row-count box at the end.
    QStringList order;
    for (QAction* a : ui->toolBar->actions()) {
        QWidget* w = ui->toolBar->widgetForAction(a);
        if (w == editor->m_butExport) order << "export";
        else if (w == editor->m_butPreview) order << "preview";
        else if (w == editor->m_butPrint) order << "print";
        else if (w == editor->m_butSettings) order << "settings";
        else if (w == editor->m_rowCountBox) order << "rows";
        else order << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    }
    QCOMPARE(order, QStringList({"actLoadTable", "actCloseTable", "|", "actNewRec", "acDelRec", "|", "actSave",
                                 "actCancel", "|", "export", "preview", "print", "actShowHint", "actSettings",
                                 "settings", "rows"}));

    const QList<QPair<QToolButton*, QStringList>> menus = {
        {editor->m_butExport, {"actExportAll", "actExportSelected"}},
        {editor->m_butPreview, {"actPreviewAll", "actPreviewSelected"}},
        {editor->m_butPrint, {"actPrintAll", "actPrintSelected"}},
        {editor->m_butSettings, {"actUseSettings", "actOpenSettings", "|", "actSaveChanges", "actCancelChanges"}}};
    for (const auto& m : menus) {
        QCOMPARE(m.first->popupMode(), QToolButton::InstantPopup);
        QStringList items;
        for (QAction* a : m.first->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        QCOMPARE(items, m.second);
    }
    QVERIFY(editor->m_rowCountBox->isReadOnly());
    QCOMPARE(editor->m_rowCountBox->text(), QString());
    QVERIFY(editor->m_rowCountBox->minimumWidth() >= 150);
}

void TestZunTableEditor::startUpCaches()
{
    QCOMPARE(editor->ModTitle(), QStringLiteral("Редактор таблиц"));
    QCOMPARE(QString::fromLatin1(MDAKeyFields(editor->m_fields.array, 0)), QStringLiteral("KeyLink"));
    QCOMPARE(QString::fromLatin1(MDAKeyFields(editor->m_fields.array, 1)), QStringLiteral("TablesKey"));
    QCOMPARE(QString::fromLatin1(MDAKeyFields(editor->m_fields.array, 2)), QStringLiteral("TablesKey;pos"));
    QCOMPARE(QString::fromLatin1(MDAKeyFields(editor->m_fields.array, 3)), QStringLiteral("TablesKey;nameLat"));
    QCOMPARE(MDAKeyCount(editor->m_tables.array), 2);
    QCOMPARE(QString::fromLatin1(MDAKeyFields(editor->m_tables.array, 1)), QStringLiteral("nameLat"));
    QCOMPARE(MDAKeyCount(editor->m_fieldsType.array), 1);
    QCOMPARE(MDARecCount(editor->m_fieldsType.array, 0), 9);
    QCOMPARE(MDARecCount(editor->m_tables.array, 0), 9);
    QCOMPARE(editor->m_optionsDir, be->app->BasePath() + "files/Options/");
    QVERIFY(be->logLines().join('\n').contains("TableEditor:ModuleStart"));
    QVERIFY(be->logLines().join('\n').contains("after loadtables()"));
}

void TestZunTableEditor::controlStates_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("rowBox");
    const QStringList open = QStringList(kIdleControls)
        << "actCloseTable" << "actNewRec" << "actOpenSettings" << "actUseSettings" << "m_butExport" << "m_butPreview" << "m_butPrint";
    QTest::newRow("constructed") << "constructed" << kIdleControls << "";
    QTest::newRow("loaded") << "loaded" << (QStringList(open) << "acDelRec") << "Количество строк: 2";
    QTest::newRow("loaded empty") << "empty" << open << "Количество строк: 0";
    QTest::newRow("closed") << "closed" << kIdleControls << "";
    QTest::newRow("failed after a load") << "failed" << kIdleControls << "";
}

void TestZunTableEditor::controlStates()
{
    QFETCH(QString, stage);
    QFETCH(QStringList, enabled);
    QFETCH(QString, rowBox);
    if (stage == "constructed") {
        editor->ModuleStop();
        delete editor;
        editor = new ZunTableEditor(be->app.get());
    } else if (stage == "empty") {
        load("K_SP1");
    } else {
        load("K_ROOT");
    }
    if (stage == "closed")
        editor->ui->actCloseTable->trigger();
    if (stage == "failed") {
        setCachedTable(editor->m_tables, "K_ROOT", "parent", "K_GONE_AWAY");
        setCachedTable(editor->m_tables, "K_GONE_AWAY", "nameLat", "GoneAway");
        load("K_MID");
    }
    enabled.sort();
    QCOMPARE(enabledControls(editor), enabled);
    QCOMPARE(editor->m_rowCountBox->text(), rowBox);
    QVERIFY(editor->ui->actShowHint->isChecked());
    QVERIFY(editor->ui->actSettings->isChecked());
    QVERIFY(editor->ui->actUseSettings->isChecked());
    QVERIFY(editor->m_butSettings->isChecked());
    QCOMPARE(editor->m_grid != nullptr, stage == "loaded" || stage == "empty");
}

// ---- loading ----

void TestZunTableEditor::columnRecords_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<int>("gridColumn");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("link"); // key, table, fields, field type
    QTest::addColumn<QString>("enumValues");
    QTest::newRow("key") << "KeyLink" << 0 << 0 << "GUID" << "Ключ" << ",,," << "";
    QTest::newRow("char") << "title" << 1 << 1 << "CHAR" << "Название" << ",,," << "";
    QTest::newRow("float") << "price" << 3 << 3 << "FLOAT" << "Цена" << ",,," << "";
    QTest::newRow("datetime") << "stamp" << 5 << 5 << "DATETIME" << "Время" << ",,," << "";
    QTest::newRow("link, two columns") << "ref" << 6 << 7 << "GUID_REF" << "Ссылка" << "K_REF,Ref,name,CHAR" << "";
    QTest::newRow("link into a child: the parent's fields") << "refSub" << 7 << 9 << "GUID_REF" << "Ссылка на потомка"
                                                              << "K_REF,Ref,name,CHAR" << "";
    QTest::newRow("link without display fields") << "refPlain" << 8 << 10 << "GUID_REF" << "Ссылка без отображения"
                                                 << "K_PLAIN,Plain,," << "";
    QTest::newRow("link whose display fields are missing") << "refBad" << 9 << 11 << "GUID_REF" << "Неверная ссылка"
                                                           << "K_BAD,BadDisp,," << "";
    QTest::newRow("memo") << "note" << 10 << 13 << "MEMO" << "Примечание" << ",,," << "";
    QTest::newRow("enumeration") << "mode" << 11 << 15 << "INTEGER" << "Режим" << ",,," << "Выкл;Вкл;Авто";
    QTest::newRow("after a blob, enumeration up to its quote") << "kind" << 12 << 17 << "INTEGER" << "Вид" << ",,,"
                                                               << "Один;Два";
    QTest::newRow("enumeration without quotes") << "level" << 13 << 18 << "INTEGER" << "Уровень" << ",,," << "";
}

void TestZunTableEditor::columnRecords()
{
    QFETCH(QString, field);
    QFETCH(int, ordinal);
    QFETCH(int, gridColumn);
    QFETCH(QString, type);
    QFETCH(QString, caption);
    QFETCH(QString, link);
    QFETCH(QString, enumValues);
    load("K_ROOT");
    QCOMPARE(editor->m_flst.size(), 14); // fifteen fields, the blob left out
    QCOMPARE(editor->findIndexByTableAndField1("Root", "photo"), -1);
    const flData& r = record("Root", field);
    QCOMPARE(r.tableName, QStringLiteral("Root"));
    QCOMPARE(r.tableField, "Root." + field);
    QCOMPARE(r.ordinal, ordinal);
    QCOMPARE(r.gridColumn, gridColumn);
    QCOMPARE(r.typeName, type);
    QCOMPARE(r.caption, caption);
    QCOMPARE(QStringList({r.linkTableKey, r.linkTableName, r.linkFields, r.linkFieldType}).join(','), link);
    QCOMPARE(r.enumValues, enumValues);
}

void TestZunTableEditor::parentChain()
{
    load("K_LEAF");
    QCOMPARE(editor->m_chainTables, QStringList({"Root", "Mid", "Leaf"}));
    QCOMPARE(editor->m_chainKeys, QStringList({"K_ROOT", "K_MID", "K_LEAF"}));
    QCOMPARE(editor->m_chainArrays.size(), 3);
    QCOMPARE(int(MDAFldCount(editor->m_chainArrays[1]->array)), 2);
    QCOMPARE(editor->m_tableName, QStringLiteral("Leaf"));
    QCOMPARE(editor->ModTitle(), QStringLiteral("Leaf - Редактор таблиц"));
    for (const char* table : {"Mid", "Leaf"}) {
        const flData& key = record(table, "KeyLink");
        QCOMPARE(key.ordinal, -1);
        QCOMPARE(key.gridColumn, -1);
        QCOMPARE(editor->FindTabInd(table), editor->findIndexByTableAndField1(table, "KeyLink"));
    }
    // Display numbers run on across the chain.
    QCOMPARE(record("Mid", "midName").ordinal, 14);
    QCOMPARE(record("Leaf", "leafVal").ordinal, 15);
    QCOMPARE(record("Leaf", "leafVal").gridColumn, 20);
    // The chain's records only.
    QCOMPARE(grid().model()->rowCount(), 1);
    QCOMPARE(grid().text("L1", "midName"), QStringLiteral("Средний-1"));
    QCOMPARE(grid().text("L1", "leafVal"), QStringLiteral("10"));
    QCOMPARE(grid().text("L1", "mode"), QStringLiteral("Авто"));
    QCOMPARE(grid().header(grid().shown("leafVal")), QStringLiteral("Значение"));
}

void TestZunTableEditor::gridShows_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("raw"); // the hidden raw column beside it
    QTest::newRow("key") << "KeyLink" << "Ключ" << "A1" << "";
    QTest::newRow("char") << "title" << "Название" << "Альфа" << "";
    QTest::newRow("integer") << "amount" << "Количество" << "5" << "";
    QTest::newRow("link") << "_ref" << "Ссылка" << "Первый" << "ref";
    QTest::newRow("link into a child") << "_refSub" << "Ссылка на потомка" << "Потомок" << "refSub";
    QTest::newRow("link without display") << "refPlain" << "Ссылка без отображения" << "p1" << "";
    QTest::newRow("link with missing display") << "refBad" << "Неверная ссылка" << "b1" << "";
    QTest::newRow("memo") << "_note" << "Примечание" << "Строка примечания" << "note";
    QTest::newRow("enumeration") << "mode" << "Режим" << "Вкл" << "mode";
    QTest::newRow("second enumeration") << "kind" << "Вид" << "Один" << "kind";
    QTest::newRow("no enumeration") << "level" << "Уровень" << "1" << "";
}

void TestZunTableEditor::gridShows()
{
    QFETCH(QString, column);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, raw);
    load("K_ROOT");
    const GridReader g = grid();
    QCOMPARE(g.model()->rowCount(), 2);
    QVERIFY(g.sections("photo").isEmpty());
    const int s = g.shown(column);
    QVERIFY2(s >= 0, qPrintable(column));
    QCOMPARE(g.header(s), caption);
    QCOMPARE(g.text("A1", column), text);
    QCOMPARE(editor->m_grid->GetColumnParam(s)->tableName, QStringLiteral("Root"));
    if (!raw.isEmpty()) {
        QList<int> rawSections = g.sections(raw);
        rawSections.removeAll(s);
        QCOMPARE(rawSections.size(), 1);
        QVERIFY(g.view()->isColumnHidden(rawSections.first()));
        QCOMPARE(rawSections.first(), s - 1);
    }
    // The first row is current and selected.
    QCOMPARE(g.view()->currentIndex().row(), 0);
    QVERIFY(g.view()->selectionModel()->isRowSelected(0, QModelIndex()));
}

void TestZunTableEditor::displayDefaults()
{
    load("K_ROOT");
    const QFontInfo font(editor->ui->tvTab->font());
    for (const flData& r : editor->m_flst) {
        QVERIFY(r.visible);
        QCOMPARE(r.fontName, font.family());
        QCOMPARE(r.fontSize, int(font.pointSizeF()));
        QCOMPARE(r.fontColor, 0);
        QCOMPARE(r.fontStyle, 0);
        QCOMPARE(r.colWidth, 200);
        QCOMPARE(r.colOrder, r.ordinal);
    }
    QVERIFY(!editor->m_settingsFileExists);
    QVERIFY(editor->m_columnAutoWidth);
    QVERIFY(editor->m_settingsDoc.isNull());

    // A copy on the server is fetched into the local folder by the next load.
    const QByteArray xml = "<Configuration ColumnAutoWidth=\"0\"/>";
    be->session->FilePut("Options", "RootCfg.xml", xml.constData(), xml.size(), 0.0, nullptr, true);
    load("K_ROOT");
    QVERIFY(editor->m_settingsFileExists);
    QFile local(editor->m_optionsDir + "RootCfg.xml");
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(local.readAll(), xml);
}

void TestZunTableEditor::headerHints()
{
    load("K_ROOT");
    const GridReader g = grid();
    QCOMPARE(g.header(g.shown("_ref"), Qt::ToolTipRole), QStringLiteral("Ссылка (Root.ref)"));
    QCOMPARE(g.header(g.shown("_note"), Qt::ToolTipRole), QStringLiteral("Примечание (Root.note)"));
    QCOMPARE(g.header(g.shown("refPlain"), Qt::ToolTipRole), QStringLiteral("Ссылка без отображения (Root.refPlain)"));
    auto hinted = [&] {
        int n = 0;
        for (const flData& r : editor->m_flst)
            if (!g.header(r.gridColumn, Qt::ToolTipRole).isEmpty())
                ++n;
        return n;
    };
    QCOMPARE(hinted(), editor->m_flst.size());
    editor->ui->actShowHint->trigger();
    QVERIFY(!editor->ui->actShowHint->isChecked());
    QCOMPARE(hinted(), 0);
    editor->ui->actShowHint->trigger();
    QCOMPARE(hinted(), editor->m_flst.size());
    // A load keeps the user's choice.
    editor->ui->actShowHint->trigger();
    load("K_ROOT");
    QCOMPARE(hinted(), 0);
}

void TestZunTableEditor::columnLook_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("fontColor");
    QTest::addColumn<int>("fontStyle");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");
    QTest::addColumn<int>("width");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("shownWidth");
    QTest::newRow("blue bold") << "title" << "title" << 16711680 << 1 << false << false << 120 << QColor(0, 0, 255)
                               << true << false << 120;
    QTest::newRow("red italic underlined memo") << "note" << "_note" << 255 << 2 << true << false << 90
                                                << QColor(255, 0, 0) << false << true << 90;
    QTest::newRow("bold italic struck link") << "ref" << "_ref" << 0x00804020 << 3 << false << true << 150
                                             << QColor(0x20, 0x40, 0x80) << true << true << 150;
    QTest::newRow("unknown style, width not set") << "refPlain" << "refPlain" << 0 << 7 << false << false << -1
                                                  << QColor(0, 0, 0) << false << false << 200;
}

void TestZunTableEditor::columnLook()
{
    QFETCH(QString, field);
    QFETCH(QString, column);
    QFETCH(int, fontColor);
    QFETCH(int, fontStyle);
    QFETCH(bool, underline);
    QFETCH(bool, strikeOut);
    QFETCH(int, width);
    QFETCH(QColor, colour);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(int, shownWidth);
    load("K_ROOT");
    flData& r = record("Root", field);
    r.fontColor = fontColor;
    r.fontStyle = fontStyle;
    r.underline = underline;
    r.strikeOut = strikeOut;
    r.colWidth = width;
    r.fontName = QStringLiteral("Courier");
    editor->updateGroupTableColumnParams();
    const GridReader g = grid();
    const int s = g.shown(column);
    QVERIFY(s >= 0);
    const QModelIndex cell = g.cell("A1", s);
    const QFont font = cell.data(Qt::FontRole).value<QFont>();
    QCOMPARE(font.family(), QStringLiteral("Courier"));
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.italic(), italic);
    QCOMPARE(font.underline(), underline);
    QCOMPARE(font.strikeOut(), strikeOut);
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QBrush>().color(), colour);
    QCOMPARE(g.view()->header()->sectionSize(s), shownWidth);

    // Back to the normal upright face; a hidden record hides its column.
    r.fontStyle = 0;
    r.visible = false;
    editor->updateGroupTableColumnParams();
    const QFont plain = g.cell("A1", s).data(Qt::FontRole).value<QFont>();
    QVERIFY(!plain.bold());
    QVERIFY(!plain.italic());
    QVERIFY(g.view()->isColumnHidden(s));
}

void TestZunTableEditor::columnOrder()
{
    load("K_ROOT");
    const GridReader g = grid();
    QHeaderView* header = g.view()->header();
    // After a load every shown column stands at its display number.
    for (const flData& r : editor->m_flst)
        QCOMPARE(header->visualIndex(r.gridColumn), r.ordinal);

    // Positions 0, 1 and 3 in use, nothing at 2: only 0 and 1 are applied.
    for (flData& r : editor->m_flst)
        r.colOrder = -1;
    record("Root", "note").colOrder = 0;
    record("Root", "title").colOrder = 1;
    record("Root", "amount").colOrder = 4;
    editor->updateColumnsParams();
    QCOMPARE(header->visualIndex(g.shown("_note")), 0);
    QCOMPARE(header->visualIndex(g.shown("title")), 1);
    QCOMPARE(header->visualIndex(g.shown("KeyLink")), 2);
    QCOMPARE(header->visualIndex(g.shown("amount")), 3);
    QCOMPARE(editor->findByColumn(0), editor->findIndexByTableAndField1("Root", "note"));
    QCOMPARE(editor->findByColumn(2), -1);
}

void TestZunTableEditor::colourForms_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("swapped");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red") << 255 << 16711680 << QColor(255, 0, 0);
    QTest::newRow("blue") << 16711680 << 255 << QColor(0, 0, 255);
    QTest::newRow("mixed") << 0x00563412 << 0x00123456 << QColor(0x12, 0x34, 0x56);
    QTest::newRow("high byte dropped") << int(0x7F563412) << 0x00123456 << QColor(0x12, 0x34, 0x56);
}

void TestZunTableEditor::colourForms()
{
    QFETCH(int, stored);
    QFETCH(int, swapped);
    QFETCH(QColor, colour);
    QCOMPARE(editor->revertRGB(stored), swapped);
    QCOMPARE(editor->colorQt(stored), colour);
    QCOMPARE(editor->colorQt(stored).alpha(), 255);
    QCOMPARE(editor->revertColor(colour.name()), QColor(colour.blue(), colour.green(), colour.red()).name());
    QCOMPARE(editor->revertColor("#aabbcc"), QStringLiteral("#ccbbaa"));
}

// ---- look-ups and requests ----

void TestZunTableEditor::recordLookUps()
{
    QCOMPARE(editor->findByColumn(0), -1);
    QCOMPARE(editor->FindTabInd("Root"), -1);
    QCOMPARE(editor->FindFldInd(0, "KeyLink"), -1);
    QCOMPARE(editor->findByCaption("Ключ"), -1);
    load("K_LEAF");
    const int midKey = editor->findIndexByTableAndField1("Mid", "KeyLink");
    QCOMPARE(editor->findIndexByTableAndField1("mid", "MIDNAME"), midKey + 1);
    QCOMPARE(editor->FindTabInd("mid"), -1);
    QCOMPARE(editor->FindTabInd("Mid"), midKey);
    QCOMPARE(editor->FindFldInd(midKey, "midName"), midKey + 1);
    QCOMPARE(editor->FindFldInd(midKey, "MIDNAME"), -1);
    QCOMPARE(editor->FindFldInd(midKey, "title"), -1); // another table's field
    QCOMPARE(editor->FindFldInd(editor->m_flst.size(), "KeyLink"), -1);
    QCOMPARE(editor->FindFldInd(-1, "KeyLink"), -1);
    QCOMPARE(editor->findByCaption("среднее ИМЯ"), midKey + 1);
    // A record that is no grid column is never at a display position.
    editor->m_flst[midKey].colOrder = 0;
    QCOMPARE(editor->findByColumn(0), 0);
    editor->m_flst[0].colOrder = 99;
    QCOMPARE(editor->findByColumn(0), -1);
    // By field number: the name alone decides, so KeyLink is the root's.
    QCOMPARE(editor->FindFldByTabAndIndex("Mid", 0), 0);
    QCOMPARE(editor->FindFldByTabAndIndex("Mid", 1), midKey + 1);
    QCOMPARE(editor->FindFldByTabAndIndex("Nowhere", 0), -1);
    QCOMPARE(editor->FindFldByTabAndIndex("Mid", 7), -1);
}

void TestZunTableEditor::schemaLookUps_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("answer");
    QTest::newRow("type") << "type" << "$FieldsTypeMEMO" << "" << "MEMO";
    QTest::newRow("unknown type") << "type" << "$FieldsTypeNONE" << "" << "";
    QTest::newRow("field type ignoring case") << "check" << "K_REF" << "NAME" << "CHAR";
    QTest::newRow("last field of a table") << "check" << "K_REF" << "code" << "INTEGER";
    QTest::newRow("field of another table") << "check" << "K_REF" << "label" << "";
    QTest::newRow("table without fields") << "check" << "K_NONE" << "name" << "";
    // The last table in key order: the walk runs to the end of the cache.
    QTest::newRow("past the last table's fields") << "check" << "K_SP2" << "nope" << "";
    QTest::newRow("display fields") << "display" << "K_REF" << "" << "name";
    QTest::newRow("display fields list") << "display" << "K_RSUB" << "" << "nothere,name";
    QTest::newRow("no param") << "display" << "K_PLAIN" << "" << "";
    QTest::newRow("unknown table") << "display" << "K_NONE" << "" << "";
}

void TestZunTableEditor::schemaLookUps()
{
    QFETCH(QString, call);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, answer);
    QString got;
    if (call == "type")
        got = editor->getFldType(a);
    else if (call == "check")
        got = editor->checkLnkFld(a, b);
    else
        got = editor->getLnkFld(a);
    QCOMPARE(got, answer);
}

void TestZunTableEditor::requests()
{
    CZunCliSes* ses = be->session.get();
    CMDArray out;
    QVERIFY(editor->GetTableStructure(ses, "Root", out));
    QCOMPARE(int(MDAFldCount(out.array)), 15);
    QCOMPARE(MDARecCount(out.array, 0), 0);
    // A refused request leaves what the array held.
    QVERIFY(!editor->GetTableStructure(ses, "Nowhere", out));
    QCOMPARE(int(MDAFldCount(out.array)), 15);
    // The wait fails after the packet went out: the reply is still released.
    ses->FailNextWait();
    QVERIFY(!editor->GetTableStructure(nullptr, "Ref", out));
    QCOMPARE(int(MDAFldCount(out.array)), 15);

    CMDArray records;
    QVERIFY(editor->GetTableRecords(ses, "Ref", records));
    records.KeyLinkOnly();
    QCOMPARE(MDARecCount(records.array, 0), 3);
    CMDArray one;
    QVERIFY(editor->GetRecordByKey(ses, "A1", one));
    QVERIFY(!editor->GetRecordByKey(ses, "no-such-key", one));

    // FileGet with a folder: "folder;name".
    const QByteArray xml = "<Configuration/>";
    ses->FilePut("Options", "RefCfg.xml", xml.constData(), xml.size(), 0.0, nullptr, true);
    MDXCliParam* reply = nullptr;
    QVERIFY(editor->fileGet("Options", "RefCfg.xml", &reply));
    QVERIFY(ses->WaitResult(&reply, -1));
    QCOMPARE(MDRGetAsInt32(reply, 0), 0);
    QCOMPARE(QByteArray(MDRGetTextPtr(reply, 2)), xml);
    ses->PrmFree(reply);

    QVERIFY(editor->deleteTable("Spare2", nullptr));
    CMDArray gone;
    QVERIFY(!editor->GetTableStructure(ses, "Spare2", gone));
}

// ---- failures ----

void TestZunTableEditor::brokenLoad_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("named");
    QTest::newRow("parent chain loops") << "loop" << "K_LEAF" << "Leaf";
    QTest::newRow("chain table without structure") << "ghost" << "K_LEAF" << "Ghost";
    QTest::newRow("key of no table") << "none" << "K_NOWHERE" << "K_NOWHERE";
}

void TestZunTableEditor::brokenLoad()
{
    QFETCH(QString, broken);
    QFETCH(QString, key);
    QFETCH(QString, named);
    load("K_ROOT");
    QVERIFY(editor->m_grid);
    if (broken == "loop")
        setCachedTable(editor->m_tables, "K_ROOT", "parent", "K_LEAF");
    if (broken == "ghost") {
        setCachedTable(editor->m_tables, "K_GHOST", "nameLat", "Ghost");
        setCachedTable(editor->m_tables, "K_MID", "parent", "K_GHOST");
    }
    load(key);
    // Nothing half-loaded stays: the table is closed.
    QVERIFY(!editor->m_grid);
    QCOMPARE(editor->m_tableName, QString());
    QVERIFY(editor->m_chainTables.isEmpty());
    QVERIFY(editor->m_chainArrays.isEmpty());
    QVERIFY(editor->m_flst.isEmpty());
    QCOMPARE(editor->ModTitle(), QStringLiteral("Редактор таблиц"));
    QVERIFY(editor->HasMessageBox());
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    QVERIFY2(box->text().contains(named), qPrintable(box->text()));
    QCOMPARE(box->iconCode(), 1);
    QCOMPARE(box->typeCode(), 2);
    QCOMPARE(box->slotName(), QByteArray("1slot_popMessageBoxClicked(QAbstractButton*)"));
    QVERIFY(be->logLines().join('\n').contains(box->text()));
    // The progress popup is gone; the box closes on its button.
    QVERIFY(editor->findChildren<CPopProgressBar*>().isEmpty());
    box->button(CPopMessageBox::Ok)->click();
    QVERIFY(!box->isVisible());

    // A sound table loads again afterwards.
    load("K_SP1");
    QCOMPARE(editor->m_tableName, QStringLiteral("Spare1"));
    QVERIFY(editor->m_grid);
}

void TestZunTableEditor::failingRecordsTool()
{
    // A file database whose data table vanished behind the server's back:
    // its structure is still known, its records cannot be read.
    cleanup();
    be = std::make_unique<EditorBackend>(true);
    const QString file = be->databaseFile();
    QCOMPARE(be->seed(), QString());
    makeEditor();
    load("K_ROOT");
    QVERIFY(editor->m_grid);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "behind");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("drop table \"Spare1\""));
    }
    QSqlDatabase::removeDatabase("behind");
    CMDArray structure;
    QVERIFY(editor->GetTableStructure(nullptr, "Spare1", structure));

    load("K_SP1");
    QVERIFY(!editor->m_grid);
    QCOMPARE(editor->m_tableName, QString());
    QVERIFY(editor->MessageBox()->isVisible());
    QVERIFY(editor->MessageBox()->text().contains("Spare1"));
    QCOMPARE(enabledControls(editor), QStringList(kIdleControls));
}

void TestZunTableEditor::closeFreesRecords_data()
{
    QTest::addColumn<QString>("reopen");
    QTest::newRow("the same table") << "K_ROOT";
    QTest::newRow("another table") << "K_MID";
}

void TestZunTableEditor::closeFreesRecords()
{
    QFETCH(QString, reopen);
    load("K_ROOT");
    QVERIFY(editor->m_grid);
    QVERIFY(MDARecTotal(editor->m_records.array) > 0);
    editor->ui->actCloseTable->trigger();
    QVERIFY(!editor->m_grid);
    QCOMPARE(MDARecTotal(editor->m_records.array), 0);
    QCOMPARE(editor->m_recordList.count, 0);
    load(reopen);
    QVERIFY(editor->m_grid);
    const int count = MDARecCount(editor->m_records.array, 0);
    QVERIFY(count > 0);
    QCOMPARE(editor->m_grid->model()->rowCount(), count);
    QCOMPARE(editor->m_recordList.count, count);
    QCOMPARE(editor->m_rowCountBox->text(), QStringLiteral("Количество строк: %1").arg(count));
}

void TestZunTableEditor::pendingChangeBeforeLoad_data()
{
    QTest::addColumn<bool>("newRecord");
    QTest::newRow("changed record") << false;
    QTest::newRow("new record") << true;
}

void TestZunTableEditor::pendingChangeBeforeLoad()
{
    QFETCH(bool, newRecord);
    load("K_ROOT");
    editor->m_changed = !newRecord;
    editor->m_newRecord = newRecord;
    editor->m_editSource = 2;
    editor->m_groupChangedFields << "Root.title";
    editor->ui->actSave->setEnabled(true);
    editor->ui->actCancel->setEnabled(true);
    load("K_SP1");
    QVERIFY(!editor->m_changed);
    QVERIFY(!editor->m_newRecord);
    QCOMPARE(editor->m_editSource, 0);
    QVERIFY(!editor->ui->actSave->isEnabled());
    QVERIFY(!editor->ui->actCancel->isEnabled());
    QVERIFY(editor->m_selectedKeys.isEmpty());
    QVERIFY(editor->m_groupChangedFields.isEmpty());
    QVERIFY(editor->ui->actNewRec->isEnabled());
}

void TestZunTableEditor::fieldWithoutSchemaRecord()
{
    // A structure field that the Fields cache does not describe keeps its
    // place under its own name.
    const QByteArray table("K_ROOT"), field("title");
    MDRVar values[2] = {textVar(table), textVar(field)};
    MDRData* rec = MDARecSeekV(editor->m_fields.array, 3, values, nullptr);
    QVERIFY(rec);
    MDARecDel(rec);
    load("K_ROOT");
    const flData& r = record("Root", "title");
    QCOMPARE(r.caption, QStringLiteral("title"));
    QCOMPARE(r.typeName, QString());
    QCOMPARE(r.ordinal, 1);
    QCOMPARE(grid().header(grid().shown("title")), QStringLiteral("title"));
    QCOMPARE(grid().text("A1", "title"), QStringLiteral("Альфа"));
}

void TestZunTableEditor::windowWithoutStart()
{
    // Destroyed without start, and destroyed with a table open but without
    // stop: each frees only what it made (the sanitizer build checks it).
    delete new ZunTableEditor(be->app.get());
    load("K_LEAF");
    editor->on_actLoadTable_triggered();
    tester.reset();
    delete editor;
    editor = nullptr;
    // Stop twice deletes the picker and the grid once.
    makeEditor();
    load("K_ROOT");
    editor->on_actLoadTable_triggered();
    QVERIFY(editor->ModuleStop());
    QVERIFY(!editor->m_picker);
    QVERIFY(!editor->m_grid);
    QVERIFY(editor->ModuleStop());
}

void TestZunTableEditor::pickerOpensOnce()
{
    editor->ui->actLoadTable->trigger();
    CPopTableList* picker = editor->m_picker;
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(picker->pos(), QPoint((r.left() + r.right()) / 2 - picker->width() / 2,
                                   (r.top() + r.bottom()) / 2 - picker->height() / 2));
    picker->hide();
    picker->move(picker->pos() + QPoint(7, 9));
    const QPoint moved = picker->pos();
    editor->ui->actLoadTable->trigger();
    QCOMPARE(editor->m_picker, picker);
    QCOMPARE(picker->pos(), moved);
    QVERIFY(picker->isVisible());
    emit picker->SendTableName("K_MID");
    QCOMPARE(editor->m_tableName, QStringLiteral("Mid"));
    QVERIFY(editor->m_grid);
}

void TestZunTableEditor::tableDeleteAnswer()
{
    editor->ui->actLoadTable->trigger();
    CPopTableList* picker = editor->m_picker;
    auto indexOf = [&](const QString& key) {
        TransModel* m = picker->tableModel;
        for (int f = 0; f < m->rowCount(); ++f)
            for (int t = 0; t < m->rowCount(m->index(f, 0)); ++t)
                if (m->getItemKeyLink(m->index(t, 0, m->index(f, 0))) == key)
                    return m->index(t, 0, m->index(f, 0));
        return QModelIndex();
    };
    picker->tw->setCurrentIndex(indexOf("K_SP1"));
    QCOMPARE(picker->curKeyLink, QStringLiteral("K_SP1"));
    picker->actDel->trigger();
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QVERIFY(box->text().contains("Spare1"));
    // The user looks at another table before answering.
    picker->tw->setCurrentIndex(indexOf("K_SP2"));
    QCOMPARE(picker->curKeyLink, QStringLiteral("K_SP2"));
    box->button(CPopMessageBox::Yes)->click();
    QVERIFY(!box->isVisible());
    CMDArray s;
    QVERIFY(!editor->GetTableStructure(nullptr, "Spare1", s));
    QVERIFY(editor->GetTableStructure(nullptr, "Spare2", s));

    // No deletes nothing and closes the box.
    picker->actDel->trigger();
    QVERIFY(box->text().contains("Spare2"));
    box->button(CPopMessageBox::No)->click();
    QVERIFY(!box->isVisible());
    QVERIFY(editor->GetTableStructure(nullptr, "Spare2", s));
}

QTEST_MAIN(TestZunTableEditor)
#include "tst_ZunTableEditor.moc"
