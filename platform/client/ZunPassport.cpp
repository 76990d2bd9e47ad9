/*
 * Turns a record's table arrays into editable property rows and the edited rows back into arrays
 * for saving. SetObjectNew and SetObject both start with reset(), copy the record's tables into
 * m_base and let addTableRows fill the row model from those copies. Edits then live in the rows,
 * marked by their edited flag, while m_base keeps the starting values. GetNewValues lays the
 * marked rows over fresh copies of m_base and holds the results in m_out, which its next call,
 * ClearChanges or reset() frees.
 */
#include "ZunPassport.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstring>

#include "ZunCliSes.h"
#include "ZunPasspDelegate.h"
#include "ZunPasspModel.h"
#include "ZunScopeExit.h"
#include "ZunTabGroupValue.h"

namespace {

// CMDArray is a standard-layout class whose first member is its array
// handle; the platform reads that member without the library's header.
MDArray* handleOf(const CMDArray* owner) { return owner ? *reinterpret_cast<MDArray* const*>(owner) : nullptr; }

// Matches the type name ignoring case; a name not listed here gets the plain line editor. DATETIME
// shares the Float editor, so addTableRows sets the row's dateTime flag to tell the two apart.
int editorOf(const CLiteModel::Field& f)
{
    const QString t = f.typeName.toUpper();
    if (t == QLatin1String("BOOLEAN"))
        return TPasspRow::Check;
    if (t == QLatin1String("INTEGER"))
        return TPasspRow::Integer;
    if (t == QLatin1String("FLOAT") || t == QLatin1String("DATETIME"))
        return TPasspRow::Float;
    if (t == QLatin1String("MEMO"))
        return TPasspRow::Memo;
    if (t == QLatin1String("GUID_REF")) {
        if (f.table.compare(QLatin1String("Equipment"), Qt::CaseInsensitive) == 0)
            return TPasspRow::LinkEquipment;
        if (f.table.compare(QLatin1String("RemoteUnit"), Qt::CaseInsensitive) == 0)
            return TPasspRow::LinkRemoteUnit;
        return TPasspRow::Link;
    }
    return TPasspRow::Line;
}

// The one record of a chain table's array (a new record, or the model's).
MDRData* onlyRecord(MDArray* arr) { return arr && MDARecTotal(arr) > 0 ? MDARecAt(arr, 0) : nullptr; }

MDKeyDesc keyLinkDesc()
{
    MDKeyDesc d;
    // Zeroed first, so that members not set below hold zero and not stack garbage.
    std::memset(&d, 0, sizeof d);
    std::strncpy(d.fields, "KeyLink", sizeof d.fields);
    return d;
}

// A copy of the array's fields with one record: the given one.
MDArray* copyWith(MDArray* source, const MDRData* rec)
{
    MDArray* out = nullptr;
    if (!source || MDACreate(&out, 0) != 0)
        return nullptr;
    MDACopy(out, source, 0);
    // Without a record the copy has fields and no rows; onlyRecord then answers null for it, and
    // the callers treat that as "no values".
    if (rec) {
        MDRData* r = MDARecNew(out);
        for (int i = 0; r && i < MDAFldCount(out); ++i) {
            MDRVar v{};
            // One index serves both arrays, which relies on the copy keeping the source's field
            // order. A value that cannot be read is left unset in the new record.
            if (MDRGetVal(MDAFldByNum(source, i), rec, &v) == 0)
                MDRSetVal(MDAFldByNum(out, i), r, &v);
        }
        if (r)
            MDARecPost(r, nullptr);
    }
    return out;
}

// Description of fields when the server gives none: names only.
QVector<CLiteModel::Field> bareFields(const QString& table, MDArray* arr)
{
    QVector<CLiteModel::Field> out;
    for (int i = 0; arr && i < MDAFldCount(arr); ++i) {
        const MDRField* f = MDAFldByNum(arr, i);
        CLiteModel::Field d;
        d.table = table;
        d.field = QString::fromLatin1(MDRFldName(f));
        d.caption = d.field;
        const uint8_t t = MDRFldType(f);
        // These names are chosen for editorOf, which reads them back into an editor. CHAR falls
        // through there to the line editor, and addTableRows leaves BLOB fields out.
        d.typeName = t == MDR_BOOL ? QStringLiteral("BOOLEAN")
            : t == MDR_INT32       ? QStringLiteral("INTEGER")
            : t == MDR_DOUBLE      ? QStringLiteral("FLOAT")
            : t == MDR_MEMO        ? QStringLiteral("MEMO")
            : t == MDR_BLOB        ? QStringLiteral("BLOB")
                                   : QStringLiteral("CHAR");
        out.append(d);
    }
    return out;
}

// "LiteModel" for a table: the description of its chain's fields.
bool describeTable(CZunCliSes* session, const QString& table, CLiteModel& model)
{
    if (!session)
        return false;
    const QByteArray payload = "tbl=" + table.toUtf8();
    MDXCliParam* reply = nullptr;
    // The guard captures reply by reference, so it frees whatever pointer the calls below have
    // stored by then, on success and on failure alike.
    ZunScopeExit release([&] { session->PrmFree(reply); });
    int32_t len = 0;
    const char* bytes = nullptr;
    // The steps run left to right and stop at the first failure. Value 0 of the reply must be 0
    // before the description is taken from value 2. The model loads from the reply's own bytes,
    // which works because the guard frees the reply only after this expression is evaluated.
    return session->PacketExec("LiteModel", payload.constData(), payload.size(), &reply)
        && session->WaitResult(&reply, -1) && reply && MDRGetAsInt32(reply, 0) == 0
        && MDRGetTextRef(reply, 2, &len, &bytes) == 0 && model.LoadFromBuff(bytes, len);
}

} // namespace

