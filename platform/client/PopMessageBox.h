// The module's message box: a title, a text, an icon and a button set, and a
// named slot of one receiver that gets the pressed button. show() never blocks
// and the box does not close itself: the receiving slot closes it.
#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QPointer>
#include "PopTemplate.h"

class QAbstractButton;
class QDialogButtonBox;
class QLabel;

class CPopMessageBox : public CPopTemplate {
    Q_OBJECT
public:
    // Button codes as the module slots compare them.
    enum StandardButton { Ok = 0x400, Yes = 0x4000, No = 0x10000, NoButton = 0 };

    explicit CPopMessageBox(QWidget* moduleWindow);
    ~CPopMessageBox() override;

    // icon/type pairs: (2, 5) question with Yes and No; (1, 2) and (4, 2) error
    // with OK; (4, 0) information with OK. slot: a Qt slot text of the parent
    // module window, "1name(QAbstractButton*)"; blanks are normalised. The box
    // keeps one receiver: a new message replaces the previous one. A slot that
    // the receiver lacks is logged and leaves the box without a receiver.
    void setMessage(const QString& title, const QString& text, int icon, int type, const char* slot);

    // The code of a button of this box (Yes, No, Ok), NoButton for others.
    StandardButton standardButton(QAbstractButton* button) const;
    QAbstractButton* button(StandardButton which) const;

    QString title() const;
    QString text() const;
    int iconCode() const { return m_icon; }
    int typeCode() const { return m_type; }
    // The icon shown for the current icon/type pair.
    QMessageBox::Icon iconKind() const { return m_kind; }
    // The connected slot as "1name(args)" in normalised form; empty when none.
    QByteArray slotName() const { return m_slot; }

signals:
    void buttonClicked(QAbstractButton* button);

private:
    void onClicked(QAbstractButton* button);
    void ConnectReceiver(const char* slot);
    void LogProblem(const QString& text);

    QLabel* m_titleLabel;
    QLabel* m_textLabel;
    QLabel* m_iconLabel;
    QDialogButtonBox* m_buttons;
    QByteArray m_slot;
    QMetaObject::Connection m_connection;
    QMessageBox::Icon m_kind = QMessageBox::NoIcon;
    int m_icon = 0;
    int m_type = 0;
};
