/*
 * Runs the table editor window: it loads the schema caches, opens the table chosen in the picker,
 * shows its records in a grid and closes it again. A load saves pending edits first, then resets
 * the edit state, walks the parent chain into column records, fetches the records and builds and
 * fills a new grid. The record list holds pointers into the record array, so grid and list must go
 * before the records are freed. A failure on the way closes the table and shows the reason. Column
 * look-ups, column display and server requests are passed on to helpers.
 */
#include "ZunTableEditor.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTextCodec>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <cstring>
#include <memory>

#include "ColorForm.h"
#include "ColumnDisplay.h"
#include "ColumnLookup.h"
#include "EditorRequests.h"
#include "MenuButton.h"
#include "PopMessageBox.h"
#include "PopProgressBar.h"
#include "SchemaLookup.h"
#include "TableChainLoader.h"
#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunTabGroup_Lite.h"
#include "ZunPassport.h"
#include "ZunToolObject.h"
#include "popTableList.h"
#include "ui_ZunTableEditor.h"

namespace {

QTextCodec* codec1251()
{
    return QTextCodec::codecForName("Windows-1251");
}

// Lets the window system show a popup just shown (and take away the picker
// just hidden) before the load blocks the GUI thread; what the user types or
// clicks meanwhile waits for the end of the load.
void paintNow(QWidget* popup)
{
    QElapsedTimer waited;
    waited.start();
    // Runs at least one round and gives up after about 500 ms, so a popup that is never exposed
    // cannot hold up the load for good.
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    } while (!(popup->windowHandle() && popup->windowHandle()->isExposed()) && waited.elapsed() < 500);
    // repaint draws at once; update would only queue a paint event, which would wait until the
    // blocking load is over.
    popup->repaint();
}

// Room for the longest count there is, so that the text is never cut.
int rowCountBoxWidth(const QLineEdit* box)
{
    const int text = box->fontMetrics().horizontalAdvance(QStringLiteral("Количество строк: 2147483647"));
    // The line edit's frame and its fixed inner margin on either side.
    return text + 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2 * 2 + 8;
}

} // namespace

ZunTableEditor::ZunTableEditor(CZunCliApp* app)
    : CZunCliMod(app), m_liteModel(codec1251())
{
    // Set here so that a window destroyed without ModuleStart frees only
    // what it made.
    MDLInit(&m_recordList);
    ui = new Ui_ZunTableEditor;
    ui->setupUi(this);
    m_codec = codec1251();
    // Has to follow setupUi, because the menus are built from the form's actions, and come before
    // the connects, because it makes m_butSettings.
    createToolButtons();
    ui->tvTab->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tvTab->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->tvTab->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->actSettings, SIGNAL(triggered(bool)), this, SLOT(on_signal_settings(bool)));
    connect(m_butSettings, SIGNAL(pressed()), this, SLOT(on_m_butSettings_triggered()));
    connect(ui->tvTab, SIGNAL(customContextMenuRequested(const QPoint&)), this, SLOT(showContextMenu(const QPoint&)));
    m_rowCountBox = new QLineEdit(this);
    m_rowCountBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_rowCountBox->setReadOnly(true);
    m_rowCountBox->setFixedWidth(rowCountBoxWidth(m_rowCountBox));
    ui->toolBar->addWidget(m_rowCountBox);
    setInitialStates();
    ui->splitter->setSizes({400, 120});
    m_settingsDoc = QDomDocument();
}

ZunTableEditor::~ZunTableEditor()
{
    // The grid is bound to tvTab: it goes while the form still stands.
    delete m_grid;
    m_grid = nullptr;
    m_liteModel.Clear();
    delete m_passport;
    m_flst.clear();
    clearChainArrays();
    MDLClear(&m_recordList);
    delete ui;
}

