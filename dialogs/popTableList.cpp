/*
 * Runs a popup in which the user finds a table and chooses it. LoadTables() fetches the type lists
 * from the session, and LoadInfo() joins the folders with the table list into a new TransModel.
 * The tree's current row sets curKeyLink for the delete action, while OK, double click and Enter
 * send the selected row's key with SendTableName(). Replacing the arrays does not change the tree;
 * LoadInfo() has to run again for that.
 */
#include "popTableList.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTextCodec>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "PopMessageBox.h"
#include "TransModel.h"
#include "ZunCliApp.h"
#include "ZunCliMod.h"
#include "ZunCliSes.h"

namespace {

const char* const kStyleSheet =
    "QTreeView::branch:has-children:!has-siblings:closed{border-image:none;image:url(:/buttons/node_branch_close.png);}"
    "QTreeView::branch:closed:has-children:has-siblings{border-image:none;image:url(:/buttons/node_branch_close.png);}"
    "QTreeView::branch:open:has-children:!has-siblings{border-image: none; image:url(:/buttons/node_branch_open.png);}"
    "QTreeView::branch:open:has-children:has-siblings{border-image: none; image:url(:/buttons/node_branch_open.png);}";

const char* const kObjectName = "ObjectName";
const char* const kKeyLink = "KeyLink";
const char* const kOkSource = "CPopTableList:on_btnOK_clicked";

// Tested before v.v.t is read, since its text pointer and length are used for these three types
// alone.
bool isText(const MDRVar& v)
{
    return v.isNull == 0 && (v.type == MDR_TEXT || v.type == MDR_MEMO || v.type == MDR_BLOB);
}

MDRVar nullVar()
{
    MDRVar v{};
    v.type = MDR_TEXT;
    v.isNull = 1;
    return v;
}

// The three keys of the picker's table list, after the key convention.
void setTableKeys(CMDArray& tables)
{
    // The order of these calls matters because keys are picked by number: on_actDel_triggered()
    // seeks a KeyLink under key 0, and addFolderTables() relies on key 1 to hold one folder's
    // tables together.
    tables.KeyLinkOnly();
    tables.KeyAdd("TablesTypeKey;nameLat", 8);
    tables.KeyAdd("nameLat", 8);
}

void loadTypeTable(CMDArray& arr, CZunCliSes* session, const char* sql)
{
    arr = session->SqlRequest(sql);
    arr.KeyLinkOnly();
    arr.KeyAdd("nameLoc", 8);
}

// The folder key of a table as the server delivered it; null or empty means
// the table belongs to no folder.
QString folderKeyOf(const CMDArray& tables, const MDRData* rec)
{
    MDRVar v{};
    tables.GetVal(rec, "TablesTypeKey", v);
    return isText(v) ? QString::fromUtf8(v.v.t.ptr, v.v.t.len) : QString();
}

} // namespace

// The steps depend on each other: codec must be set before LoadInfo() decodes texts, setupUi()
// must run before tbw and the actions are used, and LoadTables() must fill the folder list that
// LoadInfo() walks.
CPopTableList::CPopTableList(QMainWindow* parent, CMDArray* fields, CMDArray* tables)
    : CPopTemplate(parent, -1)
{
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    codec = QTextCodec::codecForName("Windows-1251");
    cmdArray = fields;
    updateCmdArrayTb(tables);
    if (CZunCliMod* module = moduleWindow())
        application = module->App();

    setupUi(this);
    setupTreePage();
    // Both stay off until on_tw_currentChanged() sees a table row.
    actProp->setEnabled(false);
    actDel->setEnabled(false);

    connect(tw, &QTreeView::doubleClicked, this, &CPopTableList::on_tw_doubleclicked);
    connect(tw, &QWidget::customContextMenuRequested, this, &CPopTableList::showContextMenu);
    connect(searchButton, &QToolButton::pressed, this, &CPopTableList::on_search_pressed);
    connect(search, &QLineEdit::textChanged, this, &CPopTableList::on_search_text_changed);
    connect(search, &QLineEdit::returnPressed, this, &CPopTableList::on_search_pressed);

    LoadTables();
    LoadInfo();
}

