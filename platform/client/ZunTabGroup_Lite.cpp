/*
 * Puts a record model and its delegate onto a tree view of the form and carries the column records
 * over to that view's header. Rows, cell values and pending edits belong to the model, and calls
 * about them are passed on; the work done here is the view side: widths, order, visibility, sort
 * mark and selection. The view is held weakly and may be absent, so column records in the model
 * keep the state until a view is bound. m_applying is raised while the grid resizes sections
 * itself, which keeps those resizes from being taken for the user's.
 */
#include "ZunTabGroup_Lite.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLayout>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

#include "ZunTabGroupDelegate.h"
#include "ZunTabGroupModel.h"

namespace {

// The form's "tvTab" when the layout holds it, else the first tree view.
QTreeView* findTreeView(QLayout* layout, bool byName)
{
    // A null layout ends the loop at once, so the recursion may pass item->layout() untested: it
    // is null for widget and spacer items. The search goes depth first through nested layouts and
    // does not enter container widgets.
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (auto* view = qobject_cast<QTreeView*>(item->widget()))
            if (!byName || view->objectName() == QLatin1String("tvTab"))
                return view;
        if (QTreeView* inner = findTreeView(item->layout(), byName))
            return inner;
    }
    return nullptr;
}

} // namespace

// Model and delegate are children of the grid and die with it; a view does not take ownership of
// what setModel and setItemDelegate give it.
ZunTabGroup_Lite::ZunTabGroup_Lite(QWidget* parent, bool editable)
    : QObject(parent), m_model(new ZunTabGroupModel(editable, this)), m_delegate(new ZunTabGroupDelegate(this))
{
    connect(m_model, &ZunTabGroupModel::cellEdited, this,
            [this](const QString& table, const QString& field, const QString& value) {
                emit signIsChanged();
                emit signIsChanged1(table, field, value);
            });
}

// The view can outlive the grid, so it is released while model and delegate still exist; QObject
// deletes these children after this body has run.
ZunTabGroup_Lite::~ZunTabGroup_Lite() { detachView(); }

// ---- binding ----

void ZunTabGroup_Lite::BindVBoxlLayout(QVBoxLayout* layout, QAbstractItemView::SelectionBehavior behavior)
{
    if (!layout)
        return;
    // Two full passes, so that an unnamed tree view placed earlier in the layout cannot win over a
    // later "tvTab".
    QTreeView* view = findTreeView(layout, true);
    if (!view)
        view = findTreeView(layout, false);
    if (!view) {
        view = new QTreeView(layout->parentWidget());
        view->setObjectName(QStringLiteral("tvTab"));
        layout->addWidget(view);
    }
    // Must come before the view's delegate is remembered: when the same view is bound again, its
    // current delegate is the grid's own, and detaching first puts the original back.
    detachView();
    m_view = view;
    m_viewDelegate = view->itemDelegate();
    // Fetched before setModel, which replaces it. The parent test below spares a selection model
    // that the view does not own.
    QItemSelectionModel* oldSelection = view->selectionModel();
    view->setModel(m_model);
    // The view makes a new selection model per model and never frees the old.
    if (oldSelection && oldSelection != view->selectionModel() && oldSelection->parent() == view)
        oldSelection->deleteLater();
    view->setItemDelegate(m_delegate);
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setExpandsOnDoubleClick(false);
    view->setSelectionBehavior(behavior);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QHeaderView* header = view->header();
    header->setSectionsMovable(true);
    header->setStretchLastSection(false); // widths are the column records' own
    // Section -1 means no sorted column. It is set before setSortingEnabled, which sorts by the
    // header's current indicator as soon as it is switched on.
    setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
    connect(header, &QHeaderView::sectionResized, this, &ZunTabGroup_Lite::onSectionResized);
    // Initialization may have run before there was a view; its widths and visibility reach the
    // header here, while pending positions wait for AssignChangesColumnSet.
    applyColumns(false);
}

