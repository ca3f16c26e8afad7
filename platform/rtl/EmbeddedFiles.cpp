// Files built into the programs, read through the toolkit's resource system (so apart from
// FileUtils.cpp, which needs no toolkit).
#include "platform/rtl/FileUtils.h"

#include <QFile>

std::optional<std::string> ReadEmbeddedFile(const String& path)
{
    QFile file(QStringLiteral(":/") + ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
