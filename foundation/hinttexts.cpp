#include "foundation/texttable.h"

// Button hints (MSG_KoveButtHintStr). Row 0 is a placeholder in every column.
// The 8-bit columns cannot hold Arabic, so the right-to-left column is left
// empty and shows the English text.
// Columns: English, Italian, Spanish, French, Arabic, German.

namespace {

constexpr TextRow<char> kRows[] = {
    {0, {"NONE"}},
    {1, {"Try to connect",
         "Tenta la connessione"}},
    {2, {"Configure quorvane\x99 Client",
         "Configura quorvane\x99 Client"}},
    {3, {"Configure quorvaneHovrel",
         "Configura quorvaneHovrel"}},
    {4, {"Start a conference",
         "Avvia una conferenza"}},
    {5, {"Send a message",
         "Invia un messaggio"}},
    {6, {"Send an e-mail",
         "Invia un'e-mail"}},
    {7, {"Remove from contacts",
         "Rimuovi dai contatti"}},
    {8, {"Search new contacts",
         "Cerca nuovi contatti"}},
    {9, {"Add new contact",
         "Aggiungi un nuovo contatto"}},
    {10, {"Accept the invite",
          "Accetta l'invito"}},
    {11, {"Refuse the invite",
          "Rifiuta l'invito"}},
    {12, {"Send the message",
          "Invia il messaggio"}},
    {13, {"Add to contacts",
          "Aggiungi ai contatti"}},
    {14, {"Ignore new contact",
          "Ignora il nuovo contatto"}},
    {15, {"Start a conference",
          "Avvia una conferenza"}},
    {16, {"Reset the configuration",
          "Ripristina la configurazione"}},
    {17, {"Save the configuration",
          "Salva la configurazione"}},
    {18, {"Exit from the configuration",
          "Esci dalla configurazione"}},
    {19, {"Add new contact",
          "Aggiungi un nuovo contatto"}},
    {20, {"Clear the message history",
          "Cancella la cronologia dei messaggi"}},
    {21, {"Registered",
          "Registrazione"}},
    {22, {"Change status to show",
          "Cambia gli stati da mostrare"}},
    {23, {"Change the user",
          "Cambia utente"}},
    {24, {"Enter in conference",
          "Entra in conferenza"}},
    {25, {"Schedule conferences",
          "Pianifica le conferenze"}},
    {26, {"Go to site:",
          "Vai al sito:"}},
    {27, {"Add external participant",
          "Aggiungi un partecipante esterno"}},
    {28, {"Remove participant",
          "Rimuovi il partecipante"}},
    {29, {"Invite in current conference",
          "Invita nella conferenza in corso"}},
    {30, {"Hang up",
          "Riaggancia"}},
    {31, {"Invite new contact",
          "Invita un nuovo contatto"}},
};
static_assert(rowsInOrder(kRows, 0));

}  // namespace

constinit const TextTable<char> kHintTexts{0, kRows};
