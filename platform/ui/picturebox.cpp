// picturebox.cpp: the picture control of picturebox.h.
#include "platform/ui/picturebox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPaintEvent>

PictureBox::PictureBox(QWidget *parent, Mode mode)
    : QWidget(parent)
    , mode_(mode)
{
}

void PictureBox::setPicture(const QImage &image)
{
    image_ = image;
    pixmap_ = QPixmap();
    update();
}

void PictureBox::clearPicture()
{
    setPicture(QImage());
}

bool PictureBox::event(QEvent *event)
{
    // Qt delivers the second press of a double-click as a double-click only; it is re-sent as
    // the press it is, through the event filters that take the presses.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto *me = static_cast<QMouseEvent *>(event);
        QMouseEvent press(QEvent::MouseButtonPress, me->position(), me->scenePosition(), me->globalPosition(),
                          me->button(), me->buttons(), me->modifiers(), me->pointingDevice());
        QApplication::sendEvent(this, &press);
        event->setAccepted(press.isAccepted());
        return true;
    }
    return QWidget::event(event);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    if (image_.isNull())
        return;
    if (mode_ == Mode::Stretch && pixmap_.size() != size()) {
        // One picture stretched to one size is scaled once: the three poles share theirs.
        const QString key = QStringLiteral("PictureBox:%1:%2x%3").arg(image_.cacheKey()).arg(width()).arg(height());
        if (!QPixmapCache::find(key, &pixmap_)) {
            pixmap_ = QPixmap::fromImage(image_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            QPixmapCache::insert(key, pixmap_);
        }
    }
    else if (mode_ == Mode::Centre && pixmap_.isNull())
        pixmap_ = QPixmap::fromImage(image_);
    QPainter painter(this);
    if (mode_ == Mode::Stretch)
        painter.drawPixmap(0, 0, pixmap_);
    else
        painter.drawPixmap((width() - pixmap_.width()) / 2, (height() - pixmap_.height()) / 2, pixmap_);
}
