/*
 * Builds the schema editor's window and brings it to a usable state. The constructor makes the
 * widgets and toolbar; ModuleStart then fetches four schema tables into member caches, wires the
 * views, fills the combo boxes and loads the tree. The order matters: a failed fetch ends the
 * start before any view is wired, and the combo boxes and the field delegate take their data from
 * the caches. Text in the caches is read through the Windows-1251 codec held in m_codec.
 */
#include "ZunTableConstructor.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

#include "CacheReader.h"
#include "EditorRequests.h"
#include "MenuButton.h"
#include "NewTransModel.h"
#include "NewTreeModel.h"
#include "PopMessageBox.h"
#include "TransDelegate.h"
#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ui_ZunTableConstructor.h"

namespace {

const char* const kStartSource = "ZunTableConstructor::ModuleStart";

// One schema table of the caches: its name, the word its failure log names
// it by, and its secondary keys.
struct CacheSpec {
    const char* table;
    const char* logName;
    // Their order is part of the contract, because readers pick a key by number. Key 0 is the
    // KeyLink and these follow from 1, so seeking m_tables by key 1 with a folder's key finds a
    // table of that folder.
    QList<const char*> keys;
};

} // namespace

ZunTableConstructor::ZunTableConstructor(CZunCliApp* app) : CZunCliMod(app)
{
    ui = new Ui_ZunTableConstructor;
    // Creates the actions and the toolbar that createToolButtons uses, so it has to come first.
    ui->setupUi(this);
    // Qt owns the codec, so the destructor leaves it alone.
    m_codec = QTextCodec::codecForName("Windows-1251");
    createToolButtons();
}

ZunTableConstructor::~ZunTableConstructor()
{
    // The models go before the caches their delegate reads; the members are
    // cleared first, so that a slot the views' reset reaches finds no model.
    delete std::exchange(m_treeModel, nullptr);
    // The model is also a child of this window; deleting it here takes it off the parent's list,
    // so it is not deleted twice.
    delete std::exchange(m_fltmodel, nullptr);
    delete ui;
}

void ZunTableConstructor::createToolButtons()
{
    m_searchBox = new QLineEdit(this);
    m_searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_searchBox->setMinimumWidth(200);
    // Captioned: the constructor's buttons show their text beside the icon.
    auto menuButton = [this](const char* icon, const QString& text, QMenu** menu, const QList<QAction*>& actions) {
        QToolButton* button = makeMenuButton(this, icon, menu, actions);
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return button;
    };
    m_butNew = menuButton(":/buttons/actnew1.png", QStringLiteral("Новый"), &m_menuNew,
                          {ui->actAddFolder, ui->actAddTable, nullptr, ui->actNewField});
    m_butDelete = menuButton(":/buttons/actdel1.png", QStringLiteral("Удалить"), &m_menuDelete,
                             {ui->actDeleteFolder, ui->actDeleteTable, nullptr, ui->actDeleteField});
    m_butSave = new QToolButton(this);
    m_butSave->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The default action lends the button its text, icon and enabled state, so no caption is set
    // here and enabling the action enables the button.
    m_butSave->setDefaultAction(ui->actSaveChanges);
    ui->toolBar->addWidget(m_searchBox);
    ui->toolBar->addAction(ui->actSearch);
    ui->toolBar->addSeparator();
    ui->toolBar->addWidget(m_butNew);
    ui->toolBar->addWidget(m_butDelete);
    ui->toolBar->addSeparator();
    ui->toolBar->addWidget(m_butSave);
}

// Null without an application object; callers that use the result directly have to test it.
CZunCliSes* ZunTableConstructor::session() const { return m_app ? m_app->Session() : nullptr; }

void ZunTableConstructor::log(const QString& source, const QString& text)
{
    if (m_app && m_app->LogModule())
        m_app->LogModule()->LogFile(5, source, text);
}

// ---- host module interface ----

bool ZunTableConstructor::ModuleStart()
{
    // Start sequence. On failure it returns with the models still null and nothing connected,
    // leaving just the message box on screen. The log line after each step shows how far a start
    // got.
    SetModTitle(QStringLiteral("Конструктор таблиц"), QString());
    if (!loadTables()) {
        showStartError(QStringLiteral("Не удалось прочитать схему базы данных с сервера. "
                                      "Конструктор таблиц не запущен."));
        return false;
    }
    const QString source = QString::fromLatin1(kStartSource);
    log(source, QStringLiteral("End loadTables"));
    setTreeArrangement();
    log(source, QStringLiteral("End setTreeArrangement"));
    fillListExcl();
    log(source, QStringLiteral("End fillListExcl"));
    // Raised while the combo boxes are filled: setTreeArrangement has already connected their
    // currentTextChanged, and adding the first item to an empty box emits it without any choice by
    // the user.
    m_loading = true;
    m_fltCurrent = QPersistentModelIndex();
    // The counter is raised before use, so the first field added after a start is tried as Field1.
    m_newFieldNo = 0;
    m_editState = 0;
    loadTableList();
    log(source, QStringLiteral("End loadTableList"));
    loadTableTypeList();
    log(source, QStringLiteral("End loadTableTypeList"));
    m_loading = false;
    loadInfo();
    log(source, QStringLiteral("End loadInfo"));
    return true;
}

