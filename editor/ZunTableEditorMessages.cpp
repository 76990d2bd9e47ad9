// The table editor's answers to the server's change notifications: caches and
// picker per notification, the grid once per batch.
#include "ZunTableEditor.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSet>
#include <QTextCodec>
#include <QTreeView>

#include <vector>

#include "PopProgressBar.h"
#include "TEventNciParse.h"
#include "TransModel.h"
#include "ZunPassport.h"
#include "ZunTabGroup_Lite.h"
#include "ZunToolObject.h"
#include "popTableList.h"
#include "ui_ZunTableEditor.h"

namespace {

// Looks a record up by its raw key bytes through key 0 of the array. An unset array, or one
// without keys, gives null just as an unknown key does, so callers need one test only. The MDRVar
// points into key and is good only while key lives.
MDRData* seekBytes(CMDArray& arr, const QByteArray& key)
{
    if (!arr.array || MDAKeyCount(arr.array) == 0)
        return nullptr;
    const MDRVar v = MDRTextVar(key.constData(), key.size());
    return MDARecSeekV(arr.array, 0, &v, nullptr);
}

// The fields the sender marked set go into the cache record, by number.
void applyNotification(CMDArray& cache, MDRData* stored, TEventNciParse& event)
{
    // The new values go into the edit record and reach the cache with RecPost below. When there is
    // no edit record to be had, the stored one keeps what it holds.
    MDRData* edit = MDARecEdit(stored);
    if (!edit)
        return;
    const int n = MDTFldCount(&event.type);
    for (int i = 0; i < n; ++i) {
        const MDRField* f = MDTFldByNum(&event.type, i);
        bool set = false;
        MDRVar v{};
        // A field left unmarked, or one whose value cannot be read, is skipped and the cache keeps
        // its old value: with fields 0 and 3 of five marked, 1, 2 and 4 stay as they were. The
        // event's field number serves as the cache's too, so both must number their fields alike.
        if (MDRIsUser(f, &event.record, &set) == 0 && set && MDRGetVal(f, &event.record, &v) == 0)
            cache.SetValF(edit, i, v);
    }
    cache.RecPost(edit);
}

// A 601 for a cache: a new record, or the one the cache already has.
void insertIntoCache(CMDArray& cache, TEventNciParse& event)
{
    const QByteArray key(event.key);
    MDRData* stored = seekBytes(cache, key);
    if (!stored) {
        // The new record is posted with nothing but its key in field 0. The other fields then
        // arrive through applyNotification, the same way as for a record the cache already had.
        MDRData* rec = MDARecNew(cache.array);
        MDRSetFlags(rec, MDR_FLAG_INSERT);
        cache.SetValF(rec, 0, MDRTextVar(key.constData(), key.size()));
        cache.RecPost(rec);
        // A record that does not belong to the cache's array after posting was not taken in. It
        // must not be edited, so stored stays null.
        stored = MDRArray(rec) == cache.array ? rec : nullptr;
    }
    if (stored)
        applyNotification(cache, stored, event);
}

// True means the key was found, not that the record went: one held by another array is left alone
// and the cache's result becomes -5.
bool deleteFromCache(CMDArray& cache, const char* key)
{
    MDRData* rec = seekBytes(cache, QByteArray(key));
    if (!rec)
        return false;
    if (MDRArray(rec) == cache.array)
        MDARecDel(rec);
    else
        cache.result = -5;
    return true;
}

} // namespace

