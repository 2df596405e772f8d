// frmlog.cpp: TfrmLog's layout, its life (creation step, shutdown save, close) and the
// appearance commands: background colours, rules and about.
#include "app/frmlog.h"

#include "app/aboutbox.h"
#include "app/backgrounds.h"
#include "app/gamestate.h"
#include "pack/pack.h"
#include "platform/files/ioerror.h"
#include "platform/files/textreader.h"
#include "platform/pictures/jpeg.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dragengine.h"
#include "platform/ui/fonts.h"
#include "platform/ui/help.h"
#include "platform/ui/labels.h"
#include "platform/ui/picturebox.h"
#include "store/results.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShowEvent>

#include <algorithm>

// Builds the main window and takes it from start-up to the last save. The constructor creates the
// panels, slots, timers and menu, then FormCreate loads the stored data and starts the first game.
// Mouse events on the slots go through eventFilter, and drags through the targets registered with
// DragEngine, to the img1 handlers; the timers call t1Timer and TkesTimer. Closing the window only
// asks the application to terminate, and the destructor does the saving by way of Kilps1Click.
TfrmLog *frmLog = nullptr;

namespace {

// The first row of the table decides the panels' initial colour, so reordering the rows changes
// it.
constexpr QColor grey = backgroundColours.front().colour;

QWidget *makePanel(QWidget *parent, const char *name, QRect geometry, QColor colour)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    // A plain child widget does not paint its own background; without this the palette colour set
    // below would not show.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    return panel;
}

// Keeps the least-moves label clear of the move counter: at its own place while the counter is
// short, and a gap after the counter's right edge once the counter grows past its room.
class CounterSpacing : public QObject
{
public:
    // The follower must already stand at its own place, since its x is remembered here as home.
    // The counter owns this object, so no field has to keep it.
    CounterSpacing(QLabel *counter, QLabel *follower)
        : QObject(counter), counter_(counter), follower_(follower), home_(follower->x())
    {
        counter->installEventFilter(this);
        place();
    }

    // Only watches: returning false lets the counter handle the event as usual. Moving the
    // follower raises no event here, so place() cannot call itself again.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            place();
        return false;
    }

private:
    static constexpr int gap = 4;

    // QRect's right() is the last pixel inside, hence the 1. With the counter at x 392 and home at
    // 416, a width of 20 gives 411 + 1 + 4 = 416, still home; a width of 30 gives 421 + 1 + 4 =
    // 426, and the follower moves.
    void place() { follower_->move(std::max(home_, counter_->geometry().right() + 1 + gap), follower_->y()); }

    QLabel *counter_;
    QLabel *follower_;
    int home_;
};

} // namespace

TfrmLog::TfrmLog()
{
    frmLog = this;
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Velmira"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The order matters: FormCreate comes last because loading the settings and starting a game
    // need the widgets and menu items made before it.
    createComponents();
    createMenu();
    setUpKeyPlay();
    setBeforeStopHook([this] {
        t1->stop();
        Tkes->stop();
        DragEngine::instance().cancel();
    });
    FormCreate();
}

// Drag and timers are stopped before the saves, so that no tick or drop changes the state being
// written. The saves can throw IoError, and an exception leaving a destructor would end the
// program, hence the guarded call.
TfrmLog::~TfrmLog()
{
    DragEngine::instance().cancel();
    hide();
    t1->stop();
    Tkes->stop();
    guarded([this] { Kilps1Click(); });
    // The hook's lambda holds this window's pointer, so it must not outlive the window.
    setBeforeStopHook(nullptr);
    if (frmLog == this)
        frmLog = nullptr;
}