void ZunTableConstructor::showStartError(const QString& text)
{
    CPopMessageBox* box = MessageBox();
    // The leading 1 is what Qt's SLOT() macro puts before a signature; the slot is passed as plain
    // text, so renaming it means changing this string too.
    box->setMessage(QStringLiteral("Ошибка"), text, 1, 2, "1slot_popMessageBoxClicked(QAbstractButton*)");
    box->show();
}

bool ZunTableConstructor::ModuleStop() { return CZunCliMod::ModuleStop(); }

void ZunTableConstructor::slot_popMessageBoxClicked(QAbstractButton* button)
{
    CZunCliMod::slot_popMessageBoxClicked(button);
}

// ---- caches and packets ----

bool ZunTableConstructor::loadTables()
{
    const QList<QPair<CacheSpec, CMDArray*>> caches = {
        {{"Tables", "TABLES", {"TablesTypeKey;nameLat", "nameLat"}}, &m_tables},
        {{"Fields", "FIELDS", {"TablesKey", "TablesKey;pos", "TablesKey;nameLat"}}, &m_fields},
        {{"TablesType", "TablesType", {"nameLoc"}}, &m_tablesType},
        {{"FieldsType", "FieldsType", {"nameLoc"}}, &m_fieldsType}};
    for (const auto& cache : caches) {
        const CacheSpec& spec = cache.first;
        CMDArray& arr = *cache.second;
        // The first failure stops the loop. Caches fetched before it stay filled and later ones
        // are not requested, so a false result means the set is incomplete.
        if (!GetTableRecords(session(), spec.table, arr)) {
            log(QStringLiteral("TableConstructor:loadTables"),
                QStringLiteral("server request, error GetTableRecords %1").arg(QLatin1String(spec.logName)));
            return false;
        }
        arr.KeyLinkOnly();
        for (const char* key : spec.keys)
            arr.KeyAdd(key, 8);
    }
    return true;
}

bool ZunTableConstructor::GetTableRecords(CZunCliSes* ses, std::string tableName, CMDArray& dst)
{
    return EditorRequests::packetArray(ses, "TableRecords", QByteArray::fromStdString(tableName), dst,
                                       EditorRequests::Expect::Any);
}

bool ZunTableConstructor::GetTableStructure(CZunCliSes* ses, std::string tableName, CMDArray& dst)
{
    return EditorRequests::packetArray(ses, "TableStructure", QByteArray::fromStdString(tableName), dst,
                                       EditorRequests::Expect::Fields);
}

// ---- views ----

