// The contact tree model under a large contact list: n contacts in three
// groups (the main group holds all, "Work" and "Friends" half each). Measured
// in CPU time of the main thread, as the main window spends it:
//   SignInTree  - the groups read from the settings file in one parse, every
//                 member looked up in the contact pool by id, filtered by a
//                 text in the filter box, inserted, sorted and laid out;
//   ConnectedFilter - on that tree, the "Connected" filter: every contact
//                 taken out, the connected ones put back, sorted, laid out.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cctype>
#include <memory>
#include <string>

#include "agent/contacthandler.h"
#include "serverlink/pools.h"

namespace {

using serverlink::TKOVEAgentPref;
using serverlink::TKOVEAgentPrefPool;

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr int kAnyStatus = -1;
constexpr int kConnected = 5555;  // every status but offline

// A signed-in user's contact list and the groups stored for it.
class SignedInList {
 public:
  explicit SignedInList(int count) {
    const std::string file = dir_.filePath("AgentKove.ini").toStdString();
    std::string all, work, friends;
    for (int id = 1; id <= count; ++id) {
      auto contact = std::make_unique<TKOVEAgentPref>();
      contact->SetDbId(id);
      // Names in no order, a third of them offline.
      const int key = static_cast<int>((static_cast<long long>(id) * 7919) % count);
      contact->SetName((id % 2 ? "anna" : "Bruno") + std::to_string(key));
      contact->SetSurname("Rossi" + std::to_string(count - key));
      contact->SetStatus(id % 3 == 0 ? 0 : 1);
      pool.Append(std::move(contact));
      all += "$" + std::to_string(id);
      (id % 2 ? work : friends) += "$" + std::to_string(id);
    }
    const std::string text = "[GROUP7]\r\nQVGroupList=(All contacts)$Work$Friends\r\n(All contacts)=M$O" + all +
                             "\r\nWork=N$O" + work + "\r\nFriends=N$O" + friends + "\r\n";
    QFile out(QString::fromStdString(file));
    out.open(QIODevice::WriteOnly);
    out.write(text.data(), static_cast<qint64>(text.size()));
    out.close();
    settings.SetFile(file);
    settings.GroupSect = "GROUP7";
    settings.log_level = 2;
    settings.LoadAndCheckGroupList();
  }

  QTemporaryDir dir_;
  TIniMngKOVE settings;
  TKOVEAgentPrefPool pool;
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What a rebuild does with the model: every stored group, every member
// found in the pool and shown when it passes both filters.
void fill(TContactHandler& model, SignedInList& list, int statusFilter, const std::string& text) {
  for (const StringList& group : list.settings.GetAllGroups()) {
    if (group.size() < 3) continue;
    TMyTreeNode* node = model.InsertGroupWithIni(UT_QvHovrel_unescape(group[0]), group[1] == "M", false);
    for (std::size_t i = 3; i < group.size(); ++i) {
      const TKOVEAgentPref* contact = list.pool.GetKOVEAgentPrefByDbId(std::stoi(group[i]));
      if (!contact) continue;
      const int status = contact->GetStatus();
      if (statusFilter == kConnected && status == 0) continue;
      const std::string shown = UT_dump(UT_username(contact->GetName(), contact->GetSurname(), true), 44);
      if (!text.empty() && upper(shown).find(upper(text)) == std::string::npos) continue;
      model.InsertUser(shown, contact->GetSurname(), contact->GetDbId(), status, status + 1, node);
    }
  }
  model.NodeSortByName(true);
  QCoreApplication::processEvents();  // the view lays out and paints
}

struct Tree {
  explicit Tree(SignedInList& list) : model(&list.settings) {
    TContactHandler::PrepareView(view);
    view.resize(300, 600);
    view.show();
    QCoreApplication::processEvents();  // the window's first showing is not the model's
    model.SetContactView(&view);
  }
  QTreeWidget view;
  TContactHandler model;
};

void BM_SignInTree(benchmark::State& state) {
  SignedInList list(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Tree tree(list);
    const double start = threadSeconds();
    fill(tree.model, list, kAnyStatus, "a");
    state.SetIterationTime(threadSeconds() - start);
    state.counters["shown"] = tree.model.ExistGroup("(All contacts)")->childCount();
  }
}

void BM_ConnectedFilter(benchmark::State& state) {
  SignedInList list(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Tree tree(list);
    fill(tree.model, list, kAnyStatus, "a");
    const double start = threadSeconds();
    tree.model.ClearUserInAllGroup(false);
    fill(tree.model, list, kConnected, "a");
    state.SetIterationTime(threadSeconds() - start);
    state.counters["shown"] = tree.model.ExistGroup("(All contacts)")->childCount();
  }
}

BENCHMARK(BM_SignInTree)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedFilter)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