void ZunTableEditor::createToolButtons()
{
    m_butExport =
        makeMenuButton(this, ":/buttons/export.png", &m_menuExport, {ui->actExportAll, ui->actExportSelected});
    m_butPreview =
        makeMenuButton(this, ":/buttons/preview.png", &m_menuPreview, {ui->actPreviewAll, ui->actPreviewSelected});
    m_butPrint = makeMenuButton(this, ":/buttons/print.png", &m_menuPrint, {ui->actPrintAll, ui->actPrintSelected});
    m_butSettings = makeMenuButton(this, ":/buttons/settings1.png", &m_menuSettings,
                                   {ui->actUseSettings, ui->actOpenSettings, nullptr, ui->actSaveChanges,
                                    ui->actCancelChanges});
    for (QToolButton* button : {m_butExport, m_butPreview, m_butPrint}) {
        // Each button goes in directly before actShowHint, so they stand in list order: export,
        // preview, print. They stay disabled until resetEditState turns them on for a table.
        ui->toolBar->insertWidget(ui->actShowHint, button);
        button->setEnabled(false);
    }
    ui->toolBar->addWidget(m_butSettings);
}

void ZunTableEditor::setInitialStates()
{
    ui->actLoadTable->setEnabled(true);
    for (QAction* action : {ui->actSave, ui->actCloseTable, ui->actNewRec, ui->acDelRec, ui->actCancel})
        action->setEnabled(false);
    ui->actShowHint->setEnabled(true);
    ui->actShowHint->setCheckable(true);
    ui->actShowHint->setChecked(true);
    ui->actSettings->setEnabled(true);
    ui->actSettings->setCheckable(true);
    ui->actSettings->setChecked(true);
    m_butSettings->setEnabled(true);
    m_butSettings->setCheckable(true);
    m_butSettings->setChecked(true);
    // The settings actions act on an open table.
    ui->actUseSettings->setEnabled(false);
    ui->actUseSettings->setCheckable(true);
    // Checked from the start, so the first table opened already takes its saved settings when
    // m_settingsFileExists is set.
    ui->actUseSettings->setChecked(true);
    for (QAction* action : {ui->actOpenSettings, ui->actSaveChanges, ui->actCancelChanges})
        action->setEnabled(false);
}

CZunCliSes* ZunTableEditor::session() const
{
    // Null without an application object; loadTables then leaves the schema caches as they are.
    return m_app ? m_app->Session() : nullptr;
}

void ZunTableEditor::log(const QString& operation, const QString& text)
{
    // Does nothing without an application or a log module, so callers can log at any time without
    // a check.
    if (m_app && m_app->LogModule())
        m_app->LogModule()->LogFile(5, QStringLiteral("TableEditor:") + operation, text);
}

// ---- host module interface ----

bool ZunTableEditor::ModuleStart()
{
    SetModTitle(QStringLiteral("Редактор таблиц"), QStringLiteral("Редактор таблиц"));
    loadTables();
    m_optionsDir = BasePath() + QStringLiteral("files/Options/");
    log(QStringLiteral("ModuleStart"), QStringLiteral("after loadtables()"));
    // The passport is made once: a repeated start keeps it, and its signals are not connected a
    // second time.
    if (!m_passport) {
        m_passport = new ZunPassport(true);
        connect(m_passport, SIGNAL(ZunPasspChanged()), this, SLOT(on_signal_ZunPasspChanged()));
        connect(m_passport, SIGNAL(ZunPasspChanged1(QString, QString, QString, QString)), this,
                SLOT(on_signal_ZunPasspChanged1(QString, QString, QString, QString)));
    }
    MDLClear(&m_recordList);
    return true;
}

void ZunTableEditor::loadTables()
{
    CZunCliSes* ses = session();
    if (!ses)
        return;
    m_fields = ses->SqlRequest("select * from Fields");
    m_fields.KeyLinkOnly();
    // KeyLinkOnly runs before the KeyAdd calls, which add further orders for the look-ups: by
    // table, by table and pos, and by table and nameLat.
    m_fields.KeyAdd("TablesKey", 8);
    m_fields.KeyAdd("TablesKey;pos", 8);
    m_fields.KeyAdd("TablesKey;nameLat", 8);
    m_tables = ses->SqlRequest("select * from Tables");
    m_tables.KeyLinkOnly();
    m_tables.KeyAdd("nameLat", 8);
    m_fieldsType = ses->SqlRequest("select * from FieldsType");
    m_fieldsType.KeyLinkOnly();
}

bool ZunTableEditor::ModuleStop()
{
    // The window goes whatever the answer: a refused save is shown and logged.
    if (!savePending())
        log(QStringLiteral("ModuleStop"), QStringLiteral("pending edits not saved"));
    // The pointers are nulled after the delete because the destructor deletes m_grid again and
    // on_actLoadTable_triggered tests m_picker.
    delete m_picker;
    m_picker = nullptr;
    delete m_grid;
    m_grid = nullptr;
    return CZunCliMod::ModuleStop();
}

