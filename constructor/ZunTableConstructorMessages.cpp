// The constructor's answers to the server's change notifications of
// "TablesType", "Tables" and "Fields": the caches follow at once, and so does
// the tree; the forms are rebuilt only while nothing is being edited, so a
// notification never throws away the user's unsaved edits.
#include <QTextCodec>

#include "CacheReader.h"
#include "NewTreeModel.h"
#include "PopMessageBox.h"
#include "TEventNciParse.h"
#include "TreeRows.h"
#include "ZunTableConstructor.h"
#include "ui_ZunTableConstructor.h"

namespace {

enum class Cache { None, Folders, Tables, Fields };

Cache cacheOf(const QString& table)
{
    if (table.compare(QLatin1String("TablesType"), Qt::CaseInsensitive) == 0)
        return Cache::Folders;
    if (table.compare(QLatin1String("Tables"), Qt::CaseInsensitive) == 0)
        return Cache::Tables;
    if (table.compare(QLatin1String("Fields"), Qt::CaseInsensitive) == 0)
        return Cache::Fields;
    return Cache::None;
}

// The values the notification marks as set, into the cache record, field by
// field name (the cache may lack a field the server has).
void copyMarked(TEventNciParse& ev, CMDArray& cache, MDRData* rec)
{
    const int count = MDTFldCount(&ev.type);
    for (int i = 0; i < count; ++i) {
        const MDRField* f = MDTFldByNum(&ev.type, i);
        bool marked = false;
        MDRIsUser(f, &ev.record, &marked);
        const MDRField* to = marked ? MDAFldByName(cache.array, MDRFldName(f)) : nullptr;
        if (!to)
            continue;
        MDRVar v{};
        MDRGetVal(f, &ev.record, &v);
        MDRSetVal(to, rec, &v);
        MDRSetUser(to, rec, 1);
    }
}

} // namespace

bool ZunTableConstructor::MessageData(MDXCliParam* param)
{
    // Before a start-up that succeeded there is no tree to follow.
    if (!m_treeModel || !param || MDXParamKind(param) != MDX_KIND_DATA_CHANGE)
        return true;
    const int32_t code = MDRGetAsInt32(param, 1);
    if (code != TEventNciParse::Inserted && code != TEventNciParse::Updated && code != TEventNciParse::Deleted)
        return true;
    TEventNciParse ev(param);
    const Cache which = cacheOf(ev.table);
    if (which == Cache::None)
        return true;
    CMDArray& cache = which == Cache::Folders ? m_tablesType : which == Cache::Tables ? m_tables : m_fields;
    const QString key = QString::fromUtf8(ev.key);
    MDRData* rec = CacheReader(cache, m_codec).seek(0, key);
    if (code == TEventNciParse::Deleted) {
        if (rec)
            cache.result = MDARecDel(rec);
        if (which != Cache::Fields)
            removeTreeRow(key);
        return true;
    }
    // A record the cache already holds is updated, whatever the code says.
    const bool inserted = !rec;
    if (rec) {
        MDRData* edit = MDARecEdit(rec);
        copyMarked(ev, cache, edit);
        cache.RecPost(edit);
    } else if (code == TEventNciParse::Inserted) {
        MDRData* fresh = MDARecNew(cache.array);
        MDRSetFlags(fresh, MDR_FLAG_INSERT);
        const QByteArray bytes = m_codec->fromUnicode(key);
        cache.SetValF(fresh, 0, MDRTextVar(bytes.constData(), bytes.size()));
        copyMarked(ev, cache, fresh);
        cache.RecPost(fresh);
    } else {
        return true; // an update of a record this window never had
    }
    if (which == Cache::Folders)
        followFolder(key);
    else if (which == Cache::Tables)
        followTable(key);
    if (which != Cache::Folders || inserted)
        m_dataArrived = true;
    return true;
}