void TfrmLog::createComponents()
{
    auto *client = new QWidget(this);
    client->setFixedSize(790, 428);
    setCentralWidget(client);

    pnlfo = new QFrame(client);
    pnlfo->setObjectName(QStringLiteral("pnlfo"));
    pnlfo->setGeometry(0, 41, 790, 387);
    pnlfo->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlfo->setLineWidth(1);

    Image4 = new PictureBox(pnlfo, PictureBox::Mode::Stretch);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setGeometry(1, 344, 788, 42);
    Image4->setPicture(decodeJpegFile(QStringLiteral(":/base.jpg")));

    // Decoded once and given to all three pegs.
    const QImage pole = decodeJpegFile(QStringLiteral(":/pole.jpg"));
    // One row for each peg. The pointers lead to this window's own fields, so the loop below fills
    // them as it creates the widgets.
    struct Peg
    {
        const char *panel, *pole, *slotPrefix;
        int left;
        QWidget **panelField;
        PictureBox **poleField;
        SlotTable *table;
    };
    // The pole names do not follow the pegs' order: Image2 is the left one and Image1 the centre
    // one.
    const Peg pegs[] = {
        {"pnlLeft", "Image2", "bal", 0, &pnlLeft, &Image2, &bal},
        {"pnlCenter", "Image1", "img", 264, &pnlCenter, &Image1, &img},
        {"pnlRight", "Image3", "jobb", 528, &pnlRight, &Image3, &jobb},
    };
    for (const Peg &peg : pegs) {
        QWidget *panel = makePanel(pnlfo, peg.panel, QRect(peg.left, 8, 265, 337), grey);
        *peg.panelField = panel;
        auto *poleBox = new PictureBox(panel, PictureBox::Mode::Stretch);
        poleBox->setObjectName(QLatin1String(peg.pole));
        poleBox->setGeometry(120, 24, 22, 321);
        poleBox->setPicture(pole);
        *peg.poleField = poleBox;
        // Created after the pole, so drawn over it.
        for (int k = 0; k < 9; ++k) {
            auto *slot = new PictureBox(panel);
            slot->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(peg.slotPrefix)).arg(k + 1));
            // Slots are stacked from the bottom up: k = 0 lies at y = 312 and reaches the panel's
            // lower edge at 337, k = 8 lies at y = 112.
            slot->setGeometry(0, 337 - 25 * (k + 1), 265, 25);
            // Without tracking, a slot would get move events only while a button is held, and
            // img1MouseMove would miss plain hovering.
            slot->setMouseTracking(true);
            slot->installEventFilter(this);
            (*peg.table)[k] = slot;
            DragEngine::instance().registerTarget(
                slot,
                [this](QWidget *target, QWidget *source, DragEngine::Over) {
                    // Starts as a refusal, which stands unless img1DragOver gives an answer.
                    bool accept = false;
                    guarded([&] { accept = img1DragOver(static_cast<PictureBox *>(target), source); });
                    return accept;
                },
                [this](QWidget *target, QWidget *source) {
                    guarded([&] { img1DragDrop(static_cast<PictureBox *>(target), source); });
                });
        }
    }
    // The centre panel overlaps the left one by a pixel; the later one lies on top.
    pnlCenter->raise();
    pnlRight->raise();

    // The header covers the body's top 8 pixels.
    pnlHead = makePanel(client, "pnlHead", QRect(0, 0, 790, 49), grey);
    Label2 = makeLabel(pnlHead, "Label2", QStringLiteral("Idő:"), 336, 8, uiFont(15, true));
    stp = makeLabel(pnlHead, "stp", QStringLiteral("0:00:00"), 392, 8, uiFont(15, true));
    Label3 = makeLabel(pnlHead, "Label3", QStringLiteral("Lépés:"), 336, 24, uiFont(15, true));
    lblLepes = makeLabel(pnlHead, "lblLepes", QStringLiteral("0"), 392, 24, uiFont(15, true));
    lblOsszlep = makeLabel(pnlHead, "lblOsszlep", QString(), 416, 24, uiFont(15, true));
    new CounterSpacing(lblLepes, lblOsszlep);

    // Both timers are only set up here, not started.
    t1 = new PlatformTimer(this);
    t1->setObjectName(QStringLiteral("t1"));
    t1->setInterval(100);
    connect(t1, &PlatformTimer::timeout, this, [this] { guarded([this] { t1Timer(); }); });
    Tkes = new PlatformTimer(this);
    Tkes->setObjectName(QStringLiteral("Tkes"));
    Tkes->setInterval(1000);
    Tkes->setTimerType(Qt::PreciseTimer);
    connect(Tkes, &PlatformTimer::timeout, this, [this] { guarded([this] { TkesTimer(); }); });
}

