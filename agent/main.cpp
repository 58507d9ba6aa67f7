// The agent's program block: the sixteen forms in their order, the main
// window hidden, the event loop until the agent quits.

#include <string>
#include <vector>

#include "agent/agentapplication.h"
#include "agent/application.h"
#include "agent/forms.h"
#include "platform/quitsignals.h"

int main(int argc, char** argv) {
  // The command line as its bytes, before Qt takes its own options out.
  TAM::StartOptions options;
  options.arguments.assign(argv + 1, argv + argc);
  TAgentApplication application(argc, argv);
  // The agent lives in the tray: a hidden last window does not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  platform::QuitOnSignals([] {
    if (AM) AM->QuitAll(true);
    else agentapp::Terminate();
  });

  agentforms::CreateForms(std::move(options));
  if (!agentapp::Terminated()) QApplication::exec();
  agentforms::DestroyForms();
  return 0;
}
