#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/domain/entity/workflow.h"

namespace veltra::entity {
namespace {

using What = WorkflowChange::What;

struct Seen {
  const void* item;
  What what;
  bool present;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> Since(const Workflow& wf, std::uint64_t revision) {
  std::vector<Seen> out;
  const auto changes = wf.ChangesSince(revision);
  for (const auto& c : changes.value()) out.push_back({c.item, c.what, c.present});
  return out;
}

TEST(WorkflowJournalTest, ListsEachChangeSinceARevision) {
  Workflow wf;
  const std::uint64_t start = wf.Revision();
  EXPECT_TRUE(wf.ChangesSince(start)->empty());

  auto a = NewBuilding("a", "producer", 0, 0);
  auto b = NewBuilding("b", "producer", 0, 0);
  wf.AddBuilding(a);
  wf.AddBuilding(b);
  const std::uint64_t built = wf.Revision();
  auto c = NewConnection("c", "a", "b", 0, 0, "ore");
  ASSERT_TRUE(wf.AddConnection(c));
  wf.SetConnectionResource(*c, "coal");
  EXPECT_EQ(c->ResourceID, "coal");
  // Restoring another conveyor under c's id gives c up.
  auto c2 = NewConnection("c", "b", "a", 0, 0, "ore");
  wf.RestoreConnection(c2);
  wf.RemoveBuilding("a");  // takes c2 with it

  EXPECT_EQ(Since(wf, built), (std::vector<Seen>{{c.get(), What::kConnection, true},
                                                 {c.get(), What::kConnection, true},
                                                 {c.get(), What::kConnection, false},
                                                 {c2.get(), What::kConnection, true},
                                                 {a.get(), What::kBuilding, false},
                                                 {c2.get(), What::kConnection, false}}));
  EXPECT_EQ(Since(wf, start).size(), 8u);
  EXPECT_TRUE(wf.ChangesSince(wf.Revision())->empty());

  // Removing what is not there changes nothing.
  const std::uint64_t now = wf.Revision();
  wf.RemoveBuilding("a");
  wf.RemoveConnection("c");
  EXPECT_EQ(wf.Revision(), now);
}

TEST(WorkflowJournalTest, AnswersNothingItCannotVouchFor) {
  Workflow wf;
  wf.AddBuilding(NewBuilding("a", "producer", 0, 0));
  const std::uint64_t mine = wf.Revision();
  Workflow other;  // its revision falls between two of wf's
  const std::uint64_t foreign = other.Revision();
  wf.AddBuilding(NewBuilding("b", "producer", 0, 0));
  EXPECT_FALSE(wf.ChangesSince(foreign));
  EXPECT_FALSE(wf.ChangesSince(wf.Revision() + 1));
  EXPECT_EQ(wf.ChangesSince(mine)->size(), 1u);

  // A building replaced under its id starts the journal over.
  wf.AddBuilding(NewBuilding("a", "warehouse", 0, 0));
  EXPECT_FALSE(wf.ChangesSince(mine));
  const std::uint64_t replaced = wf.Revision();
  EXPECT_TRUE(wf.ChangesSince(replaced)->empty());

  // So does a burst longer than the journal; what follows is kept again.
  for (int i = 0; i < 5000; ++i) wf.AddBuilding(NewBuilding("n" + std::to_string(i), "trash", 0, 0));
  EXPECT_FALSE(wf.ChangesSince(replaced));
  const std::uint64_t later = wf.Revision();
  wf.RemoveBuilding("n1");
  EXPECT_EQ(wf.ChangesSince(later)->size(), 1u);

  // A copy is a workflow of its own, with a journal of its own.
  const auto copy = wf.Clone();
  EXPECT_FALSE(copy->ChangesSince(later));
  EXPECT_TRUE(copy->ChangesSince(copy->Revision())->empty());
}

}  // namespace
}  // namespace veltra::entity
