/*
 * Supplies the rows behind MSG_KOVEAgentStr as constant data, with just the English column filled.
 * The lookup in texts.cpp subtracts the first id to get a row index, so the rows must stay in id
 * order without a gap. Columns left out are null pointers, which that lookup answers with the
 * English text.
 */
#include "foundation/texttable.h"

// Connection and sign-in states and refusals (MSG_KOVEAgentStr). The 8-bit
// columns cannot hold Arabic, so the right-to-left column stays English.
// Columns: English, Italian, Spanish, French, Arabic, German.

namespace {

constexpr TextRow<char> kRows[] = {
    {1, {"Trying to connect to server"}},
    {2, {"OK, you are authorized "}},
    {3, {"User does not exist"}},
    {4, {"Password is wrong"}},
    {5, {"This user is already logged on from another host"}},
    {6, {"This agent is not compatible with the server"}},
    {7, {"The server is not reacheable"}},
    {8, {"Impossible to reach the proxy server"}},
    {9, {"The TCP server is not reacheable"}},
    {10, {"TCP Generic Error"}},
    {11, {"Proxy server connection error"}},
    {12, {"User can not be blank"}},
    {13, {"There are some problems with the user in the database"}},
    {14, {"Impossible to accept connection from this user"}},
    {15, {"The server refused the connection"}},
    {16, {"This user is not authorized"}},
    {17, {"Impossible to resolve the server name"}},
    {18, {"The server did not answer in time"}},
    {19, {"The server is not compatible"}},
    {20, {"Your quorvaneHovrel is not supported by this server. Please update your agent to a newer version"}},
    {21, {"Proxy authentication failed"}},
    {22, {"A direct connection to the server is not permitted"}},
    {23, {"No server are available"}},
    {24, {"User is not enabled"}},
    {25, {"Integrated authentication failed"}},
    {26, {"The server has a problem to connect with database"}},
    {27, {"User network is not enabled"}},
};
// The 1 must equal the first id given to kStateTexts below; counted from there, row 19 has to
// carry id 20.
static_assert(rowsInOrder(kRows, 1));

}  // namespace

// constinit has the table filled at compile time, so a lookup made while other static objects are
// still being constructed already finds it.
constinit const TextTable<char> kStateTexts{1, kRows};
