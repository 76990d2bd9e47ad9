// The host grid: shows the records of a record list in a tree view of the
// module's form, one column per field of the records array, and keeps the
// user's unsaved cell edits until the module collects or drops them.
//
// The grid never copies the table: its model reads every cell from the
// records themselves. It keeps the records' owner (a CMDArray, which may take
// over a new array on reload), never a bare array handle.
#pragma once

#include <QAbstractItemView>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ColumnParam.h"
#include "mdx.h"

class CMDArray;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QItemSelectionModel;
class QTreeView;
class QVBoxLayout;
class ZunTabGroupDelegate;
class ZunTabGroupModel;

class ZunTabGroup_Lite : public QObject {
    Q_OBJECT

public:
    // editable: the user may change cells (raw value columns only; the key
    // column and display columns stay read-only).
    ZunTabGroup_Lite(QWidget* parent, bool editable);
    ~ZunTabGroup_Lite() override;

    ZunTabGroup_Lite(const ZunTabGroup_Lite&) = delete;
    ZunTabGroup_Lite& operator=(const ZunTabGroup_Lite&) = delete;

    // ---- binding ----
    // Binds onto the tree view found in the layout (the form's "tvTab"; one is
    // created in the layout when there is none): sets the grid's model,
    // uniform row heights, no root decoration, no expanding, the selection
    // behaviour and extended selection.
    void BindVBoxlLayout(QVBoxLayout* layout, QAbstractItemView::SelectionBehavior behavior);
    // Schema caches (Tables, Fields, FieldsType) kept alive by the caller. The
    // grid reads Tables to name every table of a record's chain in
    // GetNewValues; it needs nothing of the other two.
    void BindTablesGroup(CMDArray* tables, CMDArray* fields, CMDArray* fieldsType);
    // One column per field of the records array, in field order, named after
    // the field, visible. Drops the rows, columns and edits shown before.
    void Initialization(CMDArray* records);

    // ---- columns ----
    int ColumnCount() const;
    ColumnParam* GetColumnParam(int index);
    // A name held by a hidden raw column and a visible display column (an
    // enumeration field) answers the visible one. Null when no column has it.
    ColumnParam* GetColumnParam(const QString& name);
    // Display position of the column; applied by the next AssignChangesColumnSet.
    void setPosCol(ColumnParam* column, int position);
    // Shows the column records as they now are: visibility, width, font, text
    // colour, caption and the pending display positions (in ascending order).
    void AssignChangesColumnSet();

    // ---- rows ----
    // Shows exactly the records of the list (null slots and repeats skipped).
    // sortColumn >= 0 sorts by that column in sortOrder (0 ascending,
    // 1 descending); -1 keeps the current sort. selectRows, when given, names
    // rows of the new list to select. The list must stay alive while it is
    // shown; the grid reads it again only in EndUpdate.
    void LoadData(MDList* list, int sortColumn = -1, QList<int>* selectRows = nullptr, int sortOrder = 0);
    // order 0 ascending, 1 descending.
    void SetSortByColumn(int column, int order);

    // Announce a change of one record (to be added, removed or refreshed);
    // EndUpdate then shows the list as it is: rows of records that left it go,
    // records new to it are appended, announced rows are repainted. Records
    // may be freed between the two calls.
    void BeginUpdate(MDRData* record);
    void BeginUpdate(const QModelIndex& index);
    void EndUpdate(MDList* list);
    // Repaints the rows of the keys; an empty list repaints every row.
    void UpdateView(const QStringList& keys);

    QString GetKeyLinkByModelIndex(const QModelIndex& index) const;
    QModelIndex GetModelIndexByKeyLink(const QString& key) const;

    // ---- edits ----
    // Stores an edit made elsewhere (the property sheet) for the record with
    // the key; no signal. Table and field are compared ignoring case.
    void SetChangedValue(QString key, QString nameTable, QString nameField, QString value);
    // The text a link field's display column shows for its pending value
    // (given after SetChangedValue; the grid cannot look links up itself).
    void SetChangedText(const QString& key, const QString& nameTable, const QString& nameField, const QString& text);
    // Per chain table of the edited records, root first (the tables of the
    // columns, and those between them that the Tables cache names): its Latin
    // name and an array with its fields ("KeyLink" first, key 0 "KeyLink") and one record
    // per edited record carrying the current values, the edited fields (and
    // "KeyLink") marked set. The arrays stay the grid's until the next call,
    // ClearChanges or ClearAll. Both lists are emptied first.
    void GetNewValues(QStringList& tables, QList<MDArray*>& arrays);
    // Drops every pending edit (the rows show the records' values again).
    void ClearChanges();
    // Drops rows, columns and edits (column records handed out become invalid).
    void ClearAll();

    // ---- access ----
    QAbstractItemModel* model() const;
    QTreeView* view() const;

signals:
    // The user changed a cell: first signIsChanged(), then signIsChanged1 with
    // the column's table and field name and the new value as text.
    void signIsChanged();
    void signIsChanged1(QString nameTable, QString nameField, QString value);

private:
    void applyColumns(bool withPositions);
    void applyPositions();
    void setSortIndicator(int column, Qt::SortOrder order);
    void onSectionResized(int logical, int oldSize, int newSize);
    void detachView();

    ZunTabGroupModel* m_model = nullptr;
    ZunTabGroupDelegate* m_delegate = nullptr;
    QPointer<QTreeView> m_view;
    QPointer<QAbstractItemDelegate> m_viewDelegate; // the view's own, given back on detach
    bool m_applying = false; // the grid itself is resizing sections
};