void ZunTableEditor::slot_popMessageBoxClicked(QAbstractButton* button)
{
    CZunCliMod::slot_popMessageBoxClicked(button);
}

// ---- server requests ----

bool ZunTableEditor::GetTableStructure(CZunCliSes* ses, std::string nameLat, CMDArray& out)
{
    // A null ses falls back on the application's session, here and in the requests below that take
    // a session.
    return EditorRequests::packetArray(ses ? ses : session(), "TableStructure", QByteArray::fromStdString(nameLat),
                                       out, EditorRequests::Expect::Fields);
}

bool ZunTableEditor::GetTableStruct(CZunCliSes* ses, std::string name, CMDArray& out)
{
    // Sends "TableRecords", and GetTableRecords ends up here too; the structure of a table comes
    // from GetTableStructure.
    return EditorRequests::packetArray(ses ? ses : session(), "TableRecords", QByteArray::fromStdString(name), out,
                                       EditorRequests::Expect::Any);
}

bool ZunTableEditor::GetTableRecords(CZunCliSes* ses, std::string name, CMDArray& out)
{
    return GetTableStruct(ses, std::move(name), out);
}

bool ZunTableEditor::GetRecordByKey(CZunCliSes* ses, QString key, CMDArray& out)
{
    return EditorRequests::packetArray(ses ? ses : session(), "RecByKeyLink", key.toUtf8(), out,
                                       EditorRequests::Expect::KeyRecords);
}

bool ZunTableEditor::GetRecordByIndex(CZunCliSes* ses, QString key, CMDArray& out)
{
    // Differs from GetRecordByKey only in the request name, "RecByKey" against "RecByKeyLink".
    return EditorRequests::packetArray(ses ? ses : session(), "RecByKey", key.toUtf8(), out,
                                       EditorRequests::Expect::KeyRecords);
}

bool ZunTableEditor::fileGet(const char* folder, const char* name, MDXCliParam** reply)
{
    return EditorRequests::fileGet(session(), folder, name, reply);
}

bool ZunTableEditor::createTable(const char* name, MDArray* tbl, MDArray* tables, MDArray* fields, MDXCliParam** reply)
{
    return EditorRequests::schemaRequest(session(), "TBL_CREATE", name, tbl, tables, fields, reply);
}

bool ZunTableEditor::deleteTable(const char* name, MDXCliParam** reply)
{
    // Uses the same request helper as createTable but passes no arrays: the table is identified by
    // its name alone.
    return EditorRequests::schemaRequest(session(), "TBL_DELETE", name, nullptr, nullptr, nullptr, reply);
}

// ---- look-ups ----

int ZunTableEditor::findByCaption(QString caption)
{
    return ColumnLookup::byCaption(m_flst, caption);
}

int ZunTableEditor::findByColumn(int position)
{
    return ColumnLookup::byColumn(m_flst, position);
}

int ZunTableEditor::FindTabInd(const QString& table)
{
    return ColumnLookup::firstOfTable(m_flst, table);
}

int ZunTableEditor::FindFldInd(int start, const QString& field)
{
    return ColumnLookup::fieldFrom(m_flst, start, field);
}

int ZunTableEditor::findIndexByTableAndField1(const QString& table, const QString& field)
{
    return ColumnLookup::byTableAndField(m_flst, table, field);
}

int ZunTableEditor::FindFldByTabAndIndex(const QString& table, int n)
{
    return ColumnLookup::byTableAndIndex(m_flst, m_chainTables, m_chainArrays, table, n);
}

QString ZunTableEditor::getFldType(const QString& typeKey)
{
    return SchemaLookup(m_tables, m_fields, m_fieldsType, m_codec).fieldType(typeKey);
}

QString ZunTableEditor::checkLnkFld(const QString& tableKey, const QString& field)
{
    return SchemaLookup(m_tables, m_fields, m_fieldsType, m_codec).linkFieldType(tableKey, field);
}

QString ZunTableEditor::getLnkFld(const QString& tableKey)
{
    return SchemaLookup(m_tables, m_fields, m_fieldsType, m_codec).displayFields(tableKey);
}

