// picturebox.h: a picture control. It shows its picture centred at natural size or stretched
// over the control, and draws nothing at all while its picture is empty. It knows no
// double-click: the second press of one arrives as a press like any other.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class PictureBox : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { Centre, Stretch };

    explicit PictureBox(QWidget *parent = nullptr, Mode mode = Mode::Centre);

    const QImage &picture() const { return image_; }
    bool isEmptyPicture() const { return image_.isNull(); }
    void setPicture(const QImage &image);
    void clearPicture();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Mode mode_;
    QImage image_;
    // Converted (and for Stretch, scaled) once, not at every paint.
    QPixmap pixmap_;
};
