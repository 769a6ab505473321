#pragma once

#include <QColor>
#include <QtGlobal>

class QWindow;

// Title-bar attributes of a top-level window, where the window system offers
// them (dark mode and caption colours).
namespace QtWindowAttributes {

enum Attribute { DarkModeOld = 19, DarkMode = 20, CaptionColor = 35, TextColor = 36 };
enum Result : quint32 { Ok = 0, NotImplemented = 0x80004001 };

// The colour as red in bits 0-7, green 8-15, blue 16-23; 0xFFFFFFFF, the
// system default, for an invalid colour.
quint32 colorValue(const QColor& color);
Result set(QWindow* window, Attribute attribute, quint32 value);

} // namespace QtWindowAttributes
