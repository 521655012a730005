#pragma once

#include <QString>

class MessageService;
class PaymentStore;
class QWidget;
struct MainState;

// Print > Statement... of the detail window: asks for the months (the
// twelve ending with the current data set's at first), then previews the
// contractor's statement over them. Problems go to messages.
void previewStatement(QWidget *parent, const MainState &state, const PaymentStore &store, MessageService &messages,
                      const QString &contractorId);
