/*
 * Composes the error message for a server code and takes the additional text out of a reply.
 */
#include "ServerReply.h"

#include "CommonFunctions.h"
#include "mdx.h"

namespace ServerReply {

QString failureText(int code, const QString& extra)
{
    QString text = QStringLiteral("Ошибка -> %1").arg(getServerErrorText(code));
    if (!extra.isEmpty())
        text += QStringLiteral(" Доп. инф: %1").arg(extra);
    return text;
}

QString extraText(const MDXCliParam* reply)
{
    int32_t len = 0;
    const char* ptr = nullptr;
    if (!reply || MDRGetTextRef(reply, 2, &len, &ptr) != 0 || !ptr)
        return QString();
    // The returned length sets the end of the text, so no terminating zero is needed.
    return QString::fromUtf8(ptr, len);
}

} // namespace ServerReply
