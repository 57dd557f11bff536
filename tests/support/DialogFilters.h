#pragma once

#include <QString>

// The filters the main window gives its open and save dialogs.
inline const QString kOpenFilter = QStringLiteral("Text(*.txt)|*.txt|HTML|*.HTML;*.HTM");
inline const QString kSaveFilter = QStringLiteral("Text(*.txt)|*.txt|All(*.*)|*.*");
