/*
 * Presents the records of a host array as a table, a row being a pointer to a record and a column
 * a field of the array. setRecords makes the columns, loadList fills the rows, and later changes
 * come as announcements followed by endUpdate, which matches the list against the rows. Cells are
 * read from the records on demand, with pending edits in m_changes taking precedence. The owner
 * can replace its array at any time, so code checks arrayCurrent before it reads records. Whatever
 * alters m_rows must call rowsChanged, or rowOfRecord answers from an outdated table.
 */
#include "ZunTabGroupModel.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <utility>

#include "ZunCp1251.h"
#include "ZunTabGroupSchema.h"
#include "ZunTabGroupValue.h"

namespace {

// More runs of neighbouring rows than this go in one layout change.
constexpr int kManyRuns = 32;

// CMDArray is a standard-layout class whose first member is its array
// handle; the platform reads that member without the library's header.
MDArray* handleOf(const CMDArray* owner) { return owner ? *reinterpret_cast<MDArray* const*>(owner) : nullptr; }

bool isEditableType(uint8_t type)
{
    return type == MDR_BOOL || type == MDR_INT32 || type == MDR_DOUBLE || type == MDR_TEXT || type == MDR_MEMO;
}

// A text's first characters as one key, in the order of the whole texts.
struct TextKey {
    quint64 key[2];
};

// A null text gets the key of an empty one, so the two tie here and the full comparison decides
// between them.
TextKey textKey(const MDRVar& v)
{
    TextKey k;
    const bool text = !v.isNull && v.v.t.ptr;
    ZunCp1251::sortPrefix(text ? v.v.t.ptr : "", text ? v.v.t.len : 0, k.key);
    return k;
}

// Differing keys settle the order at once; texts that agree in their first characters go on to the
// full comparison. This holds only while the keys sort the same way as ZunGridValue::compare.
int compareTexts(const MDRVar& a, const TextKey& ka, const MDRVar& b, const TextKey& kb)
{
    for (int k = 0; k < 2; ++k)
        if (ka.key[k] != kb.key[k])
            return ka.key[k] < kb.key[k] ? -1 : 1;
    return ZunGridValue::compare(a, b);
}

} // namespace

ZunTabGroupModel::ZunTabGroupModel(bool editable, QObject* parent)
    : QAbstractTableModel(parent), m_editable(editable)
{
}

ZunTabGroupModel::~ZunTabGroupModel() = default;

// ---- read-only ----

int ZunTabGroupModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows.size(); }

int ZunTabGroupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ZunTabGroupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= int(m_columns.size()))
        return {};
    const Column& c = m_columns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
        // An enumeration column with a list of items takes its text by way of its raw column; one
        // without items is read like an ordinary field.
        if (c.param->isEnum && !c.param->enumItems.isEmpty())
            return present(enumValue(m_rows[index.row()], index.column()), c, role);
        return present(cellValue(m_rows[index.row()], c), c, role);
    case Qt::FontRole:
        return c.font;
    case Qt::ForegroundRole:
        return c.color;
    case Qt::TextAlignmentRole:
        return ZunGridValue::isNumber(c.param->fieldType) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                          : QVariant();
    case FieldTypeRole:
        return int(c.param->fieldType);
    case DateTimeRole:
        return c.dateTime;
    default:
        return {};
    }
}

QVariant ZunTabGroupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return {};
    const ColumnParam& p = *m_columns[size_t(section)].param;
    if (role == Qt::DisplayRole)
        return p.caption.isEmpty() ? p.name : p.caption;
    if (role == Qt::ToolTipRole && !p.hint.isEmpty())
        return p.hint;
    return {};
}

Qt::ItemFlags ZunTabGroupModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Column& c = m_columns[size_t(index.column())];
    // A boolean is checkable but not editable, so it opens no editor and its change reaches
    // setData as a check state.
    if (isEditable(c))
        f |= c.param->fieldType == MDR_BOOL ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

// ---- editable ----

bool ZunTabGroupModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const Column& c = m_columns[size_t(index.column())];
    MDRData* rec = m_rows[index.row()];
    // A null record marks a row that is just being removed; it takes no edit.
    if (!isEditable(c) || !rec || !arrayCurrent())
        return false;
    const uint8_t type = c.param->fieldType;
    const int wanted = type == MDR_BOOL ? Qt::CheckStateRole : Qt::EditRole;
    if (role != wanted)
        return false;
    const QVariant input = type == MDR_BOOL ? QVariant(value.toInt() == Qt::Checked) : value;
    bool ok = false;
    const QVariant v = ZunGridValue::parse(type, input, &ok);
    if (!ok)
        return false;
    // The comparison is with the value shown, pending edits included. Entering the same value
    // again leaves the record unedited, but 7 over a stored 5 and then 5 again leaves 5 as a
    // pending edit.
    if (ZunGridValue::same(v, cellValue(rec, c)))
        return true;
    m_changes.setValue(rec, readKey(rec), c.param->fieldIndex, v);
    emit dataChanged(index, index);
    emit cellEdited(c.param->tableName, c.param->name, ZunGridValue::text(v));
    return true;
}

