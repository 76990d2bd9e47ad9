// What the constructor tells the user about a server's answer.
#pragma once

#include <QString>

struct MDXCliParam;

namespace ServerReply {

// "Ошибка -> " and the text of the code, then " Доп. инф: " and the
// additional text when there is one.
QString failureText(int code, const QString& extra = QString());
// The additional text a reply carries in field 2 (UTF-8); empty when none.
QString extraText(const MDXCliParam* reply);

} // namespace ServerReply
