// The peer of the startup benchmark: the least a Qt widget program does to show one frameless
// window of the startup window's size. The benchmark watches its first frame from outside.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(440, 250);
    window.show();
    return app.exec();
}
