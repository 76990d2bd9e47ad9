// The table constructor module window ("Конструктор таблиц", module
// "TableConstructor"): the schema editor. A tree of folders and tables on the
// left, the table, folder and field-list pages on the right.
#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <string>

#include "CMDArray.h"
#include "ZunCliMod.h"
#include "mdx.h"

class CZunCliApp;
class CZunCliSes;
class NewTransModel;
class NewTreeModel;
class QAbstractButton;
class QLineEdit;
class QMenu;
class QTextCodec;
class QToolButton;
class QTreeView;
class TransDelegate;
class Ui_ZunTableConstructor;
struct MDXCliParam;

class ZunTableConstructor : public CZunCliMod {
    Q_OBJECT
public:
    explicit ZunTableConstructor(CZunCliApp* app);
    ~ZunTableConstructor() override;

    // Host module interface.
    bool ModuleStart() override;
    bool ModuleStop() override;
    void MessageOn() override;
    bool MessageData(MDXCliParam* param) override;

    // Start-up: caches, packets, view set-up, combo boxes.
    bool loadTables();
    bool GetTableRecords(CZunCliSes* session, std::string tableName, CMDArray& dst);
    bool GetTableStructure(CZunCliSes* session, std::string tableName, CMDArray& dst);
    void setTreeArrangement();
    void loadTableList();
    void loadTableTypeList();

    // Schema tree.
    void loadInfo();
    void updateTreeItem(QModelIndex& index, const QString& key);
    QModelIndex deleteTreeItem(const QModelIndex& index);
    QModelIndex deleteTreeItem(const QString& key);
    void fillListExcl();

    // Forms and edit state.
    void updateTabsAndActions(QModelIndex& index);
    void updateActions(QModelIndex& index);
    void loadTabTbObj(QString key);
    void loadTabTbFolder(QString key);
    void loadTabTbObjNew(QModelIndex& index);
    void loadTabTbFolderNew(QModelIndex& index);

    // Field list.
    void Clear_m_fltmodel();
    void loadTabTbFieldsNew(QModelIndex& treeIndex);
    void loadTabTbFields(QString tableKey);

    // Key and type rules.
    QString getNewFolderKey();
    QString getNewTableKey();
    QString convertTypeKey(QString key);
    QString getTypeKey(QString typeName);
    int getMDRFldType(QString typeName);
    // Allocated with std::calloc; defs (when count >= 1) is released with
    // std::free, and so is the result, by its caller.
    MDRFieldDef* add_elem(MDRFieldDef* defs, int count);
    // The first listed field that a field definition cannot hold (a size
    // above 255, a name longer than its 63 bytes), as a message naming it;
    // empty when every row fits. Saving asks this before it sends anything.
    QString fieldListProblem() const;

    // Saving and the schema requests.
    void saveFolder();
    void updateFolder();
    void saveNewTable();
    void saveOldTable();
    bool createTable(const char* nameLat, MDArray* tbl, MDArray* tables, MDArray* fields, MDXCliParam** reply);
    bool updateTable(const char* nameLat, MDArray* tbl, MDArray* tables, MDArray* fields, MDXCliParam** reply);
    bool deleteTable(const char* nameLat, MDXCliParam** reply);
    void debugInfo1(const QString& title, const CMDArray& arr);

public slots:
    void on_tvTree_currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void on_cmbt_textChanged(const QString& text);
    void on_cmt_textChanged(const QString& text);
    void on_fltmodel_dataChanged();
    void on_flt_currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void showContextMenu_tvTree(const QPoint& pos);
    void showContextMenu_flt(const QPoint& pos);
    void on_leNameLat_change(const QString& text);
    void on_leNameFolder_change(const QString& text);
    void on_leNameLoc_change(const QString& text);
    void on_tePrams_change(int position, int removed, int added);
    void on_other_le_change(const QString& text);
    void on_cb_stateChanged(int state);
    void on_actNewField_triggered();
    void on_actNewField1_triggered();
    void on_actAddTable_triggered();
    void on_actAddTable1_triggered();
    void on_actAddFolder_triggered();
    void on_actAddFolder1_triggered();
    void on_actDeleteTable_triggered();
    void on_actDeleteTable1_triggered();
    void on_actDeleteFolder_triggered();
    void on_actDeleteFolder1_triggered();
    void on_actDeleteField_triggered();
    void on_actDeleteField1_triggered();
    void on_actSaveChanges_triggered();

private slots:
    void on_popMessage_SaveRequest(QAbstractButton* button);

protected slots:
    void slot_popMessageBoxClicked(QAbstractButton* button) override;
    void slot_popMessageBoxDeleteTable(QAbstractButton* button);

public:
    // The module's state; the tests reach these members directly.
    int m_editState = 0;
    QToolButton* m_butNew = nullptr;
    QToolButton* m_butDelete = nullptr;
    QToolButton* m_butSave = nullptr;
    QMenu* m_menuNew = nullptr;
    QMenu* m_menuDelete = nullptr;
    QTextCodec* m_codec = nullptr;
    QString m_savedKey;
    bool m_dataArrived = false;
    // Persistent: a row removed while remembered reads as invalid, never as
    // whatever row moved into its place.
    QPersistentModelIndex m_fltCurrent;
    QPersistentModelIndex m_prevIndex;
    QPersistentModelIndex m_nextIndex;
    int m_newFieldNo = 0;
    QStringList m_listExcl;
    CMDArray m_tables;
    CMDArray m_fields;
    CMDArray m_tablesType;
    CMDArray m_fieldsType;
    QTreeView* flt = nullptr;
    NewTreeModel* m_treeModel = nullptr;
    NewTransModel* m_fltmodel = nullptr;
    TransDelegate* m_fltdelegate = nullptr;
    QLineEdit* m_searchBox = nullptr;
    Ui_ZunTableConstructor* ui = nullptr;
    bool m_loading = false;

    // Key of the table whose deletion the open question asks about; the
    // answer acts on it, whatever row is current by then.
    QString m_deleteKey;

private:
    CZunCliSes* session() const;
    void log(const QString& source, const QString& text);
    void createToolButtons();
    // Marks a change of the shown object: 0 becomes 2, a 1 stays.
    void markChanged();
    QModelIndex currentTreeIndex() const;
    // The parent combo box holds every table but the shown one and its
    // descendants, so no choice can close a loop in the parent chain.
    void fillParentList(const QString& shownKey);
    void clearTableForm();
    void clearFolderForm();
    // Commands, saving and notifications (ZunTableConstructorCommands.cpp,
    // ZunTableConstructorSave.cpp, ZunTableConstructorMessages.cpp).
    bool fieldNameListed(const QString& name) const;
    void fieldListChanged();
    void returnToEditedItem();
    void leaveEditedItem();
    void showBox(const QString& title, const QString& text, int icon, int type);
    bool fetchStructure(const char* table, CMDArray& arr);
    bool sendFolderChange(uint32_t flags, const QString& key);
    void sendTable(bool newTable);
    void finishSave();
    bool isShownRow(const QModelIndex& row) const;
    void followFolder(const QString& key);
    void followTable(const QString& key);
    void removeTreeRow(const QString& key);
    // The unsaved-changes question is open; the tree's current row is then
    // the user's latest choice and m_prevIndex the row whose forms are shown.
    bool m_guardAsking = false;
    // Set while the window itself moves the tree's current row.
    bool m_quietSelection = false;
    // Shows a failure of the start-up in the module's message box.
    void showStartError(const QString& text);
};
