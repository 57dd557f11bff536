#pragma once

#include <QFont>

// The window asks for its fonts by their Windows names; these map each name to
// an installed font that looks alike and has the same metrics class.
void InstallFontSubstitutes();

// Fonts by the Windows names, sized by character height in pixels.
QFont MsPGothicFont(int pixelHeight);
QFont TimesNewRomanFont(int pixelHeight);