void ZunTableEditor::MessageOn()
{
    // The notes of the last batch go before new messages are fetched. m_deletedRecords would
    // otherwise still hold pointers that applyDeletions has already freed.
    m_lastEventKey = QString();
    m_updatedKeys.clear();
    m_deletedKeys.clear();
    m_deletedRecords.clear();
    m_rowsAdded = false;
    MessageGet();
    if (!m_grid)
        return;
    // Taken before the grid changes, because the view may move its current row and selection while
    // rows come and go. followView compares the two states.
    const QString currentBefore = m_currentKey;
    const QStringList selectedBefore = m_selectedKeys;
    QStringList updated;
    QSet<QString> seen;
    // Repeated keys are dropped and the first arrival keeps its place: A, B, A becomes A, B. The
    // set is also handed to followView for quick look-ups.
    for (const QString& k : qAsConst(m_updatedKeys))
        if (!seen.contains(k)) {
            seen.insert(k);
            updated.append(k);
        }
    {
        // The view's own reactions to rows coming and going wait: what it
        // shows afterwards is taken over once, below.
        QScopedValueRollback<bool> quiet(m_restoringSelection, true);
        // One re-read and one grid update for the whole batch.
        refreshRecords(updated);
        // The re-read comes first, so added rows appear with their fields and not just a key.
        // Deletions come last: a record both inserted and deleted in one batch is already in the
        // list and the grid when it is taken out.
        if (m_rowsAdded)
            m_grid->EndUpdate(&m_recordList);
        if (!updated.isEmpty())
            m_grid->UpdateView(updated);
        applyDeletions();
    }
    if (!updated.isEmpty() || !m_deletedKeys.isEmpty() || m_rowsAdded)
        followView(seen, currentBefore, selectedBefore);
}

// For the open table's rows this mostly takes notes, which MessageOn works through after the
// batch; the caches and the picker are changed right here. The answer is true on every path,
// ignored messages included.
bool ZunTableEditor::MessageData(MDXCliParam* param)
{
    if (!param || MDXParamKind(param) != MDX_KIND_DATA_CHANGE)
        return true;
    const int code = MDRGetAsInt32(param, 1);
    if (code != TEventNciParse::Inserted && code != TEventNciParse::Updated && code != TEventNciParse::Deleted)
        return true;
    TEventNciParse event(param);
    const QString key = QString::fromUtf8(event.key);
    const bool isTables = event.table.compare(QLatin1String("Tables"), Qt::CaseInsensitive) == 0;
    const bool isFields = event.table.compare(QLatin1String("Fields"), Qt::CaseInsensitive) == 0;
    // The null test matters because Qt compares a null string equal to an empty one: with no table
    // open, an event without a table name would otherwise match.
    const bool openTable = !m_tableName.isNull() && event.table.compare(m_tableName, Qt::CaseInsensitive) == 0;
    if (code == TEventNciParse::Inserted) {
        if (openTable) {
            // A record already there (our own new record, or a repeat) is
            // only re-read.
            const QByteArray bytes(event.key);
            if (!seekBytes(m_records, bytes)) {
                MDRData* rec = MDARecNew(m_records.array);
                MDRSetFlags(rec, MDR_FLAG_INSERT);
                m_records.SetValF(rec, 0, MDRTextVar(bytes.constData(), bytes.size()));
                m_records.RecPost(rec);
                // Only a record the array took in gets a row. BeginUpdate is called for each such
                // record, while the matching EndUpdate waits for the end of the batch in
                // MessageOn.
                if (MDRArray(rec) == m_records.array) {
                    MDLAdd(&m_recordList, rec);
                    if (m_grid)
                        m_grid->BeginUpdate(rec);
                    m_rowsAdded = true;
                }
            }
            m_lastEventKey = key;
            // Noted even when no row was added. A new record holds only its key until
            // refreshRecords fills in the rest.
            m_updatedKeys.append(key);
        } else if (isTables) {
            insertIntoCache(m_tables, event);
            if (m_picker)
                m_picker->updateCmdArrayTb(&m_tables);
        } else if (isFields) {
            insertIntoCache(m_fields, event);
            if (m_picker)
                m_picker->updateCmdArray(&m_fields);
        }
    } else if (code == TEventNciParse::Updated) {
        if (isTables) {
            if (MDRData* rec = seekBytes(m_tables, QByteArray(event.key)))
                applyNotification(m_tables, rec, event);
            // The picker keeps its own array of tables, so the same change is applied there a
            // second time.
            if (m_picker)
                if (MDRData* rec = seekBytes(m_picker->cmdArrayTb, QByteArray(event.key)))
                    applyNotification(m_picker->cmdArrayTb, rec, event);
        } else if (isFields) {
            if (MDRData* rec = seekBytes(m_fields, QByteArray(event.key)))
                applyNotification(m_fields, rec, event);
            if (m_picker)
                m_picker->updateCmdArray(&m_fields);
        } else if (m_chainTables.contains(event.table, Qt::CaseInsensitive)) {
            m_lastEventKey = key;
            // The key need not belong to a loaded record: refreshRecords passes over rows that
            // m_records does not have.
            m_updatedKeys.append(key);
        }
    } else {
        // The record is only noted, not freed, since m_recordList and the grid still point at it.
        // applyDeletions removes it from both in the right order.
        if (MDRData* rec = seekBytes(m_records, QByteArray(event.key))) {
            m_deletedKeys.append(key);
            m_deletedRecords.append(rec);
        }
        if (isTables)
            tableDeleted(event.key);
        else if (isFields && deleteFromCache(m_fields, event.key) && m_picker)
            m_picker->updateCmdArray(&m_fields);
    }
    return true;
}

