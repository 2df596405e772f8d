// levels.h: the five difficulties and the six demonstration speeds, each with its stored value,
// its menu item and command, and what it sets. The settings file, the menu commands, a new game,
// the replay timer and the results' level names all read them here.
#pragma once

#include "app/frmlog.h"

#include <array>

using MenuCommand = void (TfrmLog::*)();

struct DifficultyLevel
{
    quint8 value;         // game_difficulty
    quint8 discCount;
    const char *name;     // UTF-8, the level of a result
    QAction *TfrmLog::*item;
    MenuCommand command;
};

inline constexpr std::array<DifficultyLevel, 5> difficultyLevels{{
    {1, 5, "Nagyon Könnyű", &TfrmLog::N1Nagyonknny1, &TfrmLog::N1Nagyonknny1Click},
    {2, 6, "Könnyű", &TfrmLog::Knny1, &TfrmLog::Knny1Click},
    {3, 7, "Közepes", &TfrmLog::Kzpes1, &TfrmLog::Kzpes1Click},
    {4, 8, "Nehéz", &TfrmLog::NEhz1, &TfrmLog::NEhz1Click},
    {5, 9, "Nagyon Nehéz", &TfrmLog::Nagyonnehz1, &TfrmLog::Nagyonnehz1Click},
}};

struct DemoSpeed
{
    qint32 value; // intro_speed, the replay timer's interval in ms
    QAction *TfrmLog::*item;
    MenuCommand command;
};

inline constexpr std::array<DemoSpeed, 6> demoSpeeds{{
    {1, &TfrmLog::N11, &TfrmLog::N11Click},
    {200, &TfrmLog::N21, &TfrmLog::N21Click},
    {500, &TfrmLog::N31, &TfrmLog::N31Click},
    {700, &TfrmLog::N41, &TfrmLog::N41Click},
    {900, &TfrmLog::N51, &TfrmLog::N51Click},
    {1200, &TfrmLog::N61, &TfrmLog::N61Click},
}};

// The entry of a stored value, or of a menu command; nullptr when there is none.
template <typename Entry, size_t N>
const Entry *levelOf(const std::array<Entry, N> &table, int value)
{
    for (const Entry &e : table) {
        if (e.value == value)
            return &e;
    }
    return nullptr;
}

template <typename Entry, size_t N>
const Entry &levelOf(const std::array<Entry, N> &table, MenuCommand command)
{
    for (const Entry &e : table) {
        if (e.command == command)
            return e;
    }
    return table.front(); // not reached: every command is in its table
}