void ZunTableEditor::Debugmflst()
{
    for (int i = 0; i < m_flst.size(); ++i) {
        const flData& r = m_flst[i];
        qDebug().noquote() << "m_flst  " << i << r.fieldName << r.caption << r.typeName
                           << (r.visible ? "true" : "false") << r.linkTableName << r.linkFields << r.linkFieldType;
    }
}

// ---- loading a table ----

void ZunTableEditor::clearChainArrays()
{
    // The list owns the arrays that TableChainLoader::walk made with new. Clearing a list of
    // pointers frees none of them, so they are deleted first.
    qDeleteAll(m_chainArrays);
    m_chainArrays.clear();
}

// The argument is a table's key, not its nameLat: loadChain hands it to TableChainLoader::walk,
// which finds the nameLat itself.
void ZunTableEditor::on_signalLoadTable(const QString& name)
{
    const QString op = QStringLiteral("on_signalLoadTable");
    log(op, QStringLiteral("enter name =%1").arg(name));
    // What is pending belongs to the table still open: save it before the
    // chain, the grid and the selection are replaced. A refused save keeps
    // that table and its edits, so that the user can correct them first.
    if (!savePending())
        return;
    // Comes after the save, so a refused save leaves the settings dialog as it was.
    closeSettingsDialog();
    // Held by a unique_ptr so that the early returns below take the bar down as well.
    std::unique_ptr<CPopProgressBar> progress(new CPopProgressBar(this));
    progress->setText(QStringLiteral("Загрузка"), QStringLiteral("Загрузка таблицы"));
    progress->setRange(0, 100);
    progress->setColor(6);
    progress->setValue(5);
    progress->show();
    paintNow(progress.get());
    // Drops the edit state, so it must not move above savePending.
    resetEditState();
    // loadChain and fetchRecords report their own failures through failLoad, so a plain return is
    // enough here and below.
    if (!loadChain(name))
        return;
    progress->setValue(10);
    loadinitialsettings();
    if (ui->actUseSettings->isChecked() && m_settingsFileExists)
        loadSettings();
    if (!fetchRecords())
        return;
    progress->setValue(80);
    // Counted under key 0, the same key fillRecordList reads by, so that every index below count
    // has its record.
    const int count = MDARecCount(m_records.array, 0);
    buildGrid();
    progress->setValue(85);
    setColumnParams();
    updateGroupTableColumnParams();
    updateColumnsParams();
    Debugmflst();
    debugColumns();
    progress->setValue(90);
    fillRecordList(count);
    // The list must be filled by now. Its rows follow key 0, which fetchRecords has made the
    // KeyLink order.
    m_grid->LoadData(&m_recordList, -1, nullptr, 0);
    m_grid->SetSortByColumn(0, 0);
    progress->setValue(95);
    // Called directly, as nobody has clicked: the new grid has to take over the hint state the
    // action already shows.
    on_actShowHint_triggered();
    ui->actCloseTable->setEnabled(true);
    ui->actNewRec->setEnabled(true);
    log(op, QStringLiteral("rowcount = %1").arg(count));
    // The bar goes before a row is selected, because the selection sets off
    // on_tvTab_selectionChanged.
    progress.reset();
    selectFirstRow(count);
    m_rowCountBox->setText(QStringLiteral("Количество строк: %1").arg(count));
}

void ZunTableEditor::resetEditState()
{
    // Pending edits are forgotten here without being saved, so this may run only once savePending
    // has returned true.
    m_newRecord = false;
    m_changed = false;
    m_editSource = 0;
    m_groupChangedFields.clear();
    m_newKey.clear();
    m_deleteKeys.clear();
    // Adding and deleting stay off during the load. on_signalLoadTable turns actNewRec on at its
    // end, and selectFirstRow turns acDelRec on only if there is a row.
    for (QAction* action : {ui->actSave, ui->actCancel, ui->actNewRec, ui->acDelRec})
        action->setEnabled(false);
    ui->actOpenSettings->setEnabled(true);
    ui->actUseSettings->setEnabled(true);
    ui->actSaveChanges->setEnabled(false);
    ui->actCancelChanges->setEnabled(false);
    // Enabled before the load has succeeded; a failed load goes through closeTable, which disables
    // them again.
    for (QToolButton* button : {m_butExport, m_butPreview, m_butPrint})
        button->setEnabled(true);
    m_settingsDoc = QDomDocument();
}