// ---- sorting ----

static bool isIdentity(const QVector<int>& order)
{
    for (int i = 0; i < order.size(); ++i)
        if (order[i] != i)
            return false;
    return true;
}

void ZunTabGroupModel::sort(int column, Qt::SortOrder order)
{
    // A column out of range, such as -1, ends the sorting: the rows stay where they are and the
    // next loadList keeps the order of its list.
    if (column < 0 || column >= int(m_columns.size())) {
        m_sortColumn = -1;
        return;
    }
    // Noted before the early returns below, because loadList has to apply this order to later rows
    // even if nothing moves now.
    m_sortColumn = column;
    m_sortOrder = order;
    // A table mostly opens in the order asked for; a sort's room per row
    // would then only come on top of everything the load holds.
    if (inOrder(column, order))
        return;
    const QVector<int> newOrder = sortedOrder(column, order);
    if (isIdentity(newOrder))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // newOrder gives the old row for each new place, while persistent indexes need the new place
    // of an old row. For newOrder {2, 0, 1} the inverse rowOf is {1, 2, 0}: old row 0 moves to
    // place 1.
    QVector<int> rowOf(newOrder.size());
    for (int i = 0; i < newOrder.size(); ++i)
        rowOf[newOrder[i]] = i;
    // Fetched after layoutAboutToBeChanged, so that indexes the views make persistent in answer to
    // that signal are moved as well.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after.append(index(rowOf[i.row()], i.column()));
    permuteRows(newOrder);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

static QVector<int> identityOrder(int n)
{
    QVector<int> idx(n);
    for (int i = 0; i < n; ++i)
        idx[i] = i;
    return idx;
}

// Sorts idx stably by cmp(row a, row b); records usually arrive in key order
// already, so one pass first instead of a sort.
template <typename Compare>
static void sortRows(QVector<int>& idx, Qt::SortOrder order, const Compare& cmp)
{
    // Descending order tests for c > 0 instead of turning an ascending result round, so equal rows
    // keep their present sequence in both directions.
    const auto before = [&cmp, order](int a, int b) {
        const int c = cmp(a, b);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    };
    if (!std::is_sorted(idx.begin(), idx.end(), before))
        std::stable_sort(idx.begin(), idx.end(), before);
}

// Unsaved edits are values of their own; without them the stored values
// are compared as they are, nothing decoded.
bool ZunTabGroupModel::rawSortable(const Column& c) const { return m_changes.isEmpty() && c.field && arrayCurrent(); }

// One pass over the rows in the sort's own order, keeping nothing per row.
bool ZunTabGroupModel::inOrder(int column, Qt::SortOrder order) const
{
    const Column& c = m_columns[size_t(column)];
    // False here means only that the order is not known. The caller then sorts, and an order that
    // proves unchanged is caught by isIdentity in sort.
    if (!rawSortable(c))
        return false;
    const uint8_t type = MDRFldType(c.field);
    const bool text = type == MDR_TEXT || type == MDR_MEMO;
    MDRVar prev{};
    TextKey prevKey{};
    for (int i = 0; i < m_rows.size(); ++i) {
        const MDRVar cell = ZunGridValue::raw(c.field, m_rows[i]);
        const TextKey key = text ? textKey(cell) : TextKey{};
        if (i > 0) {
            // Equal neighbours count as ordered, which agrees with the stable sort: it would leave
            // them in place too.
            const int cmp = text ? compareTexts(cell, key, prev, prevKey) : ZunGridValue::compare(cell, prev);
            if (order == Qt::AscendingOrder ? cmp < 0 : cmp > 0)
                return false;
        }
        prev = cell;
        prevKey = key;
    }
    return true;
}

QVector<int> ZunTabGroupModel::sortedOrder(int column, Qt::SortOrder order) const
{
    const Column& c = m_columns[size_t(column)];
    return rawSortable(c) ? sortedByRaw(c, order) : sortedByValues(c, order);
}

QVector<int> ZunTabGroupModel::sortedByValues(const Column& c, Qt::SortOrder order) const
{
    // The path for columns with pending edits: cellValue puts those in place of the stored values,
    // and each cell is decoded once before the comparisons start.
    QVector<QVariant> values(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        values[i] = cellValue(m_rows[i], c);
    QVector<int> idx = identityOrder(m_rows.size());
    sortRows(idx, order, [&values](int a, int b) { return ZunGridValue::compare(values[a], values[b]); });
    return idx;
}

QVector<int> ZunTabGroupModel::sortedByRaw(const Column& c, Qt::SortOrder order) const
{
    // Each cell is read once per sort, not once per comparison; texts point
    // into the records, which stay put while sorting.
    std::vector<MDRVar> cells(size_t(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i)
        cells[size_t(i)] = ZunGridValue::raw(c.field, m_rows[i]);
    const uint8_t type = MDRFldType(c.field);
    if (type == MDR_TEXT || type == MDR_MEMO)
        return sortedTexts(cells, order);
    QVector<int> idx = identityOrder(m_rows.size());
    sortRows(idx, order,
             [&cells](int a, int b) { return ZunGridValue::compare(cells[size_t(a)], cells[size_t(b)]); });
    return idx;
}

// Texts are sorted by a key of their first characters kept side by side, so
// that most comparisons never reach the records, which lie all over memory.
QVector<int> ZunTabGroupModel::sortedTexts(const std::vector<MDRVar>& cells, Qt::SortOrder order) const
{
    struct Keyed {
        TextKey key;
        int row;
    };
    std::vector<Keyed> keyed(cells.size());
    // Each entry carries its row number because the sort moves the entries while cells keeps the
    // original order; ties in the key find their full text through it.
    for (size_t i = 0; i < cells.size(); ++i)
        keyed[i] = {textKey(cells[i]), int(i)};
    const auto cmp = [&cells](const Keyed& a, const Keyed& b) {
        return compareTexts(cells[size_t(a.row)], a.key, cells[size_t(b.row)], b.key);
    };
    const auto before = [&cmp, order](const Keyed& a, const Keyed& b) {
        const int c = cmp(a, b);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), before))
        std::stable_sort(keyed.begin(), keyed.end(), before);
    QVector<int> idx(int(keyed.size()));
    for (size_t i = 0; i < keyed.size(); ++i)
        idx[int(i)] = keyed[i].row;
    return idx;
}

void ZunTabGroupModel::permuteRows(const QVector<int>& order)
{
    // order[i] is the old row that goes to place i. No signal is sent here, so a caller has to
    // wrap the call in a layout change, as sort does, or in a model reset, as loadList does.
    QVector<MDRData*> rows(order.size());
    for (int i = 0; i < order.size(); ++i)
        rows[i] = m_rows[order[i]];
    m_rows.swap(rows);
    rowsChanged();
}

// ---- columns ----

void ZunTabGroupModel::setRecords(CMDArray* records)
{
    // Everything tied to the former array goes within one reset: columns, rows, announcements,
    // edits and the sort column. The model then has columns but no rows until loadList is called.
    beginResetModel();
    m_columns.clear();
    m_rows.clear();
    m_announced.clear();
    m_changes.clear();
    m_list = nullptr;
    m_sortColumn = -1;
    m_records = records;
    // The handle is remembered beside its owner; arrayCurrent compares the two later to notice
    // that the owner has taken another array.
    m_array = handleOf(records);
    m_keyField = -1;
    const int n = m_array ? MDAFldCount(m_array) : 0;
    for (int i = 0; i < n; ++i) {
        const MDRField* f = MDAFldByNum(m_array, i);
        Column c;
        // The parameters live on the heap, so the pointers given out by column and columnByName do
        // not depend on where the Column itself lies in the vector.
        c.param = std::make_unique<ColumnParam>();
        c.field = f;
        c.param->fieldIndex = i;
        if (f) {
            c.param->name = ZunCp1251::toUnicode(MDRFldName(f), int(std::strlen(MDRFldName(f))));
            c.param->fieldType = MDRFldType(f);
            // The first field with this name is the key; without one, field 0 serves as the key
            // after the loop.
            if (m_keyField < 0 && std::strcmp(MDRFldName(f), "KeyLink") == 0)
                m_keyField = i;
        }
        m_columns.push_back(std::move(c));
    }
    if (m_keyField < 0 && n > 0)
        m_keyField = 0;
    rowsChanged();
    endResetModel();
}

ColumnParam* ZunTabGroupModel::column(int i) const
{
    return i >= 0 && i < int(m_columns.size()) ? m_columns[size_t(i)].param.get() : nullptr;
}

ColumnParam* ZunTabGroupModel::columnByName(const QString& name) const
{
    // Several columns can bear the same name. The first visible one wins, and the first hidden one
    // is returned only when none is visible.
    ColumnParam* hidden = nullptr;
    for (const Column& c : m_columns) {
        if (c.param->name != name)
            continue;
        if (c.param->visible)
            return c.param.get();
        if (!hidden)
            hidden = c.param.get();
    }
    return hidden;
}

void ZunTabGroupModel::applyColumnLooks()
{
    // Font and colour are wrapped into variants once here, so data hands out ready values for each
    // cell. A change to a column's font, colour or table name takes effect only after this has
    // run.
    for (Column& c : m_columns) {
        c.font = QVariant(c.param->font);
        c.color = c.param->textColor.isValid() ? QVariant(c.param->textColor) : QVariant();
        // Known once the column names its table; read here, not per cell.
        c.dateTime = c.param->fieldType == MDR_DOUBLE && !c.param->isDisplayColumn()
            && ZunGridSchema::isDateTime(handleOf(m_tablesCache), handleOf(m_fieldsCache),
                                         handleOf(m_fieldsTypeCache), c.param->tableName, c.param->name);
    }
    if (m_columns.empty())
        return;
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
    emitAllChanged({Qt::FontRole, Qt::ForegroundRole});
}

// ---- rows ----

void ZunTabGroupModel::loadList(MDList* list)
{
    // Comes first because takeList accepts rows only while the remembered array is the owner's
    // present one. With an unchanged array the pending edits outlive the reload.
    syncArray();
    beginResetModel();
    m_list = list;
    m_announced.clear();
    takeList(list);
    // Sorting inside the reset needs no layout signals or index mapping: the views ask for the
    // rows only after endResetModel, when they are in order.
    if (m_sortColumn >= 0 && !inOrder(m_sortColumn, m_sortOrder))
        permuteRows(sortedOrder(m_sortColumn, m_sortOrder));
    endResetModel();
}

void ZunTabGroupModel::takeList(MDList* list)
{
    m_rows.clear();
    rowsChanged();
    // The rows are emptied before this test, so a null or empty list, or an array no longer
    // current, leaves a table without rows.
    if (!list || !list->recs || list->count <= 0 || !arrayCurrent())
        return;
    m_rows.reserve(list->count);
    for (int i = 0; i < list->count; ++i)
        if (list->recs[i])
            m_rows.append(list->recs[i]);
    dropDuplicateRows();
}

void ZunTabGroupModel::dropDuplicateRows()
{
    rowOfRecord(nullptr); // builds the (record, row) pairs
    // The pairs are sorted by record, which brings repeats side by side. For rows A, B, A they can
    // read (A,0), (A,2), (B,1); row 2 gets marked and A, B remain in their old order.
    std::vector<char> twice(size_t(m_rows.size()), 0);
    bool any = false;
    for (size_t i = 1; i < m_recordRows.size(); ++i)
        if (m_recordRows[i].first == m_recordRows[i - 1].first) {
            twice[size_t(m_recordRows[i].second)] = 1; // pairs of a record sort by row: the first stays
            any = true;
        }
    if (!any)
        return;
    int n = 0;
    for (int r = 0; r < m_rows.size(); ++r)
        if (!twice[size_t(r)])
            m_rows[n++] = m_rows[r];
    m_rows.resize(n);
    rowsChanged();
}

void ZunTabGroupModel::announce(MDRData* rec)
{
    // The key is copied while the record can still be read, since it may be freed before endUpdate
    // runs. A second announcement of the same record keeps the first key.
    if (rec && !announcedKey(rec))
        m_announced.append(Announced{rec, readKey(rec)});
}

const QString* ZunTabGroupModel::announcedKey(const MDRData* rec) const
{
    for (const Announced& a : m_announced)
        if (a.rec == rec)
            return &a.key;
    return nullptr;
}

void ZunTabGroupModel::announceRow(int row)
{
    if (row >= 0 && row < m_rows.size())
        announce(m_rows[row]);
}

void ZunTabGroupModel::endUpdate(MDList* list)
{
    // A null list means that the list given before has been changed in place.
    if (list)
        m_list = list;
    if (!arrayCurrent()) { // the owner took over a new array: every row is gone
        loadList(m_list);
        return;
    }
    // Records are matched by address alone, without reading any, as some rows may point to freed
    // ones. For rows A, B, C and a list of C, D, A the rows A and C are kept, B goes and D is
    // added, giving A, C, D.
    std::vector<char> kept(size_t(m_rows.size()), 0);
    QVector<MDRData*> added;
    // A new record that the list names twice still becomes a single row, as dropDuplicateRows
    // ensures on loading.
    QSet<const MDRData*> addedSet;
    const int n = m_list && m_list->recs ? m_list->count : 0;
    for (int i = 0; i < n; ++i) {
        MDRData* rec = m_list->recs[i];
        if (!rec)
            continue;
        const int row = rowOfRecord(rec);
        if (row >= 0)
            kept[size_t(row)] = 1;
        else if (!addedSet.contains(rec)) {
            addedSet.insert(rec);
            added.append(rec);
        }
    }
    QVector<int> gone;
    for (int r = 0; r < m_rows.size(); ++r)
        if (!kept[size_t(r)])
            gone.append(r);
    // Removal comes before adding, since gone holds row numbers of the present rows. The announced
    // records come last, when the row numbers are final.
    dropRows(gone);
    appendRows(added);
    refreshAnnounced();
}

void ZunTabGroupModel::refreshAnnounced()
{
    // The announcements are taken out before any signal goes off, so a view that asks for a key in
    // answer reads the live record and not the copied key. An announced record that has lost its
    // row is skipped below.
    const QVector<Announced> announced = std::exchange(m_announced, {});
    // Rows just came or went: for the one or two announced records a scan
    // is cheaper than sorting every row to look them up.
    const bool scan = !m_recordRowsReady && announced.size() <= 4;
    for (const Announced& a : announced) {
        const int row = scan ? int(m_rows.indexOf(a.rec)) : rowOfRecord(a.rec);
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

void ZunTabGroupModel::dropRows(QVector<int> rows)
{
    // The records of these rows may be freed already: the rows show nothing
    // from here on, and the keys of announced ones stay readable until they go.
    for (int r : rows) {
        // The row numbers must come in ascending order, as the counting of runs and the removal
        // from the back rely on it. The copied key is looked up before the pointer is cleared,
        // because announcedKey finds it by that pointer.
        if (const QString* key = announcedKey(m_rows[r]))
            m_droppingKeys.append({r, *key});
        // Edits are filed by address; left here, they would attach themselves to a later record
        // created at the same address.
        m_changes.dropRecord(m_rows[r]);
        m_rows[r] = nullptr;
    }
    rowsChanged();
    // Counts groups of consecutive rows: {2, 3, 7} makes two runs, 2 to 3 and 7.
    int runs = 0;
    for (int i = 0; i < rows.size(); ++i)
        runs += i == 0 || rows[i] != rows[i - 1] + 1;
    if (runs > kManyRuns) {
        dropScatteredRows();
        m_droppingKeys.clear();
        return;
    }
    // Runs are removed from the back, so the row numbers still waiting, in rows and in
    // m_droppingKeys, stay right. With {2, 3, 7} row 7 goes first, then rows 2 and 3 in one
    // signal.
    while (!rows.isEmpty()) {
        int first = rows.takeLast();
        const int last = first;
        while (!rows.isEmpty() && rows.last() == first - 1)
            first = rows.takeLast();
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.remove(first, last - first + 1);
        rowsChanged();
        endRemoveRows();
    }
    m_droppingKeys.clear();
}

// Rows far apart: a removal signal per run would shift every later row once
// per run. The rows go in one pass instead, as one change of layout that
// moves rows vertically only (as a sort does), the views' persistent indexes
// of the gone rows becoming invalid.
void ZunTabGroupModel::dropScatteredRows()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Maps old rows to new ones, with -1 for those that go: A, gone, B gives {0, -1, 1}. Moving
    // the records within m_rows is possible because n never runs ahead of r.
    QVector<int> rowOf(m_rows.size(), -1);
    int n = 0;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r]) {
            rowOf[r] = n;
            m_rows[n++] = m_rows[r];
        }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) {
        const int row = i.row() < rowOf.size() ? rowOf[i.row()] : -1;
        after.append(row >= 0 ? createIndex(row, i.column()) : QModelIndex());
    }
    m_rows.resize(n);
    rowsChanged();
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ZunTabGroupModel::appendRows(const QVector<MDRData*>& recs)
{
    if (recs.isEmpty())
        return;
    // New rows go to the end in list order, whatever the sort column is; they are put in their
    // sorted place by the next sort or loadList.
    const int first = m_rows.size();
    beginInsertRows(QModelIndex(), first, first + recs.size() - 1);
    m_rows.append(recs);
    rowsChanged();
    endInsertRows();
}