// The cast is unchecked, so this filter relies on the watched object being a PictureBox. Presses
// and moves are consumed, so the slot's own handlers and its parents do not see them; everything
// else goes on to the base class.
bool TfrmLog::eventFilter(QObject *watched, QEvent *event)
{
    auto *slot = static_cast<PictureBox *>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->globalPosition().toPoint();
        const Qt::MouseButton button = me->button();
        guarded([&] { img1MouseDown(slot, button, pos); });
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        guarded([&] { img1MouseMove(slot); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmLog::FormCreate()
{
    // Array assignment copies the nine pointers, not the slots. Both tables then name the same
    // widgets, but reordering one leaves the other as it was.
    leftSlots = bal;
    centerSlots = img;
    rightSlots = jobb;
    openPack();
    loadSettings();
    GameState.gameRunning = 1;
    // Unreadable results are reported, and start-up goes on.
    if (const QString message = loadResults(); !message.isEmpty())
        showErrorBox(message);
    Init();
}

void TfrmLog::saveSettingsAndResults()
{
    // A refused settings file must not cost the results: both saves run, then the failure of
    // either, which names its file, ends the handler.
    QString failures;
    // Catches IoError alone: any other exception leaves at once and skips the save that follows.
    // Two failures are joined by a line break into one message.
    const auto attempt = [&failures](const std::function<void()> &save) {
        try {
            save();
        } catch (const IoError &e) {
            failures += (failures.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromUtf8(e.what());
        }
    };
    attempt([this] { saveSettings(); });
    attempt(saveResults);
    if (!failures.isEmpty())
        throw IoError(failures);
}

void TfrmLog::Kilps1Click()
{
    // When a save fails this throws, and the terminate request below is not made.
    saveSettingsAndResults();
    application->terminate();
}

// Spontaneous show events come from the window system, such as a restore after minimising; those
// leave the window where the user had it.
void TfrmLog::showEvent(QShowEvent *event)
{
    // Wherever start-up put it: at a large scale the fixed window is wider than a small screen.
    if (!event->spontaneous() )
        keepOnScreen(this);
    QMainWindow::showEvent(event);
}

// Saves nothing itself; that is left to the destructor.
void TfrmLog::closeEvent(QCloseEvent *event)
{
    // Closing the main window is itself a terminate request; nothing asks for confirmation.
    event->accept();
    application->terminate();
}

// Ticking the item with setChecked does not emit triggered, so the colour command is not run again
// from here.
void TfrmLog::setBackground(const BackgroundColour &row)
{
    (this->*row.item)->setChecked(true);
    for (QWidget *panel : {pnlCenter, pnlLeft, pnlRight, pnlHead}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, row.colour);
        panel->setPalette(palette);
    }
    // Records the table's stored name, not the caption, since backgroundOf looks colours up by
    // that name.
    GameState.bgColor = row.name;
}

// Each colour command sets its row of backgroundColours.
void TfrmLog::Szrke1Click() { setBackground(rowOf<backgroundColours, &TfrmLog::Szrke1Click>()); }
void TfrmLog::Fehr1Click() { setBackground(rowOf<backgroundColours, &TfrmLog::Fehr1Click>()); }
void TfrmLog::Kk1Click() { setBackground(rowOf<backgroundColours, &TfrmLog::Kk1Click>()); }
void TfrmLog::Srga1Click() { setBackground(rowOf<backgroundColours, &TfrmLog::Srga1Click>()); }
void TfrmLog::Zld1Click() { setBackground(rowOf<backgroundColours, &TfrmLog::Zld1Click>()); }

void TfrmLog::Seg1Click()
{
    // The converted path is a temporary that lives until the call returns, so its pointer must not
    // be kept longer.
    WinHelpA(this, application->helpFile.toLocal8Bit().constData(), HELP_CONTENTS, 1);
}

void TfrmLog::Nvjegy1Click()
{
    // exec() returns only when the box is closed, but its own event loop keeps delivering events
    // meanwhile.
    aboutBox()->exec();
}
