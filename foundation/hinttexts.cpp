#include "foundation/texttable.h"

// Button hints (MSG_KoveButtHintStr). Row 0 is a placeholder in every column.
// The 8-bit columns cannot hold Arabic, so the right-to-left column stays English.
// Columns: English, Italian, Spanish, French, Arabic, German.

namespace {

constexpr TextRow<char> kRows[] = {
    {0, {"NONE"}},
    {1, {"Try to connect"}},
    {2, {"Configure quorvane\x99 Client"}},
    {3, {"Configure quorvaneHovrel"}},
    {4, {"Start a conference"}},
    {5, {"Send a message"}},
    {6, {"Send an e-mail"}},
    {7, {"Remove from contacts"}},
    {8, {"Search new contacts"}},
    {9, {"Add new contact"}},
    {10, {"Accept the invite"}},
    {11, {"Refuse the invite"}},
    {12, {"Send the message"}},
    {13, {"Add to contacts"}},
    {14, {"Ignore new contact"}},
    {15, {"Start a conference"}},
    {16, {"Reset the configuration"}},
    {17, {"Save the configuration"}},
    {18, {"Exit from the configuration"}},
    {19, {"Add new contact"}},
    {20, {"Clear the message history"}},
    {21, {"Registered"}},
    {22, {"Change status to show"}},
    {23, {"Change the user"}},
    {24, {"Enter in conference"}},
    {25, {"Schedule conferences"}},
    {26, {"Go to site:"}},
    {27, {"Add external participant"}},
    {28, {"Remove participant"}},
    {29, {"Invite in current conference"}},
    {30, {"Hang up"}},
    {31, {"Invite new contact"}},
};
static_assert(rowsInOrder(kRows, 0));

}  // namespace

constinit const TextTable<char> kHintTexts{0, kRows};
