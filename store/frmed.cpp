// frmed.cpp: the name entry's layout and its OK, which appends the result and shows the table.
#include "store/frmed.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "platform/clock/timetext.h"
#include "platform/files/cp1250.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "store/dlgwin.h"
#include "store/frmered.h"
#include "store/results.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>
#include <QValidator>

TfrmED *frmED = nullptr;

TfrmED *nameEntry()
{
    return madeOnce(frmED);
}

namespace {

// Only characters that the results file's Windows-1250 can store.
class Cp1250Validator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        for (const QChar c : input) {
            if (!canEncodeCp1250(c) || c.category() == QChar::Other_Control)
                return Invalid;
        }
        return Acceptable;
    }
};

// The OK kind's green check mark, drawn here: a theme lookup would cost the start-up dearly.
QIcon checkMark()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 140, 0), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    return QIcon(pixmap);
}

} // namespace

TfrmED::TfrmED()
{
    setUpDialogWindow(this, "frmED", 209, 103);
    auto *label = new QLabel(QStringLiteral("Kérem írja be a nevét. (max 30 karakter)"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(8, 24);
    label->adjustSize();
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 48, 193, 21);
    Edit1->setMaxLength(30);
    Edit1->setValidator(new Cp1250Validator(Edit1));
    // The dialog has no caption: the box itself says what to type.
    label->setBuddy(Edit1);
    Edit1->setAccessibleName(label->text());
    BitBtn1 = new QPushButton(checkMark(), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(72, 72, 75, 25);
    BitBtn1->setDefault(true);
    setTabOrder(Edit1, BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn1Click(); }); });
}

void TfrmED::BitBtn1Click()
{
    // The game as it was played: the level it was laid out with, whatever the menu has ticked
    // since, and the time the completion dialog showed.
    const QString refusal = appendResult(
        makeResult(Edit1->text(), timeText(frmLog->elapsed), GameState.moveCount, frmLog->gameDifficulty));
    if (!refusal.isEmpty())
        QMessageBox::warning(nullptr, application ? application->title : QString(), refusal);
    hide();
    done(QDialog::Accepted);
    resultsWindow()->exec();
}