bool ZunTableEditor::loadChain(const QString& key)
{
    // The old chain is emptied first because walk only prepends: entries left over would end up
    // behind the new table and be taken for it.
    m_chainTables.clear();
    m_chainKeys.clear();
    clearChainArrays();
    m_selectedKeys.clear();
    m_flst.clear();
    SchemaLookup schema(m_tables, m_fields, m_fieldsType, m_codec);
    TableChainLoader loader(schema, session());
    const bool walked = loader.walk(key, m_chainTables, m_chainKeys, m_chainArrays);
    // The chain is filled root first, so the chosen table is the last entry, also after a walk
    // that broke off halfway. If nothing was found the index is -1, for which value() gives an
    // empty name instead of failing.
    m_tableName = m_chainTables.value(m_chainTables.size() - 1);
    log(QStringLiteral("on_signalLoadTable"), QStringLiteral("enter nametable =%1").arg(m_tableName));
    if (!walked) {
        failLoad(loader.errorText());
        return false;
    }
    SetModTitle(QStringLiteral("%1 - Редактор таблиц").arg(m_tableName), QString());
    m_flst = loader.columnRecords(m_chainTables, m_chainKeys, m_chainArrays);
    log(QStringLiteral("on_signalLoadTable"), QStringLiteral("enter num =%1").arg(m_chainTables.size()));
    return true;
}

bool ZunTableEditor::fetchRecords()
{
    // The old records go before the new ones come, so that a table opened
    // again never holds both at once; a failed fetch closes the table anyway.
    freeRecords();
    CZunToolGetTableView tool(this);
    tool.table = m_tableName;
    tool.Perform(false);
    if (tool.State() != EZunToolState::success) {
        // The server's reason (a damaged or locked database) is what the
        // user can act on.
        const QString reason = tool.ReasonText();
        failLoad(QStringLiteral("Не удалось получить записи таблицы %1").arg(m_tableName)
                 + (reason.isEmpty() ? QString() : QStringLiteral(":\n") + reason));
        return false;
    }
    MDArray* fetched = tool.result.array;
    MDArray* fresh = nullptr;
    // The records are taken out of the tool and an empty array is put in their place, so the tool,
    // which is destroyed when this function ends, no longer holds what m_records receives.
    MDACreate(&fresh, 0);
    tool.result.array = fresh;
    // A success that brought no array is shown as a table without records.
    if (fetched)
        m_records = fetched;
    else
        MDAClearAll(m_records.array);
    log(QStringLiteral("on_signalLoadTable"), QStringLiteral("server request, result=EZunToolState::success"));
    // The view arrives keyed by KeyLink alone; sorting it again would only
    // cost time.
    const char* key0 = MDAKeyFields(m_records.array, 0);
    // Anything but exactly one key on "KeyLink" is keyed anew. The null test must stand before
    // strcmp, which may not be given a null pointer. TEmultiPasp::selectedRecords relies on the
    // result when it seeks a row's key in key 0.
    if (MDAKeyCount(m_records.array) != 1 || !key0 || std::strcmp(key0, "KeyLink") != 0)
        m_records.KeyLinkOnly();
    MDAUnpackForWrite(m_records.array);
    return true;
}

void ZunTableEditor::freeRecords()
{
    // Nothing may paint from the old records once they are freed.
    detachGrid();
    // The list points into the records of m_records, so it is emptied before they are.
    MDLClear(&m_recordList);
    if (m_records.array)
        MDAClearAll(m_records.array);
}

void ZunTableEditor::detachGrid()
{
    // Without a grid there is nothing to do, so freeRecords can run twice in a row, as it does
    // when a fetch fails and failLoad closes the table.
    if (!m_grid)
        return;
    m_grid->ClearAll();
    delete m_grid;
    m_grid = nullptr;
}

