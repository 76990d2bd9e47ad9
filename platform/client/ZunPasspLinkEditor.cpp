/*
 * A line edit whose typed text is a search, while m_key and m_text hold the link itself. Typing
 * restarts a short timer; its timeout runs fetch, which asks the server, fills m_choices and opens
 * the list. A pick runs choose, which stores key and text and emits chosen, the delegate's cue to
 * commit.
 */
#include "ZunPasspLinkEditor.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStandardItemModel>
#include <QTimer>

#include "ZunCliSes.h"
#include "ZunCp1251.h"
#include "ZunScopeExit.h"
#include "mdx.h"

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;

// A failed read, a null or a field that isn't text gives a null QString, so callers need only test
// isEmpty.
QString textField(MDArray* arr, MDRData* rec, int n)
{
    MDRVar v{};
    if (MDRGetVal(MDAFldByNum(arr, n), rec, &v) != 0 || v.isNull || v.type != MDR_TEXT)
        return QString();
    return ZunCp1251::toUnicode(v.v.t.ptr, v.v.t.len);
}

} // namespace

ZunPasspLinkEditor::ZunPasspLinkEditor(CZunCliSes* session, const QString& linkTable, QWidget* parent)
    : QLineEdit(parent), m_session(session), m_table(linkTable), m_completer(new QCompleter(this)),
      m_choices(new QStandardItemModel(this)), m_pause(new QTimer(this))
{
    setPlaceholderText(QStringLiteral("Поиск"));
    m_completer->setModel(m_choices);
    // The server has already filtered. The completer's own prefix matching would hide records that
    // hold the text further in.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(150);
    connect(m_pause, &QTimer::timeout, this, &ZunPasspLinkEditor::fetch);
    // textEdited fires for the user's typing but not for setText, so setLink and choose start no
    // search. Each keystroke restarts the 150 ms wait.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            m_key.clear();
        m_pause->start();
    });
    connect(m_completer, QOverload<const QModelIndex&>::of(&QCompleter::activated), this,
            &ZunPasspLinkEditor::choose);
}

void ZunPasspLinkEditor::setLink(const QString& key, const QString& text)
{
    m_key = key;
    m_text = text;
    setText(text.isEmpty() ? key : text);
}

void ZunPasspLinkEditor::fetch()
{
    // Cleared before any early return, so a failed search can't leave the previous matches to pick
    // from.
    m_choices->clear();
    if (!m_session || m_table.isEmpty())
        return;
    const QByteArray payload = m_table.toUtf8() + '\n' + text().toUtf8();
    MDXCliParam* reply = nullptr;
    ZunScopeExit release([&] { m_session->PrmFree(reply); });
    if (!m_session->PacketExec("LinkFind", payload.constData(), payload.size(), &reply)
        || !m_session->WaitResult(&reply, -1) || !reply || MDRGetAsInt32(reply, 0) != 0)
        return;
    int32_t len = 0;
    const char* bytes = nullptr;
    MDArray* arr = nullptr;
    if (MDRGetTextRef(reply, 2, &len, &bytes) != 0 || MDACreate(&arr, 0) != 0)
        return;
    ZunScopeExit drop([&] { MDADestroy(arr); });
    if (MDXArrayUnPackN(arr, bytes, len, 1) != 0 || MDAFldCount(arr) < 2)
        return;
    for (int i = 0; i < MDARecTotal(arr); ++i) {
        MDRData* rec = MDARecAt(arr, i);
        const QString key = textField(arr, rec, 0);
        const QString shown = textField(arr, rec, 1);
        // Field 0 is the key and field 1 the text; a record without text is listed by its key.
        auto* item = new QStandardItem(shown.isEmpty() ? key : shown);
        item->setData(key, kKeyRole);
        item->setToolTip(key);
        m_choices->appendRow(item);
    }
    m_completer->complete();
}

void ZunPasspLinkEditor::choose(const QModelIndex& index)
{
    // The key comes from the item's own role, not from its text, since two records may read alike.
    m_key = index.data(kKeyRole).toString();
    m_text = index.data(Qt::DisplayRole).toString();
    setText(m_text);
    emit chosen();
}
