// levels.h: the five difficulties and the six demonstration speeds, each with its stored value,
// its menu item (name, caption, shortcut) and command, and what it sets. The settings file, the
// menu, a new game, the replay timer and the results' level names all read them here.
#pragma once

#include "app/frmlog.h"

#include <QKeyCombination>

#include <array>

using MenuCommand = void (TfrmLog::*)();

struct DifficultyLevel
{
    quint8 value;           // game_difficulty
    quint8 discCount;
    const char *name;       // UTF-8, the level of a result
    const char *objectName; // the menu item's
    const char *caption;    // UTF-8
    QKeyCombination shortcut;
    QAction *TfrmLog::*item;
    MenuCommand command;
};

// In the menu's order.
inline constexpr std::array<DifficultyLevel, 5> difficultyLevels{{
    {1, 5, "Nagyon Könnyű", "N1Nagyonknny1", "&1 Nagyon könnyű", Qt::CTRL | Qt::Key_F1, &TfrmLog::N1Nagyonknny1,
     &TfrmLog::N1Nagyonknny1Click},
    {2, 6, "Könnyű", "Knny1", "&2 Könnyű", Qt::CTRL | Qt::Key_F2, &TfrmLog::Knny1, &TfrmLog::Knny1Click},
    {3, 7, "Közepes", "Kzpes1", "&3 Közepes", Qt::CTRL | Qt::Key_F3, &TfrmLog::Kzpes1, &TfrmLog::Kzpes1Click},
    {4, 8, "Nehéz", "NEhz1", "&4 Nehéz", Qt::CTRL | Qt::Key_F4, &TfrmLog::NEhz1, &TfrmLog::NEhz1Click},
    {5, 9, "Nagyon Nehéz", "Nagyonnehz1", "5 &Nagyon nehéz", Qt::CTRL | Qt::Key_F5, &TfrmLog::Nagyonnehz1,
     &TfrmLog::Nagyonnehz1Click},
}};

struct DemoSpeed
{
    qint32 value;           // intro_speed, the replay timer's interval in ms
    const char *objectName; // the menu item's
    const char *caption;
    QKeyCombination shortcut;
    QAction *TfrmLog::*item;
    MenuCommand command;
};

// In the menu's order.
inline constexpr std::array<DemoSpeed, 6> demoSpeeds{{
    {1, "N11", "&1", Qt::SHIFT | Qt::Key_F1, &TfrmLog::N11, &TfrmLog::N11Click},
    {200, "N21", "&2", Qt::SHIFT | Qt::Key_F2, &TfrmLog::N21, &TfrmLog::N21Click},
    {500, "N31", "&3", Qt::SHIFT | Qt::Key_F3, &TfrmLog::N31, &TfrmLog::N31Click},
    {700, "N41", "&4", Qt::SHIFT | Qt::Key_F4, &TfrmLog::N41, &TfrmLog::N41Click},
    {900, "N51", "&5", Qt::SHIFT | Qt::Key_F5, &TfrmLog::N51, &TfrmLog::N51Click},
    {1200, "N61", "&6", Qt::SHIFT | Qt::Key_F6, &TfrmLog::N61, &TfrmLog::N61Click},
}};

// The entry of a stored value; nullptr when there is none.
template <typename Entry, size_t N>
const Entry *levelOf(const std::array<Entry, N> &table, int value)
{
    for (const Entry &e : table) {
        if (e.value == value)
            return &e;
    }
    return nullptr;
}

// The row of a menu command, found while compiling: a command missing from its table does not
// build.
template <const auto &table, MenuCommand command>
consteval const auto &rowOf()
{
    for (const auto &row : table) {
        if (row.command == command)
            return row;
    }
    throw "a menu command that is not in its table";
}