ZunPassport::ZunPassport(bool editable, QObject* parent)
    : QObject(parent), m_editable(editable), m_model(new ZunPasspModel(editable, this)),
      m_delegate(new ZunPasspDelegate(this))
{
    connect(m_model, &ZunPasspModel::userEdited, this, &ZunPassport::onUserEdit);
}

ZunPassport::~ZunPassport()
{
    // The view is released while the model and delegate still exist, since both are children of
    // this object and go after this body. If the view died first, m_view is already null.
    if (m_view)
        UnBindModel(m_view);
    freeOut();
    freeBase();
}

void ZunPassport::freeBase()
{
    for (Base& b : m_base)
        MDADestroy(b.array);
    m_base.clear();
}

void ZunPassport::freeOut()
{
    for (MDArray* a : m_out)
        MDADestroy(a);
    m_out.clear();
}

// Frees the arrays handed out by GetNewValues as well, so callers must be done with them before
// another object is set. A bound view stays bound and shows the emptied model.
void ZunPassport::reset()
{
    freeOut();
    freeBase();
    m_model->clear();
    m_key.clear();
}

void ZunPassport::SetObjectNew(const QString& key, const QString& tableName, CZunCliSes* session,
                               const QStringList& tables, const QList<CMDArray*>& arrays, const QString&, bool,
                               bool)
{
    reset();
    m_delegate->setSession(session);
    m_key = key;
    CLiteModel described(session ? session->Codec() : nullptr);
    const bool haveDescription = describeTable(session, tableName, described);
    // Root first, whichever way the chain was handed over.
    const QStringList order = haveDescription ? described.Tables() : tables;
    // The order comes from the description and the arrays are matched by table name. With tables
    // {B, A} and a description listing A, B, the sheet shows A and then B. A table without an
    // array is skipped.
    for (const QString& t : order) {
        const int i = tables.indexOf(t);
        MDArray* arr = i >= 0 && i < arrays.size() ? handleOf(arrays[i]) : nullptr;
        if (!arr)
            continue;
        m_base.push_back(Base{t, copyWith(arr, onlyRecord(arr))});
    }
    // Rows are added in a second pass, so an array is looked up by its Base entry after m_base has
    // its final size.
    for (const Base& b : m_base) {
        QVector<CLiteModel::Field> fields;
        for (const CLiteModel::Field& f : described.Fields())
            if (f.table == b.table)
                fields.append(f);
        addTableRows(b, haveDescription ? fields : bareFields(b.table, b.array), nullptr);
    }
}