void ZunTabGroup_Lite::BindTablesGroup(CMDArray* tables, CMDArray* fields, CMDArray* fieldsType)
{
    m_model->setTablesCache(tables);
    m_model->setFieldCaches(fields, fieldsType);
}

void ZunTabGroup_Lite::Initialization(CMDArray* records)
{
    // Held to the end, so that header resizes caused by the new columns are not written back as
    // user widths. The nested guard in applyColumns restores true, and this one then restores the
    // earlier value.
    QScopedValueRollback<bool> guard(m_applying, true);
    m_model->setRecords(records);
    // Without a view, the records start from a width of 100 and the default font.
    const int width = m_view ? m_view->header()->defaultSectionSize() : 100;
    const QFont font = m_view ? m_view->font() : QFont();
    for (int i = 0; i < ColumnCount(); ++i) {
        ColumnParam* p = m_model->column(i);
        p->width = width;
        p->font = font;
    }
    setSortIndicator(-1, Qt::AscendingOrder);
    if (m_view) { // a previous table's column order does not carry over
        // Going left to right, places 0..i are final after step i. From the visual order 2,0,1,
        // step 0 gives 0,2,1 and step 1 gives 0,1,2.
        QHeaderView* header = m_view->header();
        for (int i = 0; i < header->count(); ++i)
            header->moveSection(header->visualIndex(i), i);
    }
    applyColumns(false);
}

// ---- columns ----

int ZunTabGroup_Lite::ColumnCount() const { return m_model->columnCount(); }

ColumnParam* ZunTabGroup_Lite::GetColumnParam(int index) { return m_model->column(index); }

ColumnParam* ZunTabGroup_Lite::GetColumnParam(const QString& name) { return m_model->columnByName(name); }

void ZunTabGroup_Lite::setPosCol(ColumnParam* column, int position)
{
    if (column)
        column->position = position;
}

void ZunTabGroup_Lite::AssignChangesColumnSet() { applyColumns(true); }

// Pending positions are used up with true and stay in the records with false. The looks go to the
// model even when no view is bound.
void ZunTabGroup_Lite::applyColumns(bool withPositions)
{
    if (m_view) {
        QScopedValueRollback<bool> guard(m_applying, true);
        QHeaderView* header = m_view->header();
        for (int i = 0; i < ColumnCount(); ++i) {
            const ColumnParam* p = m_model->column(i);
            m_view->setColumnHidden(i, !p->visible);
            // A negative width leaves the section at its present size.
            if (p->width >= 0)
                header->resizeSection(i, p->width);
        }
        if (withPositions)
            applyPositions();
    }
    m_model->applyColumnLooks();
}

// Needs a bound view, which applyColumns has checked. With columns A B C D and the wishes C to 0
// and A to 2, the first move gives C A B D and the second C B A D. When two columns want the same
// place, the one with the higher index is moved last and gets it.
void ZunTabGroup_Lite::applyPositions()
{
    std::vector<std::pair<int, int>> wanted; // position, column
    for (int i = 0; i < ColumnCount(); ++i) {
        ColumnParam* p = m_model->column(i);
        if (p->position >= 0)
            wanted.emplace_back(p->position, i);
        // A position is used once; left in place, it would undo the user's own dragging at the
        // next AssignChangesColumnSet.
        p->position = -1;
    }
    // In ascending order each move leaves the places already given alone.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    QHeaderView* header = m_view->header();
    for (const auto& w : wanted)
        if (w.first < header->count())
            header->moveSection(header->visualIndex(w.second), w.first);
}

// Hiding a section reports size 0; ignoring that keeps the record's width for the time the column
// is shown again.
void ZunTabGroup_Lite::onSectionResized(int logical, int /*oldSize*/, int newSize)
{
    // A width the user drags stays when the column records are applied again.
    if (m_applying || newSize <= 0)
        return;
    if (ColumnParam* p = m_model->column(logical))
        p->width = newSize;
}

// ---- rows ----

