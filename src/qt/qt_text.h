#pragma once
// Code page 874 bytes meet Unicode here, at the edge to the toolkit, and nowhere else.

#include <QString>

#include <string>
#include <string_view>

#include "text/cp874.h"

namespace torva::qt {

// Every cp874 byte maps to one BMP character (undefined bytes show as U+FFFD).
inline QString FromCp874(std::string_view bytes) {
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (unsigned char b : bytes) *d++ = QChar(static_cast<char16_t>(text::kCp874ToUnicode[b]));
  return out;
}

inline std::string ToCp874(const QString& s) {
  const QByteArray utf8 = s.toUtf8();
  return text::Utf8ToCp874(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace torva::qt
