/*
 * Creates the editors of the field list, loads them from the model and writes their contents back.
 * A change in an editor runs commitEditorData(), whose commitData signal makes the view call
 * setModelData(), so the model follows each keystroke or choice. The choices for types and tables
 * are read from the two caches when an editor is created, so a cache set later affects only
 * editors opened afterwards. The column decides both the kind of editor and the way its value is
 * stored, and the two must stay in step.
 */
#include "TransDelegate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextCodec>

#include "CMDArray.h"
#include "CacheReader.h"
#include "FieldTypes.h"
#include "NewTransModel.h"

namespace {

// Shared by createEditor() and setModelData(): a column added here gets a line edit and has its
// text stored.
bool isTextColumn(int column)
{
    switch (column) {
    case FcName:
    case FcDescription:
    case FcParam:
    case FcHint:
    case FcCimSpace:
    case FcCimName:
        return true;
    default:
        return false;
    }
}

// Items of a cache walked in KeyLink order: the text field shown, KeyLink as data.
void addRecords(QComboBox* box, const CMDArray* arr, const char* textField, QTextCodec* codec)
{
    // A cache not set yet adds nothing: the type list stays empty and the table list keeps only
    // its blank entry.
    if (!arr)
        return;
    const CacheReader reader(*arr, codec);
    const int n = reader.count(0);
    for (int i = 0; i < n; ++i) {
        MDRData* rec = reader.at(0, i);
        box->addItem(reader.text(rec, textField), reader.text(rec, "KeyLink"));
    }
}

} // namespace

TransDelegate::TransDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_codec(QTextCodec::codecForName("Windows-1251"))
{
}

TransDelegate::~TransDelegate() = default;

void TransDelegate::setTypesData(CMDArray* types) { typesArray = types; }

void TransDelegate::setTablesData(CMDArray* tables) { tablesArray = tables; }

QWidget* TransDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The first row is the table's key field: it never changes.
    if (index.row() == 0)
        return nullptr;
    const int column = index.column();
    if (isTextColumn(column)) {
        auto* edit = new QLineEdit(parent);
        connect(edit, SIGNAL(textChanged(QString)), this, SLOT(commitEditorData()));
        return edit;
    }
    if (column == FcSize) {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 256);
        connect(spin, SIGNAL(valueChanged(int)), this, SLOT(commitEditorData()));
        return spin;
    }
    if (column == FcHide) {
        auto* box = new QComboBox(parent);
        box->addItem(QStringLiteral("false"), QStringLiteral("false"));
        box->addItem(QStringLiteral("true"), QStringLiteral("true"));
        // Connected after the items are in: adding the first one changes the current index and
        // would otherwise trigger a commit before the user has chosen anything.
        connect(box, SIGNAL(currentIndexChanged(int)), this, SLOT(commitEditorData()));
        return box;
    }
    if (column == FcType)
        return typeEditor(parent, index);
    if (column == FcRefTable)
        return tableEditor(parent, index);
    // Returning null keeps the view from opening an editor, which makes the remaining columns
    // read-only for the user.
    return nullptr;
}

QWidget* TransDelegate::typeEditor(QWidget* parent, const QModelIndex& index) const
{
    auto* box = new QComboBox(parent);
    addRecords(box, typesArray, "nameLoc", m_codec);
    const QString type = index.data(Qt::EditRole).toString();
    // Case counts here: a stored "char" does not match a listed "CHAR" and is added as an entry of
    // its own.
    int current = box->findText(type, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A type the list lacks is offered as it is, so that opening the editor
    // never changes it.
    if (current < 0 && !type.isEmpty()) {
        // This entry has no KeyLink data, unlike those from the cache. That does no harm to
        // storing, as setModelData() takes the shown text.
        box->insertItem(0, type);
        current = 0;
    }
    if (current >= 0)
        box->setCurrentIndex(current);
    connect(box, SIGNAL(currentIndexChanged(int)), this, SLOT(commitEditorData()));
    return box;
}

QWidget* TransDelegate::tableEditor(QWidget* parent, const QModelIndex& index) const
{
    auto* box = new QComboBox(parent);
    // The blank entry lets the user clear the reference, as choosing it stores an empty text. It
    // is also where the box stands while the cell has no value.
    box->addItem(QString());
    addRecords(box, tablesArray, "nameLat", m_codec);
    const QVariant value = index.data(Qt::EditRole);
    if (!value.isNull()) {
        const int current = box->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (current >= 0)
            box->setCurrentIndex(current);
    }
    connect(box, SIGNAL(currentIndexChanged(int)), this, SLOT(commitEditorData()));
    return box;
}

void TransDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Filling the editor would otherwise emit its change signal and send the value just read back
    // to the model as if the user had typed it.
    const QSignalBlocker blocker(editor);
    const QVariant value = index.data(Qt::EditRole);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(value.toString());
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        spin->setValue(value.toInt());
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // The indexes follow the order in which createEditor() adds the items: 0 is "false", 1 is
        // "true".
        if (index.column() == FcHide)
            box->setCurrentIndex(value.toBool() ? 1 : 0);
        else if (value.toString().isNull())
            box->setCurrentIndex(-1);
    }
}

void TransDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const int column = index.column();
    if (isTextColumn(column)) {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    if (column == FcSize) {
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            model->setData(index, spin->value(), Qt::EditRole);
        return;
    }
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box)
        return;
    if (column == FcRefTable) {
        // The table is stored by its shown name, not by the KeyLink held as item data.
        model->setData(index, box->currentText(), Qt::EditRole);
    } else if (column == FcHide) {
        // Stored as a bool, which setEditorData() reads back with toBool().
        model->setData(index, box->currentText() == QLatin1String("true"), Qt::EditRole);
    } else if (column == FcType) {
        const QString type = box->currentText();
        model->setData(index, type, Qt::EditRole);
        // Choosing GUID also writes 32 into the size column and INTEGER writes 0. CHAR gives -1,
        // so the size the user entered stays.
        const int size = FieldTypes::fixedSize(type);
        if (size >= 0)
            model->setData(model->index(index.row(), FcSize), size, Qt::DisplayRole);
    }
}

void TransDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

void TransDelegate::commitEditorData()
{
    // sender() is set only while a signal is being delivered, so calling this slot directly does
    // nothing.
    auto* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    // The order matters: the view stores the value while handling commitData, so receivers of the
    // delegate's own dataChanged() already find it in the model.
    emit commitData(editor);
    emit dataChanged();
}