void ZunTableConstructor::MessageOn()
{
    m_dataArrived = false;
    MessageGet();
    if (m_dataArrived) {
        // The saved object's row, found by its key: the user may have moved
        // on to another row since.
        QModelIndex saved = m_savedKey.isEmpty() ? QModelIndex() : m_treeModel->getIndexByKeyLink(m_savedKey);
        const CacheReader tables(m_tables, m_codec), folders(m_tablesType, m_codec);
        if (saved.isValid() && (tables.seek(0, m_savedKey) || folders.seek(0, m_savedKey))) {
            updateTreeItem(saved, m_savedKey);
            m_savedKey.clear();
        }
        QModelIndex current = currentTreeIndex();
        if (current.isValid() && m_editState == 0 && !m_guardAsking) {
            m_fltCurrent = QModelIndex();
            while (ui->tbWid->count() > 0)
                ui->tbWid->removeTab(0);
            updateTabsAndActions(current);
        }
    }
    m_dataArrived = false;
}

bool ZunTableConstructor::isShownRow(const QModelIndex& row) const
{
    const QModelIndex shown = m_guardAsking ? QModelIndex(m_prevIndex) : currentTreeIndex();
    return row.isValid() && shown.isValid() && shown.row() == row.row() && shown.parent() == row.parent();
}

void ZunTableConstructor::followFolder(const QString& key)
{
    const QModelIndex before = m_treeModel->getIndexByKeyLink(key);
    const bool shown = isShownRow(before);
    QModelIndex row = TreeRows(m_treeModel, m_tables, m_tablesType, m_codec).placeFolder(key);
    // The forms follow, unless the user is editing: the folder list of the
    // table form, and the form of the shown folder.
    if (!row.isValid() || m_editState != 0)
        return;
    m_loading = true;
    loadTableTypeList();
    ui->cmt->setCurrentIndex(
        ui->cmt->findData(ui->leTabTypeKey->text(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (shown)
        loadTabTbFolder(key);
    m_loading = false;
    if (shown)
        updateActions(row);
}

void ZunTableConstructor::followTable(const QString& key)
{
    const QModelIndex before = m_treeModel->getIndexByKeyLink(key);
    const bool current = before.isValid() && before == currentTreeIndex().sibling(currentTreeIndex().row(), 0);
    // A move to another folder takes the row out and puts it back: the
    // window's own re-selection is no user's choice.
    m_quietSelection = true;
    const QModelIndex row = TreeRows(m_treeModel, m_tables, m_tablesType, m_codec).placeTable(key);
    if (current && row.isValid() && row != currentTreeIndex().sibling(currentTreeIndex().row(), 0)) {
        ui->tvTree->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ui->tvTree->scrollTo(row);
    }
    m_quietSelection = false;
}

void ZunTableConstructor::removeTreeRow(const QString& key)
{
    const QModelIndex row = m_treeModel->getIndexByKeyLink(key);
    if (!row.isValid())
        return;
    // The object being edited is gone from the server: its edits cannot be
    // saved any more.
    if (m_editState != 0 && isShownRow(row)) {
        m_editState = 0;
        m_guardAsking = false;
        m_prevIndex = m_nextIndex = QModelIndex();
        if (HasMessageBox())
            MessageBox()->close();
    }
    const QModelIndex current = currentTreeIndex();
    if (current.isValid() && current.row() == row.row() && current.parent() == row.parent()) {
        const QModelIndex next = deleteTreeItem(row);
        if (next.isValid()) {
            QItemSelectionModel* sel = ui->tvTree->selectionModel();
            sel->clearSelection();
            sel->select(next, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            sel->setCurrentIndex(next, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    } else {
        deleteTreeItem(key);
    }
    // The view may have moved its current row before the row went (to the
    // folder of a last table, say), when that folder still had it: the
    // actions are decided again now that it is gone.
    QModelIndex shown = currentTreeIndex();
    updateActions(shown);
}
