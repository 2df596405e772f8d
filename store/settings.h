// settings.h: the settings file "trv.ini": six CR LF lines, the header "[tarvo]" and five
// key=value lines. Loading and saving are TfrmLog members (loadSettings, saveSettings).
#pragma once

#include <QByteArray>

struct TGameState;

// The file's content for the given settings, byte for byte.
QByteArray settingsFileText(const TGameState &state);
