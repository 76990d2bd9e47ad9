/*
 * Keeps the property sheet's rows in a tree of at most two levels and applies the user's edits to
 * them. An index carries its Node's address, which holds while the tree grows because parents own
 * their children through unique_ptr. append builds the tree with m_lastGroup as the current
 * target, and clear resets both together. setData changes a row and signals it; code that alters a
 * row through a pointer from append, find or properties must call rowChanged for the views to
 * follow.
 */
#include "ZunPasspModel.h"

#include <algorithm>

#include "ZunTabGroupValue.h"

namespace {

// The match is exact: "True", "1" and an empty value all count as unchecked.
Qt::CheckState checkOf(const QString& value)
{
    if (value == QLatin1String("true"))
        return Qt::Checked;
    if (value == QLatin1String("PartiallyChecked"))
        return Qt::PartiallyChecked;
    return Qt::Unchecked;
}

} // namespace

ZunPasspModel::ZunPasspModel(bool editable, QObject* parent) : QAbstractItemModel(parent), m_editable(editable) {}

ZunPasspModel::~ZunPasspModel() = default;

// An invalid index stands for the hidden root. The root's row is null, so callers that read the
// row must test the index first, as data, flags and setData do.
ZunPasspModel::Node* ZunPasspModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : const_cast<Node*>(&m_root);
}

// Nodes don't store their position, so it is searched for among the siblings, in linear time. The
// root gives -1.
int ZunPasspModel::rowOfNode(const Node* node) const
{
    if (!node || !node->parent)
        return -1;
    const auto& kids = node->parent->children;
    const auto it = std::find_if(kids.begin(), kids.end(), [node](const std::unique_ptr<Node>& n) { return n.get() == node; });
    return it == kids.end() ? -1 : int(it - kids.begin());
}

QModelIndex ZunPasspModel::index(int row, int column, const QModelIndex& parent) const
{
    // Children hang from column 0 alone, the usual Qt convention; rowCount follows the same rule.
    if (column < 0 || column >= 2 || (parent.isValid() && parent.column() != 0))
        return {};
    const Node* p = nodeOf(parent);
    if (row < 0 || row >= int(p->children.size()))
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex ZunPasspModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const Node* p = nodeOf(child)->parent;
    // A top-level row reports no parent, since m_root has no index of its own.
    if (!p || p == &m_root)
        return {};
    return createIndex(rowOfNode(p), 0, const_cast<Node*>(p));
}

int ZunPasspModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int ZunPasspModel::columnCount(const QModelIndex&) const { return 2; }

QVariant ZunPasspModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TPasspRow& r = *nodeOf(index)->row;
    // Answered before the columns are told apart, so either column leads to the row. The pointer
    // is to the model's own row, not a copy, and is good until clear or the model's end.
    if (role == RowRole)
        return QVariant::fromValue(static_cast<void*>(const_cast<TPasspRow*>(&r)));
    if (index.column() == 0) {
        if (role == Qt::DisplayRole)
            return r.caption;
        if (role == Qt::ToolTipRole && r.kind == TPasspRow::Property)
            return r.table + QLatin1Char('.') + r.field;
        if (role == Qt::FontRole && r.kind == TPasspRow::Group) {
            QFont f = r.font;
            f.setBold(true);
            return f;
        }
        return {};
    }
    return r.kind == TPasspRow::Property ? valueData(r, role) : QVariant();
}

QVariant ZunPasspModel::valueData(const TPasspRow& r, int role) const
{
    // A check row offers its state and nothing else, so "true" doesn't appear as text beside the
    // box.
    if (r.editor == TPasspRow::Check) {
        if (role == Qt::CheckStateRole)
            return int(checkOf(r.value));
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: {
        if (r.isLink())
            return r.value.isEmpty() ? r.linkKey : r.value;
        // An enumeration value is a position: with items Off and On, "1" shows On, while "7" is
        // out of range and shows as it stands.
        bool ok = false;
        const int i = r.value.toInt(&ok);
        if (!r.items.isEmpty() && ok && i >= 0 && i < r.items.size())
            return r.items.at(i);
        if (r.dateTime && !r.value.isEmpty())
            return ZunGridValue::dateTimeText(r.value.toDouble());
        if (r.editor == TPasspRow::Memo)
            return r.value.section(QLatin1Char('\n'), 0, 0); // the first line; the editor shows all
        return r.value;
    }
    // For a link this is the key, not the text on display; LinkDisplayRole gives the text.
    case Qt::EditRole: return r.storedText();
    case LinkDisplayRole: return r.value;
    case Qt::ToolTipRole: return r.editor == TPasspRow::Memo ? r.value : QVariant();
    case Qt::ForegroundRole: return r.foreground.isValid() ? QVariant(r.foreground) : QVariant();
    case Qt::BackgroundRole: return r.background.isValid() ? QVariant(r.background) : QVariant();
    default: return {};
    }
}

