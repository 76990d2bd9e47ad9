// Helpers shared by both modules: the user's text for a server result code
// and the check for a local file.
#pragma once

#include <QString>

// Russian text of a session result code; codes without a text of their own
// (0 included) give "Описание ошибки отсутствует".
QString getServerErrorText(int code);

// True when the path exists and is a regular file (not a folder).
bool checkFileExists(const QString& path);
