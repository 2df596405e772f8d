// main.cpp: the program entry. It takes no arguments; all files live in the current directory.
#include "app/startup.h"
#include "platform/controls.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    beginLoadingFontConfiguration();
    QApplication app(argc, argv);
    return runVelmira();
}
