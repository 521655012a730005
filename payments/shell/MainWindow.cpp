/*
 * Constructs the main window as a plain QMainWindow under its parent.
 */
#include "payments/shell/MainWindow.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {}
