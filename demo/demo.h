// demo.h: the demonstration's move script file.
#pragma once

#include <QString>

inline const QString demoScriptName = QStringLiteral("dat.txt");