QVariant ZunPasspModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("Свойство");
    return section == 1 ? QVariant(QStringLiteral("Значение")) : QVariant();
}

bool ZunPasspModel::isEditable(const TPasspRow& r) const
{
    // The KeyLink field stays read-only in an editable sheet, whatever the case of its name.
    return m_editable && r.kind == TPasspRow::Property && r.enabled
        && r.field.compare(QLatin1String("KeyLink"), Qt::CaseInsensitive) != 0;
}

Qt::ItemFlags ZunPasspModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const TPasspRow& r = *nodeOf(index)->row;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (r.kind == TPasspRow::Property)
        f |= Qt::ItemNeverHasChildren;
    // Check rows are made checkable instead of editable, so a click toggles them through
    // CheckStateRole and no editor opens.
    if (index.column() == 1 && isEditable(r))
        f |= r.editor == TPasspRow::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool ZunPasspModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != 1)
        return false;
    TPasspRow& r = *nodeOf(index)->row;
    if (!isEditable(r))
        return false;
    QString text;
    if (r.editor == TPasspRow::Check) {
        if (role != Qt::CheckStateRole)
            return false;
        // Only a full check counts as true; a partial state sent by a view would be stored as
        // "false".
        text = value.toInt() == Qt::Checked ? QStringLiteral("true") : QStringLiteral("false");
    } else if (role == Qt::EditRole) {
        text = value.toString();
    } else if (role == LinkDisplayRole && r.isLink()) {
        r.value = value.toString(); // the text of a chosen key; the key itself follows
        return true;
    } else {
        return false;
    }
    // Unchanged text is accepted without a signal, so opening an editor and leaving it doesn't
    // mark the row as edited.
    if (text == r.storedText() && r.value != QLatin1String("PartiallyChecked"))
        return true;
    if (r.isLink())
        r.linkKey = text;
    else
        r.value = text;
    // Set before the signals, so that their receivers already see the row as edited.
    r.edited = true;
    emit dataChanged(index, index);
    emit userEdited(&r);
    return true;
}

void ZunPasspModel::clear()
{
    beginResetModel();
    m_root.children.clear();
    // The group was freed with the tree, and a property appended next would otherwise go under a
    // dead node. Row pointers given out earlier are dead too.
    m_lastGroup = nullptr;
    endResetModel();
}

TPasspRow* ZunPasspModel::append(const TPasspRow& row)
{
    Node* parent = row.kind == TPasspRow::Group || !m_lastGroup ? &m_root : m_lastGroup;
    // Computed before the insertion because beginInsertRows must name the parent and the place
    // while the tree is still unchanged. With three children present, the new row is announced as
    // 3 to 3.
    const QModelIndex parentIndex = parent == &m_root ? QModelIndex() : createIndex(rowOfNode(parent), 0, parent);
    const int at = int(parent->children.size());
    beginInsertRows(parentIndex, at, at);
    auto node = std::make_unique<Node>();
    // The row is copied; later changes must go through the returned pointer, not the caller's
    // original.
    node->row = std::make_unique<TPasspRow>(row);
    node->parent = parent;
    // Taken before the move below empties node.
    Node* raw = node.get();
    parent->children.push_back(std::move(node));
    if (row.kind == TPasspRow::Group)
        m_lastGroup = raw;
    endInsertRows();
    return raw->row.get();
}

// Walks the tree with its own stack and compares addresses, not contents, so a copy of a row is
// not found and gives an invalid index.
QModelIndex ZunPasspModel::indexOf(const TPasspRow* row, int column) const
{
    std::vector<const Node*> stack{&m_root};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        for (const auto& c : n->children) {
            if (c->row.get() == row)
                return createIndex(rowOfNode(c.get()), column, c.get());
            stack.push_back(c.get());
        }
    }
    return {};
}

void ZunPasspModel::rowChanged(const TPasspRow* row)
{
    // A row that isn't in this model is ignored without a signal.
    const QModelIndex first = indexOf(row, 0);
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(1));
}

// Gives the properties in the order they are shown, those placed before any group included.
// Children need no test of kind, because append puts groups at the top level only.
QVector<TPasspRow*> ZunPasspModel::properties() const
{
    QVector<TPasspRow*> out;
    for (const auto& top : m_root.children) {
        if (top->row->kind == TPasspRow::Property)
            out.append(top->row.get());
        for (const auto& c : top->children)
            out.append(c->row.get());
    }
    return out;
}

// Case is ignored in both names and the first match wins; nullptr means there is none. Each call
// builds the whole list again, so keep the result when using it repeatedly.
TPasspRow* ZunPasspModel::find(const QString& table, const QString& field) const
{
    for (TPasspRow* r : properties())
        if (r->table.compare(table, Qt::CaseInsensitive) == 0 && r->field.compare(field, Qt::CaseInsensitive) == 0)
            return r;
    return nullptr;
}
