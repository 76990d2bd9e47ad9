/*
 * Presents rows stored as name-to-value maps as a Qt table. addRow puts the row's id in m_rowIds,
 * which fixes the display order, and the map in m_rows under that id. Reading and writing a cell
 * go from row number to id to map, and from column number to the registered column whose name is
 * the key in the map. Columns are held by plain pointer, so they must outlive their use here.
 */
#include "MapTableModel.h"

QVariant SimpleColumn::colData(const QMap<QString, QVariant>& row, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    return row.value(name());
}

MapTableModel::MapTableModel(QObject* parent) : QAbstractTableModel(parent) {}

MapTableModel::~MapTableModel() = default;

void MapTableModel::registerColumn(AbstractColumn* column) { m_columns.append(column); }

void MapTableModel::addRow(QMap<QString, QVariant> row)
{
    const QString id = row.value(QStringLiteral("keyLink")).toString();
    // One row goes in at the end, so the first and last new row numbers are the same: with three
    // rows present both are 3.
    const int at = m_rowIds.size();
    beginInsertRows(QModelIndex(), at, at);
    m_rowIds.append(id);
    m_rows.insert(id, row);
    endInsertRows();
}

QString MapTableModel::idByRow(int row) const { return m_rowIds.at(row); }

QString MapTableModel::nameByCol(int column) const { return m_columns.at(column)->name(); }

// The match is case-sensitive, and the first of several equal names wins.
int MapTableModel::colByName(QString name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i)->name() == name)
            return i;
    }
    return -1;
}

// A cell has no rows or columns under it: counting them there too would
// make views nest the table inside each of its cells.
int MapTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowIds.size(); }

int MapTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

// A cell of this model: non-negative row and column within its bounds.
bool MapTableModel::isCell(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() >= 0 && index.column() >= 0
        && index.row() < m_rowIds.size() && index.column() < m_columns.size();
}

QVariant MapTableModel::data(const QModelIndex& index, int role) const
{
    if (!isCell(index))
        return QVariant();
    // Stands in for an id without a map, so the column is still asked and finds no value.
    static const QMap<QString, QVariant> noRow;
    const auto found = m_rows.constFind(m_rowIds.at(index.row()));
    return m_columns.at(index.column())->colData(found == m_rows.constEnd() ? noRow : *found, role);
}

bool MapTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !isCell(index))
        return false;
    // Writing to the keyLink column changes the map only; the id in m_rowIds stays, so the row is
    // still found.
    m_rows[m_rowIds.at(index.row())].insert(m_columns.at(index.column())->name(), value);
    emit dataChanged(index, index);
    return true;
}

QVariant MapTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // Texts go by position, whatever columns are registered; a fifth column gets none.
    switch (section) {
    case 0: return QStringLiteral("KeyLink");
    case 1: return QStringLiteral("Тип");
    case 2: return QStringLiteral("Напряжение");
    case 3: return QStringLiteral("Кол-во обмоток");
    default: return QVariant();
    }
}

Qt::ItemFlags MapTableModel::flags(const QModelIndex& index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    // Without ItemIsEditable views open no editor, though code can still call setData.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
