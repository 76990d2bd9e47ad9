// The table editor module window ("Редактор таблиц", module "TableEditor").
#pragma once

#include <QColor>
#include <QDomDocument>
#include <QItemSelection>
#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <string>

#include "CLiteModel.h"
#include "CMDArray.h"
#include "ZunCliMod.h"
#include "flData.h"
#include "mdx.h"

class CPopTableList;
class TEventNciParse;
class CPopProgressBar;
class CZunCliApp;
class CZunCliSes;
class CpopTableSettings;
class QAbstractButton;
class QLineEdit;
class QMenu;
class QTextCodec;
class QToolButton;
class ZunPassport;
class ZunPreview;
class ZunTabGroup_Lite;
struct MDXCliParam;
class Ui_ZunTableEditor;

class ZunTableEditor : public CZunCliMod {
    Q_OBJECT
public:
    explicit ZunTableEditor(CZunCliApp* app);
    ~ZunTableEditor() override;

    // Host module interface.
    bool ModuleStart() override;
    bool ModuleStop() override;
    void MessageOn() override;
    bool MessageData(MDXCliParam* param) override;

    // Start-up caches.
    void loadTables();

    // Server requests (the session is the application's unless given).
    bool GetTableStructure(CZunCliSes* ses, std::string nameLat, CMDArray& out);
    bool GetTableStruct(CZunCliSes* ses, std::string name, CMDArray& out);
    bool GetTableRecords(CZunCliSes* ses, std::string name, CMDArray& out);
    bool GetRecordByKey(CZunCliSes* ses, QString key, CMDArray& out);
    bool GetRecordByIndex(CZunCliSes* ses, QString key, CMDArray& out);
    bool fileGet(const char* folder, const char* name, MDXCliParam** reply);
    bool createTable(const char* name, MDArray* tbl, MDArray* tables, MDArray* fields, MDXCliParam** reply);
    bool deleteTable(const char* name, MDXCliParam** reply);

    // Look-ups over the column records.
    int findByCaption(QString caption);
    int findByColumn(int position);
    int FindTabInd(const QString& table);
    int FindFldInd(int start, const QString& field);
    int findIndexByTableAndField1(const QString& table, const QString& field);
    int FindFldByTabAndIndex(const QString& table, int n);
    void Debugmflst();

    // Look-ups over the schema caches.
    QString getFldType(const QString& typeKey);
    QString checkLnkFld(const QString& tableKey, const QString& field);
    QString getLnkFld(const QString& tableKey);

    // Grid columns and their display.
    void setColumnParams();
    void updateColumnsParams();
    void updateGroupTableColumnParams();
    QString revertColor(QString text) const;
    int revertRGB(int value) const;
    QColor colorQt(int stored) const;

    // Display-settings file.
    void loadinitialsettings();
    void loadSettings();
    void restoresettings();
    // False when the local file could not be written; error says why.
    bool savesettings(QString* error = nullptr);

    // Property sheet and editing.
    void setZunPassport(const QString& key, bool existing, bool multi);
    void setPassport(const QString& key);
    bool CheckIndexFields(const QString& table, CMDArray* records, int index);
    void updateSelections(const QItemSelection& selected, const QItemSelection& deselected);
    // Re-reads the records of the keys from the server into m_records, all
    // in one request (a batch of notifications).
    void CheckUpdateMes1(TEventNciParse& event);

    // Notifications for the open table.
    bool ProcessUpdateMes(TEventNciParse& event);
    bool ProcessNewMes(TEventNciParse& event);
    void CheckUpdateMes(TEventNciParse& event);

