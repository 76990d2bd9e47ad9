// The module's message box, the progress popup and the popup base, driven
// through their buttons as a user would.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include "PopMessageBox.h"
#include "PopProgressBar.h"
#include "ZunCliApp.h"
#include "ZunCliMod.h"
#include "ZunLogModule.h"

// A module window with the answer slots the library's modules use.
class AnswerModule : public CZunCliMod {
    Q_OBJECT
public:
    using CZunCliMod::CZunCliMod;

    // Filled in step by record(): calls[i] names the slot that ran and answers[i] the button it
    // was given.
    QStringList calls;
    QList<int> answers;
    // When set, the delete answer asks the next question from inside the slot.
    bool chainQuestion = false;

protected slots:
    void slot_popMessageBoxDeleteAction(QAbstractButton* button)
    {
        // Recorded before anything else because the button is translated through the box, and the
        // setMessage below can replace the box's buttons.
        record("delete", button);
        if (chainQuestion)
            MessageBox()->setMessage("Предупреждение", "Ещё вопрос", 2, 5,
                                     "1slot_popMessageBoxTableDelete(QAbstractButton*)");
        else
            MessageBox()->close();
    }
    void slot_popMessageBoxTableDelete(QAbstractButton* button)
    {
        record("table", button);
        MessageBox()->close();
    }
    // Exists for the "wrong argument" row: the name resolves to a real slot, but its parameter is
    // not a button.
    void slot_withInt(int) {}

private:
    void record(const QString& name, QAbstractButton* button)
    {
        calls << name;
        answers << MessageBox()->standardButton(button);
    }
};

class TestPopups : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void answerReachesNamedSlot_data();
    void answerReachesNamedSlot();
    void newMessageReplacesReceiver();
    void answerSlotMayAskAgain();
    void iconTypePairs_data();
    void iconTypePairs();
    void missingSlotIsLoggedNotFatal_data();
    void missingSlotIsLoggedNotFatal();
    void baseSlotClosesBox();
    void boxIsOneLazyChildOfTheWindow();
    void textsAreShownPlain();

    void progressPopup();
    void popupsAreToolWindowsOwnedByParent();

private:
    QList<int> shownButtons(CPopMessageBox* box) const;

    QTemporaryDir m_dir;
    CZunCliApp* m_app = nullptr;
    AnswerModule* m_module = nullptr;
};

void TestPopups::init()
{
    // The application runs without a session here, since nothing in these tests talks to a server.
    m_app = new CZunCliApp(nullptr, m_dir.path());
    static_cast<CZunLogModule*>(m_app->LogModule())->SetEchoToStderr(false);
    m_module = new AnswerModule(m_app);
    m_module->show();
}

void TestPopups::cleanup()
{
    // The module goes before the application it was built on, and takes the message box, its
    // child, with it.
    delete m_module;
    delete m_app;
}

QList<int> TestPopups::shownButtons(CPopMessageBox* box) const
{
    QList<int> result;
    auto* buttons = box->findChild<QDialogButtonBox*>();
    for (QAbstractButton* b : buttons->buttons())
        result << int(buttons->standardButton(b));
    // QDialogButtonBox lists its buttons in an order of its own, so they are sorted by enum value.
    // Yes (0x4000) comes before No (0x10000), which is how the expected lists are written.
    std::sort(result.begin(), result.end());
    return result;
}

void TestPopups::answerReachesNamedSlot_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("press");
    QTest::addColumn<QString>("call");

    // The leading "1" is what Qt's SLOT() macro puts before a signature. The rows differ in
    // blanks: "(QAbstractButton *)" and "( QAbstractButton * )" must find the same slot as
    // "(QAbstractButton*)", so the text has to be normalized before the lookup.
    QTest::newRow("delete, Yes") << QByteArray("1slot_popMessageBoxDeleteAction(QAbstractButton*)")
                                 << int(CPopMessageBox::Yes) << "delete";
    QTest::newRow("blank before star, No") << QByteArray("1slot_popMessageBoxTableDelete(QAbstractButton *)")
                                           << int(CPopMessageBox::No) << "table";
    QTest::newRow("blank before star, Yes") << QByteArray("1slot_popMessageBoxTableDelete(QAbstractButton *)")
                                            << int(CPopMessageBox::Yes) << "table";
    QTest::newRow("const and blanks") << QByteArray("1slot_popMessageBoxDeleteAction( QAbstractButton * )")
                                      << int(CPopMessageBox::No) << "delete";
}