void ZunTableEditor::buildGrid()
{
    // Overwrites m_grid without deleting it, so detachGrid must have run before; fetchRecords sees
    // to that through freeRecords.
    m_grid = new ZunTabGroup_Lite(nullptr, true);
    m_grid->BindVBoxlLayout(ui->vertLout, QAbstractItemView::SelectRows);
    m_grid->BindTablesGroup(&m_tables, &m_fields, &m_fieldsType);
    connect(m_grid, SIGNAL(signIsChanged()), this, SLOT(on_signal_ZunTabGroupChanged()));
    connect(m_grid, SIGNAL(signIsChanged1(QString, QString, QString)), this,
            SLOT(on_signal_ZunTabGroupChanged1(QString, QString, QString)));
    ui->tvTab->header()->show();
    m_grid->Initialization(&m_records);
    // Connected after Initialization, because a Qt view gets a new selection model with each
    // setModel and a connection to the earlier one would not follow. UniqueConnection keeps the
    // slot from being called twice if the selection model is still the same one.
    connect(ui->tvTab->selectionModel(), SIGNAL(selectionChanged(const QItemSelection&, const QItemSelection&)),
            this, SLOT(on_tvTab_selectionChanged(const QItemSelection&, const QItemSelection&)),
            Qt::UniqueConnection);
}

void ZunTableEditor::debugColumns()
{
    const int fields = MDAFldCount(m_records.array);
    for (int i = 0; i < fields; ++i) {
        if (const ColumnParam* p = m_grid->GetColumnParam(i))
            qDebug().noquote() << "Param   " << i << p->name << p->caption << (p->visible ? "true" : "false")
                               << p->width;
    }
    for (int i = 0; i < fields; ++i)
        qDebug().noquote() << "Fields   " << i << QString::fromUtf8(MDRFldName(MDRFldByNum(m_records.array, i)));
}

void ZunTableEditor::fillRecordList(int count)
{
    MDLClear(&m_recordList);
    MDLCount(&m_recordList, count);
    // Slot i takes record i of key 0. The caller must pass the record count of that key, or the
    // loop would ask for records that do not exist.
    for (int i = 0; i < count; ++i)
        m_recordList.recs[i] = MDARec(m_records.array, 0, i);
}

void ZunTableEditor::selectFirstRow(int count)
{
    const QString op = QStringLiteral("on_signalLoadTable");
    // An empty table gets no selection, and acDelRec stays disabled as resetEditState left it.
    if (count > 0) {
        ui->acDelRec->setEnabled(true);
        log(op, QStringLiteral("if rowcnt > 0: 1"));
        const QModelIndex first = m_grid->model()->index(0, 0);
        log(op, QStringLiteral("if rowcnt > 0: 2"));
        ui->tvTab->setCurrentIndex(first);
        // The Rows flag extends the selection over the full row. selectedRows, which TEmultiPasp
        // uses, returns only rows that are selected in all their columns.
        ui->tvTab->selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        log(op, QStringLiteral("if rowcnt > 0: 3"));
    }
    log(op, QStringLiteral("if rowcnt > 0: 4"));
}

void ZunTableEditor::failLoad(const QString& text)
{
    // A half-loaded table is worse than none: close what was open. What was
    // pending was saved before the load began.
    closeTable();
    // closeTable empties the table names but not these three, which the failed load may already
    // have filled.
    m_chainKeys.clear();
    clearChainArrays();
    m_flst.clear();
    log(QStringLiteral("on_signalLoadTable"), text);
    CPopMessageBox* box = MessageBox();
    // The "1" before the signature is the mark Qt's SLOT macro adds; a string-based connect needs
    // it to recognise a slot.
    box->setMessage(QStringLiteral("Ошибка"), text, 1, 2, "1slot_popMessageBoxClicked(QAbstractButton*)");
    box->show();
}

void ZunTableEditor::setColumnParams()
{
    ColumnDisplay::mapColumns(m_grid, m_flst);
}

// ---- column display ----

void ZunTableEditor::updateColumnsParams()
{
    ColumnDisplay::applyOrder(m_grid, m_flst);
}

void ZunTableEditor::updateGroupTableColumnParams()
{
    ColumnDisplay::applyLook(m_grid, m_flst);
}

void ZunTableEditor::on_actShowHint_triggered()
{
    ColumnDisplay::applyHints(m_grid, m_flst, ui->actShowHint->isChecked());
}

QString ZunTableEditor::revertColor(QString text) const
{
    return ColorForm::revertColor(std::move(text));
}

int ZunTableEditor::revertRGB(int value) const
{
    return ColorForm::revertRGB(value);
}