// The tree and the search tool bar above it, inside the tab page.
void CPopTableList::setupTreePage()
{
    tw = new QTreeView(tbw);
    tw->setObjectName(QStringLiteral("tw"));
    tw->setHeaderHidden(true);
    tw->setTextElideMode(Qt::ElideNone);
    tw->setSelectionBehavior(QAbstractItemView::SelectRows);
    tw->setSelectionMode(QAbstractItemView::SingleSelection);
    tw->setContextMenuPolicy(Qt::CustomContextMenu);

    searchButton = new QToolButton(tbw);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setIcon(QIcon(QStringLiteral(":/buttons/export.png")));
    search = new QLineEdit(tbw);
    search->setObjectName(QStringLiteral("search"));
    toolBar = new QToolBar(tbw);
    toolBar->addSeparator();
    toolBar->addWidget(search);
    toolBar->addWidget(searchButton);
    auto* layout = new QVBoxLayout(tbw);
    layout->addWidget(toolBar);
    layout->addWidget(tw);
}

// The arrays go with their members; the model and the widgets with the popup.
CPopTableList::~CPopTableList() = default;

CZunCliMod* CPopTableList::moduleWindow() const { return qobject_cast<CZunCliMod*>(parent()); }

void CPopTableList::logChoice(const QString& text) const
{
    if (application && application->LogModule())
        application->LogModule()->LogFile(5, QString::fromLatin1(kOkSource), text);
}

// A null value or one of another type gives a null string, so callers need to test isEmpty()
// alone. The stored length is passed on, so the text needs no terminating zero.
QString CPopTableList::text1251(const CMDArray& arr, const MDRData* rec, const char* field) const
{
    MDRVar v{};
    arr.GetVal(rec, field, v);
    if (!isText(v))
        return QString();
    return codec->toUnicode(v.v.t.ptr, v.v.t.len);
}

void CPopTableList::Clear() {}

void CPopTableList::LoadTables()
{
    CZunCliSes* session = application ? application->Session() : nullptr;
    if (!session)
        return;
    loadTypeTable(cmdArrayTt, session, "select * from TablesType order by 2");
    loadTypeTable(cmdArrayFt, session, "select * from FieldsType order by 1");
}

void CPopTableList::updateTableTables()
{
    CZunCliSes* session = application ? application->Session() : nullptr;
    if (!session)
        return;
    cmdArrayTb = session->SqlRequest("select * from Tables");
    setTableKeys(cmdArrayTb);
}

void CPopTableList::updateCmdArrayTb(CMDArray* tables)
{
    if (tables && tables->array)
        cmdArrayTb.result = MDACopy(cmdArrayTb.array, tables->array, 1);
    else
        cmdArrayTb.result = -3;
    setTableKeys(cmdArrayTb);
}

// Only the pointer is kept, so the caller's array has to outlive its use here.
void CPopTableList::updateCmdArray(CMDArray* fields) { cmdArray = fields; }

// Collects, once each, the keys that tables name as their parent. If two tables have parent K, K
// is added one time, and addFolderTables() then leaves the table with KeyLink K out of its folder.
// It only appends, so LoadInfo() clears the list first.
void CPopTableList::fillListExcl()
{
    const int n = MDARecCount(cmdArrayTb.array, 0);
    for (int i = 0; i < n; ++i) {
        const QString parentKey = text1251(cmdArrayTb, MDARec(cmdArrayTb.array, 0, i), "parent");
        if (!parentKey.isEmpty() && !listExcl.contains(parentKey))
            listExcl.append(parentKey);
    }
}

// The caption joins both names: Goods and Товары give "Goods, Товары". The object has no parent
// yet; the caller passes it to addItem(), which puts it into the tree.
QObject* CPopTableList::newTableItem(const MDRData* rec) const
{
    auto* item = new QObject;
    const QString name = QStringLiteral("%1,").arg(text1251(cmdArrayTb, rec, "nameLat"));
    item->setProperty(kObjectName, QStringLiteral("%1 %2").arg(name, text1251(cmdArrayTb, rec, "nameLoc")));
    item->setProperty(kKeyLink, text1251(cmdArrayTb, rec, kKeyLink));
    return item;
}

