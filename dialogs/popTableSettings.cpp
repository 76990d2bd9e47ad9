/*
 * Lets the user restyle and reorder the grid's columns without touching the editor's records until
 * OK. loadInfo fills the column list and builds the property tree; from then on a change of the
 * current list row shows that record in the tree, and a committed tree edit stages a whole record
 * in changedFields. Column 1 of a list row holds the record's index in the editor's m_flst, which
 * ties list, staged copies and editor together even after rows move. Hiding empties the staged
 * copies and the list, so loadInfo has to run again to refill them.
 */
#include "popTableSettings.h"

#include <QItemSelectionModel>
#include <QLayout>
#include <QToolBar>

#include "ColumnDisplay.h"
#include "ColumnLookup.h"
#include "SettingsDelegate.h"
#include "SettingsModel.h"
#include "SettingsProp1Model.h"
#include "TabRec.h"
#include "ZunTabGroup_Lite.h"
#include "ZunTableEditor.h"

namespace {

// Indexed by fontStyle, 0 to 3, the same numbers applyFontStyle in ColumnDisplay.cpp takes; the
// shown text is matched back to its index when an edit is staged.
const char* const kStyles[] = {"Обычный", "Жирный", "Курсив", "Жирный курсив"};

// These values are row numbers in the property tree, so they must keep the order of the captions
// in buildPropertyTree.
enum TopRow { TableRow = 0, CaptionRow = 1, VisibleRow = 2, FontRow = 3, WidthRow = 4 };
enum FontRow { FamilyRow = 0, StyleRow = 1, ColourRow = 2, SizeRow = 3, UnderlineRow = 4, StrikeOutRow = 5 };

} // namespace

CpopTableSettings::CpopTableSettings(CZunCliMod* editor) : CPopTemplate(editor, -1)
{
    setupUi(this);
    actionBar = new QToolBar(this);
    actionBar->addAction(actClearSettings);
    actionBar->addSeparator();
    actionBar->addAction(actShiftToBegin);
    actionBar->addAction(actShiftUp);
    actionBar->addAction(actShiftDown);
    actionBar->addAction(actShiftToEnd);
    actionBar->layout()->setSpacing(1);
    verticalLayout_3->setMenuBar(actionBar);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    splitter->setStretchFactor(1, 3);
    setStyleSheet(QStringLiteral("QWidget {background: rgb(240,240,240);}QToolButton {background: rgb(240,240,240);}"));
    lvCols->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCols->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvCols->setAcceptDrops(true);
    lvCols->setDragEnabled(true);
    lvCols->setDropIndicatorShown(true);
    lvCols->setContextMenuPolicy(Qt::CustomContextMenu);
    colsModel = new SettingsModel({QStringLiteral("caption"), QStringLiteral("number")}, this);
    lvCols->setModel(colsModel);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(lvCols->selectionModel(), SIGNAL(currentChanged(const QModelIndex&, const QModelIndex&)), this,
            SLOT(on_lvCols_currentChanged(const QModelIndex&, const QModelIndex&)));
    tvProp->setHeaderHidden(true);
    tvProp->setSelectionBehavior(QAbstractItemView::SelectItems);
    tvProp->setSelectionMode(QAbstractItemView::SingleSelection);
}

CpopTableSettings::~CpopTableSettings()
{
    changedFields.clear();
}

// Null when the parent is not a ZunTableEditor, so callers test it or first get an index from
// recordIndex, which is -1 in that case.
ZunTableEditor* CpopTableSettings::editor() const
{
    return qobject_cast<ZunTableEditor*>(parent());
}

int CpopTableSettings::recordIndex(int row) const
{
    const ZunTableEditor* e = editor();
    if (!e || row < 0 || row >= colsModel->rowCount())
        return -1;
    bool ok = false;
    const int i = colsModel->index(row, 1).data(Qt::EditRole).toInt(&ok);
    return ok && i >= 0 && i < e->m_flst.size() ? i : -1;
}

// The editor is used unchecked here, so index must be a non-negative answer of recordIndex. The
// result is a copy, which the caller can change without touching the editor's record.
flData CpopTableSettings::stagedOrCurrent(int index) const
{
    const auto staged = changedFields.constFind(QString::number(index));
    return staged != changedFields.constEnd() ? staged.value() : editor()->m_flst[index];
}

// Gives the value cell, in column 1; children hang under column 0 of their parent. prop(FontRow,
// SizeRow) is row 3, column 1 below the cell at row 3, column 0.
QModelIndex CpopTableSettings::prop(int row, int child) const
{
    if (!propModel)
        return QModelIndex();
    if (child < 0)
        return propModel->index(row, 1);
    return propModel->index(child, 1, propModel->index(row, 0));
}

