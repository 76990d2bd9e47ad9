/*
 * Checks two free helper functions against tables of rows: the text for a server error code, and
 * the test for an existing file. Each _data slot fills the columns that the slot of the same name
 * fetches, so Qt runs the checking slot once per row. Nothing is shared between rows; the file
 * test builds its folder anew for each.
 */
#include <QtTest>

#include "CommonFunctions.h"

class TestCommonFunctions : public QObject {
    Q_OBJECT
private slots:
    void serverErrorText_data();
    void serverErrorText();
    void fileExists_data();
    void fileExists();
};

void TestCommonFunctions::serverErrorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString none = QStringLiteral("Описание ошибки отсутствует");
    QTest::newRow("-4") << -4 << QStringLiteral("Нарушение структуры данных");
    QTest::newRow("-3") << -3 << QStringLiteral("Ошибка операции с сокетом");
    QTest::newRow("-2") << -2 << QStringLiteral("Неверные параметры");
    QTest::newRow("-1") << -1 << QStringLiteral("Недостаточно ОП");
    QTest::newRow("1") << 1 << QStringLiteral("Модуль не инициализирован");
    QTest::newRow("2") << 2 << QStringLiteral("Сессия не активна");
    QTest::newRow("3") << 3 << QStringLiteral("Подключение к серверу не удалось");
    QTest::newRow("4") << 4 << QStringLiteral("Пользователь не найден или неправильный пароль");
    QTest::newRow("5") << 5 << QStringLiteral("Имя не найдено");
    QTest::newRow("6") << 6 << QStringLiteral("Нарушен порядок блочных операций");
    QTest::newRow("7") << 7 << QStringLiteral("Истек таймаут");
    QTest::newRow("9") << 9 << QStringLiteral("Превышено количество неверных попыток ввода пароля");
    QTest::newRow("10") << 10 << QStringLiteral("Подключение с недопустимого IP-адреса");
    // Zero, the gap at 8, the codes just past both ends of the list (-5 and 11) and the int limits
    // share the fallback text.
    for (int code : {0, 8, 11, -5, -100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        QTest::addRow("none %d", code) << code << none;
}

void TestCommonFunctions::serverErrorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(getServerErrorText(code), text);
}

void TestCommonFunctions::fileExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file") << "TablesCfg.xml" << true;
    QTest::newRow("empty file") << "empty.xml" << true;
    // A path that exists but is a folder does not count as a file.
    QTest::newRow("folder") << "Options" << false;
    QTest::newRow("missing") << "missing.xml" << false;
    QTest::newRow("missing in missing folder") << "nowhere/missing.xml" << false;
    QTest::newRow("empty path") << "" << false;
}

void TestCommonFunctions::fileExists()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    // The folder and its contents are removed when the object goes out of scope, at the end of
    // each row.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("Options"));
    QFile full(dir.filePath("TablesCfg.xml"));
    QVERIFY(full.open(QIODevice::WriteOnly) && full.write("<cfg/>") > 0);
    full.close();
    QFile empty(dir.filePath("empty.xml"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // filePath with an empty name would give the folder itself, so the empty path is passed on as
    // a null string.
    QCOMPARE(checkFileExists(name.isEmpty() ? QString() : dir.filePath(name)), exists);
}

QTEST_APPLESS_MAIN(TestCommonFunctions)
#include "tst_CommonFunctions.moc"
