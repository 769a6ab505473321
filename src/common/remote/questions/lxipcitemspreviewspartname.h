#pragma once

#include <QString>

// The part's name both ends put in every message.
inline const QString LxIpcItemsPreviewsPartName = QStringLiteral("itemsPreviews");
