// The table picker of the table editor: the database's tables in a tree of
// folders, a search over the table names, and the request to delete a table.
// The chosen table's key leaves through SendTableName.
#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>

#include "CMDArray.h"
#include "PopTemplate.h"
#include "ui_popTableList.h"

class CZunCliApp;
class CZunCliMod;
class QKeyEvent;
class QShowEvent;
class QLineEdit;
class QMainWindow;
class QPoint;
class QTextCodec;
class QToolBar;
class QToolButton;
class QTreeView;
class TransModel;

class CPopTableList : public CPopTemplate, public Ui_CPopTableList {
    Q_OBJECT
public:
    // parent: the module window (a CZunCliMod); fields and tables: its caches
    // of Fields (kept, not owned) and Tables (copied).
    CPopTableList(QMainWindow* parent, CMDArray* fields, CMDArray* tables);
    ~CPopTableList() override;

    void Clear();
    // Folders (TablesType) and field types (FieldsType) from the server.
    void LoadTables();
    // The table list straight from the server.
    void updateTableTables();
    void updateCmdArray(CMDArray* fields);
    // Recopies the table list; the tree is not rebuilt.
    void updateCmdArrayTb(CMDArray* tables);
    // First table of the first folder with tables after the folder of from
    // (from the first folder for an invalid index or a folder row).
    QModelIndex getNextSearched(const QModelIndex& from);
    // Rebuilds the tree (and the list of excluded parent tables).
    void LoadInfo();
    void LoadInfo1();
    void fillListExcl();

    TransModel* tableModel = nullptr;
    QTextCodec* codec = nullptr;
    QTreeView* tw = nullptr;
    QToolBar* toolBar = nullptr;
    QLineEdit* search = nullptr;
    QToolButton* searchButton = nullptr;
    CMDArray cmdArrayTt; // TablesType: key 1 "nameLoc"
    CMDArray cmdArrayTb; // Tables: key 1 "TablesTypeKey;nameLat", key 2 "nameLat"
    CMDArray* cmdArray = nullptr; // the editor's Fields cache, not owned
    CMDArray cmdArrayFt; // FieldsType: key 1 "nameLoc"
    QList<QString> listExcl; // tables that are the parent of some table
    QString curKeyLink;      // key of the current table row; null on a folder row
    QModelIndex searchPos;   // where the next search press starts
    CZunCliApp* application = nullptr;
    // Key of the table named by the last deletion question; the answer
    // deletes this table, whatever row is current by then.
    QString deleteKeyLink;

signals:
    void SendTableName(const QString& key);

public slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_actProp_triggered();
    void on_actNew_triggered();
    void on_actDel_triggered();
    void showContextMenu(const QPoint& pos);
    void on_search_pressed();
    void on_search_text_changed(const QString& text);
    void on_tw_doubleclicked(const QModelIndex& index);
    void on_tw_currentChanged(const QModelIndex& current, const QModelIndex& previous);

protected:
    // Enter on the table tree acts as "ОК" and Escape as "Отмена"; Enter in
    // the search box searches.
    void keyPressEvent(QKeyEvent* event) override;
    // Shown, the picker takes the keyboard, so that its keys work at once.
    void showEvent(QShowEvent* event) override;

private:
    // The module window, when the parent is one.
    CZunCliMod* moduleWindow() const;
    void setupTreePage();
    // A log line of the choice (OK or double click).
    void logChoice(const QString& text) const;
    QString text1251(const CMDArray& arr, const MDRData* rec, const char* field) const;
    QObject* newTableItem(const MDRData* rec) const;
    void addFolderTables(TransModel* model, const MDRData* folder);
    void addUnboundTables(TransModel* model);
};