void CpopTableSettings::loadInfo()
{
    ZunTableEditor* e = editor();
    if (e && e->m_grid) {
        // Walks the display positions from 0 until no record answers; a position whose grid column
        // is not found gets no row.
        for (int position = 0;; ++position) {
            const int i = e->findByColumn(position);
            if (i < 0)
                break;
            const ColumnParam* p = e->m_grid->GetColumnParam(ColumnLookup::gridColumnName(e->m_flst[i]));
            if (!p)
                continue;
            const int row = colsModel->rowCount();
            colsModel->insertRows(row, 1);
            colsModel->setData(colsModel->index(row, 0), p->caption, Qt::DisplayRole);
            colsModel->setData(colsModel->index(row, 0), p->visible ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            colsModel->setData(colsModel->index(row, 1), i, Qt::EditRole);
        }
    }
    buildPropertyTree();
    SettingsDelegate* previous = propDelegate;
    propDelegate = new SettingsDelegate(this);
    tvProp->setItemDelegate(propDelegate);
    delete previous;
    // setItemDelegate has already connected this signal to the view, and slots run in order of
    // connection, so the edited value is in the model by the time on_tvProp_dataChanged2 reads it.
    connect(propDelegate, SIGNAL(commitData(QWidget*)), this, SLOT(on_tvProp_dataChanged2(QWidget*)));
    tvProp->setModel(propModel);
    tvProp->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Needs the property tree in place, since the handler it sets off shows the first record
    // there.
    makeCurrent(0);
    curRow = 0;
}

void CpopTableSettings::buildPropertyTree()
{
    // The view lets go of the old model before it goes.
    tvProp->setModel(nullptr);
    delete propModel;
    propModel = new SettingsProp1Model({QStringLiteral("caption"), QStringLiteral("name")}, this);
    static const char* const top[] = {"Имя таблицы", "Имя поля", "Видимость", "Шрифт", "Ширина"};
    static const char* const font[] = {"Наименование", "Начертание", "Цвет", "Размер", "Подчеркивание", "Зачеркивание"};
    propModel->insertRows(0, 5);
    for (int r = 0; r < 5; ++r)
        propModel->setData(propModel->index(r, 0), QString::fromUtf8(top[r]));
    const QModelIndex fontRow = propModel->index(FontRow, 0);
    propModel->insertRows(0, 6, fontRow);
    for (int r = 0; r < 6; ++r)
        propModel->setData(propModel->index(r, 0, fontRow), QString::fromUtf8(font[r]));
    if (const ZunTableEditor* e = editor())
        propModel->setData(prop(TableRow), e->m_tableName);
}

// Select without Clear keeps other selected rows selected. A change of the current index runs
// on_lvCols_currentChanged at once, which sets curRow and refills the tree.
void CpopTableSettings::makeCurrent(int row)
{
    QItemSelectionModel* selection = lvCols->selectionModel();
    const QModelIndex index = colsModel->index(row, 0);
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void CpopTableSettings::on_lvCols_currentChanged(const QModelIndex& current, const QModelIndex&)
{
    // Set even for an invalid index, whose row is -1; recordIndex then answers -1 and later edits
    // stage nothing.
    curRow = current.row();
    if (!current.isValid() || !propModel)
        return;
    const int i = recordIndex(curRow);
    if (i < 0)
        return;
    showRecord(stagedOrCurrent(i));
}

void CpopTableSettings::showRecord(const flData& rec)
{
    // An editor still open belongs to the column shown before: it closes
    // first, and what the tree shows while it is refilled is no edit.
    tvProp->setCurrentIndex(QModelIndex());
    m_filling = true;
    propModel->setData(prop(CaptionRow), rec.caption);
    propModel->setData(prop(VisibleRow), rec.visible);
    propModel->setData(prop(FontRow, FamilyRow), rec.fontName);
    // A style the dialog does not know shows as normal.
    const bool known = rec.fontStyle >= 0 && rec.fontStyle <= 3;
    propModel->setData(prop(FontRow, StyleRow), QString::fromUtf8(kStyles[known ? rec.fontStyle : 0]));
    propModel->setData(prop(FontRow, ColourRow), rec.fontColor);
    propModel->setData(prop(FontRow, SizeRow), rec.fontSize);
    propModel->setData(prop(FontRow, UnderlineRow), rec.underline);
    propModel->setData(prop(FontRow, StrikeOutRow), rec.strikeOut);
    propModel->setData(prop(WidthRow), rec.colWidth);
    m_filling = false;
    tvProp->expand(propModel->index(FontRow, 0));
    tvProp->setColumnWidth(0, 170);
}

// Stages the whole record for any one edit: the tree's values overwrite a copy, and fields the
// tree does not show pass through unchanged.
void CpopTableSettings::on_tvProp_dataChanged2(QWidget*)
{
    if (m_filling || !propModel)
        return;
    const int i = recordIndex(curRow);
    if (i < 0)
        return;
    flData rec = stagedOrCurrent(i);
    rec.visible = prop(VisibleRow).data().toBool();
    colsModel->setData(colsModel->index(curRow, 0), rec.visible ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    rec.fontName = prop(FontRow, FamilyRow).data().toString();
    const QString style = prop(FontRow, StyleRow).data().toString();
    // "Курсив" gives 2; a text that matches no name leaves the copy's fontStyle as it was.
    for (int s = 0; s < 4; ++s)
        if (style.compare(QString::fromUtf8(kStyles[s]), Qt::CaseInsensitive) == 0)
            rec.fontStyle = s;
    rec.fontSize = prop(FontRow, SizeRow).data().toInt();
    rec.fontColor = prop(FontRow, ColourRow).data().toInt();
    rec.underline = prop(FontRow, UnderlineRow).data().toBool();
    rec.strikeOut = prop(FontRow, StrikeOutRow).data().toBool();
    rec.colWidth = prop(WidthRow).data().toInt();
    // Keyed by record index, not by list row, so staged edits stay with their column when rows are
    // moved.
    changedFields[QString::number(i)] = rec;
}

void CpopTableSettings::on_tvProp_dataChanged()
{
    on_tvProp_dataChanged2(nullptr);
}

void CpopTableSettings::on_tvProp_dataChanged1(const QModelIndex&, const QModelIndex&, const QVector<int>&) {}

// Copies the row to two places below, then removes the original: row 1 is copied to 3, and once
// row 1 is gone the copy stands at 2. Removing the current row can change curRow, hence the local
// r.
void CpopTableSettings::on_actShiftDown_triggered()
{
    const int r = curRow;
    const int rows = colsModel->rowCount();
    if (rows == 0 || r < 0 || r >= rows - 1)
        return;
    orderChanged = true;
    colsModel->insertRows(r + 2, 1);
    for (int c = 0; c < colsModel->columnCount(); ++c)
        colsModel->setData(colsModel->index(r + 2, c), colsModel->index(r, c).data(Qt::DisplayRole), Qt::EditRole);
    colsModel->setData(colsModel->index(r + 2, 0), colsModel->index(r, 0).data(Qt::CheckStateRole),
                       Qt::CheckStateRole);
    colsModel->removeRows(r, 1);
    makeCurrent(r + 1);
}

// The new row goes in above the source and pushes it down: row 2 becomes 3, is copied to 1, and
// then 3 is removed.
void CpopTableSettings::on_actShiftUp_triggered()
{
    const int r = curRow;
    if (r <= 0 || r >= colsModel->rowCount())
        return;
    orderChanged = true;
    const QVariant check = colsModel->index(r, 0).data(Qt::CheckStateRole);
    colsModel->insertRows(r - 1, 1);
    for (int c = 0; c < colsModel->columnCount(); ++c)
        colsModel->setData(colsModel->index(r - 1, c), colsModel->index(r + 1, c).data(Qt::DisplayRole),
                           Qt::EditRole);
    colsModel->setData(colsModel->index(r - 1, 0), check, Qt::CheckStateRole);
    colsModel->removeRows(r + 1, 1);
    makeCurrent(r - 1);
}

void CpopTableSettings::writeNewSettings()
{
    ZunTableEditor* e = editor();
    if (changedFields.isEmpty() || !e || !e->m_grid)
        return;
    for (auto it = changedFields.constBegin(); it != changedFields.constEnd(); ++it) {
        bool ok = false;
        const int i = it.key().toInt(&ok);
        if (!ok || i < 0 || i >= e->m_flst.size())
            continue;
        e->m_flst[i] = it.value();
        if (ColumnParam* p = e->m_grid->GetColumnParam(ColumnLookup::gridColumnName(it.value())))
            ColumnDisplay::showLook(p, it.value());
    }
    e->m_grid->AssignChangesColumnSet();
}

// Rows that name records 4, 2 and 7 give them colOrder 0, 1 and 2; records not in the list keep
// theirs.
void CpopTableSettings::updateColumnsOrder()
{
    ZunTableEditor* e = editor();
    if (!e)
        return;
    for (int r = 0; r < colsModel->rowCount(); ++r) {
        const int i = recordIndex(r);
        if (i >= 0)
            e->m_flst[i].colOrder = r;
    }
}

void CpopTableSettings::on_btnOK_clicked()
{
    // The staged copies hold the colOrder from before any move, so they are written first and the
    // new order after; the other way round would undo it.
    writeNewSettings();
    if (orderChanged)
        updateColumnsOrder();
    hide();
}

void CpopTableSettings::on_btnCancel_clicked()
{
    hide();
}

void CpopTableSettings::showEvent(QShowEvent*)
{
    if (ZunTableEditor* e = editor())
        e->on_signal_setDisabled(true);
}

// Runs for OK and Cancel alike, so whatever has not been written by now is lost.
void CpopTableSettings::hideEvent(QHideEvent*)
{
    changedFields.clear();
    orderChanged = false;
    clearlvCols();
    if (ZunTableEditor* e = editor())
        e->on_signal_setDisabled(false);
}

void CpopTableSettings::clearlvCols()
{
    while (colsModel->rowCount() > 0)
        colsModel->removeRows(0, 1);
}

void CpopTableSettings::cleartvProp()
{
    while (propModel && propModel->rowCount() > 0)
        propModel->removeRows(0, 1);
}
