// The host's Qt translations: the standard buttons of the module's message
// box and of Qt's own dialogs speak Russian.
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

#include "PopMessageBox.h"
#include "ZunHost.h"

class TestHostTexts : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsAreRussian();
};

void TestHostTexts::standardButtonsAreRussian()
{
    QVERIFY(ZunHost::InstallQtTranslations());
    QVERIFY(ZunHost::InstallQtTranslations()); // once is enough

    QWidget module;
    CPopMessageBox box(&module);
    box.setMessage("Предупреждение", "Удалить?", 2, 5, nullptr);
    QCOMPARE(box.button(CPopMessageBox::Yes)->text(), QString("&Да"));
    QCOMPARE(box.button(CPopMessageBox::No)->text(), QString("&Нет"));

    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("Отмена"));
    QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), QString("Сохранить"));
}

QTEST_MAIN(TestHostTexts)
#include "tst_host_texts.moc"
