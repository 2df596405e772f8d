// demo.h: the demonstration's move script file.
#pragma once

#include <QString>

#include <optional>

inline const QString demoScriptName = QStringLiteral("dat.txt");

// The seed of the side the next demonstrations go to; none means the time of day.
void setDemoSeed(std::optional<quint32> seed);
