#include "foundation/texttable.h"

// Connection and sign-in states and refusals (MSG_KOVEAgentStr). The 8-bit
// columns cannot hold Arabic, so the right-to-left column is left empty and
// shows the English text.
// Columns: English, Italian, Spanish, French, Arabic, German.

namespace {

constexpr TextRow<char> kRows[] = {
    {1, {"Trying to connect to server",
         "Tentativo di connessione al server"}},
    {2, {"OK, you are authorized ",
         "OK, accesso autorizzato "}},
    {3, {"User does not exist",
         "L'utente non esiste"}},
    {4, {"Password is wrong",
         "La password non \xE8 corretta"}},
    {5, {"This user is already logged on from another host",
         "Questo utente ha gi\xE0 effettuato l'accesso da un altro computer"}},
    {6, {"This agent is not compatible with the server",
         "Questo agent non \xE8 compatibile con il server"}},
    {7, {"The server is not reacheable",
         "Il server non \xE8 raggiungibile"}},
    {8, {"Impossible to reach the proxy server",
         "Impossibile raggiungere il server proxy"}},
    {9, {"The TCP server is not reacheable",
         "Il server TCP non \xE8 raggiungibile"}},
    {10, {"TCP Generic Error",
          "Errore TCP generico"}},
    {11, {"Proxy server connection error",
          "Errore di connessione al server proxy"}},
    {12, {"User can not be blank",
          "Il nome utente non pu\xF2 essere vuoto"}},
    {13, {"There are some problems with the user in the database",
          "Si sono verificati problemi con l'utente nel database"}},
    {14, {"Impossible to accept connection from this user",
          "Impossibile accettare la connessione da questo utente"}},
    {15, {"The server refused the connection",
          "Il server ha rifiutato la connessione"}},
    {16, {"This user is not authorized",
          "Questo utente non \xE8 autorizzato"}},
    {17, {"Impossible to resolve the server name",
          "Impossibile risolvere il nome del server"}},
    {18, {"The server did not answer in time",
          "Il server non ha risposto in tempo"}},
    {19, {"The server is not compatible",
          "Il server non \xE8 compatibile"}},
    {20, {"Your quorvaneHovrel is not supported by this server. Please update your agent to a newer version",
          "La tua versione di quorvaneHovrel non \xE8 supportata da questo server. Aggiorna l'agent a una versione pi\xF9 recente"}},
    {21, {"Proxy authentication failed",
          "Autenticazione proxy non riuscita"}},
    {22, {"A direct connection to the server is not permitted",
          "La connessione diretta al server non \xE8 consentita"}},
    {23, {"No server are available",
          "Nessun server disponibile"}},
    {24, {"User is not enabled",
          "L'utente non \xE8 abilitato"}},
    {25, {"Integrated authentication failed",
          "Autenticazione integrata non riuscita"}},
    {26, {"The server has a problem to connect with database",
          "Il server non riesce a connettersi al database"}},
    {27, {"User network is not enabled",
          "La rete dell'utente non \xE8 abilitata"}},
};
static_assert(rowsInOrder(kRows, 1));

}  // namespace

constinit const TextTable<char> kStateTexts{1, kRows};
