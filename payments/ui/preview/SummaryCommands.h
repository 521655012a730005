#pragma once

class MessageService;
class PaymentStore;
class QWidget;
struct MainState;

// Summary Preview / Summary Print: "Please open a file before printing" is the caller's check (the main window does it);
// these choose the Solo summary when state.settings.SoloMode, else the payments summary, for state.CurrentDataSet.
void previewSummary(QWidget *parent, const MainState &state, const PaymentStore &store, MessageService &messages);
void printSummary(QWidget *parent, const MainState &state, const PaymentStore &store, MessageService &messages);