void ZunTabGroupModel::refreshKeys(const QStringList& keys)
{
    // An empty list stands for all rows. Otherwise only the rows of the named keys are refreshed,
    // and keys without a row are passed over.
    if (keys.isEmpty()) {
        emitAllChanged();
        return;
    }
    for (const QString& key : keys) {
        const int row = rowOfKey(key);
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

int ZunTabGroupModel::rowOfKey(const QString& key) const
{
    if (key.isEmpty() || !arrayCurrent())
        return -1;
    // The array's own index finds the record and rowOfRecord its row. A record that is in the
    // array but not among the rows gives -1, as does a key not found.
    if (keySeekable())
        return rowOfRecord(seekKey(key));
    for (int r = 0; r < m_rows.size(); ++r) // an array not keyed by KeyLink
        if (m_rows[r] && keyOfRow(r) == key)
            return r;
    return -1;
}

QString ZunTabGroupModel::keyOfRow(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    // The order of the sources matters: a cleared row has only its saved key, an announced record
    // may be gone and answers with its copy, and only then is the record itself read.
    const MDRData* rec = m_rows[row];
    if (!rec) { // being removed
        for (const auto& dropping : m_droppingKeys)
            if (dropping.first == row)
                return dropping.second;
        return QString();
    }
    if (const QString* key = announcedKey(rec)) // its record may be freed already
        return *key;
    return arrayCurrent() ? readKey(rec) : QString();
}

int ZunTabGroupModel::rowOfRecord(const MDRData* rec) const
{
    // The sorted pairs are built on the first lookup after a change of rows, so later lookups are
    // binary searches. Cleared rows are left out and cannot be found.
    if (!m_recordRowsReady) {
        m_recordRows.clear();
        m_recordRows.reserve(size_t(m_rows.size()));
        for (int r = 0; r < m_rows.size(); ++r)
            if (m_rows[r])
                m_recordRows.emplace_back(m_rows[r], r);
        std::sort(m_recordRows.begin(), m_recordRows.end());
        m_recordRowsReady = true;
    }
    if (!rec)
        return -1;
    // No row is below -1, so this probe sorts ahead of the pairs of the same record and the search
    // lands on the one with the lowest row.
    const auto it = std::lower_bound(m_recordRows.begin(), m_recordRows.end(), RecordRow(rec, -1));
    return it != m_recordRows.end() && it->first == rec ? it->second : -1;
}

void ZunTabGroupModel::rowsChanged()
{
    m_recordRowsReady = false;
    // Swapping with an empty vector gives the memory back, whereas clear would keep the room for
    // every row.
    std::vector<RecordRow>().swap(m_recordRows);
}

// ---- edits ----

bool ZunTabGroupModel::setPendingValue(const QString& key, const QString& table, const QString& field,
                                       const QString& value)
{
    // Sets a value from the program, by key and names. Unlike setData it does not ask whether the
    // column is editable and emits no cellEdited.
    const int col = rawColumn(table, field);
    if (col < 0 || !arrayCurrent())
        return false;
    const int row = rowOfKey(key);
    // A record of the array can take a pending value without being among the rows; then there is
    // no cell to refresh.
    MDRData* rec = row >= 0 ? m_rows[row] : seekKey(key);
    if (!rec)
        return false;
    const Column& c = m_columns[size_t(col)];
    bool ok = false;
    const QVariant v = ZunGridValue::parse(c.param->fieldType, value, &ok);
    if (!ok)
        return false;
    if (!ZunGridValue::same(v, cellValue(rec, c)))
        m_changes.setValue(rec, key, c.param->fieldIndex, v);
    if (row >= 0) // the display column beside shows the new value too
        emit dataChanged(index(row, col), index(row, std::max(col, displayColumnOf(col))));
    return true;
}

bool ZunTabGroupModel::setPendingText(const QString& key, const QString& table, const QString& field,
                                      const QString& text)
{
    const int raw = rawColumn(table, field);
    const int col = raw < 0 ? -1 : displayColumnOf(raw);
    if (col < 0 || !m_columns[size_t(col)].param->isLink || !arrayCurrent())
        return false;
    const int row = rowOfKey(key);
    MDRData* rec = row >= 0 ? m_rows[row] : seekKey(key);
    // Without a pending raw value the text would make an unchanged record
    // look edited.
    if (!rec || !m_changes.value(rec, m_columns[size_t(raw)].param->fieldIndex))
        return false;
    // The text is filed under the display column's own field, so it shows through cellValue.
    // chainTables leaves display columns out, which keeps it from the arrays for saving.
    m_changes.setValue(rec, key, m_columns[size_t(col)].param->fieldIndex, text);
    if (row >= 0)
        emit dataChanged(index(row, col), index(row, col));
    return true;
}

void ZunTabGroupModel::collectChanges(QStringList& tables, QList<MDArray*>& arrays)
{
    // Has to come first: if the owner has changed its array, this drops the edits, whose records
    // collect would otherwise read.
    syncArray();
    m_changes.collect(m_array, m_keyField, chainTables(), tables, arrays);
}

void ZunTabGroupModel::clearChanges()
{
    if (m_changes.isEmpty())
        return;
    // Only the edited rows change: a view walks every row of the range.
    int first = m_rows.size(), last = -1;
    // The rows are looked up while m_changes still names the records. Edits in rows 3 and 9 lead
    // to one signal for rows 3 to 9; edited records without a row add nothing.
    for (const MDRData* rec : m_changes.records()) {
        const int row = rowOfRecord(rec);
        if (row >= 0) {
            first = std::min(first, row);
            last = std::max(last, row);
        }
    }
    // Cleared before the signal, so that views reading the cells in answer get the stored values.
    m_changes.clear();
    if (last >= 0 && !m_columns.empty())
        emit dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
}

void ZunTabGroupModel::clearAll() { setRecords(nullptr); }

// ---- helpers ----

bool ZunTabGroupModel::arrayCurrent() const { return m_array && handleOf(m_records) == m_array; }

void ZunTabGroupModel::syncArray()
{
    // Fields are fetched again by number, not by name, so the columns fit only an array with the
    // same field order. A null array leaves every column without a field, and its cells then read
    // as empty.
    MDArray* now = handleOf(m_records);
    if (now == m_array)
        return;
    // The owner reloaded: the edits name records that are gone, and the
    // cached field handles belong to the old array.
    m_array = now;
    m_changes.clear();
    for (Column& c : m_columns)
        c.field = m_array ? MDAFldByNum(m_array, c.param->fieldIndex) : nullptr;
}

bool ZunTabGroupModel::isEditable(const Column& c) const
{
    // Even in an editable model the key column and the display columns stay closed to the user.
    return m_editable && c.field && c.param->fieldIndex != m_keyField && !c.param->isDisplayColumn()
        && isEditableType(c.param->fieldType);
}

QVariant ZunTabGroupModel::cellValue(const MDRData* rec, const Column& c) const
{
    if (!rec || !c.field || !arrayCurrent())
        return {};
    // A pointer that is not null means there is an edit, even if the value it points to is null,
    // so a cleared cell does not fall back to the stored value.
    if (!m_changes.isEmpty())
        if (const QVariant* v = m_changes.value(rec, c.param->fieldIndex))
            return *v;
    return ZunGridValue::read(c.field, rec);
}

// An enumeration's text follows its raw column: a pending value shows its
// item, and so does a record the server has not described yet (a new one).
QVariant ZunTabGroupModel::enumValue(const MDRData* rec, int column) const
{
    const Column& c = m_columns[size_t(column)];
    // Column 0 has no neighbour on the left: displayColumnOf(-1) gives -1, which is not 0, so raw
    // stays null and no index below zero is formed.
    const Column* raw = displayColumnOf(column - 1) == column ? &m_columns[size_t(column) - 1] : nullptr;
    if (!raw || !rec || !raw->field || !arrayCurrent())
        return cellValue(rec, c);
    // Three sources in turn: the item for a pending raw value, the text stored in the display
    // column, and the item for the stored raw value. With three items a raw 2 shows the last one
    // and a raw 3 shows nothing.
    const QVariant* pending = m_changes.isEmpty() ? nullptr : m_changes.value(rec, raw->param->fieldIndex);
    QVariant value = pending ? *pending : cellValue(rec, c);
    if (!pending && value.isValid() && !value.isNull())
        return value;
    if (!pending)
        value = ZunGridValue::read(raw->field, rec);
    bool ok = false;
    const int i = value.toInt(&ok);
    // Out of the list the server shows nothing either.
    return value.isValid() && !value.isNull() && ok && i >= 0 && i < c.param->enumItems.size()
        ? QVariant(c.param->enumItems.at(i))
        : QVariant();
}

// The display column that shows a raw column's text: the one right after it.
int ZunTabGroupModel::displayColumnOf(int rawColumn) const
{
    const size_t next = size_t(rawColumn) + 1;
    if (rawColumn < 0 || next >= m_columns.size())
        return -1;
    const ColumnParam& raw = *m_columns[size_t(rawColumn)].param;
    const ColumnParam& p = *m_columns[next].param;
    // The neighbour counts only when it is a link or enumeration column of the same table, so a
    // display column that starts another table is not taken for this one's.
    return !raw.isDisplayColumn() && (p.isLink || p.isEnum) && p.tableName == raw.tableName ? int(next) : -1;
}

QVariant ZunTabGroupModel::present(const QVariant& value, const Column& c, int role) const
{
    // A boolean gives no text for display, which leaves the check box alone in the cell. An empty
    // value counts as unchecked.
    if (c.param->fieldType == MDR_BOOL) {
        if (role == Qt::CheckStateRole)
            return int(value.toBool() ? Qt::Checked : Qt::Unchecked);
        return role == Qt::EditRole ? value : QVariant();
    }
    if (role == Qt::CheckStateRole || !value.isValid())
        return {};
    if (value.type() == QVariant::String)
        return value;
    // Only the displayed text becomes a date. The edit role falls through to the plain day number,
    // which the delegate turns into a moment itself.
    if (c.dateTime && role == Qt::DisplayRole)
        return ZunGridValue::dateTimeText(value.toDouble());
    return ZunGridValue::text(value);
}

int ZunTabGroupModel::rawColumn(const QString& table, const QString& field) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const ColumnParam& p = *m_columns[i].param;
        // Table and field must both match, as one field name can occur in several tables; letter
        // case is ignored, unlike in columnByName.
        if (!p.isDisplayColumn() && p.name.compare(field, Qt::CaseInsensitive) == 0
            && p.tableName.compare(table, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool ZunTabGroupModel::keySeekable() const
{
    // Seeking works only if key 0 of the array is on exactly the key field. With other key fields
    // rowOfKey walks the rows, while seekKey finds nothing.
    const MDRField* kf = m_array ? MDAFldByNum(m_array, m_keyField) : nullptr;
    const char* keyFields = m_array ? MDAKeyFields(m_array, 0) : nullptr;
    return kf && keyFields && std::strcmp(keyFields, MDRFldName(kf)) == 0;
}

MDRData* ZunTabGroupModel::seekKey(const QString& key) const
{
    if (!keySeekable())
        return nullptr;
    const QByteArray bytes = ZunCp1251::fromUnicode(key);
    const MDRVar v = MDRTextVar(bytes.constData(), bytes.size());
    MDRData* rec = MDARecSeekV(m_array, 0, &v, nullptr);
    return rec && readKey(rec) == key ? rec : nullptr; // keys compare exactly
}

QString ZunTabGroupModel::readKey(const MDRData* rec) const
{
    if (m_keyField < 0 || m_keyField >= int(m_columns.size()))
        return QString();
    // The key's field number serves as a column number, because setRecords makes one column per
    // field in the same order.
    return ZunGridValue::read(m_columns[size_t(m_keyField)].field, rec).toString();
}

QVector<ZunTabGroupChanges::Table> ZunTabGroupModel::chainTables() const
{
    QVector<ZunTabGroupChanges::Table> tables;
    for (const Column& c : m_columns) {
        const ColumnParam& p = *c.param;
        if (p.tableName.isEmpty() || p.isDisplayColumn())
            continue;
        auto it = std::find_if(tables.begin(), tables.end(),
                               [&p](const ZunTabGroupChanges::Table& t) { return t.name == p.tableName; });
        // The table is entered before the key test, so it is listed even when the key is its only
        // column. The key itself is left out of the fields, since newTableArray puts it in front.
        if (it == tables.end())
            it = tables.insert(tables.end(), ZunTabGroupChanges::Table{p.tableName, {}});
        if (p.fieldIndex != m_keyField && c.field)
            it->fields.append(p.fieldIndex);
    }
    return withTablesWithoutColumns(tables);
}

QVector<ZunTabGroupChanges::Table>
ZunTabGroupModel::withTablesWithoutColumns(const QVector<ZunTabGroupChanges::Table>& tables) const
{
    // A chain table whose only field is its key has no column, yet a new
    // record needs its row there too.
    if (tables.isEmpty())
        return tables;
    // Walks the chain and the known tables side by side. If the chain is A, B, C and the columns
    // name A and C, the result is A, B without fields, C, and next ends at 2.
    const QStringList chain = ZunGridSchema::chainOf(handleOf(m_tablesCache), tables.last().name);
    QVector<ZunTabGroupChanges::Table> full;
    int next = 0;
    for (const QString& name : chain) {
        if (next < tables.size() && tables[next].name == name)
            full.append(tables[next++]);
        else
            full.append(ZunTabGroupChanges::Table{name, {}});
    }
    return next == tables.size() ? full : tables; // a chain that disagrees with the columns is not used
}

void ZunTabGroupModel::emitAllChanged(const QVector<int>& roles)
{
    // Without rows or columns index(0, 0) would be invalid, so no signal is sent.
    if (m_rows.isEmpty() || m_columns.empty())
        return;
    emit dataChanged(index(0, 0), index(m_rows.size() - 1, int(m_columns.size()) - 1), roles);
}
