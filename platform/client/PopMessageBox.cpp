/*
 * Shows a message with an icon and buttons chosen from two codes, and passes the pressed button to
 * one slot looked up by name at run time. Each setMessage call refills the same widgets and
 * replaces the receiver through ConnectReceiver. A click travels from the button box through
 * onClicked to the box's own signal and on to that receiver. When the slot cannot be connected by
 * name, the message is still set up and the problem is logged.
 */
#include "PopMessageBox.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QStyle>
#include <QVBoxLayout>

#include "ZunCliApp.h"
#include "ZunCliMod.h"

namespace {
// Looked up as text, so it must match the signal's declaration in Qt's normalised form.
const char kSignal[] = "buttonClicked(QAbstractButton*)";

struct BoxLook {
    QMessageBox::Icon kind;
    QDialogButtonBox::StandardButtons buttons;
};

// The button set follows the type; the icon follows the type where the type
// names one (an error box may carry icon 1 or 4), else the icon code.
BoxLook LookFor(int icon, int type)
{
    // Type wins over icon: (4, 2) gives the error icon although icon 4 alone means information. An
    // unlisted type such as 7 with icon 3 gives a warning with OK.
    switch (type) {
    case 5: return {QMessageBox::Question, QDialogButtonBox::Yes | QDialogButtonBox::No};
    case 2: return {QMessageBox::Critical, QDialogButtonBox::Ok};
    case 0: return {QMessageBox::Information, QDialogButtonBox::Ok};
    default: break;
    }
    switch (icon) {
    case 1: return {QMessageBox::Critical, QDialogButtonBox::Ok};
    case 2: return {QMessageBox::Question, QDialogButtonBox::Ok};
    case 3: return {QMessageBox::Warning, QDialogButtonBox::Ok};
    case 4: return {QMessageBox::Information, QDialogButtonBox::Ok};
    default: return {QMessageBox::NoIcon, QDialogButtonBox::Ok};
    }
}

QStyle::StandardPixmap PixmapFor(QMessageBox::Icon kind)
{
    switch (kind) {
    case QMessageBox::Critical: return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Question: return QStyle::SP_MessageBoxQuestion;
    case QMessageBox::Warning: return QStyle::SP_MessageBoxWarning;
    // NoIcon would also land here, but setMessage does not ask for a pixmap in that case.
    default: return QStyle::SP_MessageBoxInformation;
    }
}
} // namespace

CPopMessageBox::CPopMessageBox(QWidget* moduleWindow)
    : CPopTemplate(moduleWindow, -1),
      m_titleLabel(new QLabel(this)),
      m_textLabel(new QLabel(this)),
      m_iconLabel(new QLabel(this)),
      m_buttons(new QDialogButtonBox(this))
{
    setObjectName(QStringLiteral("CPopMessageBox"));
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    // Texts carry names from the server: never read them as markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setWordWrap(true);
    m_textLabel->setMinimumWidth(280);
    m_iconLabel->setAlignment(Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_textLabel, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_iconLabel);
    top->addLayout(texts, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addWidget(m_buttons);

    // Made once for the box's lifetime; a new message changes only the link from buttonClicked to
    // the receiver.
    connect(m_buttons, &QDialogButtonBox::clicked, this, &CPopMessageBox::onClicked);
}

CPopMessageBox::~CPopMessageBox() = default;

void CPopMessageBox::setMessage(const QString& title, const QString& text, int icon, int type, const char* slot)
{
    m_icon = icon;
    m_type = type;
    const BoxLook look = LookFor(icon, type);
    m_kind = look.kind;
    setWindowTitle(title);
    m_titleLabel->setText(title);
    m_textLabel->setText(text);
    // An empty pixmap clears the icon left by the previous message.
    m_iconLabel->setPixmap(m_kind == QMessageBox::NoIcon ? QPixmap()
                                                         : style()->standardIcon(PixmapFor(m_kind)).pixmap(32, 32));
    // Qt deletes the old standard buttons here and makes new ones, so a pointer from an earlier
    // button() call must not be used afterwards.
    m_buttons->setStandardButtons(look.buttons);
    ConnectReceiver(slot);
    adjustSize();
}

void CPopMessageBox::ConnectReceiver(const char* slot)
{
    // The old link goes first, even when no new slot is given; otherwise one click would reach the
    // previous receiver too.
    if (m_connection)
        disconnect(m_connection);
    m_connection = QMetaObject::Connection();
    m_slot.clear();
    if (!slot || !*slot)
        return;

    QByteArray signature(slot);
    // The method code that SLOT() puts in front ("1"), or SIGNAL()'s ("2").
    if (signature.at(0) >= '0' && signature.at(0) <= '2')
        signature.remove(0, 1);
    // The lookup compares text exactly, so "onAnswer( QAbstractButton * )" must first become
    // "onAnswer(QAbstractButton*)".
    signature = QMetaObject::normalizedSignature(signature.constData());

    QObject* receiver = parentWidget();
    if (!receiver) {
        LogProblem(QStringLiteral("no receiver for %1").arg(QString::fromLatin1(signature)));
        return;
    }
    const int index = receiver->metaObject()->indexOfMethod(signature.constData());
    // A slot may take fewer arguments than the signal, so onAnswer() is accepted and onAnswer(int)
    // is refused.
    if (index < 0 || !QMetaObject::checkConnectArgs(kSignal, signature.constData())) {
        LogProblem(QStringLiteral("%1 has no slot %2")
                       .arg(QString::fromLatin1(receiver->metaObject()->className()), QString::fromLatin1(signature)));
        return;
    }
    const QMetaMethod signal = metaObject()->method(metaObject()->indexOfSignal(kSignal));
    m_connection = connect(this, signal, receiver, receiver->metaObject()->method(index));
    if (m_connection)
        m_slot = '1' + signature;
}

void CPopMessageBox::LogProblem(const QString& text)
{
    const QString source = QStringLiteral("CPopMessageBox:setMessage");
    // The cast gives null for a missing parent or one of another class; the text then goes to Qt's
    // warning output.
    auto* module = qobject_cast<CZunCliMod*>(parentWidget());
    if (module && module->App())
        module->App()->LogModule()->LogFile(5, source, text);
    else
        qWarning("%s: %s", qPrintable(source), qPrintable(text));
}

CPopMessageBox::StandardButton CPopMessageBox::standardButton(QAbstractButton* button) const
{
    if (!button)
        return NoButton;
    switch (m_buttons->standardButton(button)) {
    case QDialogButtonBox::Ok: return Ok;
    case QDialogButtonBox::Yes: return Yes;
    case QDialogButtonBox::No: return No;
    default: return NoButton;
    }
}

QAbstractButton* CPopMessageBox::button(StandardButton which) const
{
    if (which == NoButton)
        return nullptr;
    // The cast relies on this enum having the same values as Qt's, for example 0x4000 for Yes. The
    // result is null when the current set lacks that button.
    return m_buttons->button(static_cast<QDialogButtonBox::StandardButton>(which));
}

QString CPopMessageBox::title() const
{
    return m_titleLabel->text();
}

QString CPopMessageBox::text() const
{
    return m_textLabel->text();
}

void CPopMessageBox::onClicked(QAbstractButton* button)
{
    // The receiver may put a new message into the box or close it; nothing of
    // the box is touched after the signal.
    emit buttonClicked(button);
}
