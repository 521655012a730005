#pragma once

#include <QList>
#include <QString>

// The two versions of the GP Solo pension form as data: fixed texts, boxes
// and filled fields, each placed in millimetres from the top-left corner of
// the form's one band (the page less its margins). The form goes to the
// pension authority, so every place and text here is the printed form's own.

enum class SoloFormKind {
    NhsPensionScheme, // TfrmSolo
    Hpss,             // TfrmSoloIR, "GP SOLO (NI)"
};

struct SoloText
{
    double top;
    double left;
    int pointSize;
    bool bold;
    bool italic;
    double width;   // 0: sized to the text; otherwise a fixed box
    double height;  // 0: one line; otherwise the box's height, in which the text wraps
    const char *text; // UTF-8
};

// A rectangle with a black line on all four sides and a clear inside.
struct SoloBox
{
    double top;
    double left;
    double width;
    double height;
};

// A filled field: 10 point regular, left-aligned in a fixed box one line high.
struct SoloField
{
    const char *name; // qrName, qrNHS1 ... qrNHS9, qrNHSPS_No, qrHostPCT, ...
    double left;
    double top;
    double width;
};

struct SoloFormLayout
{
    QList<SoloText> texts;
    QList<SoloBox> boxes;
    QList<SoloField> fields;
    double ruleTop = 0;     // the line across the band between Part 1 and Part 2
    double ruleHeight = 0;  // height of the rule's item; the line runs through its middle
};

// Page of both forms: A4 portrait, margins in millimetres, font Arial.
struct SoloPage
{
    static constexpr double TopMargin = 6.35;
    static constexpr double BottomMargin = 6.35;
    static constexpr double LeftMargin = 12.7;
    static constexpr double RightMargin = 12.7;
    static constexpr double BandWidth = 184.5;
    static constexpr double BandHeight = 284.5;
    static constexpr int FieldPointSize = 10;
};

const SoloFormLayout &soloFormLayout(SoloFormKind kind);
