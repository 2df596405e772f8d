// announcer.h: a hidden widget that a screen reader reads as a notification each time it is
// shown: news that belongs to no control, said wherever the focus is.
#pragma once

#include <QWidget>

class Announcer : public QWidget
{
public:
    explicit Announcer(QWidget *parent);

    // Said now; words still waiting to be said are replaced, never queued behind.
    void say(const QString &name, const QString &description = {});
};