void TestPopups::answerReachesNamedSlot()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, press);
    QFETCH(QString, call);

    CPopMessageBox* box = m_module->MessageBox();
    box->setMessage("Предупреждение", "Вы действительно хотите удалить элемент K1", 2, 5, slot.constData());
    box->show(); // returns at once
    QVERIFY(box->isVisible());
    // Showing the box must not wait for an answer: the test gets here with the box open and no
    // slot called.
    QVERIFY(m_module->calls.isEmpty());

    // The click is handled before mouseClick returns, so the slot's effects can be checked right
    // away without running the event loop.
    QTest::mouseClick(box->button(CPopMessageBox::StandardButton(press)), Qt::LeftButton);
    QCOMPARE(m_module->calls, QStringList{call});
    QCOMPARE(m_module->answers, QList<int>{press});
    QVERIFY(!box->isVisible()); // the answer slot closed it
}

void TestPopups::newMessageReplacesReceiver()
{
    CPopMessageBox* box = m_module->MessageBox();
    box->setMessage("Предупреждение", "первый", 2, 5, "1slot_popMessageBoxDeleteAction(QAbstractButton*)");
    // The first question is replaced before it is ever shown. Had its connection stayed, one click
    // would give "delete" and "table" instead of "table" alone.
    box->setMessage("Предупреждение", "второй", 2, 5, "1slot_popMessageBoxTableDelete(QAbstractButton *)");
    box->show();
    QTest::mouseClick(box->button(CPopMessageBox::Yes), Qt::LeftButton);
    QCOMPARE(m_module->calls, QStringList{"table"});

    // The same slot named twice still answers once.
    m_module->calls.clear();
    box->setMessage("Предупреждение", "третий", 2, 5, "1slot_popMessageBoxTableDelete(QAbstractButton*)");
    box->setMessage("Предупреждение", "третий", 2, 5, "1slot_popMessageBoxTableDelete(QAbstractButton*)");
    box->show();
    QTest::mouseClick(box->button(CPopMessageBox::No), Qt::LeftButton);
    QCOMPARE(m_module->calls, QStringList{"table"});
}

void TestPopups::answerSlotMayAskAgain()
{
    // With this set, the delete slot does not close the box but puts the second question into it
    // while the first click is still being handled. The receiver is thus exchanged during its own
    // call, and the new one must not answer that same click.
    m_module->chainQuestion = true;
    CPopMessageBox* box = m_module->MessageBox();
    box->setMessage("Предупреждение", "первый", 2, 5, "1slot_popMessageBoxDeleteAction(QAbstractButton*)");
    box->show();
    QTest::mouseClick(box->button(CPopMessageBox::Yes), Qt::LeftButton);
    QCOMPARE(m_module->calls, QStringList{"delete"});
    // Still open after the first answer, since the slot asked again instead of closing; the second
    // click then goes to the table slot, which does close it.
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), QString("Ещё вопрос"));

    QTest::mouseClick(box->button(CPopMessageBox::No), Qt::LeftButton);
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as separating macro arguments.
    QCOMPARE(m_module->calls, (QStringList{"delete", "table"}));
    QCOMPARE(m_module->answers, (QList<int>{CPopMessageBox::Yes, CPopMessageBox::No}));
}

