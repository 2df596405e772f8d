// frmered.cpp: the results window's layout, filling, deletion and keys.
#include "store/frmered.h"

#include "app/frmlog.h"
#include "platform/files/cp1250.h"
#include "platform/ui/announcer.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "store/results.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

TfrmEred *frmEred = nullptr;

TfrmEred *resultsWindow()
{
    return madeOnce(frmEred);
}

namespace {

const QString blankRowName = QStringLiteral("üres sor");
const QString blankRowPurpose = QStringLiteral("ide kerül a következő eredmény");

// A string grid jumps to no row when letters are typed.
class StringGrid : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    void keyboardSearch(const QString &) override {}
};

bool isGridNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

TfrmEred::TfrmEred()
{
    setUpDialogWindow(this, "frmEred", 434, 202, QStringLiteral("Eredmények"));
    BitBtn1 = new QPushButton(QStringLiteral("&Bezár"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(358, 176, 75, 26);
    BitBtn1->setAutoDefault(false); // no default button: Enter on the grid closes nothing
    BitBtn2 = new QPushButton(QStringLiteral("&Töröl"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(283, 176, 75, 26);
    BitBtn2->setAutoDefault(false);
    grid = new StringGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setGeometry(0, 0, 433, 177);
    grid->setColumnCount(4);
    const int widths[] = {202, 53, 67, 90};
    for (int c = 0; c < 4; ++c)
        grid->setColumnWidth(c, widths[c]);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->horizontalHeader()->setFixedHeight(24);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setHighlightSections(false);
    // The heading row is a fixed row: a click on it selects nothing, and its texts stand
    // where the cells' texts stand.
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setTabKeyNavigation(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideNone); // fields carry their filling spaces: clip, never elide
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, grid);
    for (QWidget *w : {static_cast<QWidget *>(grid), static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2)})
        w->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    announcer_ = new Announcer(this);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn2Click(); }); });
    FormCreate();
}

void TfrmEred::FormCreate()
{
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Név:"), QStringLiteral("Idő:"), QStringLiteral("Lépésszám:"), QStringLiteral("Fokozat:")});
    grid->setRowCount(1);
    grid->setCurrentCell(0, 0);
}

void TfrmEred::showEvent(QShowEvent *event)
{
    guarded([this] { FormShow(); });
    QDialog::showEvent(event);
    keepOnScreen(this); // after Qt has centred it, as FixedDialog does
}

void TfrmEred::FormShow()
{
    gridfeltolt();
}

void TfrmEred::gridfeltolt()
{
    const int oldRows = grid->rowCount();
    const int row = grid->currentRow();
    const int column = std::max(grid->currentColumn(), 0);
    const int rows = resultCount + 1;
    grid->setRowCount(rows);
    auto setCell = [this](int r, int c, const QString &text) {
        QTableWidgetItem *item = grid->item(r, c);
        if (!item) {
            item = new QTableWidgetItem;
            grid->setItem(r, c, item);
        }
        item->setText(text);
        // A screen reader reads the value without the field's filling spaces, and the record
        // number with the heading, which the hidden row numbers and the fixed heading row would
        // not give it.
        const QString value = text.trimmed();
        QString heading = grid->horizontalHeaderItem(c)->text();
        heading.chop(heading.endsWith(QLatin1Char(':')) ? 1 : 0);
        item->setData(Qt::AccessibleTextRole, value);
        item->setData(Qt::AccessibleDescriptionRole,
                      value.isEmpty() ? QString()
                                      : QStringLiteral("%1. eredmény, %2").arg(r + 1).arg(heading));
    };
    for (int k = 0; k < resultCount; ++k) {
        const ResultRec &rec = results[k];
        setCell(k, 0, fromCp1250(QByteArrayView(rec.playerName, sizeof rec.playerName)));
        setCell(k, 1, fromCp1250(QByteArrayView(rec.timeText, sizeof rec.timeText)));
        setCell(k, 2, fromCp1250(QByteArrayView(rec.moveText, sizeof rec.moveText)));
        setCell(k, 3, fromCp1250(QByteArrayView(rec.levelName, sizeof rec.levelName)));
    }
    // A screen reader reads a row cell by cell, and the focused cell's description after it:
    // the name in the first cell alone, the purpose in every one, so each is said once.
    for (int c = 0; c < 4; ++c) {
        setCell(rows - 1, c, QString());
        if (c == 0)
            grid->item(rows - 1, c)->setData(Qt::AccessibleTextRole, blankRowName);
        grid->item(rows - 1, c)->setData(Qt::AccessibleDescriptionRole, blankRowPurpose);
    }
    if (row < 0 || row >= rows)
        grid->setCurrentCell(rows - 1, column);
    if (rows != oldRows)
        grid->setCurrentCell(grid->currentRow(), grid->currentColumn(), QItemSelectionModel::ClearAndSelect);
}

