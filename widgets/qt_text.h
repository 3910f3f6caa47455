#pragma once

#include <QString>
#include <string>

#include "platform/code_page.h"

// The one crossing between the program's byte strings (its code page) and Qt's
// strings.
inline QString ToQString(const std::string& text) {
    return QString::fromStdString(ToUtf8(text));
}

inline std::string FromQString(const QString& text) {
    return FromUtf8(text.toStdString());
}