void TestPopups::iconTypePairs_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<int>("kind");

    const int ok = CPopMessageBox::Ok;
    QTest::newRow("question (2,5)") << 2 << 5 << QList<int>{CPopMessageBox::Yes, CPopMessageBox::No}
                                    << int(QMessageBox::Question);
    // Neither number decides alone: icon 4 gives an error with type 2 but an information box with
    // type 0, while icons 1 and 4 both give an error with type 2.
    QTest::newRow("error (1,2)") << 1 << 2 << QList<int>{ok} << int(QMessageBox::Critical);
    QTest::newRow("error (4,2)") << 4 << 2 << QList<int>{ok} << int(QMessageBox::Critical);
    QTest::newRow("information (4,0)") << 4 << 0 << QList<int>{ok} << int(QMessageBox::Information);
}

void TestPopups::iconTypePairs()
{
    QFETCH(int, icon);
    QFETCH(int, type);
    QFETCH(QList<int>, buttons);
    QFETCH(int, kind);

    CPopMessageBox* box = m_module->MessageBox();
    // A question first, so that the pair under test must replace its buttons.
    box->setMessage("Предупреждение", "?", 2, 5, nullptr);
    box->setMessage("Заголовок", "Текст", icon, type, "1slot_popMessageBoxClicked(QAbstractButton*)");
    QCOMPARE(shownButtons(box), buttons);
    QCOMPARE(int(box->iconKind()), kind);
    QCOMPARE(box->iconCode(), icon);
    QCOMPARE(box->typeCode(), type);
    // A round trip for each expected button: the code gives the widget, and the widget must give
    // the same code back.
    for (int b : buttons)
        QCOMPARE(int(box->standardButton(box->button(CPopMessageBox::StandardButton(b)))), b);
    // A null button is a permitted argument and maps to NoButton.
    QCOMPARE(int(box->standardButton(nullptr)), int(CPopMessageBox::NoButton));
}

void TestPopups::missingSlotIsLoggedNotFatal_data()
{
    QTest::addColumn<QByteArray>("slot");
    // Three ways for a lookup to fail: no slot of that name, a slot that exists but takes an int,
    // and text that is no signature at all.
    QTest::newRow("unknown name") << QByteArray("1slot_noSuchAnswer(QAbstractButton*)");
    QTest::newRow("wrong argument") << QByteArray("1slot_withInt(int)");
    QTest::newRow("garbage") << QByteArray("1(((");
}

void TestPopups::missingSlotIsLoggedNotFatal()
{
    QFETCH(QByteArray, slot);
    CPopMessageBox* box = m_module->MessageBox();
    // A working receiver is set first, so that the failed lookup after it also has to drop that
    // connection; otherwise the click below would still reach the delete slot.
    box->setMessage("Предупреждение", "первый", 2, 5, "1slot_popMessageBoxDeleteAction(QAbstractButton*)");
    box->setMessage("Ошибка", "текст", 1, 2, slot.constData());
    // An empty slotName() tells that the message has no receiver, although the text and buttons
    // were set.
    QVERIFY(box->slotName().isEmpty());

    const QStringList log = static_cast<CZunLogModule*>(m_app->LogModule())->RecentLines();
    QVERIFY(!log.isEmpty());
    QVERIFY2(log.last().contains("CPopMessageBox:setMessage"), qPrintable(log.last()));

    box->show();
    QTest::mouseClick(box->button(CPopMessageBox::Ok), Qt::LeftButton);
    QVERIFY(m_module->calls.isEmpty()); // the earlier receiver was let go too
    // With no receiver nobody closes the box: it is the answer slot that hides it, not the click.
    QVERIFY(box->isVisible());
}

void TestPopups::baseSlotClosesBox()
{
    CPopMessageBox* box = m_module->MessageBox();
    // AnswerModule does not define this slot; it is inherited from the module's base class, so the
    // lookup has to cover inherited slots too.
    box->setMessage("Ошибка", "Попытка дублирования значения уникального поля", 1, 2,
                    "1slot_popMessageBoxClicked(QAbstractButton*)");
    QCOMPARE(box->slotName(), QByteArray("1slot_popMessageBoxClicked(QAbstractButton*)"));
    box->show();
    QVERIFY(box->isVisible());
    QTest::mouseClick(box->button(CPopMessageBox::Ok), Qt::LeftButton);
    QVERIFY(!box->isVisible());
}

