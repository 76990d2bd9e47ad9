/*
 * Maps session result codes to Russian messages through a fixed switch and tests a path against
 * the local file system. Neither function keeps state, so they can be called in any order.
 */
#include "CommonFunctions.h"

#include <QFileInfo>

QString getServerErrorText(int code)
{
    switch (code) {
    case -4: return QStringLiteral("Нарушение структуры данных");
    case -3: return QStringLiteral("Ошибка операции с сокетом");
    case -2: return QStringLiteral("Неверные параметры");
    case -1: return QStringLiteral("Недостаточно ОП");
    case 1: return QStringLiteral("Модуль не инициализирован");
    case 2: return QStringLiteral("Сессия не активна");
    case 3: return QStringLiteral("Подключение к серверу не удалось");
    case 4: return QStringLiteral("Пользователь не найден или неправильный пароль");
    case 5: return QStringLiteral("Имя не найдено");
    case 6: return QStringLiteral("Нарушен порядок блочных операций");
    case 7: return QStringLiteral("Истек таймаут");
    case 9: return QStringLiteral("Превышено количество неверных попыток ввода пароля");
    case 10: return QStringLiteral("Подключение с недопустимого IP-адреса");
    // Code 8 lies between listed codes but has no case, so it ends here like any unknown number.
    default: return QStringLiteral("Описание ошибки отсутствует");
    }
}

bool checkFileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // QFileInfo follows symbolic links: a link to a regular file passes, a broken link fails.
    return info.exists() && info.isFile();
}