void CPopTableList::addFolderTables(TransModel* model, const MDRData* folder)
{
    const QString folderKey = text1251(cmdArrayTt, folder, kKeyLink);
    // Tables without a folder key are listed under "Не привязанные" only.
    if (folderKey.isEmpty())
        return;
    // Key 1 has two parts, so two values are passed; the name stays null because no particular
    // table is sought.
    MDRVar values[2] = {nullVar(), nullVar()};
    cmdArrayTt.GetVal(folder, kKeyLink, values[0]);
    int pos = -1;
    MDARecSeekV(cmdArrayTb.array, 1, values, &pos);
    if (pos < 0)
        return;
    auto* item = new QObject;
    item->setProperty(kObjectName, text1251(cmdArrayTt, folder, "nameLoc"));
    model->addItem(item);
    const QModelIndex folderIndex = model->index(model->rowCount() - 1, 0);
    const int n = MDARecCount(cmdArrayTb.array, 1);
    // Relies on key 1 keeping a folder's tables together. If the seek gives 2 and records 2 to 4
    // carry this folder's key, the loop reads them and stops at 5.
    for (int i = pos; i < n; ++i) {
        MDRData* rec = MDARec(cmdArrayTb.array, 1, i);
        if (folderKeyOf(cmdArrayTb, rec) != folderKey)
            break;
        if (!listExcl.contains(text1251(cmdArrayTb, rec, kKeyLink)))
            model->addItem(newTableItem(rec), folderIndex);
    }
}

// Goes through all tables instead of seeking, picks those whose folder key is null or empty, and
// adds its folder even if there are none.
void CPopTableList::addUnboundTables(TransModel* model)
{
    auto* item = new QObject;
    item->setProperty(kObjectName, QStringLiteral("Не привязанные"));
    model->addItem(item);
    const QModelIndex folderIndex = model->index(model->rowCount() - 1, 0);
    const int n = MDARecCount(cmdArrayTb.array, 1);
    for (int i = 0; i < n; ++i) {
        MDRData* rec = MDARec(cmdArrayTb.array, 1, i);
        if (folderKeyOf(cmdArrayTb, rec).isEmpty())
            model->addItem(newTableItem(rec), folderIndex);
    }
}

void CPopTableList::LoadInfo()
{
    listExcl.clear();
    fillListExcl();

    auto* model = new TransModel(this);
    // Has to precede the filling: while the column list is empty, index() gives no valid folder
    // index, and the tables would land at the top level.
    model->SetColumns(QStringList{QString::fromLatin1(kObjectName)});
    const int n = MDARecCount(cmdArrayTt.array, 1);
    for (int i = 0; i < n; ++i)
        addFolderTables(model, MDARec(cmdArrayTt.array, 1, i));
    addUnboundTables(model);

    // setModel() creates a new selection model and does not delete the old one, so the old pair is
    // remembered here and deleted once the view has switched. The currentChanged connection
    // belongs to the selection model and is made again for each new one.
    TransModel* oldModel = tableModel;
    QItemSelectionModel* oldSelection = tw->selectionModel();
    tableModel = model;
    tw->setModel(model);
    delete oldSelection;
    delete oldModel;
    tw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tw->selectionModel(), &QItemSelectionModel::currentChanged, this, &CPopTableList::on_tw_currentChanged);

    // An index into the old model means nothing in the new one, so the search restarts at the
    // first table.
    searchPos = getNextSearched(QModelIndex());
}

void CPopTableList::LoadInfo1() { LoadInfo(); }

// Gives the first table of the next folder that has any, or an invalid index when none follows.
// From a table in folder row 2 the loop starts at row 3.
QModelIndex CPopTableList::getNextSearched(const QModelIndex& from)
{
    // A folder row, like no row at all, has the invalid parent of row -1.
    const int start = from.isValid() ? tableModel->parent(from).row() + 1 : 0;
    const int folders = tableModel->rowCount();
    for (int r = start; r < folders; ++r) {
        const QModelIndex folder = tableModel->index(r, 0);
        if (tableModel->rowCount(folder) > 0)
            return tableModel->index(0, 0, folder);
    }
    return QModelIndex();
}