QColor ZunTableEditor::colorQt(int stored) const
{
    return ColorForm::colorQt(stored);
}

// ---- picker, closing, table deletion ----

void ZunTableEditor::on_actLoadTable_triggered()
{
    // The picker is kept once it is made. Showing it again leaves it where the user put it and
    // does not connect its signal a second time.
    if (m_picker) {
        m_picker->show();
        return;
    }
    m_picker = new CPopTableList(this, &m_fields, &m_tables);
    connect(m_picker, SIGNAL(SendTableName(const QString&)), this, SLOT(on_signalLoadTable(const QString&)));
    // The popup places itself over its owner when first shown; the picker
    // belongs in the middle of the screen, so it is moved after that.
    m_picker->show();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // right() and bottom() are the last pixels inside the rectangle. On an area 1920 wide
        // starting at 0 the middle is (0 + 1919) / 2 = 959, and a picker 400 wide starts at 759.
        m_picker->move((r.left() + r.right()) / 2 - m_picker->width() / 2,
                       (r.top() + r.bottom()) / 2 - m_picker->height() / 2);
    }
}

// Saves what is pending for the open table; false when the save was refused
// (it has said why, and the edits stay).
bool ZunTableEditor::savePending()
{
    // A new record counts as pending even when none of its fields has been changed.
    if (!(m_changed || m_newRecord))
        return true;
    return saveEdits();
}

void ZunTableEditor::on_actCloseTable_triggered()
{
    // A refused save keeps the table open, so that the edits can be corrected.
    if (savePending())
        closeTable();
}

// Drops pending edits without asking, so callers run savePending first, as
// on_actCloseTable_triggered and on_signalLoadTable do. It also runs after a failed load, when the
// grid may already be gone, so its steps must not count on m_grid.
void ZunTableEditor::closeTable()
{
    closeSettingsDialog();
    // Nothing pending outlives its table.
    clearEditState();
    m_selectedKeys.clear();
    m_currentKey.clear();
    m_deleteKeys.clear();
    freeRecords();
    // Null until ModuleStart has made the passport.
    if (m_passport) {
        m_passport->UnBindModel(ui->twPassp);
        m_passport->ClearPassport();
    }
    m_rowCountBox->clear();
    m_chainTables.clear();
    m_tableName = QString();
    SetModTitle(QStringLiteral("Редактор таблиц"), QString());
    // actLoadTable is in none of these lists: it stays enabled so that another table can be
    // opened.
    for (QAction* action : {ui->actUseSettings, ui->actOpenSettings, ui->actSaveChanges, ui->actCancelChanges})
        action->setEnabled(false);
    for (QToolButton* button : {m_butExport, m_butPreview, m_butPrint})
        button->setEnabled(false);
    // Without a grid the record commands have nothing to act on.
    for (QAction* action : {ui->actCloseTable, ui->actNewRec, ui->acDelRec, ui->actSave, ui->actCancel})
        action->setEnabled(false);
}

void ZunTableEditor::slot_popMessageBoxTableDelete(QAbstractButton* button)
{
    CPopMessageBox* box = MessageBox();
    // The answer is read before the box is closed. Anything but Yes leaves the table alone, and so
    // does a picker that ModuleStop has already deleted.
    const CPopMessageBox::StandardButton answer = box->standardButton(button);
    box->close();
    if (answer != CPopMessageBox::Yes || !m_picker)
        return;
    // The table named in the question, whatever row is current by now.
    if (m_picker->deleteKeyLink.isEmpty())
        return;
    const SchemaLookup schema(m_tables, m_fields, m_fieldsType, m_codec);
    // Seeks by key in the picker's own array, the one its deleteKeyLink belongs to. A key that is
    // no longer found there ends the deletion without a request.
    MDRData* rec = schema.seek(m_picker->cmdArrayTb, 0, m_picker->deleteKeyLink);
    if (!rec)
        return;
    // The question holds the table's key, while the request names the table by nameLat, hence this
    // look-up.
    const QString name = schema.text(m_picker->cmdArrayTb, rec, "nameLat");
    // The temporary byte array lives until the call returns, so the pointer stays valid for the
    // whole request. The null says that no reply is wanted.
    deleteTable(name.toUtf8().constData(), nullptr);
}
