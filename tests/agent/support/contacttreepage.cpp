/*
 * Runs the real agent with alice signed in and works its contact tree as a user would, with mouse
 * clicks on the visible rows. The constructor does the whole start: settings, group section,
 * caller's hook, agent, sign-in, then a wait for the tree to fill. Tree() reads what the widget
 * shows and Stored() what the settings file holds, so a test can check the two separately. Other
 * users are live sessions on the agent's own server.
 */
#include "support/contacttreepage.h"

#include <QTest>
#include <QTreeWidget>

#include <fstream>

#include "agent/contacthandler.h"
#include "platform/codepage.h"
#include "platform/profile.h"

namespace agenttest {

std::vector<conference::UserRecord> ContactTreeUsers() {
  auto person = [](std::int32_t id, const std::string& login, const std::string& name, const std::string& surname,
                   std::vector<std::int32_t> contacts = {}) {
    auto user = testsupport::User(id, login, std::move(contacts));
    user.name = name;
    user.surname = surname;
    user.company = login + " & Co";
    user.role = "Engineer";
    return user;
  };
  // The names tell sort orders apart: by surname Adams comes before Baker, by first name Bob
  // before Carla, and lower-case anna precedes Bob only when case is ignored.
  return {person(1, "alice", "Alice", "Archer", {2, 3, 4, 5, 6}),
          person(2, "bob", "Bob", "Baker", {1}),
          person(3, "carla", "Carla", "Adams", {1}),
          person(4, "anna", "anna", "Zeta", {1}),
          person(5, "dan", "Dan", "Cole", {1}),
          person(6, "eve", "Eve", "Moss", {1}),
          person(7, "frank", "Frank", "Hill")};
}

ContactPage::ContactPage(const std::string& groups, const std::string& serverVersion,
                         std::vector<conference::UserRecord> users,
                         const std::function<void(AgentFixture&)>& beforeStart) {
  conference::ServerOptions options;
  options.version = serverVersion;
  agent_ = std::make_unique<AgentFixture>(options, std::move(users));
  agent_->WriteSettings();
  // Appended, so the settings just written stay; it must happen before Start() for the agent to
  // find the groups.
  if (!groups.empty()) std::ofstream(agent_->settingsPath(), std::ios::binary | std::ios::app) << groups;
  if (beforeStart) beforeStart(*agent_);
  agent_->Start();
  EXPECT_TRUE(agent_->SignIn("alice"));
  // The sign-in is through once the main group shows its contacts.
  EXPECT_TRUE(testsupport::RunUntil([this] {
    const TMyTreeNode* main = Group("(All contacts)");
    return main && main->childCount() > 0;
  }));
}

ContactPage::~ContactPage() {
  // The peers' sessions end first, while the server they are signed in to, which agent_ holds,
  // still exists.
  peers_.clear();
  agent_.reset();
}

void ContactPage::Peer(const std::string& login, int presence) {
  auto peer = std::make_unique<testsupport::SessionOwner>();
  // ASSERT leaves only this method: the test is marked failed, but the caller goes on without the
  // peer.
  ASSERT_TRUE(testsupport::SignedIn(server(), *peer, login));
  // A fresh sign-in already stands at presence 1, so only another value needs a request.
  if (presence != 1) peer->session->send_KOVE_CHANGE_ST_REQ(presence, false);
  peers_.push_back(std::move(peer));
}

std::string ContactPage::Tree() const {
  std::string text;
  const QTreeWidget* tree = agent_->am().tree_gestione;
  for (int g = 0; g < tree->topLevelItemCount(); ++g) {
    const auto* group = TMyTreeNode::From(tree->topLevelItem(g));
    // An expanded main group with contacts a and b, then a collapsed empty group Work, gives "(All
    // contacts)*+[a, b] Work-[]".
    text += (g ? " " : "") + group->Name() + (group->IsMainGroupNode() ? "*" : "") +
            (group->isExpanded() ? "+[" : "-[");
    for (int c = 0; c < group->childCount(); ++c)
      text += (c ? ", " : "") + platform::toCodePage(group->child(c)->text(0));
    text += "]";
  }
  return text;
}

TMyTreeNode* ContactPage::Group(const std::string& name) const {
  // The handler can be null; callers then get the same null as for an unknown group.
  TContactHandler* model = agent_->am()._ContactHnd;
  return model ? model->ExistGroup(name) : nullptr;
}

TMyTreeNode* ContactPage::Contact(const std::string& group, const std::string& name) const {
  const TMyTreeNode* node = Group(group);
  // A null group skips the loop, so a missing group and a missing contact both give null.
  for (int c = 0; node && c < node->childCount(); ++c)
    if (platform::toCodePage(node->child(c)->text(0)) == name) return TMyTreeNode::From(node->child(c));
  return nullptr;
}

QPoint ContactPage::At(const TMyTreeNode* node) const {
  const QRect row = agent_->am().tree_gestione->visualItemRect(node);
  // Over the node's picture and text.
  return {row.left() + 24, row.center().y()};
}

void ContactPage::Select(std::initializer_list<TMyTreeNode*> nodes) {
  QWidget* area = agent_->am().tree_gestione->viewport();
  bool first = true;
  for (TMyTreeNode* node : nodes) {
    // A hidden window's tree is not laid out: its rows lie outside the viewport.
    EXPECT_TRUE(area->isVisible() && area->rect().contains(At(node))) << node->Name() << " is not on the screen";
    // The plain first click drops any earlier selection; the Ctrl clicks then add to it.
    QTest::mouseClick(area, Qt::LeftButton, first ? Qt::KeyboardModifiers() : Qt::ControlModifier, At(node));
    first = false;
  }
}

std::string ContactPage::Stored() const {
  std::string text;
  // Read through a new Profile at each call, so the result follows the file and not the agent's
  // memory.
  for (const auto& [key, value] : platform::Profile(agent_->settingsPath()).entries("GROUP1"))
    text += (text.empty() ? "" : " ") + key + "=" + value;
  return text;
}

}  // namespace agenttest
