// main.cpp: the program entry. It takes no arguments; all files live in the current directory.
#include "app/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return runVelmira();
}
