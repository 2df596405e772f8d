// backgrounds.h: the five background colours, each with its stored name, its colour and its
// menu item and command. The menu, the colour commands and the settings file all read them here.
#pragma once

#include "app/levels.h"

#include <QByteArrayView>
#include <QColor>

struct BackgroundColour
{
    const char *name;       // bg_color, GameState.bgColor
    QColor colour;
    const char *objectName; // the menu item's
    const char *caption;    // UTF-8
    QAction *TfrmLog::*item;
    MenuCommand command;
};

// In the menu's order; the first is the panels' colour before any command.
inline constexpr std::array<BackgroundColour, 5> backgroundColours{{
    {"clGray", QColor(128, 128, 128), "Szrke1", "&Szürke", &TfrmLog::Szrke1, &TfrmLog::Szrke1Click},
    {"clWhite", QColor(255, 255, 255), "Fehr1", "&Fehér", &TfrmLog::Fehr1, &TfrmLog::Fehr1Click},
    {"clAqua", QColor(0, 255, 255), "Kk1", "&Kék", &TfrmLog::Kk1, &TfrmLog::Kk1Click},
    {"clYellow", QColor(255, 255, 0), "Srga1", "&Sárga", &TfrmLog::Srga1, &TfrmLog::Srga1Click},
    {"clGreen", QColor(0, 128, 0), "Zld1", "&Zöld", &TfrmLog::Zld1, &TfrmLog::Zld1Click},
}};

// The colour of a stored name, compared byte for byte; nullptr for any other name.
inline const BackgroundColour *backgroundOf(QByteArrayView name)
{
    for (const BackgroundColour &c : backgroundColours) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}
