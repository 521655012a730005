#pragma once

#include <QString>

#include <functional>

class QWidget;

// Opens every window of VorPayments and VorControl in turn, each as a user
// reaches it (from the menus, on the sample months of examples/), and hands
// it to visit while it is on screen; modal ones through their menu command,
// so they are the real dialogs. name says which window it is. The windows
// are closed again afterwards. Messages are recorded, not shown.
void forEveryWindow(const std::function<void(QWidget *window, const QString &name)> &visit);