// match() without the wrap flag looks from searchPos to the end of its folder; getNextSearched()
// then moves on to a later folder, so the loop ends after the last one. No case flag is given, so
// letter case does not matter.
void CPopTableList::on_search_pressed()
{
    const QString text = search->text();
    if (text.isEmpty())
        return;
    QModelIndex hit;
    while (searchPos.isValid() && !hit.isValid()) {
        const QModelIndexList hits =
            tableModel->match(searchPos, Qt::DisplayRole, text, 1, Qt::MatchContains | Qt::MatchRecursive);
        if (hits.isEmpty())
            searchPos = getNextSearched(searchPos);
        else
            hit = hits.first();
    }
    if (!hit.isValid())
        return;
    tw->setCurrentIndex(hit);
    // The next press starts one row further: a hit in row 4 gives row 5, or a later folder's first
    // table if 4 was the last row. When nothing follows, searchPos stays invalid until the text
    // changes or LoadInfo() runs.
    const QModelIndex next = hit.sibling(hit.row() + 1, hit.column());
    searchPos = next.isValid() ? next : getNextSearched(hit);
}

void CPopTableList::on_search_text_changed(const QString&) { searchPos = getNextSearched(QModelIndex()); }

void CPopTableList::on_tw_currentChanged(const QModelIndex& current, const QModelIndex&)
{
    if (!current.isValid())
        return;
    curKeyLink = tableModel->nodeIsUpperLevel(current) ? QString() : tableModel->getItemKeyLink(current);
    const bool onTable = !curKeyLink.isEmpty();
    actProp->setEnabled(onTable);
    actDel->setEnabled(onTable);
}

void CPopTableList::on_btnOK_clicked()
{
    const QModelIndexList selected = tw->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        const QString key = tableModel->getItemKeyLink(selected.first());
        logChoice(QStringLiteral("enter1 NameTable = %1").arg(key));
        // A folder row has an empty key, so the popup stays open for it. For a table the popup
        // hides before the signal, so directly connected receivers run with it already hidden.
        if (!key.isEmpty()) {
            hide();
            emit SendTableName(key);
        }
    }
    logChoice(QStringLiteral("enter2"));
}

void CPopTableList::on_tw_doubleclicked(const QModelIndex&) { on_btnOK_clicked(); }

void CPopTableList::showEvent(QShowEvent* event)
{
    CPopTemplate::showEvent(event);
    raise();
    activateWindow();
}

void CPopTableList::keyPressEvent(QKeyEvent* event)
{
    // The tree and the search box pass on the keys they do not use.
    switch (event->key()) {
    case Qt::Key_Escape:
        on_btnCancel_clicked();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter chooses from the tree only. In the search box returnPressed starts the search, so
        // here the key is just consumed.
        if (tw->hasFocus())
            on_btnOK_clicked();
        return;
    default:
        CPopTemplate::keyPressEvent(event);
    }
}

void CPopTableList::on_btnCancel_clicked() { hide(); }

void CPopTableList::on_actProp_triggered() {}

void CPopTableList::on_actNew_triggered() {}

void CPopTableList::on_actDel_triggered()
{
    CZunCliMod* module = moduleWindow();
    if (curKeyLink.isEmpty() || !module)
        return;
    // Goes back to Windows-1251, the encoding text1251() reads the array with, so that the bytes
    // can match. The variable keeps the pointer from constData() valid through the seek.
    const QByteArray key = codec->fromUnicode(curKeyLink);
    const MDRVar value = MDRTextVar(key.constData(), key.size());
    int pos = -1;
    MDRData* rec = MDARecSeekV(cmdArrayTb.array, 0, &value, &pos);
    if (!rec || pos < 0)
        return;
    // The answer comes later; by then another row may be current.
    deleteKeyLink = curKeyLink;
    const QString text = QStringLiteral("Вы действительно хотите удалить таблицу %1").arg(text1251(cmdArrayTb, rec, "nameLat"));
    CPopMessageBox* box = module->MessageBox();
    // The leading 1 is what Qt's SLOT() macro puts before a slot's signature. This method only
    // asks; the named slot receives the answer.
    box->setMessage(QStringLiteral("Предупреждение"), text, 2, 5, "1slot_popMessageBoxTableDelete(QAbstractButton *)");
    box->show();
}

void CPopTableList::showContextMenu(const QPoint& pos)
{
    // The menu lives for this call only. addAction() does not take ownership, so the actions
    // outlast it.
    QMenu menu;
    menu.addAction(actNew);
    menu.addAction(actProp);
    menu.addSeparator();
    menu.addAction(actDel);
    // A scroll area reports the position in its viewport's coordinates.
    menu.exec(tw->viewport()->mapToGlobal(pos));
}
