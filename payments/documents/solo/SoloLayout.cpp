/*
 * Holds the two printed versions of the Solo form as constant tables in millimetres and assembles
 * them into layouts. Texts, boxes and fields are split into a shared table and one table per
 * version, and makeLayout joins the matching pair. It then adds the column of value boxes A to G,
 * computed from one list of tops, and the rule between the two parts. soloFormLayout builds both
 * layouts once and hands out references to them. Boxes, texts and fields are tied together only by
 * their coordinates, so moving one means moving its partners in the other tables by hand.
 */
#include "payments/documents/solo/SoloLayout.h"

#include <iterator>

namespace {

// Font shorthands for the tables: point size, bold, italic.
#define F8 8, false, false
// Each shorthand expands to three initialisers, in the order pointSize, bold, italic. A row
// written with six items therefore fills the eight members of SoloText, and changing the order of
// those members means changing these macros and the rows together. They are undefined again after
// the text tables, so such short names do not reach the code below.
#define F8I 8, false, true
#define F9 9, false, false
#define F10 10, false, false
#define F10B 10, true, false
#define F11 11, false, false
#define F11B 11, true, false

// ---------------------------------------------------------------------------
// Fixed texts both versions share, at the same places.
// top, left, font, fixed width (0 = sized to text), height (0 = as needed), text
const SoloText kCommonTexts[] = {
    {11.6, 0.0, F9, 0, 0, "Instructions for completion of this form on a monthly basis can be found over the page. Do not use this"},
    {14.9, 0.0, F9, 0, 0, "form if the GP elects to have their pensionable income paid into a practice account and shared. The"},
    {28.1, 0.0, F10B, 0, 0, "Part 1"},
    {28.3, 12.3, F10, 0, 0, "To be completed by the GP  -  Please give your details below:"},
    {36.6, 0.0, F10, 0, 0, "Name"},
    {44.6, 0.0, F10, 0, 0, "National Insurance Number"},
    {90.2, 0.0, F10, 0, 0, "Signature"},
    {101.8, 0.0, F10, 0, 0, "Date"},
    {109.1, 12.4, F11, 171.9, 0, "To be completed by an authorised signatory (e.g. owner, member, finance director, accountant,"},
    {109.2, 0.0, F11B, 0, 0, "Part 2"},
    {121.0, 0.0, F11, 92.9, 0, "Please enter the month the payment below relates to"},
    {139.5, 73.3, F9, 0, 0, "(enter NIL if no expences incurred)"},
    {147.0, 85.1, F9, 0, 0, "(see Notes)"},
    {165.5, 99.8, F9, 0, 0, "(see Notes)"},
    {193.8, 0.0, F11B, 0, 0, "Declaration: "},
    {225.0, 0.0, F10, 0, 0, "Signature"},
    {254.5, 0.0, F10, 0, 0, "Date of payment"},
};

// Fixed texts of the NHS Pension Scheme form only.
const SoloText kNhsTexts[] = {
    {2.0, 0.0, F11B, 51.1, 0, "NHS Pension Scheme - "},
    {2.0, 50.8, F11B, 69.3, 0, "Monthly Pensionable GP Work"},
    {2.0, 168.7, F11B, 20.6, 0, "GP SOLO"},
    {6.6, 50.8, F11B, 91.7, 0, "(Out of Hours / Primary Medical Services)"},
    {18.1, 0.0, F9, 0, 0, "NHS employer is responsible for sending this form, with the contributions, to the GP's host PCT / LHB."},
    {53.0, 0.0, F10, 0, 0, "NHSPS Membership number"},
    {61.0, 0.0, F10, 0, 0, "Host PCT/LHB *see Notes)"},
    {66.8, 0.0, F9, 0, 0, "I claim NHSPS membership and confirm that my pensionable pay is as stated in Box X, and that I have"},
    {70.0, 0.0, F9, 0, 0, "paid the relevant contributions. I declare that no one else shall pension this income, that I am registered"},
    {73.3, 0.0, F9, 0, 0, "on the Medical Performeds List and I am eligible to join the NHS Pension Scheme. I declare that all the"},
    {76.6, 0.0, F9, 0, 0, "information on this form is correct, that I have not undertaken this work under a commercial arrangement"},
    {79.8, 0.0, F9, 0, 0, "and have not recorded this work separately as a pensionable GP locum."},
    {114.3, 0.0, F11, 184.3, 0, "payroll manager, etc.) of the NHS Pension Scheme Employing Authority"},
    {119.9, 174.8, F8, 18.6, 12.4, "(see notes for 2004/05 payment)"},
    {128.0, 0.0, F11, 95.7, 10.5, "Monthly pay, excluding NHS Pension Scheme employer contributions, made to the GP"},
    {139.5, 0.0, F11, 0, 0, "Professional NHS expences for the month"},
    {147.0, 0.0, F11, 0, 0, "GP's NHS pensionable pay for the month (A - B)"},
    {156.2, 0.0, F11, 0, 0, "NHS Pension Scheme employee contributions (6% of Box C)"},
    {165.5, 0.0, F11, 0, 0, "Additional contributions for Added Years or NHS MPAVCs"},
    {175.1, 0.0, F11, 0, 0, "NHS Pension Scheme employer contributions (14% of Box C)"},
    {185.6, 0.0, F11, 0, 0, "Total NHS Pension Scheme contributions (D+E+F)"},
    {193.9, 24.3, F10, 0, 0, "I certify that this NHS Pension Scheme Employing Authority has paid the GP, in"},
    {197.9, 0.0, F10, 0, 0, "the month stated, the amount (excluding employer contributions) shown in Box A. I confirm that"},
    {201.9, 0.0, F10, 0, 0, "the pensionable pay is as stated in Box C and that employee contributions have been deducted."},
    {208.6, 0.0, F10, 0, 0, "Please tick one of the following boxes:"},
    {212.8, 0.0, F10, 0, 0, "I enclose a cheque for the amount shown in Box G made payable to the GP's Host PCT / LHB"},
    {217.0, 0.0, F10, 0, 0, "I have paid the amount shown in Box G to the GP's Host PCT/LHB by electronic transfer"},
    {236.2, 0.0, F10, 0, 0, "Name of NHSPS Employing Authority"},
    {240.2, 0.0, F8, 0, 0, "in BLOCK CAPITALS"},
    {245.1, 0.0, F10, 0, 0, "NHS Pension Scheme E A Code"},
    {247.7, 96.5, F10, 0, 0, "e.g. W301 or 7654"},
    {264.2, 0.0, F8I, 0, 0, "Please ensure that Part 1 is completed by the GP before you send this form to the Host PCT/LHB with the"},
    {267.1, 0.0, F8I, 0, 0, "monies. One single monthly cheque or electronic payment covering several GPs listed under the same PCT/LHB"},
    {270.0, 0.0, F8I, 0, 0, "may be acceptable, subject to the host PCT/LHB agreement. Please keep a copy of this form for your records."},
};

// Fixed texts of the HPSS form only.
const SoloText kHpssTexts[] = {
    {2.0, 0.0, F11B, 64.0, 9.8, "HPSS Superannuation Scheme - "},
    {2.0, 65.3, F11B, 49.0, 0, "Monthly Superannuable GP Work"},
    {2.0, 162.6, F11B, 26.3, 0, "GP SOLO (NI)"},
    {6.5, 65.3, F11B, 56.8, 0, "(Out of Hours)"},
    {18.1, 0.0, F9, 0, 0, "VorP is responsible for sending this form, with the contributions, to Central Services Agency (CSA)."},
    {53.0, 0.0, F10, 0, 0, "Superannuation Scheme number"},
    {61.0, 0.0, F10, 0, 0, "Host HSS Board (see Notes)"},
    {66.8, 0.0, F9, 0, 0, "I claim Superannuation Scheme membership and confirm that my pensionable pay is as stated in Box C, and that I have"},
    {70.0, 0.0, F9, 0, 0, "paid the relevant contributions including additional contributions. I declare that no one else shall pension this income,"},
    {73.3, 0.0, F9, 0, 0, "that I am registered on the Medical Performers List and I am eligible to join the HPSS Superannuation Scheme."},
    {76.6, 0.0, F9, 0, 0, "I declare that all the information on this form is correct, that I have not undertaken this work under a commercial"},
    {79.8, 0.0, F9, 0, 0, "arrangement and have not recorded this work separately as a superannuable GP locum."},
    {114.3, 0.0, F11, 184.3, 0, "payroll manager, etc.) of the HPSS Superannuation Scheme Employing Authority"},
    {119.9, 174.8, F8, 18.6, 12.4, "(see notes)"},
    {128.0, 0.0, F11, 95.7, 10.5, "Monthly pay, excluding HPSS Superannuation Scheme employer contributions, made to the GP"},
    {139.5, 0.0, F11, 0, 0, "Professional HPSS expences for the month"},
    {147.0, 0.0, F11, 0, 0, "HPSS Superannuable pay for the month (A - B)"},
    {156.2, 0.0, F11, 0, 0, "HPSS Superannuable Scheme employee contributions (6% of Box C)"},
    {165.5, 0.0, F11, 0, 0, "Additional contributions for Added Years or HPSS MPAVCs"},
    {175.1, 0.0, F11, 0, 0, "HPSS Superannuation Scheme employer contributions (7% of Box C)"},
    {185.6, 0.0, F11, 0, 0, "Total HPSS Superannation Scheme contributions (D+E+F)"},
    {193.9, 24.3, F10, 0, 0, "I certify that this HPSS Superannuation Scheme Employing Authority has paid the GP, in"},
    {197.9, 0.0, F10, 0, 0, "the month stated, the gross amount net of employer contributions shown in Box A. I confirm that"},
    {201.9, 0.0, F10, 0, 0, "the superannuable pay is as stated in Box C and that employee contributions have been deducted."},
    {212.6, 0.0, F10, 0, 0, "I have paid the amount shown in Box G to the Department by electronic transfer"},
    {236.2, 0.0, F10, 0, 0, "Name of HPSS Employing Authority"},
    {240.2, 0.0, F8, 0, 0, "(in BLOCK CAPITALS)"},
    {245.1, 0.0, F10, 0, 0, "HPSS Superannuation Scheme E A Code"},
    {264.2, 0.0, F8I, 0, 0, "Please ensure that Part 1 is completed by the GP before you send this form to CSA. Please keep a copy of this form for your records."},
};

#undef F8
#undef F8I
#undef F9
#undef F10
#undef F10B
#undef F11
#undef F11B

// ---------------------------------------------------------------------------
// Boxes both versions share: top, left, width, height.
const SoloBox kCommonBoxes[] = {
    {36.3, 65.0, 76.0, 3.6},   // name
    {44.5, 65.1, 3.6, 3.6},    // national insurance number, one square a character
    {44.5, 71.5, 3.6, 3.6},
    {44.5, 78.9, 3.6, 3.6},
    {44.5, 85.3, 3.6, 3.6},
    {44.5, 92.7, 3.6, 3.6},
    {44.5, 99.1, 3.6, 3.6},
    {44.5, 106.5, 3.6, 3.6},
    {44.5, 112.8, 3.6, 3.6},
    {44.5, 120.3, 3.6, 3.6},
    {52.4, 65.1, 38.1, 3.6},   // membership number
    {60.2, 65.0, 76.0, 3.6},   // host PCT / board
    {85.6, 65.0, 76.0, 10.3},  // GP's signature
    {100.7, 65.0, 76.0, 4.0},  // date
    {121.9, 95.6, 55.5, 3.6},  // month
};

// Boxes A to G: one column of equal boxes at these tops. In each, at the
// box's top, a "£" at the left of the box and the box letter just right of it.
constexpr double kValueBoxTops[7] = {131.2, 139.5, 148.6, 157.3, 166.0, 175.4, 184.3};
constexpr double kValueBoxLeft = 127.9;
constexpr double kValueBoxWidth = 31.9;
constexpr double kValueBoxHeight = 3.6;
// 2.0 mm inside the box and 3.4 mm before the value fields at 133.3, which leaves the pound sign
// its own space in front of the figure.
constexpr double kPoundLeft = 129.9;
// The value fields end at 133.3 + 38.3 = 171.6, beyond the box's right edge, so the letter is
// placed clear of the field and not only of the box.
constexpr double kLetterLeft = 174.9;

// These belong to sentences and labels in kNhsTexts and follow their tops closely: the tick boxes
// at 212.8 and 218.3 stand beside the payment sentences at 212.8 and 217.0. The lower boxes start
// at 63.0, and the authority and code fields in kNhsFields start at 64.8, 1.8 mm inside them.
const SoloBox kNhsBoxes[] = {
    {212.8, 165.6, 4.4, 3.6},  // tick: cheque
    {218.3, 165.6, 4.4, 3.6},  // tick: electronic transfer
    {223.9, 63.0, 73.7, 8.9},  // authorised signature
    {238.8, 63.0, 73.7, 3.6},  // employing authority
    {246.4, 63.0, 22.9, 3.6},  // E A code
    {253.1, 63.0, 43.9, 3.6},  // date of payment
};

// This version has a single payment sentence, at 212.6, and so a single tick box. The lower boxes
// start at 73.1 instead of 63.0, which is why the authority and code fields need their own
// positions in kHpssFields and cannot move to the shared table.
const SoloBox kHpssBoxes[] = {
    {212.5, 165.6, 4.4, 3.6},  // tick: electronic transfer
    {223.9, 73.1, 66.4, 8.9},  // authorised signature
    {238.8, 73.1, 66.4, 3.6},  // employing authority
    {246.4, 73.1, 43.2, 3.6},  // E A code
    {254.5, 73.1, 43.9, 3.6},  // date of payment
};

// ---------------------------------------------------------------------------
// Filled fields: name, left, top, width. Filled in this order.
const SoloField kCommonFields[] = {
    {"qrName", 67.3, 36.2, 91.6},
    {"qrNHS1", 66.0, 44.5, 4.0},
    {"qrNHS2", 72.4, 44.5, 4.0},
    {"qrNHS3", 79.8, 44.5, 4.0},
    {"qrNHS4", 86.2, 44.5, 4.0},
    {"qrNHS5", 93.6, 44.5, 4.0},
    {"qrNHS6", 100.0, 44.5, 4.0},
    {"qrNHS7", 107.4, 44.5, 4.0},
    {"qrNHS8", 113.8, 44.5, 4.0},
    {"qrNHS9", 121.2, 44.5, 4.0},
    {"qrNHSPS_No", 67.3, 52.4, 63.7},
    {"qrHostPCT", 67.3, 60.3, 103.0},
    {"qrMonthName", 96.5, 121.9, 75.1},
    {"qrValA", 133.3, 131.1, 38.3},
    {"qrValB", 133.3, 139.5, 38.3},
    {"qrValC", 133.3, 148.6, 38.3},
    {"qrValD", 133.3, 157.3, 38.3},
    {"qrValE", 133.3, 166.1, 38.3},
    {"qrValF", 133.3, 175.4, 38.3},
    {"qrValG", 133.3, 184.3, 38.3},
};

// SoloField takes left before top, while SoloBox and SoloText take top before left. Both are plain
// doubles, so a swapped pair compiles and merely prints in the wrong place. The qrAuthority field
// is wider than its drawn box: it reaches 64.8 + 106.8 = 171.6, where the value fields also end,
// while the box stops at 63.0 + 73.7 = 136.7.
const SoloField kNhsFields[] = {
    {"qrAuthority", 64.8, 238.8, 106.8},
    {"qrEACode", 64.8, 246.4, 28.1},
};

// The same two names as in kNhsFields, so the code that fills a form can use one set of names for
// both versions. Only the places differ, following the boxes in kHpssBoxes: 75.5 and 74.9 both lie
// inside boxes that start at 73.1.
const SoloField kHpssFields[] = {
    {"qrAuthority", 75.5, 238.8, 96.2},
    {"qrEACode", 74.9, 246.4, 28.1},
};

// Copies two tables into one new list, shared rows first. The array lengths are deduced from the
// arguments, so rows can be added to a table without updating a count, and both tables must have
// the same row type. The order matters for fields, which are filled in list order: the shared ones
// come before the version's own.
template<typename T, std::size_t N, std::size_t M>
QList<T> joined(const T (&common)[N], const T (&own)[M])
{
    QList<T> all(std::begin(common), std::end(common));
    all.append(QList<T>(std::begin(own), std::end(own)));
    return all;
}

// Builds the complete layout of one version. The same test of kind picks the partner table for
// texts, boxes and fields, so a layout cannot mix the rows of both versions.
SoloFormLayout makeLayout(SoloFormKind kind)
{
    const bool nhs = kind == SoloFormKind::NhsPensionScheme;
    SoloFormLayout layout;
    layout.texts = nhs ? joined(kCommonTexts, kNhsTexts) : joined(kCommonTexts, kHpssTexts);
    layout.boxes = nhs ? joined(kCommonBoxes, kNhsBoxes) : joined(kCommonBoxes, kHpssBoxes);
    layout.fields = nhs ? joined(kCommonFields, kNhsFields) : joined(kCommonFields, kHpssFields);
    // The line runs through the middle of this item, at 106.7 + 2.5 / 2 = 107.95. That lies
    // between the Part 1 date box, which ends at 100.7 + 4.0 = 104.7, and the first Part 2 text at
    // 109.1.
    layout.ruleTop = 106.7;
    layout.ruleHeight = 2.5;

    // SoloText keeps a pointer and not a copy of the characters. String literals last as long as
    // the program, so the pointers stay valid in the stored layouts; text built at run time could
    // not be put here.
    static const char *const kLetters[] = {"A", "B", "C", "D", "E", "F", "G"};
    // The count of seven is shared by kValueBoxTops, kLetters and the qrValA to qrValG fields.
    // Adding a row means extending these together, since the fields are listed separately and are
    // not derived from this loop.
    for (int i = 0; i < 7; ++i) {
        const double top = kValueBoxTops[i];
        // For i = 2, box C, the top is 148.6 and the rectangle covers 127.9 to 159.8 across and
        // 148.6 to 152.2 down. The qrValC field has the same top, so its figure lands on this row.
        layout.boxes.append({top, kValueBoxLeft, kValueBoxWidth, kValueBoxHeight});
        // The sign is written as its two UTF-8 bytes, which matches the encoding SoloText expects
        // and does not depend on how the source file is saved. Width and height of 0 let it take
        // the size of its text.
        layout.texts.append({top, kPoundLeft, 11, true, false, 0, 0, "\xC2\xA3"}); // "£"
        layout.texts.append({top, kLetterLeft, 10, false, false, 0, 0, kLetters[i]});
    }
    return layout;
}

} // namespace

// Returns a reference to a layout that lives until the program ends, so callers can keep it
// without copying. Both versions are built on the first call, whichever kind is asked for. C++
// guarantees that this initialisation runs once even when threads make the first call together,
// and the layouts are const afterwards, so concurrent readers need no lock.
const SoloFormLayout &soloFormLayout(SoloFormKind kind)
{
    static const SoloFormLayout nhs = makeLayout(SoloFormKind::NhsPensionScheme);
    static const SoloFormLayout hpss = makeLayout(SoloFormKind::Hpss);
    // A kind other than NhsPensionScheme gets the HPSS layout, the same two-way choice makeLayout
    // makes. A third version would need changes in both places.
    return kind == SoloFormKind::NhsPensionScheme ? nhs : hpss;
}
