// The table editor's display-settings dialog: the grid's columns in display
// order with their visibility, and the current column's settings, edited in
// a property tree. Edits are staged per column record and reach the editor's
// records and the grid only at OK; hiding the dialog drops them.
#pragma once

#include <QMap>
#include <QString>

#include "PopTemplate.h"
#include "flData.h"
#include "ui_popTableSettings.h"

class CZunCliMod;
class QToolBar;
class SettingsDelegate;
class SettingsModel;
class SettingsProp1Model;
class ZunTableEditor;

class CpopTableSettings : public CPopTemplate, public Ui_CpopTableSettings {
    Q_OBJECT
public:
    explicit CpopTableSettings(CZunCliMod* editor);
    ~CpopTableSettings() override;

    // Fills the list from the editor, rebuilds the property tree and its
    // delegate, makes the first column current.
    void loadInfo();
    // The staged records into the editor's records and the grid.
    void writeNewSettings();
    // Each listed record's display order = its row in the list.
    void updateColumnsOrder();
    void clearlvCols();
    void cleartvProp();

    QToolBar* actionBar = nullptr;
    SettingsModel* colsModel = nullptr;
    SettingsDelegate* propDelegate = nullptr;
    SettingsProp1Model* propModel = nullptr;
    int curRow = 0;
    bool orderChanged = false;
    // Staged records by their index in the editor's records, as decimal text.
    QMap<QString, flData> changedFields;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public slots:
    void on_lvCols_currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void on_tvProp_dataChanged2(QWidget* editor);
    void on_tvProp_dataChanged();
    void on_tvProp_dataChanged1(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QVector<int>& roles = QVector<int>());
    void on_actShiftDown_triggered();
    void on_actShiftUp_triggered();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    ZunTableEditor* editor() const;
    // The record index a list row names, -1 when the row or the index does
    // not fit the editor's records as they are now.
    int recordIndex(int row) const;
    // The staged copy of a record, else the editor's record.
    flData stagedOrCurrent(int index) const;
    void buildPropertyTree();
    void showRecord(const flData& rec);
    void makeCurrent(int row);
    QModelIndex prop(int row, int child = -1) const;
    // Set while the property tree is being refilled: its changes then are
    // no user's edits and stage nothing.
    bool m_filling = false;
};
