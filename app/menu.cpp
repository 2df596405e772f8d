// menu.cpp: TfrmLog's main menu: every item with its caption, shortcut, radio group and
// handler, and the enabling of items while a demonstration runs.
#include "app/frmlog.h"

#include "app/backgrounds.h"
#include "app/levels.h"
#include "platform/ui/application.h"
#include "store/settings.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace {

using Handler = void (TfrmLog::*)();

} // namespace

// Builds the menu bar and controls which commands may run. Small lambdas create the submenus,
// items and radio groups; difficulties, speeds and colours come from their tables, and each new
// action is stored in the TfrmLog field its row points to. A triggered item first passes
// isCommandAvailable, then runs its handler and tellCommand. setDemoMenuState switches the items
// between normal play and a running demonstration, disabling submenus together with everything
// inside them.
void TfrmLog::createMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    // The parent must be a QMenu or the menu bar; anything else would reach the unchecked cast.
    // Parenthood also forms the chain that isCommandAvailable climbs.
    auto submenu = [](QWidget *parent, const char *name, const QString &caption) {
        auto *menu = new QMenu(caption, parent);
        menu->setObjectName(QLatin1String(name));
        if (auto *parentMenu = qobject_cast<QMenu *>(parent))
            parentMenu->addMenu(menu);
        else
            static_cast<QMenuBar *>(parent)->addMenu(menu);
        return menu;
    };
    // The menu is taken as a plain QWidget because an item may also sit directly on the bar, as
    // Eredmnyek1 does.
    auto item = [this](QWidget *menu, const char *name, const QString &caption, const QKeySequence &shortcut,
                       Handler handler, QActionGroup *group = nullptr) {
        auto *action = new QAction(caption, menu);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        if (group) {
            action->setCheckable(true);
            group->addAction(action);
        }
        menu->addAction(action);
        // Listens to triggered rather than toggled, so ticks set by code do not run commands.
        connect(action, &QAction::triggered, this, [this, action, handler] {
            if (isCommandAvailable(action)) {
                // Handler and announcement share one guarded call: if the handler throws,
                // tellCommand is skipped and no outcome is told.
                guarded([this, action, handler] {
                    (this->*handler)();
                    tellCommand(action);
                });
            }
        });
        return action;
    };
    // In an exclusive group, ticking one item clears the one ticked before.
    auto group = [this] {
        auto *g = new QActionGroup(this);
        g->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        return g;
    };
    auto separator = [](QMenu *menu, const char *name) { menu->addSeparator()->setObjectName(QLatin1String(name)); };

    jjtk1 = submenu(bar, "jjtk1", QStringLiteral("&Játék"));
    jjtk2 = submenu(jjtk1, "jjtk2", QStringLiteral("&Új játék"));
    Fokozat1 = submenu(jjtk2, "Fokozat1", QStringLiteral("&Fokozat"));
    QActionGroup *difficulty = group();
    for (const DifficultyLevel &level : difficultyLevels)
        this->*level.item = item(Fokozat1, level.objectName, QString::fromUtf8(level.caption), level.shortcut,
                                 level.command, difficulty);
    Szneskorong1 = submenu(jjtk2, "Szneskorong1", QStringLiteral("&Színes korong"));
    QActionGroup *colouredDiscs = group();
    Be2 = item(Szneskorong1, "Be2", QStringLiteral("&Be"), Qt::CTRL | Qt::Key_B, &TfrmLog::Be2Click, colouredDiscs);
    Ki2 = item(Szneskorong1, "Ki2", QStringLiteral("&Ki"), Qt::CTRL | Qt::Key_K, &TfrmLog::Ki2Click, colouredDiscs);
    separator(jjtk2, "N4");
    Indt2 = item(jjtk2, "Indt2", QStringLiteral("&Indít"), Qt::Key_F2, &TfrmLog::jjtk2Click);
    separator(jjtk1, "N2");
    Kilps1 = item(jjtk1, "Kilps1", QStringLiteral("&Kilépés"), Qt::Key_F10, &TfrmLog::Kilps1Click);

    Bemutat1 = submenu(bar, "Bemutat1", QStringLiteral("&Bemutató"));
    Sebessg1 = submenu(Bemutat1, "Sebessg1", QStringLiteral("&Sebesség"));
    QActionGroup *speeds = group();
    for (const DemoSpeed &speed : demoSpeeds)
        this->*speed.item = item(Sebessg1, speed.objectName, QString::fromUtf8(speed.caption), speed.shortcut,
                                 speed.command, speeds);
    separator(Bemutat1, "N1");
    Indt1 = item(Bemutat1, "Indt1", QStringLiteral("&Indít"), Qt::Key_F3, &TfrmLog::Bemutat1Click);
    Stop1 = item(Bemutat1, "Stop1", QStringLiteral("&Stop"), Qt::Key_F4, &TfrmLog::Stop1Click);
    // There is nothing to stop until setDemoMenuState(true) enables it.
    Stop1->setEnabled(false);

    Eredmnyek1 = item(bar, "Eredmnyek1", QStringLiteral("&Eredmények"), Qt::Key_F5, &TfrmLog::Eredmnyek1Click);

    Httrszn1 = submenu(bar, "Httrszn1", QStringLiteral("&Háttérszín"));
    QActionGroup *background = group();
    for (const BackgroundColour &c : backgroundColours)
        this->*c.item = item(Httrszn1, c.objectName, QString::fromUtf8(c.caption), {}, c.command, background);

    Hang1 = submenu(bar, "Hang1", QStringLiteral("H&ang"));
    QActionGroup *sound = group();
    Be1 = item(Hang1, "Be1", QStringLiteral("&Be"), Qt::Key_F6, &TfrmLog::Be1Click, sound);
    Ki1 = item(Hang1, "Ki1", QStringLiteral("&Ki"), Qt::Key_F7, &TfrmLog::Ki1Click, sound);

    Sg1 = submenu(bar, "Sg1", QStringLiteral("&Súgó"));
    Seg1 = item(Sg1, "Seg1", QStringLiteral("&Játékszabály"), Qt::Key_F1, &TfrmLog::Seg1Click);
    separator(Sg1, "N3");
    Nvjegy1 = item(Sg1, "Nvjegy1", QStringLiteral("&Névjegy"), Qt::Key_F12, &TfrmLog::Nvjegy1Click);

    // A new window shows the ticks of a new settings file; the stored settings move them at
    // creation.
    tickDefaultSettings(*this);
}