void TestPopups::boxIsOneLazyChildOfTheWindow()
{
    // Asking whether there is a box must not create one; the first call of MessageBox() does that.
    QVERIFY(!m_module->HasMessageBox());
    QPointer<CPopMessageBox> box = m_module->MessageBox();
    QVERIFY(m_module->HasMessageBox());
    QCOMPARE(m_module->MessageBox(), box.data());
    QCOMPARE(box->parentWidget(), static_cast<QWidget*>(m_module));
    // The box has the module as its parent, for ownership, yet is a top-level window rather than a
    // widget drawn inside it.
    QVERIFY(box->isWindow());

    // Deleted from outside: the next use makes a new one rather than a dangling one.
    delete box.data();
    QVERIFY(!m_module->HasMessageBox());
    QVERIFY(m_module->MessageBox() != nullptr);
}

void TestPopups::textsAreShownPlain()
{
    CPopMessageBox* box = m_module->MessageBox();
    // A name that looks like markup: a QLabel left on its default automatic format would show it
    // as bold text and swallow the tags.
    const QString name = "<b>Table</b>";
    box->setMessage("Предупреждение", QString("Вы действительно хотите удалить таблицу %1").arg(name), 2, 5, nullptr);
    QCOMPARE(box->title(), QString("Предупреждение"));
    QCOMPARE(box->text(), QString("Вы действительно хотите удалить таблицу <b>Table</b>"));
    bool found = false;
    // The label is found by its text instead of an object name; the found flag keeps the test from
    // passing when no label matches.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == box->text()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            found = true;
        }
    }
    QVERIFY(found);
}

void TestPopups::progressPopup()
{
    // A child of the module, so if a check fails before the delete at the end, cleanup() still
    // frees it with the module.
    auto* progress = new CPopProgressBar(m_module);
    progress->setText("Загрузка", "Загрузка таблицы");
    progress->setRange(0, 100);
    progress->setColor(6);
    progress->setValue(5);
    progress->show();
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->title(), QString("Загрузка"));
    QCOMPARE(progress->text(), QString("Загрузка таблицы"));
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->color(), 6);

    auto* bar = progress->findChild<QProgressBar*>();
    QVERIFY(bar);
    progress->setValue(40);
    // Both the inner bar and the popup's own getter are compared, so a value kept in the popup but
    // not passed on to the bar would show.
    QCOMPARE(bar->value(), 40);
    QCOMPARE(progress->value(), 40);
    progress->setValue(90);
    QCOMPARE(bar->value(), 90);
    // Outside the range: the bar keeps its value, as a QProgressBar does.
    progress->setValue(500);
    QCOMPARE(progress->value(), 90);

    // An unknown color code falls back to 0 instead of keeping the 6 set before.
    progress->setColor(99);
    QCOMPARE(progress->color(), 0);

    // Deleted through its base, as the editor does.
    CPopTemplate* base = progress;
    delete base;
    // A destroyed QObject takes itself out of its parent's list of children, so an empty search
    // shows that the whole popup went, not just its base part.
    QVERIFY(m_module->findChildren<CPopProgressBar*>().isEmpty());
}

void TestPopups::popupsAreToolWindowsOwnedByParent()
{
    auto* owner = new QWidget;
    owner->show();
    // QPointer turns null when its object is destroyed, which lets the last check see that
    // deleting the owner deleted the popup as well.
    QPointer<CPopTemplate> popup = new CPopTemplate(owner, -1);
    QCOMPARE(popup->Style(), -1);
    popup->show();
    QVERIFY(popup->isWindow());
    QVERIFY(popup->windowFlags() & Qt::Tool);
    QCOMPARE(popup->windowModality(), Qt::NonModal);
    // A shown popup must not block the other windows, so no modal widget may be active while it is
    // open.
    QVERIFY(!QApplication::activeModalWidget());
    delete owner;
    QVERIFY(popup.isNull());
}

QTEST_MAIN(TestPopups)
#include "tst_popups.moc"
