#pragma once

// Every message class the agent and the server exchange.
#include "serverlink/messages/catalogue_calls.h"
#include "serverlink/messages/catalogue_contacts.h"
#include "serverlink/messages/catalogue_session.h"
#include "serverlink/messages/frame.h"
#include "serverlink/messages/messagetypes.h"