// Climbs from the item through its parents. For Knny1 that is Fokozat1, jjtk2 and jjtk1; the next
// parent is the menu bar, which is not a QMenu, so the cast gives null and the loop ends. An item
// directly on the bar is judged by its own state alone.
bool isCommandAvailable(const QAction *item)
{
    if (!item->isEnabled())
        return false;
    for (auto *menu = qobject_cast<const QMenu *>(item->parent()); menu;
         menu = qobject_cast<const QMenu *>(menu->parent())) {
        if (!menu->menuAction()->isEnabled())
            return false;
    }
    return true;
}

namespace {

// A radio item in a disabled submenu must not change its tick through its shortcut either,
// so every item under the submenu follows it.
void setSubtreeEnabled(QMenu *menu, bool enabled)
{
    // The submenu's own entry is set as well as its contents, since disabling the entry leaves the
    // actions inside enabled.
    menu->menuAction()->setEnabled(enabled);
    for (QAction *action : menu->actions()) {
        // Goes down through nested submenus and gives every item the same state, so an item
        // disabled for a reason of its own would be enabled again.
        if (action->menu())
            setSubtreeEnabled(action->menu(), enabled);
        else
            action->setEnabled(enabled);
    }
}

} // namespace

void TfrmLog::setDemoMenuState(bool running)
{
    // Bemutat1 itself is left enabled: it holds Stop1, which isCommandAvailable would otherwise
    // refuse. Fokozat1 lies inside jjtk2 and is reached twice, with the same value.
    for (QMenu *menu : {Fokozat1, Sebessg1, jjtk2})
        setSubtreeEnabled(menu, !running);
    Kilps1->setEnabled(!running);
    Indt1->setEnabled(!running);
    // The one item here that moves the other way: it is available only while the demonstration
    // runs.
    Stop1->setEnabled(running);
}