void ZunTableEditor::tableDeleted(const char* key)
{
    // Each step runs only if the one before it succeeded, so the picker is rebuilt only when its
    // own array really had the table.
    if (!deleteFromCache(m_tables, key) || !m_picker || !deleteFromCache(m_picker->cmdArrayTb, key))
        return;
    // Read before LoadInfo, as an index does not outlive a rebuilt model. The folder is remembered
    // by its text and looked up again afterwards; a top-level current row has no parent, and then
    // nothing is reselected.
    const QModelIndex current = m_picker->tw ? m_picker->tw->currentIndex() : QModelIndex();
    const QVariant folder = current.parent().isValid() ? current.parent().data(Qt::DisplayRole) : QVariant();
    // Shown again only when the user had it open.
    const bool shown = m_picker->isVisible();
    m_picker->hide();
    m_picker->LoadInfo();
    if (folder.isValid() && m_picker->tableModel && m_picker->tw) {
        const QModelIndexList hit = m_picker->tableModel->match(m_picker->tableModel->index(0, 0), Qt::DisplayRole,
                                                                folder, 1, Qt::MatchExactly);
        if (!hit.isEmpty()) {
            m_picker->tw->setCurrentIndex(hit.first());
            m_picker->tw->expand(hit.first());
        }
    }
    if (shown)
        m_picker->show();
}

void ZunTableEditor::CheckUpdateMes1(TEventNciParse& event)
{
    refreshRecords({QString::fromUtf8(event.key)});
}

// Fetches all the keys in one request and writes the answer over the records already loaded. With
// no keys, no open table, a failed request or an empty answer, the records stay as they are.
void ZunTableEditor::refreshRecords(const QStringList& keys)
{
    if (keys.isEmpty() || m_tableName.isNull())
        return;
    CZunToolGetTableView tool(this);
    tool.table = m_tableName;
    tool.keys = QSet<QString>(keys.begin(), keys.end());
    tool.Perform(false);
    if (tool.State() != EZunToolState::success)
        return; // the rows are repainted with what they held
    CMDArray result;
    result = tool.result.array;
    // Leaves the array with a single holder. Otherwise both result and the tool would still refer
    // to it when they go out of scope.
    tool.result.array = nullptr;
    if (!result.array || MDAKeyCount(result.array) == 0)
        return;
    const int fields = MDAFldCount(m_records.array);
    const int n = MDARecCount(result.array, 0);
    const MDRField* keyField = MDAFldByNum(result.array, 0);
    for (int r = 0; r < n; ++r) {
        MDRData* fresh = MDARec(result.array, 0, r);
        MDRVar k{};
        if (MDRGetVal(keyField, fresh, &k) != 0 || k.type != MDR_TEXT)
            continue;
        // Rows are matched by key, not by position, so the answer may come in any order or lack
        // some of the keys.
        MDRData* rec = seekBytes(m_records, QByteArray(k.v.t.ptr, k.v.t.len));
        if (!rec)
            continue;
        // The values go into the existing record, which m_recordList already points at. A field
        // the answer does not have is set from an empty value and does not keep its old one.
        for (int i = 0; i < fields; ++i) {
            MDRVar v{};
            if (const MDRField* src = MDAFldByNum(result.array, i))
                MDRGetVal(src, fresh, &v);
            const MDRField* dst = MDAFldByNum(m_records.array, i);
            MDRSetVal(dst, rec, &v);
            MDRSetUser(dst, rec, 1);
        }
        m_records.RecPost(rec);
    }
}