QString TfrmEred::rowWords(int row) const
{
    if (row < 0)
        return {};
    if (row >= grid->rowCount() - 1)
        return blankRowName + QStringLiteral(": ") + blankRowPurpose;
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem *item = grid->item(row, c);
        cells << grid->horizontalHeaderItem(c)->text() + QLatin1Char(' ') + (item ? item->text().trimmed() : QString());
    }
    return QStringLiteral("%1. eredmény: %2").arg(row + 1).arg(cells.join(QStringLiteral(", ")));
}

void TfrmEred::BitBtn1Click()
{
    reject();
}

void TfrmEred::BitBtn2Click()
{
    if (resultCount == 0)
        return;
    // The top row of the selection; the current cell's row when nothing is selected.
    int top = grid->currentRow();
    const auto ranges = grid->selectedRanges();
    if (!ranges.isEmpty()) {
        top = ranges.first().topRow();
        for (const QTableWidgetSelectionRange &range : ranges)
            top = std::min(top, range.topRow());
    }
    const int n = resultCount;
    deleteResult(top + 1);
    for (int c = 0; c < 4; ++c) {
        if (QTableWidgetItem *item = grid->item(n - 1, c))
            item->setText(QString());
    }
    gridfeltolt();
}

void TfrmEred::gridKeyDown(int key)
{
    if (key == Qt::Key_Delete)
        BitBtn2Click();
    else if (key == Qt::Key_Escape)
        reject();
}

bool TfrmEred::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *ke = static_cast<QKeyEvent *>(event);
        const int key = ke->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Escape) {
            guarded([this, key] { gridKeyDown(key); });
            return true;
        }
        // The ends of the table, where Up and Down move nothing, are said as such.
        if (watched == grid && !ke->isAutoRepeat() && !(ke->modifiers() & ~Qt::KeypadModifier)) {
            if (key == Qt::Key_Up && grid->currentRow() == 0)
                announcer_->say(QStringLiteral("a táblázat eleje"));
            else if (key == Qt::Key_Down && grid->currentRow() == grid->rowCount() - 1)
                announcer_->say(QStringLiteral("a táblázat vége"));
        }
        // The grid moves its current cell and its selection with the navigation keys and
        // does nothing with any other key (Space, Enter, Ctrl+A, letters).
        if (watched == grid)
            return !isGridNavigationKey(key);
        // Enter presses the button that has the focus, as Space does.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(ke->modifiers() & ~Qt::KeypadModifier)) {
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                button->click();
                return true;
            }
        }
        break;
    }
    case QEvent::FocusIn:
        // A screen reader names the table as it is entered, but not its current cell: the row
        // is said after it.
        if (watched == grid) {
            QTimer::singleShot(0, this, [this] {
                if (grid->hasFocus())
                    announcer_->say(rowWords(grid->currentRow()));
            });
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // Only a left press on a cell selects; the other buttons, and a press below the last
        // row with what follows it, neither select nor move the current cell.
        if (watched == grid->viewport()) {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (event->type() == QEvent::MouseMove)
                return (me->buttons() != Qt::NoButton && !(me->buttons() & Qt::LeftButton)) || pressOutsideCells_;
            if (me->button() != Qt::LeftButton)
                return true;
            if (event->type() == QEvent::MouseButtonRelease) {
                const bool outside = pressOutsideCells_;
                pressOutsideCells_ = false;
                return outside;
            }
            pressOutsideCells_ = !grid->indexAt(me->position().toPoint()).isValid();
            return pressOutsideCells_;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLog::Eredmnyek1Click()
{
    resultsWindow()->exec();
}