void ZunTableConstructor::setTreeArrangement()
{
    // Expects to run once for a window: the connections below are added to existing ones, not
    // replaced, and a new field view is made.
    ui->groupBox_3->layout()->setSizeConstraint(QLayout::SetMaximumSize);
    ui->tbFolder->layout()->setSizeConstraint(QLayout::SetMaximumSize);
    setStyleSheet(QStringLiteral(
        "QTreeView::branch:has-children:!has-siblings:closed{border-image:none;image:url(:/buttons/"
        "node_branch_close.png);}QTreeView::branch:closed:has-children:has-siblings{border-image:none;image:url(:/"
        "buttons/node_branch_close.png);}QTreeView::branch:open:has-children:!has-siblings{border-image: none; "
        "image:url(:/buttons/node_branch_open.png);}QTreeView::branch:open:has-children:has-siblings{border-image: "
        "none; image:url(:/buttons/node_branch_open.png);}"));
    QTreeView* tree = ui->tvTree;
    tree->header()->hide();
    tree->setTextElideMode(Qt::ElideNone);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree holds one row per table: rows of one height, so that the view
    // never measures them all.
    tree->setUniformRowHeights(true);

    // These connections are matched by text at run time. A slot whose signature changes in the
    // header still compiles here, but the connection fails with just a warning.
    connect(ui->cmtb, SIGNAL(currentTextChanged(const QString&)), this, SLOT(on_cmbt_textChanged(const QString&)));
    connect(ui->cmt, SIGNAL(currentTextChanged(const QString&)), this, SLOT(on_cmt_textChanged(const QString&)));
    connect(tree, SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(showContextMenu_tvTree(const QPoint&)));
    // textEdited fires for typing and not for setText, so filling these line edits from a record
    // does not look like an edit. The combo boxes, check boxes and the parameter document signal
    // changes made by code as well, so their slots cannot assume a user's action.
    connect(ui->leNameLat, SIGNAL(textEdited(const QString&)), this, SLOT(on_leNameLat_change(const QString&)));
    connect(ui->leNameLoc, SIGNAL(textEdited(const QString&)), this, SLOT(on_leNameLoc_change(const QString&)));
    connect(ui->leNameFolder, SIGNAL(textEdited(const QString&)), this,
            SLOT(on_leNameFolder_change(const QString&)));
    connect(ui->teParams->document(), SIGNAL(contentsChange(int, int, int)), this,
            SLOT(on_tePrams_change(int, int, int)));
    for (QLineEdit* edit : {ui->leDelAfter, ui->leDelBefore, ui->leUpdBefore, ui->leUpdAfter, ui->leNewBefore,
                            ui->leNewAfter})
        connect(edit, SIGNAL(textEdited(const QString&)), this, SLOT(on_other_le_change(const QString&)));
    for (QCheckBox* box : {ui->cbHide, ui->cbHideFolder, ui->cbNoRes, ui->cbNoResComp, ui->cbRecArr})
        connect(box, SIGNAL(stateChanged(int)), this, SLOT(on_cb_stateChanged(int)));

    flt = new QTreeView(ui->tbFields);
    flt->setEditTriggers(QAbstractItemView::AllEditTriggers);
    flt->setSelectionBehavior(QAbstractItemView::SelectRows);
    flt->setAcceptDrops(true);
    flt->setDragEnabled(true);
    flt->setDropIndicatorShown(true);
    flt->setContextMenuPolicy(Qt::CustomContextMenu);
    flt->setUniformRowHeights(true);
    auto* fieldsLayout = new QVBoxLayout;
    fieldsLayout->addWidget(flt);
    ui->tbFields->setLayout(fieldsLayout);

    // The position of each name is the column number that the Fc constants stand for; a column
    // added or moved here needs the same change there.
    m_fltmodel = new NewTransModel({"action", "pos", "KeyLink", "Name", "Description", "Type", "Size", "RefTable",
                                    "Hide", "Param", "Hint", "cimspace", "cimname", "IsNew", "IsChanged"},
                                   this);
    m_fltdelegate = new TransDelegate(this);
    // The delegate is given the addresses of the caches, so the lists it offers come from these
    // same members.
    m_fltdelegate->setTypesData(&m_fieldsType);
    m_fltdelegate->setTablesData(&m_tables);
    flt->setItemDelegate(m_fltdelegate);
    flt->setModel(m_fltmodel);

    connect(m_fltdelegate, SIGNAL(dataChanged()), this, SLOT(on_fltmodel_dataChanged()));
    // Has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one. Hiding and sizing columns also waits for the model,
    // since the view has no columns before it.
    connect(flt->selectionModel(), SIGNAL(currentChanged(const QModelIndex&, const QModelIndex&)), this,
            SLOT(on_flt_currentChanged(const QModelIndex&, const QModelIndex&)));
    connect(flt, SIGNAL(customContextMenuRequested(const QPoint&)), this, SLOT(showContextMenu_flt(const QPoint&)));

    // Bookkeeping columns, hidden but used by the commands. IsNew is 1 for a field not yet stored;
    // IsChanged is 0 for untouched, 1 for changed and 2 for marked for deletion.
    flt->hideColumn(FcIsChanged);
    flt->hideColumn(FcIsNew);
    const QList<QPair<int, int>> widths = {{FcAction, 40},  {FcPos, 40},      {FcSize, 50},
                                           {FcKeyLink, 240}, {FcName, 200},   {FcDescription, 270},
                                           {FcHide, 65},     {FcRefTable, 160}, {FcCimSpace, 60}};
    for (const auto& w : widths)
        flt->setColumnWidth(w.first, w.second);
    m_fltmodel->setHeaderData(FcKeyLink, Qt::Horizontal, QStringLiteral("Key"), Qt::EditRole);
    m_fltmodel->setHeaderData(FcAction, Qt::Horizontal, QString(), Qt::EditRole);
}

// The parent-table combo box with its clearing item and every table.
void ZunTableConstructor::loadTableList() { fillParentList(QString()); }

void ZunTableConstructor::loadTableTypeList()
{
    // Cleared first so that a repeated call does not double the list. Each item shows the folder's
    // name and carries its KeyLink as data, which still tells two folders of the same name apart.
    ui->cmt->clear();
    const CacheReader folders(m_tablesType, m_codec);
    const int n = folders.count(0);
    for (int i = 0; i < n; ++i) {
        MDRData* rec = folders.at(0, i);
        ui->cmt->addItem(folders.text(rec, "nameLoc"), folders.text(rec, "KeyLink"));
    }
}
