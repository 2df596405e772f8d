// main.cpp: the program entry. It takes no arguments; all files live in the current directory.
#include "app/startup.h"
#include "platform/ui/fonts.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    beginLoadingFontConfiguration();
    QApplication app(argc, argv);
    return runVelmira();
}