void ZunPassport::SetObject(const QString& key, CLiteModel* model, CZunCliSes* session, void*, multiPasp* multi,
                            bool, bool)
{
    reset();
    m_delegate->setSession(session);
    m_key = key;
    // Without a model the sheet stays empty, though the new key and session are already in place.
    if (!model)
        return;
    const QStringList tables = model->Tables();
    std::vector<TModelRecord> recs(size_t(tables.size()));
    const int n = model->GetRecordsByKey(key.toUtf8(), recs.data(), int(recs.size()));
    // Bounded by both the returned count and the buffer size, so a count above the number of
    // tables cannot read past recs.
    for (int i = 0; i < n && i < int(recs.size()); ++i)
        m_base.push_back(Base{recs[size_t(i)].table, copyWith(recs[size_t(i)].array, recs[size_t(i)].record)});
    for (const Base& b : m_base) {
        QVector<CLiteModel::Field> fields;
        for (const CLiteModel::Field& f : model->Fields())
            if (f.table == b.table)
                fields.append(f);
        addTableRows(b, fields, multi);
    }
}

void ZunPassport::addTableRows(const Base& base, const QVector<CLiteModel::Field>& fields, multiPasp* multi)
{
    TPasspRow group;
    group.kind = TPasspRow::Group;
    group.caption = base.table;
    group.table = base.table;
    m_model->append(group);
    MDRData* rec = onlyRecord(base.array);
    for (const CLiteModel::Field& f : fields) {
        const QByteArray name = f.field.toLatin1();
        const MDRField* field = MDAFldByName(base.array, name.constData());
        // Described fields that the array lacks get no row, and neither do blobs.
        if (!field || MDRFldType(field) == MDR_BLOB)
            continue;
        TPasspRow r;
        r.caption = f.caption.isEmpty() ? f.field : f.caption;
        r.editor = editorOf(f);
        r.table = f.table;
        r.field = f.field;
        r.type = MDRFldType(field);
        r.items = f.items;
        r.dateTime = f.typeName.compare(QLatin1String("DATETIME"), Qt::CaseInsensitive) == 0;
        const QVariant v = rec ? ZunGridValue::read(field, rec) : QVariant();
        // A check box needs a definite state, so a missing value reads as "false"; for other
        // editors it is whatever text() gives for an invalid value.
        QString text = r.editor == TPasspRow::Check && !v.isValid() ? QStringLiteral("false") : ZunGridValue::text(v);
        // The callback may rewrite text in place; its return value is not used.
        if (multi)
            multi->func(f.table + QLatin1Char('.') + f.field, text);
        if (r.isLink()) {
            r.linkTable = f.link;
            r.linkKey = text;
            // The display text belongs to the record's own key. If the callback put another key
            // into text, that display would name the wrong object, so it is left empty.
            r.value = text == ZunGridValue::text(v) ? f.display : QString();
        } else {
            r.value = text;
        }
        m_model->append(r);
    }
}

void ZunPassport::BindModelProperty(QTreeView* view, void*)
{
    if (!view || view == m_view)
        return;
    if (m_view)
        UnBindModel(m_view);
    m_view = view;
    m_viewDelegate = view->itemDelegate();
    // setModel gives the view a new selection model and does not delete the old one. The old one
    // is deleted only if the view owns it, as a selection model may be shared with other views.
    QItemSelectionModel* old = view->selectionModel();
    view->setModel(m_model);
    if (old && old != view->selectionModel() && old->parent() == view)
        old->deleteLater();
    view->setItemDelegate(m_delegate);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->expandAll();
    // The view is the connection's context, so UnBindModel can drop the connection by receiver,
    // and it ends by itself when the view is destroyed.
    connect(m_model, &QAbstractItemModel::rowsInserted, view, [view](const QModelIndex& parent, int first, int last) {
        if (!parent.isValid()) // new groups open as they come
            for (int i = first; i <= last; ++i)
                view->expand(view->model()->index(i, 0));
    });
}

void ZunPassport::UnBindModel(QTreeView* view)
{
    if (!view || view != m_view)
        return;
    disconnect(m_model, nullptr, view, nullptr);
    // Model and delegate are taken back only if they are still this sheet's; whatever someone else
    // has set on the view since stays.
    if (view->model() == m_model)
        view->setModel(nullptr);
    // setItemDelegate takes no ownership, so the earlier delegate may have been deleted meanwhile.
    // The guarded pointer is then null and a standard delegate owned by the view steps in.
    if (view->itemDelegate() == m_delegate)
        view->setItemDelegate(m_viewDelegate ? m_viewDelegate.data() : new QStyledItemDelegate(view));
    m_view = nullptr;
}

void ZunPassport::SetAddParam(bool groups, bool editable, bool captions)
{
    m_groups = groups;
    m_addEditable = editable;
    m_captions = captions;
}