void ZunTabGroup_Lite::LoadData(MDList* list, int sortColumn, QList<int>* selectRows, int sortOrder)
{
    // Loading and sorting both come before the selection, so the row numbers are looked up in the
    // final order.
    m_model->loadList(list);
    if (sortColumn >= 0)
        SetSortByColumn(sortColumn, sortOrder);
    // With no columns, the last index of the range below would ask for column -1.
    if (!selectRows || !m_view || ColumnCount() == 0)
        return;
    // Rows out of range are skipped. A list without a usable row still clears the selection, while
    // a null selectRows leaves it alone.
    QItemSelection selection;
    for (int row : *selectRows)
        if (row >= 0 && row < m_model->rowCount())
            selection.select(m_model->index(row, 0), m_model->index(row, ColumnCount() - 1));
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ZunTabGroup_Lite::SetSortByColumn(int column, int order)
{
    const Qt::SortOrder o = order == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    // The header sorts only when its indicator changes; the rows may have
    // changed under an unchanged indicator, so the grid sorts itself.
    setSortIndicator(column, o);
    m_model->sort(column, o);
}

void ZunTabGroup_Lite::setSortIndicator(int column, Qt::SortOrder order)
{
    if (!m_view)
        return;
    // With sorting enabled the view sorts when the header signals a new indicator. Blocking that
    // signal lets Initialization reset the mark without a sort and SetSortByColumn sort just once.
    const QSignalBlocker blocker(m_view->header());
    m_view->header()->setSortIndicator(column, order);
}

void ZunTabGroup_Lite::BeginUpdate(MDRData* record) { m_model->announce(record); }

void ZunTabGroup_Lite::BeginUpdate(const QModelIndex& index)
{
    // A row number taken from another model's index would name an unrelated record here.
    if (index.isValid() && index.model() == m_model)
        m_model->announceRow(index.row());
}

void ZunTabGroup_Lite::EndUpdate(MDList* list) { m_model->endUpdate(list); }

void ZunTabGroup_Lite::UpdateView(const QStringList& keys) { m_model->refreshKeys(keys); }

QString ZunTabGroup_Lite::GetKeyLinkByModelIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_model)
        return QString();
    return m_model->keyOfRow(index.row());
}

QModelIndex ZunTabGroup_Lite::GetModelIndexByKeyLink(const QString& key) const
{
    const int row = m_model->rowOfKey(key);
    return row < 0 ? QModelIndex() : m_model->index(row, 0);
}

// ---- edits ----

void ZunTabGroup_Lite::SetChangedValue(QString key, QString nameTable, QString nameField, QString value)
{
    m_model->setPendingValue(key, nameTable, nameField, value);
}

void ZunTabGroup_Lite::SetChangedText(const QString& key, const QString& nameTable, const QString& nameField,
                                      const QString& text)
{
    m_model->setPendingText(key, nameTable, nameField, text);
}

void ZunTabGroup_Lite::GetNewValues(QStringList& tables, QList<MDArray*>& arrays)
{
    m_model->collectChanges(tables, arrays);
}

void ZunTabGroup_Lite::ClearChanges() { m_model->clearChanges(); }

void ZunTabGroup_Lite::ClearAll() { m_model->clearAll(); }

// ---- access ----

QAbstractItemModel* ZunTabGroup_Lite::model() const { return m_model; }

QTreeView* ZunTabGroup_Lite::view() const { return m_view; }

// m_view is cleared first, so the grid counts as unbound from here on. A view that has since been
// given another model is left untouched.
void ZunTabGroup_Lite::detachView()
{
    QTreeView* view = m_view;
    m_view = nullptr;
    if (!view || view->model() != m_model)
        return;
    // Cut before the model is removed, so that header changes during the removal cannot reach the
    // column records.
    disconnect(view->header(), nullptr, this, nullptr);
    view->setModel(nullptr); // closes open editors first
    if (view->itemDelegate() == m_delegate) {
        // The view's earlier delegate may have been destroyed meanwhile; a plain one owned by the
        // view then takes its place.
        if (!m_viewDelegate)
            m_viewDelegate = new QStyledItemDelegate(view);
        view->setItemDelegate(m_viewDelegate);
    }
}