void ZunTableEditor::applyDeletions()
{
    if (m_deletedKeys.isEmpty() || !m_grid)
        return;
    // The index is looked up while the row is still in the grid; once the list is compacted there
    // would be nothing to find.
    m_grid->BeginUpdate(m_grid->GetModelIndexByKeyLink(m_deletedKeys.last()));
    // Nothing between the notifications and here frees a record of
    // m_records, so those found on the way are still the ones to go.
    QSet<MDRData*> gone;
    gone.reserve(m_deletedRecords.size());
    std::vector<MDRData*> doomed;
    for (MDRData* rec : qAsConst(m_deletedRecords))
        if (!gone.contains(rec)) { // the same record named twice in a batch
            gone.insert(rec);
            doomed.push_back(rec);
        }
    // One pass over the list for the whole batch.
    int kept = 0;
    // Compacts in place, which works because kept never passes i: a, b, c, d without b becomes a,
    // c, d with a count of 3.
    for (int i = 0; i < m_recordList.count; ++i)
        if (!gone.contains(m_recordList.recs[i]))
            m_recordList.recs[kept++] = m_recordList.recs[i];
    m_recordList.count = kept;
    // Freed only now that the list no longer names them, and before EndUpdate gives the grid the
    // shortened list.
    for (MDRData* rec : doomed) {
        if (MDRArray(rec) == m_records.array)
            MDARecDel(rec);
        else
            m_records.result = -5;
    }
    m_grid->EndUpdate(&m_recordList);
}

void ZunTableEditor::followView(const QSet<QString>& updated, const QString& currentBefore,
                                const QStringList& before)
{
    // What the view shows now decides the selected and the current keys.
    QStringList shown;
    for (const QModelIndex& i : ui->tvTab->selectionModel()->selectedRows(0))
        shown.append(m_grid->GetKeyLinkByModelIndex(i));
    // Sets, not list look-ups: every row may be selected.
    const QSet<QString> shownSet(shown.begin(), shown.end());
    QSet<QString> taken;
    m_selectedKeys.clear();
    // Keys still selected keep their earlier order and newly selected ones follow: C, A, B before
    // and A, C, D shown give C, A, D.
    for (const QString& k : before)
        if (shownSet.contains(k)) {
            m_selectedKeys.append(k);
            taken.insert(k);
        }
    for (const QString& k : shown)
        if (!taken.contains(k)) {
            m_selectedKeys.append(k);
            taken.insert(k);
        }
    const QModelIndex current = ui->tvTab->currentIndex();
    const QString currentKey = current.isValid() ? m_grid->GetKeyLinkByModelIndex(current) : QString();
    const QSet<QString> deleted(m_deletedKeys.begin(), m_deletedKeys.end()); // a batch can be large
    const bool currentGone = !currentBefore.isEmpty() && deleted.contains(currentBefore);
    bool pendingGone = false;
    for (const QString& k : before)
        pendingGone = pendingGone || deleted.contains(k);
    if (m_changed && (pendingGone || currentGone)) {
        // The edited record went with another user's deletion.
        clearEditState();
        idleStates();
    }
    // The passport showed a record that is gone, so it is emptied and the view's current row
    // becomes the current key, or a null key if there is none. Otherwise it is reloaded only when
    // no edit or new record is pending, which a reload would overwrite.
    if (currentGone) {
        m_currentKey = currentKey;
        if (m_passport)
            m_passport->ClearPassport();
    } else if (!m_changed && !m_newRecord && updated.contains(m_currentKey)) { // another user changed it
        setZunPassport(m_currentKey, true, m_selectedKeys.size() > 1);
    }
    m_rowCountBox->setText(QStringLiteral("Количество строк: %1").arg(m_recordList.count));
}

bool ZunTableEditor::ProcessUpdateMes(TEventNciParse& event)
{
    return seekBytes(m_records, QByteArray(event.key)) != nullptr;
}

bool ZunTableEditor::ProcessNewMes(TEventNciParse& event)
{
    return seekBytes(m_records, QByteArray(event.key)) != nullptr;
}

void ZunTableEditor::CheckUpdateMes(TEventNciParse& event) { CheckUpdateMes1(event); }