    // Preview and export.
    void CreateSqlQuery();
    // The export's file dialog; the tests answer it themselves. An empty
    // answer is a cancel.
    std::function<QString(QWidget* parent)> m_askExportFile;

public slots:
    void on_m_butSettings_triggered();
    void on_actOpenSettings_triggered();
    void on_actSaveChanges_triggered();
    void on_actCancelChanges_triggered();
    void on_actExportAll_triggered();
    void on_actExportSelected_triggered();
    void on_actLoadTable_triggered();
    void on_actCloseTable_triggered();
    void on_actNewRec_triggered();
    void on_actSave_triggered();
    void on_actCancel_triggered();
    void on_acDelRec_triggered();
    void on_actPreviewAll_triggered();
    void on_actPrintAll_triggered();
    void on_actShowHint_triggered();
    void on_actUseSettings_triggered();
    void on_actPreviewSelected_triggered();
    void on_actPrintSelected_triggered();
    void on_signalLoadTable(const QString& name);
    void on_signal_ZunPasspChanged();
    void on_signal_ZunPasspChanged1(QString keyLink, QString nameTable, QString nameField, QString value);
    void on_signal_ZunTabGroupChanged();
    void on_signal_ZunTabGroupChanged1(QString nameTable, QString nameField, QString value);
    void on_signal_setDisabled(bool opt);
    void on_signal_settings(bool state);
    void on_tvTab_currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void on_tvTab_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void showContextMenu(const QPoint& pos);
    void on_settings_OK(bool checked);
    void on_settings_OK();

private slots:
    void endCreatePreview();
    void startCreatePreview();

protected slots:
    void slot_popMessageBoxClicked(QAbstractButton* button) override;
    void slot_popMessageBoxDeleteAction(QAbstractButton* button);
    void slot_popMessageBoxTableDelete(QAbstractButton* button);

public:
    // The module's state; the dialogs (picker, settings) and the tests reach
    // these members directly.
    CPopTableList* m_picker = nullptr;
    ZunTabGroup_Lite* m_grid = nullptr;
    QToolButton* m_butExport = nullptr;
    QMenu* m_menuExport = nullptr;
    QToolButton* m_butPreview = nullptr;
    QMenu* m_menuPreview = nullptr;
    QToolButton* m_butPrint = nullptr;
    QMenu* m_menuPrint = nullptr;
    QToolButton* m_butSettings = nullptr;
    QMenu* m_menuSettings = nullptr;
    CpopTableSettings* m_settingsPopup = nullptr;
    ZunPreview* m_preview = nullptr;
    CPopProgressBar* m_progress = nullptr;
    QTextCodec* m_codec = nullptr;
    QStringList m_groupChangedFields;
    QStringList m_deletedKeys;
    QVector<MDRData*> m_deletedRecords; // theirs in m_records, found as the notifications came
    QStringList m_selectedKeys;
    QStringList m_updatedKeys;
    QString m_currentKey;
    QString m_lastEventKey;
    QString m_tableName;
    QStringList m_chainTables;
    QStringList m_chainKeys;
    QString m_sqlText;
    int m_editSource = 0;
    bool m_newRecord = false;
    bool m_changed = false;
    QString m_optionsDir;
    bool m_settingsFileExists = false;
    bool m_columnAutoWidth = true;
    QList<CMDArray*> m_chainArrays;
    CMDArray m_tables;
    CMDArray m_fields;
    CMDArray m_records;
    CMDArray m_fieldsType;
    QList<flData> m_flst;
    MDList m_recordList;
    Ui_ZunTableEditor* ui = nullptr;
    ZunPassport* m_passport = nullptr;
    QLineEdit* m_rowCountBox = nullptr;
    CLiteModel m_liteModel;
    QDomDocument m_settingsDoc;
    // Editing: the key of the pending new record, and the keys a deletion
    // question was asked for.
    QString m_newKey;
    QStringList m_deleteKeys;

private:
    CZunCliSes* session() const;
    void log(const QString& operation, const QString& text);
    void createToolButtons();
    void setInitialStates();
    void clearChainArrays();
    // Steps of on_signalLoadTable.
    void resetEditState();
    bool loadChain(const QString& key);
    bool fetchRecords();
    // Drops the grid, the record list and the records of the open table.
    void freeRecords();
    void detachGrid();
    void buildGrid();
    void debugColumns();
    void fillRecordList(int count);
    void selectFirstRow(int count);
    // Editing.
    void pendingStates();
    void idleStates();
    void markPending();
    void clearEditState();
    bool saveEdits();
    bool buildSendArrays(const QStringList& tables, const QList<MDArray*>& arrays, QList<CMDArray*>& send);
    bool checkUnique(const QStringList& tables, const QList<CMDArray*>& send);
    int sendBlock(const QStringList& tables, const QList<CMDArray*>& send);
    void showError(const QString& text);
    void removeNewRecord();
    bool leavePending(const QStringList& wanted);
    void selectKeys(const QStringList& keys);
    void fillSheet();
    bool m_restoringSelection = false;
    // Notifications.
    void refreshRecords(const QStringList& keys);
    void applyDeletions();
    void followView(const QSet<QString>& updated, const QString& currentBefore, const QStringList& selectedBefore);
    void tableDeleted(const char* key);
    bool m_rowsAdded = false; // a batch added rows to m_recordList
    // Ends a load that cannot go on: closes the table, tells the user, logs.
    void failLoad(const QString& text);
    // Saves what is pending before the table or the window goes.
    bool savePending();
    void closeTable();
    // Steps of the output members.
    void makePreview();
    void narrowToSelection(MDList* list);
    void outputDocument(bool selectedOnly, bool print);
    void exportRows(bool selectedOnly);
    void showOutputError(const QString& operation, const QString& text);
    // Display settings.
    QString settingsFilePath() const;
    void setDefaultSettings();
    bool uploadSettings(QString* error);
    void showSettingsError(const QString& text);
    void setSettingsChangesEnabled(bool enabled);
    void closeSettingsDialog();
    // Tables whose local settings file the server has not taken yet.
    QSet<QString> m_unsentSettings;
};