void ZunPassport::ClearPassport() { reset(); }

// Adds a row but no entry in m_base. Edits in such a row reach GetNewValues only if its table and
// field also exist in the shown record.
TPasspRow* ZunPassport::CreateRowParam(const QString& caption, int kind, int editor, const QString& table,
                                       const QString& field, const QString& value, CZunCliSes* session,
                                       const QString& extra, bool visible, bool enabled, const QColor& background,
                                       const QColor& foreground, const QFont& font)
{
    if (session)
        m_delegate->setSession(session);
    TPasspRow r;
    r.caption = caption;
    r.kind = kind == TPasspRow::Group ? TPasspRow::Group : TPasspRow::Property;
    r.editor = editor;
    r.table = table;
    r.field = field;
    r.value = value;
    r.extra = extra;
    r.visible = visible;
    r.enabled = enabled;
    r.background = background;
    r.foreground = foreground;
    r.font = font;
    return m_model->append(r);
}

void ZunPassport::UpdateNodeByRowParam(TPasspRow* row) { m_model->rowChanged(row); }

void ZunPassport::SetChangedValue(QString nameTable, QString nameField, QString value)
{
    TPasspRow* r = m_model->find(nameTable, nameField);
    if (!r)
        return;
    if (r->isLink()) {
        r->linkKey = value;
        r->value.clear(); // the linked text is not known here; the key shows
    } else {
        r->value = value;
    }
    // Marks the row just as edited, so newValuesOf includes values set from outside.
    r->edited = true;
    m_model->rowChanged(r);
}

void ZunPassport::onUserEdit(TPasspRow* row)
{
    emit ZunPasspChanged();
    emit ZunPasspChanged1(m_key, row->table, row->field, row->storedText());
}

// Starts from a new copy each time, so repeated calls do not pile up and m_base stays as it was
// loaded. A table without a record comes back with its fields alone.
MDArray* ZunPassport::newValuesOf(const Base& base) const
{
    MDArray* out = copyWith(base.array, onlyRecord(base.array));
    MDRData* rec = onlyRecord(out);
    if (!rec)
        return out;
    rec = MDARecEdit(rec);
    for (const TPasspRow* r : m_model->properties()) {
        if (!r->edited || r->table.compare(base.table, Qt::CaseInsensitive) != 0)
            continue;
        const MDRField* f = MDAFldByName(out, r->field.toLatin1().constData());
        bool ok = false;
        const QVariant v = f ? ZunGridValue::parse(MDRFldType(f), r->storedText(), &ok) : QVariant();
        // A field that is missing or a text that does not parse keeps the record's earlier value
        // and gets no set mark.
        if (!ok)
            continue;
        ZunGridValue::write(f, rec, MDRFldType(f), v);
        MDRSetUser(f, rec, 1);
    }
    // Marked even when no field was edited.
    if (const MDRField* key = MDAFldByName(out, "KeyLink"))
        MDRSetUser(key, rec, 1);
    MDARecPost(rec, nullptr);
    const MDKeyDesc desc = keyLinkDesc();
    MDAKeyAdd(out, 1, &desc);
    return out;
}

void ZunPassport::GetNewValues(QStringList& tables, QList<MDArray*>& arrays)
{
    tables.clear();
    arrays.clear();
    // Frees the arrays of the previous call, so pointers a caller kept from it are no longer
    // valid.
    freeOut();
    for (const Base& b : m_base) {
        MDArray* a = newValuesOf(b);
        if (!a)
            continue;
        m_out.push_back(a);
        tables.append(b.table);
        arrays.append(a);
    }
}

void ZunPassport::ClearChanges()
{
    freeOut();
    // Removes only the marks; the rows go on showing the texts they have.
    for (TPasspRow* r : m_model->properties())
        r->edited = false;
}

QList<TPasspRow*> ZunPassport::rows() const
{
    const QVector<TPasspRow*> p = m_model->properties();
    return QList<TPasspRow*>(p.begin(), p.end());
}

TPasspRow* ZunPassport::row(const QString& table, const QString& field) const { return m_model->find(table, field); }

QString ZunPassport::changedValue(const QString& nameTable, const QString& nameField) const
{
    // Answers for an unedited row too: the edited flag is not looked at.
    const TPasspRow* r = m_model->find(nameTable, nameField);
    return r ? r->storedText() : QString();
}
