#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/agentfixture.h"
#include "support/sessionowner.h"

class TMyTreeNode;

namespace agenttest {

// alice (1) and her contacts on the contacts page: Bob Baker (2), Carla Adams
// (3), anna Zeta (4), Dan Cole (5), Eve Moss (6); Frank Hill (7) is a user
// but no contact of hers.
std::vector<conference::UserRecord> ContactTreeUsers();

// The agent signed in as alice, its contact tree, and other users signed in
// beside it to show a presence.
class ContactPage {
 public:
  // `groups`: alice's group section as the settings file holds it before
  // she signs in ("" leaves it out). The server's version decides whether it
  // keeps the groups itself (from "20120914"). `beforeStart` runs once the
  // settings file is written, before the agent starts (a disk fault made).
  explicit ContactPage(const std::string& groups, const std::string& serverVersion = "20120515",
                       std::vector<conference::UserRecord> users = ContactTreeUsers(),
                       const std::function<void(AgentFixture&)>& beforeStart = {});
  ~ContactPage();

  AgentFixture& agent() { return *agent_; }
  TAM& am() { return agent_->am(); }
  testsupport::TestServer& server() { return agent_->server(); }

  // Signs `login` in beside the agent and gives it that presence; the agent
  // has the change once its tree shows it.
  void Peer(const std::string& login, int presence);

  // "group+[name, name] group-[...]": each group with + when expanded, - when
  // collapsed, * when it is the main group; its contacts in order.
  std::string Tree() const;
  TMyTreeNode* Group(const std::string& name) const;
  TMyTreeNode* Contact(const std::string& group, const std::string& name) const;
  QPoint At(const TMyTreeNode* node) const;  // in the tree's viewport
  // Clicks the nodes, the first alone, the others with Ctrl.
  void Select(std::initializer_list<TMyTreeNode*> nodes);
  // The settings file's group section of alice, "key=value" lines joined by " ".
  std::string Stored() const;

 private:
  std::unique_ptr<AgentFixture> agent_;
  std::vector<std::unique_ptr<testsupport::SessionOwner>> peers_;
};

}  // namespace agenttest
